/*
 * Supplies the program's dialog and string-table texts. Each is written as UTF-8 and converted
 * through UTF-16 into the local code page on every call.
 */
#include "quillgate/service/resources.h"

#include "platform/codepage.h"

namespace {

std::string Local(const char* utf8) { return platform::Utf16ToLocal(platform::Utf8ToUtf16(utf8)); }

}  // namespace

std::string LoadResourceString(int id) {
  switch (id) {
    case IDS_ABOUT: return Local("关于 Quillgate(&A)...");
    case IDS_SOCKETS_INIT_FAILED: return Local("Windows 套接字初始化失败。");
    // An empty result marks an unknown identifier, and OnInitDialog then leaves out the about menu
    // entry.
    default: return {};
  }
}

namespace resource_text {
std::string MainDialogCaption() { return Local("websocket服务"); }
std::string ReceiveAreaLabel() { return Local("接收区"); }
std::string SendAreaLabel() { return Local("发送区"); }
std::string AboutCaption() { return Local("关于 Quillgate"); }
std::string AboutVersionLine() { return Local("Quillgate，1.0 版"); }
std::string AboutOkButton() { return Local("确定"); }
std::string SettingsRegistryKey() { return Local("应用程序向导生成的本地应用程序"); }
}  // namespace resource_text
