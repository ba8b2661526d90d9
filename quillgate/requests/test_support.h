#pragma once
// Shared pieces of the request-handling tests: the scripted PKI library reset for each test,
// a headless dialog to show the areas, and fixed texts written in UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "pki/scripted/scripted_pki.h"
#include "quillgate/requests/error_messages.h"
#include "quillgate/requests/local_text.h"
#include "quillgate/requests/request_message.h"
#include "quillgate/service/main_dialog.h"

// A text of the service in the local code page, from its UTF-8 form.
inline std::string G(std::string_view utf8) { return LocalText(utf8); }

class ScriptedPkiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pki_scripted::Reset();
    g_pMainDlg = &dialog_;
  }
  void TearDown() override { g_pMainDlg = nullptr; }

  static RequestMessage Request(const std::string& text) { return ParseRequest(text); }

  CQuillgateDlg dialog_{ListenSettings{}};
};

inline std::string Tail(std::int32_t code, const std::string& message) {
  return "<errorCode>" + std::to_string(code) + "</errorCode><errorMessage>" + message + "</errorMessage>";
}

// Makes the n-th call (from 0) of a function return code; the calls before it succeed.
inline void FailCall(const std::string& function, size_t n, std::int32_t code) {
  std::vector<std::int32_t> results(n, 0);
  results.push_back(code);
  pki_scripted::SetResults(function, results);
}
