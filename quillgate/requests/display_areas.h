#pragma once
// The dialog's receive and send areas as the connection threads keep them.
#include <mutex>
#include <string>

// Every request shown since start (each after "\r\n"), the newest 64 KiB of them.
extern std::string g_strReceived;
// The last answer sent, or the last send-failure text.
extern std::string g_strSent;
// Over g_strReceived, g_strSent and the two areas of the dialog.
extern std::mutex g_lockDisplay;

inline constexpr size_t kReceivedLimit = 64 * 1024;

// Appends one request (local code page) to g_strReceived and shows it in the receive area.
void ShowReceivedRequest(const std::string& request);
// Sets g_strSent and shows it in the send area.
void ShowSentText(const std::string& text);
