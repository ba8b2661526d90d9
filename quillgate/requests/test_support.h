#pragma once
// Shared pieces of the request-handling tests: the scripted PKI library reset for each test,
// a headless dialog to show the areas, and fixed texts written in UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "pki/scripted/scripted_pki.h"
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
