/*
 * Tests the opening device steps against scripted PKI results. It checks the order in which the
 * init result, device handle and application handle are tested, and the answer each case gives. It
 * also checks the login call's arguments and failure answer, and the PIN buffer's size limit.
 */
#include "quillgate/requests/device_steps.h"

#include "quillgate/requests/pki_state.h"
#include "quillgate/requests/test_support.h"

namespace {

using DeviceStepsTest = ScriptedPkiTest;


TEST_F(DeviceStepsTest, PrepareDeviceTestsInitThenDeviceThenApplication) {
  const DeviceSteps steps = MakeDeviceSteps("BLicSign", "<cert></cert>");
  const std::string prefix = "<ocxMethod>BLicSign(pkiInitApp)</ocxMethod><retData></retData><cert></cert>";
  const struct {
    const char* name;
    std::int32_t result;
    std::uint32_t device, application;
    bool applicationTest;
    std::optional<std::string> answer;  // none: the method goes on
  } cases[] = {
      {"init fails", 0x0A000023, 5, 5, true, prefix + Tail(0x0A000023, G("设备已移除"))},
      {"init fails outside the table", 99, 5, 5, true, prefix + Tail(99, "")},
      {"device 0 comes first", 0, 0, 0, true, prefix + Tail(-140114, G("设备未识别错误"))},
      {"application 0", 0, 5, 0, true, prefix + Tail(167772206, G("应用不存在"))},
      {"application 0 without the test", 0, 5, 0, false, std::nullopt},
      {"both handles", 0, 5, 6, true, std::nullopt},
  };
  // Each case resets the script, so Calls() holds only that case's pkiInitApp call.
  for (const auto& c : cases) {
    pki_scripted::Reset();
    pki_scripted::SetResults("pkiInitApp", {c.result});
    pki_scripted::SetHandles(c.device, c.application);
    // PrepareDevice expects g_lockPki to be held, as its callers hold it.
    std::lock_guard<std::mutex> pki(g_lockPki);
    const std::optional<Answer> answer = PrepareDevice(steps, c.applicationTest);
    ASSERT_EQ(answer.has_value(), c.answer.has_value()) << c.name;
    if (answer) {
      EXPECT_EQ(answer->text, *c.answer) << c.name;
      EXPECT_EQ(answer->failureText, G("调用BLicSign(pkiInitApp)之后数据发送失败")) << c.name;
    }
    // Whatever the outcome, init is the only PKI call; the handle tests make none.
    ASSERT_EQ(pki_scripted::Calls().size(), 1u);
    EXPECT_EQ(pki_scripted::Calls()[0].Arg("app"), "tovarine");
  }
}

TEST_F(DeviceStepsTest, LoginWithPinUsesTypeOneAndTheInitHandles) {
  const DeviceSteps steps = MakeDeviceSteps("BLicRead");
  pki_scripted::SetHandles(3, 4);
  PinBuffer pin;
  ASSERT_TRUE(pin.Assign("0000"));
  std::lock_guard<std::mutex> pki(g_lockPki);
  // A successful PrepareDevice stores handles 3 and 4 in the PKI state, and the login must pass
  // them on.
  ASSERT_FALSE(PrepareDevice(steps, true));
  EXPECT_FALSE(LoginWithPin(steps, pin));

  // Scripts a failure for the next pkiLoginEx; the first login above got result 0.
  pki_scripted::SetResults("pkiLoginEx", {0x0A000025});
  const std::optional<Answer> answer = LoginWithPin(steps, pin);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text,
            "<ocxMethod>BLicRead(pkiLoginEx)</ocxMethod><retData></retData>" + Tail(0x0A000025, G("PIN被锁死")));
  EXPECT_EQ(answer->failureText, G("调用BLicRead(pkiLoginEx)之后数据发送失败"));
  const auto calls = pki_scripted::Calls();
  // The calls are init, the first login and the second login, so calls[1] is the first login.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].function, "pkiLoginEx");
  EXPECT_EQ(calls[1].Arg("type"), "1");
  EXPECT_EQ(calls[1].Arg("pin"), "0000");
  EXPECT_EQ(calls[1].Arg("device"), "3");
  EXPECT_EQ(calls[1].Arg("application"), "4");
}

TEST(PinBufferTest, HoldsUpToSixtyThreeBytesAndTheZero) {
  PinBuffer pin;
  EXPECT_TRUE(pin.Assign(std::string(63, 'x')));
  EXPECT_EQ(std::string(pin.c_str()), std::string(63, 'x'));
  // 64 bytes plus the terminating zero do not fit, so Assign refuses.
  EXPECT_FALSE(pin.Assign(std::string(64, 'y')));
  EXPECT_STREQ(pin.c_str(), "");  // a refused PIN leaves nothing of the old one either
}

}  // namespace
