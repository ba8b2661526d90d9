/*
 * Tests the BLicSign and BLicVerifySign request handlers against the scripted PKI library, which
 * ScriptedPkiTest resets before each test. Each test builds a request string and parses it with
 * Request. It then calls a handler and compares the answer text, the failure text, and the
 * recorded PKI calls and their arguments with what it expects. Loops call pki_scripted::Reset at
 * the top of each pass so the call log and scripted results of one case do not carry into the
 * next.
 */
#include "quillgate/requests/methods.h"
#include "quillgate/requests/test_support.h"

namespace {

using Names = std::vector<std::string>;
using SignMethodsTest = ScriptedPkiTest;

// Parameters go in the order pin, text, algorithm, type, inserted as they are with no escaping.
std::string SignRequest(const std::string& pin, const std::string& text, const std::string& algorithm,
                        const std::string& type) {
  return "<ocxMethod>BLicSign</ocxMethod><paraNum>4</paraNum><para1>" + pin + "</para1><para2>" + text +
         "</para2><para3>" + algorithm + "</para3><para4>" + type + "</para4>";
}

// Parameters are numbered from para1 in vector order, but paraNum is written as 6 whatever the
// vector's size; every caller here passes six.
std::string VerifyRequest(const std::vector<std::string>& p) {
  std::string r = "<ocxMethod>BLicVerifySign</ocxMethod><paraNum>6</paraNum>";
  for (size_t i = 0; i < p.size(); ++i)
    r += "<para" + std::to_string(i + 1) + ">" + p[i] + "</para" + std::to_string(i + 1) + ">";
  return r;
}

// The success tail expected after a handler's own fields, with the message in the local code page
// like the handler's texts.
const std::string kSignOk = "<errorCode>0</errorCode><errorMessage>" + G("成功") + "</errorMessage>";

TEST_F(SignMethodsTest, SignMapsTypeAndAlgorithmAndAddsCertificateAndSerial) {
  pki_scripted::SetData("pkiGetSignatureForPKCS7", "p7");
  pki_scripted::SetData("pkiReadLabel", "cert");
  pki_scripted::SetData("pkiGetDevSerialNumber", "SN5");
  // The expected calls when only a signature is asked for; the test later reads the second
  // pkiBase64Encode call's capacity.
  const Names signOnly = {"pkiInitApp", "pkiLoginEx", "pkiGetSignatureForPKCS7", "pkiGetSignatureForPKCS7",
                          "pkiBase64Encode", "pkiBase64Encode", "pkiLogout", "pkiEnd"};
  Names withCert = signOnly;
  // Index 6 is just before pkiLogout, so the certificate reads and their encodes come after the
  // signature encodes and before logout.
  withCert.insert(withCert.begin() + 6, {"pkiReadLabel", "pkiReadLabel", "pkiBase64Encode", "pkiBase64Encode"});
  Names withSerial = withCert;
  // Index 10 follows the four certificate calls, so the serial number is read last before logout.
  withSerial.insert(withSerial.begin() + 10, "pkiGetDevSerialNumber");
  // Each case gives the request's algorithm and type, the values the signing call must receive,
  // the expected cert and sn fields, and the call list. Traced: algorithm 33772 with type 4
  // reaches the signing call as alg 1, type 0, and adds the certificate. Type 5 also adds the
  // serial number, so its sn field is SN5.
  const struct {
    const char* algorithm;
    const char* type;
    const char* passedAlgorithm;
    const char* passedType;
    std::string cert, sn;
    Names calls;
  } cases[] = {
      {"33772", "0", "1", "0", "", "", signOnly},    {"7", "1", "7", "1", "", "", signOnly},
      {"33773", "3", "33773", "3", "", "", signOnly}, {"33772", "4", "1", "0", "Y2VydA==", "", withCert},
      {"1", "5", "1", "0", "Y2VydA==", "SN5", withSerial},
  };
  for (const auto& c : cases) {
    // Reset also clears the scripted data, so the data is set again on each pass.
    pki_scripted::Reset();
    pki_scripted::SetData("pkiGetSignatureForPKCS7", "p7");
    pki_scripted::SetData("pkiReadLabel", "cert");
    pki_scripted::SetData("pkiGetDevSerialNumber", "SN5");
    const Answer answer = BLicSign(Request(SignRequest("1234", "text", c.algorithm, c.type)));
    // retData holds the same encoded signature in every case; cert and sn stay as empty elements
    // when the type does not ask for them.
    EXPECT_EQ(answer.text, "<ocxMethod>BLicSign</ocxMethod><retData>cDc=</retData><cert>" + c.cert + "</cert><sn>" +
                               c.sn + "</sn>" + kSignOk)
        << c.type;
    EXPECT_EQ(answer.failureText, G("调用BLicSign之后数据发送失败"));
    ASSERT_EQ(pki_scripted::CallNames(), c.calls) << c.type;
    // Index 2 is the first pkiGetSignatureForPKCS7 call, the one that carries the mapped algorithm
    // and type.
    const auto sign = pki_scripted::Calls()[2];
    EXPECT_EQ(sign.Arg("alg"), c.passedAlgorithm);
    EXPECT_EQ(sign.Arg("type"), c.passedType);
    EXPECT_EQ(sign.Arg("label"), "LAB_USERCERT_SIG");
    EXPECT_EQ(sign.Arg("pin"), "1234");
    EXPECT_EQ(pki_scripted::Calls()[5].Arg("capacity"), "5");  // base64 length plus one
  }
}

// The text is checked as the bytes given to the signing call: its local code page form, with the
// angle brackets and ampersand passed through unescaped.
TEST_F(SignMethodsTest, SignsTheLocalCodePageBytesOfTheText) {
  BLicSign(Request(SignRequest("1", G("签名原文 <&>"), "1", "0")));
  EXPECT_EQ(pki_scripted::Calls()[2].Arg("data"), "\xC7\xA9\xC3\xFB\xD4\xAD\xCE\xC4 <&>");
}

// Each row fails one call, where call is the zero-based repeat of that function. The answer names
// that function in ocxMethod, except for a failing serial read, which keeps the plain method name
// and adds an sn element. callsMade counts the calls up to and including the failing one; with
// type 5, 11 means every call before logout ran.
TEST_F(SignMethodsTest, SignStepFailures) {
  const std::string cert = "<cert></cert>";
  const struct {
    const char* function;
    size_t call;
    std::string prefix;
    std::string failureText;
    size_t callsMade;
  } steps[] = {
      {"pkiInitApp", 0, "BLicSign(pkiInitApp)</ocxMethod><retData></retData>" + cert,
       "调用BLicSign(pkiInitApp)之后数据发送失败", 1},
      {"pkiLoginEx", 0, "BLicSign(pkiLoginEx)</ocxMethod><retData></retData>" + cert,
       "调用BLicSign(pkiLoginEx)之后数据发送失败", 2},
      {"pkiGetSignatureForPKCS7", 0, "BLicSign(pkiGetSignatureForPKCS7)</ocxMethod><retData></retData>" + cert,
       "调用BLicSign(pkiGetSignatureForPKCS7)之后数据发送失败", 3},
      {"pkiGetSignatureForPKCS7", 1, "BLicSign(pkiGetSignatureForPKCS7)</ocxMethod><retData></retData>" + cert,
       "调用BLicSign(pkiGetSignatureForPKCS7)之后数据发送失败", 4},
      {"pkiBase64Encode", 0, "BLicSign(pkiBase64Encode)</ocxMethod><retData></retData>" + cert,
       "调用BLicSign(pkiBase64Encode)之后数据发送失败", 5},
      {"pkiBase64Encode", 1, "BLicSign(pkiBase64Encode)</ocxMethod><retData></retData>" + cert,
       "调用BLicSign(pkiBase64Encode)之后数据发送失败", 6},
      {"pkiGetDevSerialNumber", 0, "BLicSign</ocxMethod><retData></retData>" + cert + "<sn></sn>",
       "调用BLicSign数据发送失败", 11},
  };
  for (const auto& s : steps) {
    pki_scripted::Reset();
    FailCall(s.function, s.call, 0x0A000002);
    const Answer answer = BLicSign(Request(SignRequest("1234", "text", "1", "5")));
    EXPECT_EQ(answer.text, "<ocxMethod>" + s.prefix + Tail(0x0A000002, G("异常错误"))) << s.function << s.call;
    EXPECT_EQ(answer.failureText, G(s.failureText)) << s.function;
    EXPECT_EQ(pki_scripted::CallNames().size(), s.callsMade) << s.function;  // no logout or end
  }
}

// A failing certificate read or encode does not fail the request: it still reports success with
// empty cert and sn and still reaches pkiEnd. The pkiBase64Encode failures start at call 2 because
// calls 0 and 1 encode the signature. retData is empty because no signature data is scripted after
// Reset.
TEST_F(SignMethodsTest, FailingCertificateReadLeavesTheCertificateEmpty) {
  for (const auto& [function, call] : {std::pair{"pkiReadLabel", 0}, {"pkiReadLabel", 1}, {"pkiBase64Encode", 2},
                                       {"pkiBase64Encode", 3}}) {
    pki_scripted::Reset();
    FailCall(function, static_cast<size_t>(call), 0x0A00001C);
    const Answer answer = BLicSign(Request(SignRequest("1234", "text", "1", "4")));
    EXPECT_EQ(answer.text, "<ocxMethod>BLicSign</ocxMethod><retData></retData><cert></cert><sn></sn>" + kSignOk)
        << function << call;
    EXPECT_EQ(pki_scripted::CallNames().back(), "pkiEnd");
  }
}

// Parameters are checked in request order and the first empty one picks the message, all under the
// same code.
TEST_F(SignMethodsTest, EmptyParametersAnsweredInTheirOrder) {
  const std::string signPrefix = "<ocxMethod>BLicSign</ocxMethod><retData></retData><cert></cert>";
  const struct {
    std::string request;
    std::string prefix;
    const char* message;
  } cases[] = {
      {SignRequest("", "", "", ""), signPrefix, "输入的pin码为空"},
      {SignRequest("1", "", "", ""), signPrefix, "输入的签名原文为空"},
      {SignRequest("1", "t", "", ""), signPrefix, "输入的签名算法为空"},
      {SignRequest("1", "t", "1", ""), signPrefix, "输入的签名类型为空"},
      {VerifyRequest({"", "", "", "", "", ""}), "<ocxMethod>BLicVerifySign</ocxMethod><retData></retData>",
       "输入的pin码为空"},
      {VerifyRequest({"1", "", "", "", "", ""}), "<ocxMethod>BLicVerifySign</ocxMethod><retData></retData>",
       "输入的摘要算法为空"},
      {VerifyRequest({"1", "1", "", "", "", ""}), "<ocxMethod>BLicVerifySign</ocxMethod><retData></retData>",
       "输入的签名算法为空"},
      {VerifyRequest({"1", "1", "1", "", "", ""}), "<ocxMethod>BLicVerifySign</ocxMethod><retData></retData>",
       "输入的执照信息为空"},
      {VerifyRequest({"1", "1", "1", "Yw==", "", ""}), "<ocxMethod>BLicVerifySign</ocxMethod><retData></retData>",
       "输入的签名原文为空"},
      {VerifyRequest({"1", "1", "1", "Yw==", "t", ""}), "<ocxMethod>BLicVerifySign</ocxMethod><retData></retData>",
       "输入的签名值为空"},
  };
  for (const auto& c : cases) {
    const RequestMessage request = Request(c.request);
    // Dispatching on the parsed method name lets one table cover both handlers.
    const Answer answer = request.method == "BLicSign" ? BLicSign(request) : BLicVerifySign(request);
    EXPECT_EQ(answer.text, c.prefix + Tail(-140123, G(c.message))) << c.message;
    EXPECT_EQ(answer.failureText, G("数据发送失败"));
  }
  // A 64-character pin is answered under the pkiLoginEx step name with its own code. Yet the empty
  // call log checked below shows that neither handler made any PKI call for these requests.
  const std::string longPin(64, '9');
  EXPECT_EQ(BLicSign(Request(SignRequest(longPin, "t", "1", "0"))).text,
            "<ocxMethod>BLicSign(pkiLoginEx)</ocxMethod><retData></retData><cert></cert>" +
                Tail(-140002, G("输入参数无效")));
  EXPECT_EQ(BLicVerifySign(Request(VerifyRequest({longPin, "1", "1", "Yw==", "t", "cw=="}))).text,
            "<ocxMethod>BLicVerifySign(pkiLoginEx)</ocxMethod><retData></retData>" + Tail(-140002, G("输入参数无效")));
  EXPECT_TRUE(pki_scripted::Calls().empty());
}

// Verify decodes the certificate and the signature with two decode calls each and ends after the
// verification call, with no logout or end. Traced from the arguments: digest algorithm 33772
// reaches the call as 1, 2 passes through unchanged, and signature algorithm 7 passes through.
TEST_F(SignMethodsTest, VerifyAnswersUnderTheVerificationStepName) {
  const std::string prefix = "<ocxMethod>BLicVerifySign(pkiVerifySignatureForPKCS7)</ocxMethod><retData></retData>";
  Answer answer = BLicVerifySign(Request(VerifyRequest({"1234", "33772", "7", "Y2VydA==", "text", "cDc="})));
  EXPECT_EQ(answer.text, prefix + kSignOk);
  EXPECT_EQ(answer.failureText, G("调用BLicVerifySign(pkiVerifySignatureForPKCS7)之后数据发送失败"));
  ASSERT_EQ(pki_scripted::CallNames(),
            (Names{"pkiInitApp", "pkiLoginEx", "pkiBase64Decode", "pkiBase64Decode", "pkiBase64Decode",
                   "pkiBase64Decode", "pkiVerifySignatureForPKCS7"}));  // no logout or end
  // Index 6 is the verification call, after init, login and the four decodes.
  const auto verify = pki_scripted::Calls()[6];
  EXPECT_EQ(verify.Arg("digestAlg"), "1");
  EXPECT_EQ(verify.Arg("signAlg"), "7");
  EXPECT_EQ(verify.Arg("cert"), "cert");
  EXPECT_EQ(verify.Arg("data"), "text");
  EXPECT_EQ(verify.Arg("signature"), "p7");
  EXPECT_EQ(pki_scripted::Calls()[3].Arg("capacity"), "4");  // exactly the reported length

  pki_scripted::Reset();
  // The verification's first call returns this code, and the answer reports it with its message
  // under the same step name.
  pki_scripted::SetResults("pkiVerifySignatureForPKCS7", {-140109});
  EXPECT_EQ(BLicVerifySign(Request(VerifyRequest({"1", "2", "7", "Y2VydA==", "text", "cDc="}))).text,
            prefix + Tail(-140109, G("签名算法不支持")));
  EXPECT_EQ(pki_scripted::Calls()[6].Arg("digestAlg"), "2");
}

// Each failure is named by the parameter whose decode failed, and both stop at the first decode
// call for that parameter. That is the third call overall for the certificate and the fifth for
// the signature.
TEST_F(SignMethodsTest, VerifyDecodingFailures) {
  const struct {
    std::vector<std::string> params;
    const char* step;
    size_t callsMade;
  } cases[] = {
      {{"1", "1", "1", "not base64", "t", "cDc="}, "cert-pkiBase64Decode", 3},
      {{"1", "1", "1", "Y2VydA==", "t", "not base64"}, "signdata-pkiBase64Decode", 5},
  };
  for (const auto& c : cases) {
    pki_scripted::Reset();
    const Answer answer = BLicVerifySign(Request(VerifyRequest(c.params)));
    EXPECT_EQ(answer.text, std::string("<ocxMethod>BLicVerifySign(") + c.step + ")</ocxMethod><retData></retData>" +
                               Tail(-140107, G("base64解码错误")));
    EXPECT_EQ(answer.failureText, G(std::string("调用BLicVerifySign(") + c.step + ")之后数据发送失败"));
    EXPECT_EQ(pki_scripted::CallNames().size(), c.callsMade);
  }
}

}  // namespace
