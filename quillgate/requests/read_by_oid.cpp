// BLicReadInfoByOID: values of certificate extensions by OID, from a certificate given in the
// request or read from the key.
#include "quillgate/requests/device_steps.h"
#include "quillgate/requests/local_text.h"
#include "quillgate/requests/methods.h"
#include "quillgate/requests/oid_list.h"
#include "quillgate/requests/oid_lookup.h"
#include "quillgate/requests/pki_calls.h"
#include "quillgate/requests/pki_state.h"

namespace {

// Prefix of the answers that carry no values: refused input, and signature or serial failures.
constexpr char kPlainPrefix[] = "<ocxMethod>BLicReadInfoByOID</ocxMethod><retData></retData>";
// Naming this OID in the list form also fetches the certificate's signature value into <sign>.
constexpr char kSignatureOid[] = "0.6.3.1040.244";
// Naming this OID in the list form also fetches the device serial number into <sn>.
constexpr char kSerialOid[] = "0.6.3.1040.245";
constexpr std::int32_t kSignatureValueItem = 32;
constexpr std::uint32_t kSignatureValueSize = 1024;
constexpr std::int32_t kInvalidParameter = -140002;

// Only an occurrence after the very start of the list counts.
bool NamesSpecialOid(const std::string& list, const char* oid) {
  const size_t at = list.find(oid);
  return at != std::string::npos && at > 0;
}

// The certificate's bytes: decoded from para1, or, when para1 is empty, read from the key
// (failures of that read are left for the XML step to report).
std::optional<Answer> TakeCertificate(const std::string& base64, std::string& certificate) {
  // One spare byte beyond the reported length; only the bytes are kept, and there may be none when
  // the read fails.
  if (base64.empty()) {
    certificate = FetchPkiData(
        [](PkiData& d) { return pkiReadLabel(g_hDevice, g_hApplication, kCertificateLabel, 1, d.pData, &d.ulLen); },
        1).bytes;
    return std::nullopt;
  }
  const PkiBytes decoded =
      FetchPkiData([&](PkiData& d) { return pkiBase64Decode(Length(base64), Bytes(base64), &d); }, 0);
  // The step that failed is named both in the method tag and in the failure text.
  if (decoded.result != 0)
    return PkiAnswer("<ocxMethod>BLicReadInfoByOID(cert-pkiBase64Decode)</ocxMethod><retData></retData>",
                     decoded.result, SendFailureText("BLicReadInfoByOID(cert-pkiBase64Decode)"));
  certificate = decoded.bytes;
  return std::nullopt;
}

// Base64 of the certificate's signature value, into fixed 1024-byte buffers.
std::optional<Answer> ReadSignatureValue(const std::string& certificate, std::string& sign) {
  static const std::string kValueFailed = LocalText("获取执照签名值错误");
  static const std::string kEncodeFailed = LocalText("对执照签名值做BASE64编码错误");
  // Fixed buffers are used instead of a length query; each reported length is clamped to 1024
  // bytes before use.
  std::string value(kSignatureValueSize, '\0');
  PkiData valueData{kSignatureValueSize, reinterpret_cast<std::uint8_t*>(value.data())};
  std::int32_t r = pkiGetCertInfoEx(g_hDevice, g_hApplication, kSignatureValueItem, Length(certificate),
                                    Bytes(certificate), &valueData);
  if (r != 0) return TailAnswer(kPlainPrefix, r, kValueFailed, PlainSendFailureText());
  value.resize(std::min(valueData.ulLen, kSignatureValueSize));

  std::string encoded(kSignatureValueSize, '\0');
  PkiData encodedData{kSignatureValueSize, reinterpret_cast<std::uint8_t*>(encoded.data())};
  r = pkiBase64Encode(Length(value), Bytes(value), &encodedData);
  if (r != 0) return TailAnswer(kPlainPrefix, r, kEncodeFailed, PlainSendFailureText());
  // The encoded text ends at its reported length or at its first zero byte, whichever comes first.
  sign = TextUpToZero(std::string_view(encoded).substr(0, std::min(encodedData.ulLen, kSignatureValueSize)));
  return std::nullopt;
}

std::optional<Answer> ReadSerial(std::string& sn) {
  static const std::string kSerialFailed = LocalText("获取载体设备序列号错误");
  char serial[kSerialBufferSize] = {};
  // Passed in as the buffer's size; SerialText then reads at most 127 bytes whatever comes back.
  std::uint32_t length = kSerialBufferSize;
  const std::int32_t r = pkiGetDevSerialNumber(g_hDevice, g_hApplication, serial, &length);
  // The serial-number failure carries the service's own code, not the library's.
  if (r != 0) return TailAnswer(kPlainPrefix, ERR_PARAM_EMPTY, kSerialFailed, PlainSendFailureText());
  sn = SerialText(serial);
  return std::nullopt;
}

}  // namespace

