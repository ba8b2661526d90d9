#include "quillgate/requests/display_areas.h"

#include <deque>

#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "quillgate/service/main_dialog.h"

std::string g_strReceived;
std::string g_strSent;
std::mutex g_lockDisplay;

namespace {

// Sizes of the entries of g_strReceived, oldest first, so it can be cut at an entry boundary.
std::deque<size_t> g_receivedEntries;

// The headless desktop has no window to look at: with the debug channel on, every change of
// an area is also written there, in UTF-8, one line each.
void TraceArea(const char* area, const std::string& localText) {
  platform::DebugOutput(std::string("quillgate: ") + area + ": " +
                        platform::Utf16ToUtf8(platform::LocalToUtf16(localText)) + "\n");
}

}  // namespace

void ShowReceivedRequest(const std::string& request) {
  std::lock_guard<std::mutex> guard(g_lockDisplay);
  g_strReceived += "\r\n";
  g_strReceived += request;
  g_receivedEntries.push_back(request.size() + 2);
  size_t drop = 0;
  while (g_strReceived.size() - drop > kReceivedLimit && g_receivedEntries.size() > 1) {
    drop += g_receivedEntries.front();
    g_receivedEntries.pop_front();
  }
  g_strReceived.erase(0, drop);
  g_pMainDlg->SetReceiveAreaText(g_strReceived);
  TraceArea("receive area", request);
}

void ShowSentText(const std::string& text) {
  std::lock_guard<std::mutex> guard(g_lockDisplay);
  g_strSent = text;
  g_pMainDlg->SetSendAreaText(g_strSent);
  TraceArea("send area", g_strSent);
}
