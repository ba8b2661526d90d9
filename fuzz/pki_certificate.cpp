// The PKI library's description of a certificate through its C interface (pkiGetXMLCertInfo,
// pkiGetCertInfoEx item 32), for any bytes given as a certificate, every buffer of the length
// protocol guarded. The XML must hold nothing but its own elements, whatever text the certificate
// carries, and the service's lookup must find each extension's value as the XML gives it.
#include <openssl/x509.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "pki/eblpkiapi.h"
#include "platform/codepage.h"
#include "quillgate/requests/oid_lookup.h"

#include "fuzz/check.h"
#include "fuzz/pki_buffers.h"

namespace {

constexpr int32_t kDataFormat = -140108;
constexpr int32_t kSignatureValueItem = 32;

std::string LowerHex(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string FromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// "<tag>" or "</tag>"; appended, as g++ 12 at -O3 warns falsely (-Wrestrict) on "<" + string.
std::string TagText(std::string_view opening, std::string_view tag) {
  std::string text(opening);
  text += tag;
  text += '>';
  return text;
}

// The content of the first <tag> element from `from` on; the position after it.
std::string_view Element(std::string_view xml, std::string_view tag, size_t& from) {
  const std::string open = TagText("<", tag), close = TagText("</", tag);
  const size_t start = xml.find(open, from);
  FUZZ_CHECK(start != std::string_view::npos);
  const size_t end = xml.find(close, start);
  FUZZ_CHECK(end != std::string_view::npos);
  from = end + close.size();
  return xml.substr(start + open.size(), end - start - open.size());
}

// Every line is one element of the layout, its text free of markup.
void CheckLayout(std::string_view xml, int extensions) {
  static const std::set<std::string_view> kElements = {
      "version", "serial_number", "signature_algorithm", "issuer", "subject", "not_before", "not_after",
      "public_key_algorithm", "public_key_bits", "signature_value"};
  FUZZ_CHECK(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<certinfo>\n", 0) == 0);
  constexpr std::string_view kEnd = "</extensions>\n</certinfo>\n";
  FUZZ_CHECK(xml.size() >= kEnd.size() && xml.substr(xml.size() - kEnd.size()) == kEnd);
  int extensionLines = 0;
  size_t at = xml.find('\n', xml.find("<certinfo>")) + 1;
  while (at < xml.size()) {
    const size_t end = xml.find('\n', at);
    FUZZ_CHECK(end != std::string_view::npos);
    const std::string_view line = xml.substr(at, end - at);
    at = end + 1;
    if (line == "<extensions>" || line == "</extensions>" || line == "</certinfo>") continue;
    if (line.rfind("<extension><ext_oid>", 0) == 0) {
      ++extensionLines;
      FUZZ_CHECK(std::count(line.begin(), line.end(), '<') == 10);
      continue;
    }
    FUZZ_CHECK(line.size() > 2 && line[0] == '<');
    const std::string_view name = line.substr(1, line.find('>') - 1);
    FUZZ_CHECK(kElements.count(name) == 1);
    const std::string_view content = line.substr(name.size() + 2, line.size() - 2 * name.size() - 5);
    FUZZ_CHECK(line.substr(line.size() - name.size() - 3) == TagText("</", name));
    FUZZ_CHECK(content.find_first_of("<>") == std::string_view::npos);
  }
  FUZZ_CHECK(extensionLines == extensions);
}

// Each extension as the XML lists it: its identifier's encoding, and the value the service's
// lookup finds for the first extension with that identifier.
void CheckExtensions(const X509* certificate, const std::string& xml) {
  std::set<std::string> seen;
  size_t from = 0;
  for (int i = 0; i < X509_get_ext_count(certificate); ++i) {
    const X509_EXTENSION* extension = X509_get_ext(certificate, i);
    const ASN1_OBJECT* oid = X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(extension));
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(extension));
    FUZZ_CHECK(Element(xml, "ext_oid", from) == LowerHex(OBJ_get0_data(oid), OBJ_length(oid)));
    const std::string_view valueHex = Element(xml, "ext_value", from);
    FUZZ_CHECK(valueHex.size() % 2 == 0 && valueHex.find_first_not_of("0123456789abcdef") == std::string_view::npos);
    // A value given as text stood in the extension as one character string.
    const std::string der = LowerHex(ASN1_STRING_get0_data(data), static_cast<size_t>(ASN1_STRING_length(data)));
    static const std::set<std::string_view> kStringTags = {"0c", "13", "16", "1a", "1e"};
    if (valueHex != der) FUZZ_CHECK(kStringTags.count(std::string_view(der).substr(0, 2)) == 1);

    char dotted[256];
    const int length = OBJ_obj2txt(dotted, sizeof dotted, oid, 1);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof dotted) continue;
    // Identifiers the service cannot encode (over 32 arcs or bytes) are never found.
    if (EncodeOidDigits(dotted) != LowerHex(OBJ_get0_data(oid), OBJ_length(oid))) continue;
    if (!seen.insert(dotted).second) continue;
    std::string value;
    BLicAnalysisByOID(dotted, xml, value);
    if (valueHex.size() / 2 >= kOidValueArea) {
      FUZZ_CHECK(value == kOidNotFound);
      continue;
    }
    const std::string bytes = FromHex(valueHex);
    FUZZ_CHECK(value == platform::Utf16ToLocal(platform::Utf8ToUtf16(bytes.substr(0, bytes.find('\0')))));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto length = static_cast<uint32_t>(size);
  const PkiResult xml =
      FetchPki([&](PkiData* out) { return pkiGetXMLCertInfo(1, 1, length, data, out); }, true);
  const PkiResult signature =
      FetchPki([&](PkiData* out) { return pkiGetCertInfoEx(1, 1, kSignatureValueItem, length, data, out); }, false);

  // One DER certificate and nothing after it, as OpenSSL reads one.
  const unsigned char* p = data;
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(size));
  const bool whole = certificate != nullptr && p == data + size;
  FUZZ_CHECK(xml.code == (whole ? 0 : kDataFormat));
  FUZZ_CHECK(signature.code == xml.code);
  if (whole) {
    FUZZ_CHECK(xml.bytes.find('\0') == std::string::npos);
    CheckLayout(xml.bytes, X509_get_ext_count(certificate));
    CheckExtensions(certificate, xml.bytes);
    const ASN1_BIT_STRING* bits = nullptr;
    X509_get0_signature(&bits, nullptr, certificate);
    FUZZ_CHECK(signature.bytes == std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(bits)),
                                              static_cast<size_t>(ASN1_STRING_length(bits))));
  }
  X509_free(certificate);
  return 0;
}