Answer BLicReadInfoByOID(const RequestMessage& request) {
  static const DeviceSteps steps = MakeDeviceSteps("BLicReadInfoByOID");
  // Any other paraNum takes the single form.
  const bool listForm = request.paraNum == "2";
  const std::string certificateBase64 = ExtractParameter(request.text, 1);
  const std::string oids = ExtractParameter(request.text, 2);
  // An empty para2 is refused in both forms, before the lock is taken or any PKI call is made.
  if (oids.empty()) {
    static const std::string kOidEmpty = LocalText("输入的oid为空");
    return TailAnswer(kPlainPrefix, ERR_PARAM_EMPTY, kOidEmpty, PlainSendFailureText());
  }
  std::vector<std::string> items;
  if (listForm) {
    // A list beyond the service's bounds is refused whole, before any PKI call.
    std::optional<std::vector<std::string>> split = SplitOidList(oids);
    if (!split) return PkiAnswer(kPlainPrefix, kInvalidParameter, PlainSendFailureText());
    items = std::move(*split);
  }

  std::string values, sn, sign;
  {
    // Held from device preparation through pkiEnd; any early return releases it when the guard
    // goes out of scope.
    std::lock_guard<std::mutex> pki(g_lockPki);
    // An answer from PrepareDevice ends the method as it stands.
    if (auto stop = PrepareDevice(steps, true)) return *stop;
    std::string certificate;
    if (auto stop = TakeCertificate(certificateBase64, certificate)) return *stop;
    const PkiBytes xmlData = FetchPkiData(
        [&](PkiData& d) {
          return pkiGetXMLCertInfo(g_hDevice, g_hApplication, Length(certificate), Bytes(certificate), &d);
        },
        0);
    if (xmlData.result != 0)
      return PkiAnswer("<ocxMethod>BLicReadInfoByOID(pkiGetXMLCertInfo)</ocxMethod><retData></retData>",
                       xmlData.result, SendFailureText("BLicReadInfoByOID(pkiGetXMLCertInfo)"));
    // The XML is cut at its first zero byte before any search.
    const std::string xml = TextUpToZero(xmlData.bytes);

    if (listForm) {
      for (const std::string& item : items) {
        std::string value;
        BLicAnalysisByOID(item, xml, value);
        // Each item's value, kOidNotFound included, is followed by "|", so the items "1.2|3.4|"
        // give "v1|v2|" in order.
        values += value + "|";
      }
      // These run after all values have been looked up; a failure discards the values and answers
      // with the plain prefix instead.
      if (NamesSpecialOid(oids, kSignatureOid))
        if (auto stop = ReadSignatureValue(certificate, sign)) return *stop;
      if (NamesSpecialOid(oids, kSerialOid))
        if (auto stop = ReadSerial(sn)) return *stop;
    } else {
      // The single form takes the whole of para2 as one OID, bars included, and writes straight
      // into values.
      BLicAnalysisByOID(oids, xml, values);
    }
    // Reached only when every step has succeeded.
    pkiEnd(g_hDevice, g_hApplication);
  }
  std::string data = "<ocxMethod>BLicReadInfoByOID</ocxMethod><retData>" + values + "</retData>";
  // sn and sign stay empty unless their OIDs were named.
  if (listForm) data += "<sn>" + sn + "</sn><sign>" + sign + "</sign>";
  // The success answer always carries result 0.
  return PkiAnswer(data, 0, SendFailureText("BLicReadInfoByOID"));
}
