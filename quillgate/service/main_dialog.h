#pragma once
// The main window of the service, as a headless model: the two text areas live in memory,
// the window is hidden, and the dialog runs until it is closed (SIGINT or SIGTERM).
#include <mutex>
#include <string>
#include <vector>

#include "quillgate/service/settings.h"

class CAboutDlg {
 public:
  // The about box of a headless desktop: its texts, shown on stderr; returns the OK button.
  int DoModal();
};

class CQuillgateDlg {
 public:
  explicit CQuillgateDlg(const ListenSettings& settings);

  bool OnInitDialog();
  // Runs until the dialog is closed; returns the command that closed it (2, cancel).
  int DoModal();
  void OnSysCommand(unsigned command);
  void OnOK() {}  // Enter does not close the dialog
  void OnCancel();

  // The edit boxes; called from any thread, each call complete when it returns.
  void SetReceiveAreaText(const std::string& text);
  void SetSendAreaText(const std::string& text);
  std::string ReceiveAreaText() const;
  std::string SendAreaText() const;

  bool IsHidden() const { return hidden_; }
  bool IsToolWindow() const { return toolWindow_; }
  const std::vector<std::string>& SystemMenu() const { return systemMenu_; }

 private:
  ListenSettings settings_;
  mutable std::mutex areas_;
  std::string receiveArea_;
  std::string sendArea_;
  std::vector<std::string> systemMenu_;
  bool hidden_ = false;
  bool toolWindow_ = false;
  bool closed_ = false;
};

extern CQuillgateDlg* g_pMainDlg;
