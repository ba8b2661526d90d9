/*
 * Maps a PKI or service error code to its message in the local code page. It searches a fixed
 * table of UTF-8 texts linearly, and the table is converted only once, on first use. An unknown
 * code gives an empty string, and an allocation failure during the lookup falls back to a constant
 * message.
 */
#include "quillgate/requests/error_messages.h"

#include <array>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "quillgate/requests/local_text.h"

namespace {

// Codes are signed 32-bit. The hexadecimal library codes are positive, and the decimal ones are
// negative.
struct ErrorRow {
  std::int32_t code;
  std::string_view utf8;
};

// Tested in this order. -140118 opens its parenthesis in ASCII and closes it full-width.
constexpr std::array<ErrorRow, 37> kErrorRows{{
    {0x00000000, "成功"},
    {0x0A000001, "失败"},
    {0x0A000002, "异常错误"},
    {0x0A00000C, "未初始化"},
    {0x0A00000D, "对象错误"},
    {0x0A00000E, "内存错误"},
    {0x0A00001B, "密钥未发现"},
    {0x0A00001C, "证书未发现"},
    {0x0A000023, "设备已移除"},
    {0x0A000024, "PIN不正确"},
    {0x0A000025, "PIN被锁死"},
    {0x0A000026, "PIN无效"},
    {0x0A000027, "PIN长度错误"},
    {0x0A00002E, "应用不存在"},
    {0x0A000034, "容器不存在"},
    {0x0A000037, "机卡认证请求失败"},
    {0x0A000040, "机卡认证失败"},
    {0x0E000010, "加载DLL出错"},
    {0x0A000032, "hash算法不支持"},
    {0x0A000033, "对称算法不支持"},
    {0x0A000036, "容器类型错误"},
    {-140002, "输入参数无效"},
    {-140004, "加载识别KEY动态库失败"},
    {-140005, "查找识别KEY方法失败"},
    {-140007, "加载KEY硬件动态库失败"},
    {-140008, "识别KEY硬件动态库方法失败"},
    {-140106, "对称加解密失败"},
    {-140107, "base64解码错误"},
    {-140108, "数据格式错误"},
    {-140109, "签名算法不支持"},
    {-140110, "未校验口令"},
    {-140111, "选择设备错误"},
    {-140112, "加载dll错误"},
    {-140114, "设备未识别错误"},
    {-140116, "导入的证书与key的公钥不匹配"},
    {-140118, "打开文件失败(文件不存在）"},
    {-140121, "对称算法错误"},
}};

// The messages in the local code page, converted once.
const std::vector<std::pair<std::int32_t, std::string>>& LocalRows() {
  // A function-local static is initialised once even when several connection threads look up at
  // the same time, and the conversion cost falls on the first lookup.
  static const auto rows = [] {
    std::vector<std::pair<std::int32_t, std::string>> local;
    for (const ErrorRow& row : kErrorRows) local.emplace_back(row.code, LocalText(row.utf8));
    return local;
  }();
  return rows;
}

}  // namespace

std::string GetErrorMessage(std::int32_t code) {
  try {
    // Linear search over the rows; the first row whose code matches gives the message.
    for (const auto& [rowCode, message] : LocalRows())
      if (rowCode == code) return message;
    // A code outside the table, such as 99, gives an empty message; device_steps_test expects this
    // after the error code.
    return {};
  } catch (const std::bad_alloc&) {
    // Eight bytes of GBK: held inside the string itself, no allocation needed.
    return "\xD2\xEC\xB3\xA3\xB4\xED\xCE\xF3";  // 异常错误
  }
}
