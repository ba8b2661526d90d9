/*
 * Checks BLicReadInfoByOID against a scripted PKI library whose pkiGetXMLCertInfo reply is kXml.
 * List builds the two-parameter form, which takes a "|"-separated OID list. Single builds the
 * three-parameter form, which takes one OID. Each test compares the whole answer text, the
 * send-failure text and the exact order of recorded library calls. Loops call Reset and script
 * kXml again in every pass, so no case sees calls or data left by the one before.
 */
#include "quillgate/requests/methods.h"
#include "quillgate/requests/test_support.h"

namespace {

using Names = std::vector<std::string>;

// Certificate info with two extensions: 0.6.3.1040.244 = "中" and 2.5.29.19 = "CA".
const std::string kXml =
    "<cert><ext><ext_oid>060388108174</ext_oid><ext_value>e4b8ad</ext_value></ext>"
    "<ext><ext_oid>551d13</ext_oid><ext_value>4341</ext_value></ext></cert>";

// Fixture whose SetUp scripts kXml after the base setup, so a test that never calls Reset already
// has both extensions available.
class ReadByOidTest : public ScriptedPkiTest {
 protected:
  void SetUp() override {
    ScriptedPkiTest::SetUp();
    pki_scripted::SetData("pkiGetXMLCertInfo", kXml);
  }
  // Two-parameter request: para1 is the base64 certificate (empty means it is read from the key),
  // and para2 is the OID list; "Y2VydA==" decodes to "cert", as the argument check after the first
  // loop shows.
  static Answer List(const std::string& para1, const std::string& para2) {
    return BLicReadInfoByOID(Request("<ocxMethod>BLicReadInfoByOID</ocxMethod><paraNum>2</paraNum><para1>" + para1 +
                                     "</para1><para2>" + para2 + "</para2>"));
  }
  // paraNum 3 selects the single form; para3 only has to be present and non-empty, and this
  // request carries no ocxMethod element.
  static Answer Single(const std::string& para2) {
    return BLicReadInfoByOID(Request("<paraNum>3</paraNum><para1>Y2VydA==</para1><para2>" + para2 +
                                     "</para2><para3>x</para3>"));
  }
  // Expected success answer, with the three data elements before a code-0 tail.
  static std::string Success(const std::string& values, const std::string& sn, const std::string& sign) {
    return "<ocxMethod>BLicReadInfoByOID</ocxMethod><retData>" + values + "</retData><sn>" + sn + "</sn><sign>" +
           sign + "</sign>" + Tail(0, G("成功"));
  }
};

TEST_F(ReadByOidTest, ListFormLooksUpEachItem) {
  const struct {
    std::string para2;
    std::string values;
  } cases[] = {
      {"2.5.29.19|", "CA|"},
      {"2.5.29.19|1.2", "CA|"},
      {"2.5.29.19", ""},
      {"2.5.29.19||1.2|", "CA|"},
      {"1.2.3|2.5.29.19|", "-------------|CA|"},
      {"0.6.3.1040.244|", G("中") + "|"},  // at the very start: looked up, but no sign element
  };
  for (const auto& c : cases) {
    pki_scripted::Reset();
    pki_scripted::SetData("pkiGetXMLCertInfo", kXml);
    const Answer answer = List("Y2VydA==", c.para2);
    EXPECT_EQ(answer.text, Success(c.values, "", "")) << c.para2;
    EXPECT_EQ(answer.failureText, G("调用BLicReadInfoByOID之后数据发送失败"));
    EXPECT_EQ(pki_scripted::CallNames(),
              (Names{"pkiInitApp", "pkiBase64Decode", "pkiBase64Decode", "pkiGetXMLCertInfo", "pkiGetXMLCertInfo",
                     "pkiEnd"}))
        << c.para2;
  }
  // Calls() now holds the last case; index 3 is the filling pkiGetXMLCertInfo call, and it
  // receives the decoded certificate rather than the base64 text.
  EXPECT_EQ(pki_scripted::Calls()[3].Arg("cert"), "cert");  // para1 decoded
}

// After the first item, 0.6.3.1040.244 is still looked up (giving 中) and also fetches the
// signature, while 0.6.3.1040.245 gives the dash value and fetches the serial; "c2ln" is the
// base64 of the scripted "sig".
TEST_F(ReadByOidTest, SpecialOidsAfterTheFirstPositionAddSignAndSerial) {
  pki_scripted::SetData("pkiGetCertInfoEx", "sig");
  pki_scripted::SetData("pkiGetDevSerialNumber", "SN9");
  const Answer answer = List("Y2VydA==", "2.5.29.19|0.6.3.1040.244|0.6.3.1040.245|");
  EXPECT_EQ(answer.text, Success("CA|" + G("中") + "|-------------|", "SN9", "c2ln"));
  const auto calls = pki_scripted::Calls();
  ASSERT_EQ(pki_scripted::CallNames(),
            (Names{"pkiInitApp", "pkiBase64Decode", "pkiBase64Decode", "pkiGetXMLCertInfo", "pkiGetXMLCertInfo",
                   "pkiGetCertInfoEx", "pkiBase64Encode", "pkiGetDevSerialNumber", "pkiEnd"}));
  // Item 32 is read from the decoded certificate into a fixed 1024-byte buffer, with no length
  // query first.
  EXPECT_EQ(calls[5].Arg("item"), "32");
  EXPECT_EQ(calls[5].Arg("cert"), "cert");
  EXPECT_EQ(calls[5].Arg("capacity"), "1024");
  EXPECT_EQ(calls[6].Arg("input"), "sig");
  EXPECT_EQ(calls[6].Arg("capacity"), "1024");
  // The serial is read with a length of 128.
  EXPECT_EQ(calls[7].Arg("length"), "128");

  // The search runs over the whole list: an OID after the last "|" is no item but still counts.
  pki_scripted::Reset();
  pki_scripted::SetData("pkiGetXMLCertInfo", kXml);
  pki_scripted::SetData("pkiGetCertInfoEx", "sig");
  // No 0.6.3.1040.245 appears, so pkiGetDevSerialNumber is not scripted and the sn element stays
  // empty.
  EXPECT_EQ(List("Y2VydA==", "2.5.29.19|0.6.3.1040.244").text, Success("CA|", "", "c2ln"));
}

// Each failing special-OID step answers with an empty retData and its own fixed message. A serial
// failure is answered as -140123, not with the library's code. The leading item "1" keeps the
// special OIDs away from the first position.
TEST_F(ReadByOidTest, SpecialOidFailuresCarryFixedMessages) {
  const struct {
    const char* function;
    std::int32_t code;
    std::int32_t answeredCode;
    const char* message;
  } cases[] = {
      {"pkiGetCertInfoEx", 0x0A00000D, 0x0A00000D, "获取执照签名值错误"},
      {"pkiBase64Encode", 0x0A00000E, 0x0A00000E, "对执照签名值做BASE64编码错误"},
      {"pkiGetDevSerialNumber", 0x0A000023, -140123, "获取载体设备序列号错误"},
  };
  for (const auto& c : cases) {
    pki_scripted::Reset();
    pki_scripted::SetData("pkiGetXMLCertInfo", kXml);
    pki_scripted::SetResults(c.function, {c.code});
    const Answer answer = List("Y2VydA==", "1|0.6.3.1040.244|0.6.3.1040.245|");
    EXPECT_EQ(answer.text, "<ocxMethod>BLicReadInfoByOID</ocxMethod><retData></retData>" +
                               Tail(c.answeredCode, G(c.message)))
        << c.function;
    EXPECT_EQ(answer.failureText, G("数据发送失败"));
    EXPECT_EQ(pki_scripted::CallNames().back(), c.function);  // no pkiEnd after a failure
  }
}

// With para1 empty, the certificate comes from the key label through a query and a fill, without
// pkiLoginEx.
TEST_F(ReadByOidTest, CertificateFromTheKeyWhenNoneIsGiven) {
  pki_scripted::SetData("pkiReadLabel", "keycert");
  EXPECT_EQ(List("", "2.5.29.19|").text, Success("CA|", "", ""));
  const auto calls = pki_scripted::Calls();
  ASSERT_EQ(pki_scripted::CallNames(), (Names{"pkiInitApp", "pkiReadLabel", "pkiReadLabel", "pkiGetXMLCertInfo",
                                              "pkiGetXMLCertInfo", "pkiEnd"}));  // no login
  // "keycert" has 7 bytes, so the fill buffer has 8.
  EXPECT_EQ(calls[2].Arg("capacity"), "8");  // one byte more than the length
  EXPECT_EQ(calls[3].Arg("cert"), "keycert");

  // A failing label read is not answered; the XML step reports what follows from it.
  pki_scripted::Reset();
  // The label read fails but is not answered; the XML step then runs on an empty certificate, and
  // its -140108 becomes the answer.
  pki_scripted::SetResults("pkiReadLabel", {0x0A00001C});
  pki_scripted::SetResults("pkiGetXMLCertInfo", {-140108});
  EXPECT_EQ(List("", "2.5.29.19|").text, "<ocxMethod>BLicReadInfoByOID(pkiGetXMLCertInfo)</ocxMethod>"
                                         "<retData></retData>" + Tail(-140108, G("数据格式错误")));
  EXPECT_EQ(pki_scripted::CallNames(), (Names{"pkiInitApp", "pkiReadLabel", "pkiGetXMLCertInfo"}));
  EXPECT_EQ(pki_scripted::Calls()[2].Arg("cert"), "");
}

// Empty para2 is refused in both forms, and an item of 32 characters or a list of 1024 "|" bytes
// is refused with -140002. None of these requests reaches a library call.
TEST_F(ReadByOidTest, StepFailuresAndRefusals) {
  const std::string noOid = "<ocxMethod>BLicReadInfoByOID</ocxMethod><retData></retData>" +
                            Tail(-140123, G("输入的oid为空"));
  EXPECT_EQ(List("", "").text, noOid);
  EXPECT_EQ(Single("").text, noOid);
  const std::string refused = "<ocxMethod>BLicReadInfoByOID</ocxMethod><retData></retData>" +
                              Tail(-140002, G("输入参数无效"));
  EXPECT_EQ(List("", std::string(32, '1') + "|").text, refused);
  EXPECT_EQ(List("", std::string(1024, '|')).text, refused);
  EXPECT_TRUE(pki_scripted::Calls().empty());

  // Text that is not valid base64 is answered under the "cert-pkiBase64Decode" step name.
  EXPECT_EQ(List("@@@@", "1|").text, "<ocxMethod>BLicReadInfoByOID(cert-pkiBase64Decode)</ocxMethod>"
                                     "<retData></retData>" + Tail(-140107, G("base64解码错误")));
  pki_scripted::Reset();
  // An init failure answers with the library code itself, under a prefix and a failure text that
  // both name pkiInitApp.
  pki_scripted::SetResults("pkiInitApp", {0x0A00000C});
  const Answer init = List("", "1|");
  EXPECT_EQ(init.text, "<ocxMethod>BLicReadInfoByOID(pkiInitApp)</ocxMethod><retData></retData>" +
                           Tail(0x0A00000C, G("未初始化")));
  EXPECT_EQ(init.failureText, G("调用BLicReadInfoByOID(pkiInitApp)之后数据发送失败"));
}

// The single form writes the bare value with no "|" terminator and no sn or sign elements, and
// answers the dash value when nothing matches.
TEST_F(ReadByOidTest, SingleFormLooksUpTheWholeText) {
  EXPECT_EQ(Single("2.5.29.19").text,
            "<ocxMethod>BLicReadInfoByOID</ocxMethod><retData>CA</retData>" + Tail(0, G("成功")));
  // The whole text is one identifier: the field "19|0" reads as 19, so nothing matches.
  EXPECT_EQ(Single("2.5.29.19|0.6.3.1040.244").text,
            "<ocxMethod>BLicReadInfoByOID</ocxMethod><retData>-------------</retData>" + Tail(0, G("成功")));
  // Success in the single form still ends the library.
  EXPECT_EQ(pki_scripted::CallNames().back(), "pkiEnd");
}

}  // namespace
