#include "quillgate/requests/error_messages.h"

#include <gtest/gtest.h>

#include "quillgate/requests/local_text.h"

namespace {

// The error table row by row; the codes are written as the two's-complement hex they are
// listed with, so a slip in a decimal conversion shows.
TEST(GetErrorMessageTest, EveryRowGivesItsText) {
  const struct {
    std::uint32_t code;
    const char* utf8;
  } rows[] = {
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
      {0xFFFDDD1E, "输入参数无效"},
      {0xFFFDDD1C, "加载识别KEY动态库失败"},
      {0xFFFDDD1B, "查找识别KEY方法失败"},
      {0xFFFDDD19, "加载KEY硬件动态库失败"},
      {0xFFFDDD18, "识别KEY硬件动态库方法失败"},
      {0xFFFDDCB6, "对称加解密失败"},
      {0xFFFDDCB5, "base64解码错误"},
      {0xFFFDDCB4, "数据格式错误"},
      {0xFFFDDCB3, "签名算法不支持"},
      {0xFFFDDCB2, "未校验口令"},
      {0xFFFDDCB1, "选择设备错误"},
      {0xFFFDDCB0, "加载dll错误"},
      {0xFFFDDCAE, "设备未识别错误"},
      {0xFFFDDCAC, "导入的证书与key的公钥不匹配"},
      {0xFFFDDCAA, "打开文件失败(文件不存在）"},
      {0xFFFDDCA7, "对称算法错误"},
  };
  static_assert(std::size(rows) == 37);
  for (const auto& row : rows) {
    const auto code = static_cast<std::int32_t>(row.code);
    EXPECT_EQ(GetErrorMessage(code), LocalText(row.utf8)) << code;
  }
}

TEST(GetErrorMessageTest, SpotChecksInGbkBytes) {
  // 成功 in GBK is B3 C9 B9 A6; the -140118 text closes with the full-width parenthesis A3 A9.
  EXPECT_EQ(GetErrorMessage(0), "\xB3\xC9\xB9\xA6");
  const std::string fileMissing = GetErrorMessage(-140118);
  EXPECT_NE(fileMissing.find('('), std::string::npos);
  EXPECT_EQ(fileMissing.substr(fileMissing.size() - 2), "\xA3\xA9");
}

TEST(GetErrorMessageTest, CodesOutsideTheTableGiveEmptyText) {
  for (std::int32_t code : {1, -1, 0x0A000003, 0x0A00000F, 0x0E000011, -140003, -140113, -140119, -140123,
                            -140124, INT32_MIN, INT32_MAX})
    EXPECT_EQ(GetErrorMessage(code), "") << code;
}

}  // namespace
