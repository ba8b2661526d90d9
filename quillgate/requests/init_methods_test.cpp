/*
 * Drives each single-call method against pki_scripted, which records every library call and
 * returns results set per call name. It checks the answer text, the send-failure text, the calls
 * made and the arguments passed: identity, stored handles, mode, login type and PIN.
 */
#include "quillgate/requests/dispatch.h"
#include "quillgate/requests/methods.h"
#include "quillgate/requests/pki_state.h"
#include "quillgate/requests/test_support.h"

namespace {

using InitMethodsTest = ScriptedPkiTest;


// Every single-call method answers its one call's result with the table's message, whatever
// the result is: success, a code in the table, a code outside it.
TEST_F(InitMethodsTest, SingleCallAnswersCarryTheCallsResult) {
  const struct {
    MethodHandler handler;
    const char* method;
    const char* request;
    const char* call;
  } methods[] = {
      {BLicInit, "BLicInit", "", "pkiInitApp"},
      {BLicSoftInit, "BLicSoftInit", "<para1>2</para1>", "pkiSoftInitApp"},
      {BLicEnd, "BLicEnd", "", "pkiEnd"},
      {BLicLogin, "BLicLogin", "<para1>1</para1><para2>1234</para2>", "pkiLoginEx"},
      {BLicLogout, "BLicLogout", "", "pkiLogout"},
  };
  const struct {
    std::int32_t result;
    std::string message;
  } results[] = {{0, G("成功")}, {0x0A000024, G("PIN不正确")}, {-140107, G("base64解码错误")}, {12345, ""}};
  for (const auto& m : methods) {
    for (const auto& r : results) {
      // Reset before every combination so that the recorded calls belong to this run only.
      pki_scripted::Reset();
      pki_scripted::SetResults(m.call, {r.result});
      const Answer answer = m.handler(Request(m.request));
      EXPECT_EQ(answer.text, std::string("<ocxMethod>") + m.method + "</ocxMethod><retData></retData>" +
                                 Tail(r.result, r.message))
          << m.method << " " << r.result;
      // The failure text does not depend on the result.
      EXPECT_EQ(answer.failureText, G(std::string("调用") + m.method + "之后数据发送失败"));
      // Exactly one call, the expected one, is made for each method.
      EXPECT_EQ(pki_scripted::CallNames(), std::vector<std::string>{m.call}) << m.method;
    }
  }
}

TEST_F(InitMethodsTest, InitCallsPassTheIdentityAndStoreTheHandles) {
  pki_scripted::SetHandles(0, 0);  // no handle test here: a zero handle is still success
  EXPECT_NE(BLicInit(Request("")).text.find(Tail(0, G("成功"))), std::string::npos);
  pki_scripted::SetHandles(7, 9);
  BLicInit(Request(""));
  BLicEnd(Request(""));
  BLicLogout(Request(""));
  // Call 0 is the first pkiInitApp and call 1 the second, 2 is pkiEnd and 3 is pkiLogout, hence
  // four calls.
  const auto calls = pki_scripted::Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Arg("app"), "tovarine");
  for (size_t i : {2u, 3u}) {  // BLicEnd and BLicLogout use the handles of the last init
    EXPECT_EQ(calls[i].Arg("device"), "7");
    EXPECT_EQ(calls[i].Arg("application"), "9");
  }
}

TEST_F(InitMethodsTest, SoftInitChoosesTheCallByMode) {
  // Empty, missing and non-numeric para1 all parse to mode 0 and take pkiInitApp with no mode
  // argument; " -3x" parses to -3, so a leading space is skipped and trailing text is ignored.
  const struct {
    const char* para1;
    const char* call;
    const char* mode;
  } cases[] = {{"<para1>0</para1>", "pkiInitApp", ""},
               {"<para1></para1>", "pkiInitApp", ""},
               {"<para1>abc</para1>", "pkiInitApp", ""},
               {"", "pkiInitApp", ""},
               {"<para1>2</para1>", "pkiSoftInitApp", "2"},
               {"<para1> -3x</para1>", "pkiSoftInitApp", "-3"}};
  for (const auto& c : cases) {
    pki_scripted::Reset();
    BLicSoftInit(Request(c.para1));
    const auto calls = pki_scripted::Calls();
    ASSERT_EQ(calls.size(), 1u) << c.para1;
    EXPECT_EQ(calls[0].function, c.call) << c.para1;
    EXPECT_EQ(calls[0].Arg("mode"), c.mode) << c.para1;
    EXPECT_EQ(calls[0].Arg("app"), "tovarine");
  }
}

TEST_F(InitMethodsTest, LoginPassesTypeAndPinAsGiven) {
  // Spaces inside the PIN are kept, and an empty para1 reaches the library as type 0.
  BLicLogin(Request("<para1>3</para1><para2> 12 34</para2>"));
  BLicLogin(Request("<para1></para1><para2></para2>"));
  const auto calls = pki_scripted::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Arg("type"), "3");
  EXPECT_EQ(calls[0].Arg("pin"), " 12 34");
  EXPECT_EQ(calls[1].Arg("type"), "0");
  EXPECT_EQ(calls[1].Arg("pin"), "");
}

TEST_F(InitMethodsTest, LoginRefusesAPinOverSixtyThreeBytesBeforeAnyCall) {
  // 63 bytes plus the terminating zero fill the 64-byte PinBuffer exactly; one byte more is
  // refused with -140002 and no call.
  const std::string longest(63, '7');
  BLicLogin(Request("<para1>1</para1><para2>" + longest + "</para2>"));
  ASSERT_EQ(pki_scripted::Calls().size(), 1u);
  EXPECT_EQ(pki_scripted::Calls()[0].Arg("pin"), longest);

  pki_scripted::Reset();
  const Answer answer = BLicLogin(Request("<para1>1</para1><para2>" + longest + "8</para2>"));
  EXPECT_EQ(answer.text, "<ocxMethod>BLicLogin</ocxMethod><retData></retData>" + Tail(-140002, G("输入参数无效")));
  EXPECT_EQ(answer.failureText, G("调用BLicLogin之后数据发送失败"));
  EXPECT_TRUE(pki_scripted::Calls().empty());
}

}  // namespace
