/*
 * Checks the plain page, the string table and the dialog's text areas. Utf8 converts each
 * local-code-page text back through UTF-16, so the expected texts are written as UTF-8.
 */
#include "quillgate/service/resources.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "quillgate/service/listener.h"
#include "quillgate/service/main_dialog.h"

namespace {

std::string Utf8(const std::string& local) { return platform::Utf16ToUtf8(platform::LocalToUtf16(local)); }

TEST(Resources, PlainPageIs146GbkBytes) {
  // The size is counted in local-code-page bytes, not in UTF-8 bytes.
  EXPECT_EQ(PlainPage().size(), 146u);
  EXPECT_EQ(Utf8(PlainPage()),
            "<body style='background:black;color:white;font-size:32px;font-family:微软雅黑;'"
            "onload=\"alert('这个端口是为websocket准备的');\">websocket测试</body>");
}

TEST(Resources, StringTable) {
  EXPECT_EQ(Utf8(LoadResourceString(IDS_ABOUT)), "关于 Quillgate(&A)...");
  EXPECT_EQ(Utf8(LoadResourceString(IDS_SOCKETS_INIT_FAILED)), "Windows 套接字初始化失败。");
  // 999 is no identifier, so the lookup gives an empty string.
  EXPECT_EQ(LoadResourceString(999), "");
  EXPECT_EQ(Utf8(resource_text::AboutVersionLine()), "Quillgate，1.0 版");
}

TEST(MainDialog, EnterIsIgnoredAndAreasHoldText) {
  CQuillgateDlg dialog{ListenSettings{}};
  dialog.OnOK();
  dialog.SetReceiveAreaText("request");
  dialog.SetSendAreaText("answer");
  EXPECT_EQ(dialog.ReceiveAreaText(), "request");
  EXPECT_EQ(dialog.SendAreaText(), "answer");
}

}  // namespace
