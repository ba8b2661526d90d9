/*
 * Tests Dispatch. Each table row must reach its own handler, shown by the method name at the start
 * of the answer and by the handler's first PKI call. Every request that matches no row, including
 * a close frame's raw payload, must get the fixed wrong-parameter answer and plain failure text,
 * with no PKI call made.
 */
#include "quillgate/requests/dispatch.h"

#include "quillgate/requests/test_support.h"

namespace {

using DispatchTest = ScriptedPkiTest;

// Builds only the two elements Dispatch matches on; each row appends its own parameters after
// them.
std::string RequestText(const std::string& method, const std::string& paraNum) {
  return "<ocxMethod>" + method + "</ocxMethod><paraNum>" + paraNum + "</paraNum>";
}

// Each row reaches its own method: the answer carries the method's name, and the method's
// first PKI call is made.
TEST_F(DispatchTest, EveryRowReachesItsMethod) {
  const struct {
    const char* method;
    const char* paraNum;
    const char* parameters;
    const char* answerName;
    const char* firstCall;
  } rows[] = {
      {"BLicInit", "0", "", "BLicInit", "pkiInitApp"},
      {"BLicSoftInit", "1", "<para1>2</para1>", "BLicSoftInit", "pkiSoftInitApp"},
      {"BLicEnd", "0", "", "BLicEnd", "pkiEnd"},
      {"BLicLogin", "2", "<para1>1</para1><para2>1</para2>", "BLicLogin", "pkiLoginEx"},
      {"BLicLogout", "0", "", "BLicLogout", "pkiLogout"},
      {"BLicRead", "1", "<para1>1</para1>", "BLicRead", "pkiInitApp"},
      {"BLicGetDevSerialNum", "0", "", "BLicGetDevSerialNum", "pkiInitApp"},
      {"BLicReadInfoByOID", "2", "<para2>1.2|</para2>", "BLicReadInfoByOID", "pkiInitApp"},
      {"BLicReadInfoByOID", "3", "<para2>1.2</para2>", "BLicReadInfoByOID", "pkiInitApp"},
      {"BLicSign", "4", "<para1>1</para1><para2>t</para2><para3>1</para3><para4>0</para4>", "BLicSign",
       "pkiInitApp"},
      {"BLicVerifySign", "6",
       "<para1>1</para1><para2>1</para2><para3>1</para3><para4>Yw==</para4><para5>t</para5><para6>cw==</para6>",
       "BLicVerifySign(pkiVerifySignatureForPKCS7)", "pkiInitApp"},
  };
  for (const auto& row : rows) {
    // Reset for each row so that Calls()[0] is that row's first call.
    pki_scripted::Reset();
    const Answer answer = Dispatch(Request(RequestText(row.method, row.paraNum) + row.parameters));
    EXPECT_EQ(answer.text.find(std::string("<ocxMethod>") + row.answerName + "</ocxMethod>"), 0u) << answer.text;
    // Each row is expected to end in success, with error code 0.
    EXPECT_NE(answer.text.find("<errorCode>0</errorCode>"), std::string::npos) << answer.text;
    ASSERT_FALSE(pki_scripted::Calls().empty());
    EXPECT_EQ(pki_scripted::Calls()[0].function, row.firstCall) << row.method;
  }
  // The two forms of BLicReadInfoByOID: only the list form answers sn and sign.
  EXPECT_NE(Dispatch(Request(RequestText("BLicReadInfoByOID", "2") + "<para2>1.2|</para2>")).text.find("<sn>"),
            std::string::npos);
  EXPECT_EQ(Dispatch(Request(RequestText("BLicReadInfoByOID", "3") + "<para2>1.2|</para2>")).text.find("<sn>"),
            std::string::npos);
}

TEST_F(DispatchTest, NoMatchingRowGetsTheWrongParameterAnswer) {
  const std::string wrong = "<ocxMethod></ocxMethod><retData></retData><errorCode>-140124</errorCode>"
                            "<errorMessage>" + G("输入的参数错误") + "</errorMessage>";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"paraNum of another row", RequestText("BLicInit", "1")},
      {"paraNum of a missing form", RequestText("BLicReadInfoByOID", "1")},
      {"BLicSign with six", RequestText("BLicSign", "6")},
      {"no paraNum element", "<ocxMethod>BLicInit</ocxMethod>"},
      {"paraNum with a space", RequestText("BLicSoftInit", " 1")},
      {"unknown method", RequestText("BLicFormat", "0")},
      {"name in other case", RequestText("blicinit", "0")},
      {"empty request", ""},
      // A close frame decodes to its status code and reason, handled like any text.
      {"close frame payload", "\x03\xE8" "bye"},
  };
  // PKI calls are checked after all the cases, so no case may make one.
  for (const auto& c : cases) {
    const Answer answer = Dispatch(Request(c.text));
    EXPECT_EQ(answer.text, wrong) << c.name;
    EXPECT_EQ(answer.failureText, G("数据发送失败")) << c.name;
  }
  EXPECT_TRUE(pki_scripted::Calls().empty());
}

}  // namespace
