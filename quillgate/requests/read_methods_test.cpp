/*
 * Checks BLicRead and BLicGetDevSerialNum against the scripted PKI library through answer texts,
 * failure texts, recorded call order and selected call arguments. kReadSequence is the full
 * BLicRead call order on success. Failure cases compare the calls against a prefix of it, which
 * shows that no step after the failing one runs, including logout and end.
 */
#include "quillgate/requests/methods.h"
#include "quillgate/requests/test_support.h"

namespace {

using ReadMethodsTest = ScriptedPkiTest;
using Names = std::vector<std::string>;

// The PIN is 1234; the same request serves every BLicRead test that needs a successful login.
const std::string kReadRequest = "<ocxMethod>BLicRead</ocxMethod><paraNum>1</paraNum><para1>1234</para1>";
// Each data call appears twice: a length query, then the fill.
const Names kReadSequence = {"pkiInitApp",      "pkiLoginEx",      "pkiReadLabel", "pkiReadLabel",
                             "pkiBase64Encode", "pkiBase64Encode", "pkiLogout",    "pkiEnd"};

TEST_F(ReadMethodsTest, ReadAnswersTheCertificateInBase64) {
  pki_scripted::SetData("pkiReadLabel", "cert");
  const Answer answer = BLicRead(Request(kReadRequest));
  EXPECT_EQ(answer.text, "<ocxMethod>BLicRead</ocxMethod><retData>Y2VydA==</retData>" + Tail(0, G("成功")));
  EXPECT_EQ(answer.failureText, G("调用BLicRead之后数据发送失败"));
  const auto calls = pki_scripted::Calls();
  ASSERT_EQ(pki_scripted::CallNames(), kReadSequence);
  EXPECT_EQ(calls[1].Arg("pin"), "1234");
  EXPECT_EQ(calls[2].Arg("label"), "LAB_USERCERT_SIG");
  EXPECT_EQ(calls[2].Arg("kind"), "1");
  EXPECT_EQ(calls[2].Arg("capacity"), "-1");  // the length query
  EXPECT_EQ(calls[3].Arg("capacity"), "4");   // exactly the reported length
  // The fill buffer takes the length reported by the query; that length is 8, the size of
  // "Y2VydA==".
  EXPECT_EQ(calls[5].Arg("capacity"), "8");
}

// Each failing step answers under its own name, and nothing after it runs: no logout, no end.
TEST_F(ReadMethodsTest, EachFailingStepEndsTheMethod) {
  // call selects which call to that function fails (0 is the first, 1 the second), and callsMade
  // is the length of the kReadSequence prefix that is expected to run.
  const struct {
    const char* function;
    size_t call;
    std::int32_t code;
    std::string prefix;
    std::string failureText;
    size_t callsMade;
  } steps[] = {
      {"pkiInitApp", 0, 0x0A000023, "BLicRead(pkiInitApp)", "调用BLicRead(pkiInitApp)之后数据发送失败", 1},
      {"pkiLoginEx", 0, 0x0A000024, "BLicRead(pkiLoginEx)", "调用BLicRead(pkiLoginEx)之后数据发送失败", 2},
      {"pkiReadLabel", 0, 0x0A00001C, "BLicRead(pkiReadLabel)", "调用BLicRead(pkiReadLabel)之后数据发送失败", 3},
      {"pkiReadLabel", 1, 424242, "BLicRead(pkiReadLabel)", "调用BLicRead(pkiReadLabel)之后数据发送失败", 4},
      {"pkiBase64Encode", 0, 0x0A00000E, "BLicRead(pkiBase64Encode)",
       "调用BLicRead(pkiBase64Encode)之后数据发送失败", 5},
      {"pkiBase64Encode", 1, 0x0A00000E, "BLicRead(pkiBase64Encode)",
       "调用BLicRead(pkiBase64Encode)之后数据发送失败", 6},
  };
  for (const auto& s : steps) {
    pki_scripted::Reset();
    pki_scripted::SetData("pkiReadLabel", "cert");
    FailCall(s.function, s.call, s.code);
    const Answer answer = BLicRead(Request(kReadRequest));
    // The answer carries the library's own code and its GetErrorMessage text, even for a code the
    // library does not define, such as 424242.
    EXPECT_EQ(answer.text, "<ocxMethod>" + s.prefix + "</ocxMethod><retData></retData>" +
                               Tail(s.code, GetErrorMessage(s.code)))
        << s.function << s.call;
    EXPECT_EQ(answer.failureText, G(s.failureText));
    EXPECT_EQ(pki_scripted::CallNames(), Names(kReadSequence.begin(), kReadSequence.begin() + s.callsMade));
  }
}

// An empty PIN gets -140123 with the plain failure text, a 64-character PIN gets -140002 under the
// pkiLoginEx prefix, and neither request makes a library call.
TEST_F(ReadMethodsTest, ReadRefusesEmptyOrOverlongPinBeforeAnyCall) {
  Answer answer = BLicRead(Request("<ocxMethod>BLicRead</ocxMethod><paraNum>1</paraNum><para1></para1>"));
  EXPECT_EQ(answer.text,
            "<ocxMethod>BLicRead</ocxMethod><retData></retData>" + Tail(-140123, G("输入的pin码为空")));
  EXPECT_EQ(answer.failureText, G("数据发送失败"));
  answer = BLicRead(Request("<para1>" + std::string(64, '1') + "</para1>"));
  EXPECT_EQ(answer.text,
            "<ocxMethod>BLicRead(pkiLoginEx)</ocxMethod><retData></retData>" + Tail(-140002, G("输入参数无效")));
  EXPECT_EQ(answer.failureText, G("调用BLicRead(pkiLoginEx)之后数据发送失败"));
  EXPECT_TRUE(pki_scripted::Calls().empty());
}

// The query reports 4, so the fill buffer holds only "cert", and the answer is its base64 even
// though the scripted data is longer.
TEST_F(ReadMethodsTest, ReadUsesDataOnlyWithinItsBuffer) {
  // The second call reports far more than the buffer it was given: only the buffer counts.
  pki_scripted::Rule label;
  label.data = "certificate";
  label.reportedLength = 4;
  pki_scripted::SetRule("pkiReadLabel", label);
  EXPECT_NE(BLicRead(Request(kReadRequest)).text.find("<retData>Y2VydA==</retData>"), std::string::npos);

  pki_scripted::Reset();
  pki_scripted::SetData("pkiReadLabel", "cert");
  pki_scripted::Rule encode;
  encode.data = std::string("QUJD\0junk", 9);  // a text ends at its first zero byte
  encode.results = {0};
  pki_scripted::SetRule("pkiBase64Encode", encode);
  EXPECT_NE(BLicRead(Request(kReadRequest)).text.find("<retData>QUJD</retData>"), std::string::npos);

  pki_scripted::Reset();
  label.data = "cert";
  label.reportedLength = 0xFFFFFFF0u;  // too much to allocate: a memory error, not a crash
  pki_scripted::SetRule("pkiReadLabel", label);
  EXPECT_EQ(BLicRead(Request(kReadRequest)).text,
            "<ocxMethod>BLicRead(pkiReadLabel)</ocxMethod><retData></retData>" + Tail(0x0A00000E, G("内存错误")));
}

// SetHandles(5, 0) gives an application handle of 0, which is still accepted because the serial
// method skips the application check.
TEST_F(ReadMethodsTest, SerialNumberIsReadWithoutApplicationTest) {
  pki_scripted::SetHandles(5, 0);
  pki_scripted::SetData("pkiGetDevSerialNumber", "SN0001");
  const Answer answer = BLicGetDevSerialNum(Request(""));
  EXPECT_EQ(answer.text, "<ocxMethod>BLicGetDevSerialNum</ocxMethod><retData>SN0001</retData>" + Tail(0, G("成功")));
  EXPECT_EQ(answer.failureText, G("调用BLicGetDevSerialNum之后数据发送失败"));
  EXPECT_EQ(pki_scripted::CallNames(), (Names{"pkiInitApp", "pkiGetDevSerialNumber", "pkiLogout", "pkiEnd"}));
  EXPECT_EQ(pki_scripted::Calls()[1].Arg("length"), "0");
}

// A failed read is still followed by pkiLogout and pkiEnd.
TEST_F(ReadMethodsTest, SerialNumberFailuresAndLimits) {
  // A failed read keeps the data form, and the library is still ended.
  pki_scripted::SetResults("pkiGetDevSerialNumber", {0x0A000023});
  EXPECT_EQ(BLicGetDevSerialNum(Request("")).text,
            "<ocxMethod>BLicGetDevSerialNum</ocxMethod><retData></retData>" + Tail(0x0A000023, G("设备已移除")));
  EXPECT_EQ(pki_scripted::CallNames(), (Names{"pkiInitApp", "pkiGetDevSerialNumber", "pkiLogout", "pkiEnd"}));

  // Init failure and handle test have different failure texts, one answer each.
  pki_scripted::Reset();
  pki_scripted::SetResults("pkiInitApp", {0x0A000001});
  Answer answer = BLicGetDevSerialNum(Request(""));
  EXPECT_EQ(answer.text,
            "<ocxMethod>BLicGetDevSerialNum(pkiInitApp)</ocxMethod><retData></retData>" + Tail(0x0A000001, G("失败")));
  EXPECT_EQ(answer.failureText, G("调用BLicGetDevSerialNum中调用pkiInitApp之后数据发送失败"));
  pki_scripted::Reset();
  // With both handles at 0, the method answers -140114 under the pkiInitApp prefix but uses the
  // default failure text, and only pkiInitApp runs.
  pki_scripted::SetHandles(0, 0);
  answer = BLicGetDevSerialNum(Request(""));
  EXPECT_EQ(answer.text, "<ocxMethod>BLicGetDevSerialNum(pkiInitApp)</ocxMethod><retData></retData>" +
                             Tail(-140114, G("设备未识别错误")));
  EXPECT_EQ(answer.failureText, G("调用BLicGetDevSerialNum(pkiInitApp)之后数据发送失败"));
  EXPECT_EQ(pki_scripted::CallNames(), Names{"pkiInitApp"});

  // A library that fills the whole buffer: the serial is its first 127 bytes.
  pki_scripted::Reset();
  // A 200-byte scripted serial overfills the buffer, and the answer keeps 127 bytes.
  pki_scripted::SetData("pkiGetDevSerialNumber", std::string(200, 'S'));
  EXPECT_NE(BLicGetDevSerialNum(Request("")).text.find("<retData>" + std::string(127, 'S') + "</retData>"),
            std::string::npos);
}

}  // namespace
