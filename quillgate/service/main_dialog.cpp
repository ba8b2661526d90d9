/*
 * Implements the headless dialog. OnInitDialog publishes the dialog through g_pMainDlg, opens the
 * listening socket and starts the accept thread. DoModal then waits for signals until one closes
 * it, while connection threads write the text areas through the mutex-guarded setters.
 */
#include "quillgate/service/main_dialog.h"

#include <signal.h>

#include "platform/message_box.h"
#include "platform/thread.h"
#include "quillgate/service/listener.h"
#include "quillgate/service/resources.h"

CQuillgateDlg* g_pMainDlg = nullptr;

int CAboutDlg::DoModal() {
  platform::ShowMessageBox(resource_text::AboutCaption(),
                           resource_text::AboutVersionLine() + " [" + resource_text::AboutOkButton() + "]");
  return IDOK;
}

CQuillgateDlg::CQuillgateDlg(const ListenSettings& settings) : settings_(settings) {}

bool CQuillgateDlg::OnInitDialog() {
  // This is set before the accept thread starts, so opening threads already see the dialog.
  g_pMainDlg = this;
  if (const std::string about = LoadResourceString(IDS_ABOUT); !about.empty()) {
    systemMenu_.emplace_back();  // separator
    systemMenu_.push_back(about);
  }
  InitListenSocket(settings_);
  platform::StartDetachedThread(AcceptThreadProc, nullptr);
  hidden_ = true;
  toolWindow_ = true;
  return true;
}

int CQuillgateDlg::DoModal() {
  OnInitDialog();
  // SIGINT and SIGTERM are the close box and Escape; SIGUSR1 is the system menu's about entry.
  // The caller blocked them in every thread, so they arrive here only.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  while (!closed_) {
    int received = 0;
    // A failed sigwait just waits again. closed_ is only touched on this thread.
    if (sigwait(&signals, &received) != 0) continue;
    if (received == SIGUSR1) {
      OnSysCommand(IDM_ABOUT);
    } else {
      OnCancel();
    }
  }
  return IDCANCEL;
}

void CQuillgateDlg::OnSysCommand(unsigned command) {
  // The low four bits are masked off, so 0x13 also counts as the about command (0x13 & 0xFFF0 =
  // 0x10 = 16).
  if ((command & 0xFFF0) == IDM_ABOUT) CAboutDlg().DoModal();
}

void CQuillgateDlg::OnCancel() { closed_ = true; }

void CQuillgateDlg::SetReceiveAreaText(const std::string& text) {
  std::lock_guard lock(areas_);
  receiveArea_ = text;
}

void CQuillgateDlg::SetSendAreaText(const std::string& text) {
  std::lock_guard lock(areas_);
  sendArea_ = text;
}

std::string CQuillgateDlg::ReceiveAreaText() const {
  std::lock_guard lock(areas_);
  return receiveArea_;
}

std::string CQuillgateDlg::SendAreaText() const {
  std::lock_guard lock(areas_);
  return sendArea_;
}
