#pragma once
// The program's resources: identifiers and texts of the dialogs and the string table.
#include <string>

inline constexpr int IDD_ABOUT_DIALOG = 100;
inline constexpr int IDS_ABOUT = 101;
inline constexpr int IDD_MAIN_DIALOG = 102;
inline constexpr int IDS_SOCKETS_INIT_FAILED = 103;
inline constexpr int IDI_MAIN = 128;
inline constexpr int IDC_SEND_AREA = 1000;
inline constexpr int IDC_RECEIVE_AREA = 1002;
inline constexpr unsigned IDM_ABOUT = 16;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// A string-table entry in the local code page; empty for an unknown identifier.
std::string LoadResourceString(int id);

// Fixed texts of the dialogs and the program, in the local code page.
namespace resource_text {
std::string MainDialogCaption();    // "websocket服务"
std::string ReceiveAreaLabel();     // "接收区"
std::string SendAreaLabel();        // "发送区"
std::string AboutCaption();         // "关于 Quillgate"
std::string AboutVersionLine();     // "Quillgate，1.0 版"
std::string AboutOkButton();        // "确定"
std::string SettingsRegistryKey();  // under which the framework would keep settings; none are kept
}  // namespace resource_text
