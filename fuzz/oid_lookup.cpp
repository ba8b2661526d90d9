// BLicAnalysisByOID over an identifier text (the input up to its first line break, as a request
// names it) and a certificate-info XML text (the rest, as the PKI library hands it over), with the
// OID list split of the list form. OpenSSL is the reference for the identifier encoding, and a
// value planted before the XML must be the one found.
#include <openssl/objects.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "quillgate/requests/oid_list.h"
#include "quillgate/requests/oid_lookup.h"

#include "fuzz/check.h"

namespace {

// Dotted decimal as X.690 allows it: a first arc of 0 to 2, a second below 40 after 0 and 1,
// no leading zeros, and arcs small enough for 64 bits.
bool Canonical(const std::string& oid) {
  std::vector<std::string> arcs;
  for (size_t from = 0;;) {
    const size_t dot = oid.find('.', from);
    arcs.push_back(oid.substr(from, dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  if (arcs.size() < 2) return false;
  for (const std::string& arc : arcs) {
    if (arc.empty() || arc.size() > 17 || arc.find_first_not_of("0123456789") != std::string::npos) return false;
    if (arc.size() > 1 && arc[0] == '0') return false;
  }
  if (arcs[0] == "0" || arcs[0] == "1") return arcs[1].size() <= 2 && std::stoi(arcs[1]) < 40;
  return arcs[0] == "2";
}

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

void CheckEncoding(const std::string& oid, const std::optional<std::string>& digits) {
  if (!Canonical(oid)) return;
  ASN1_OBJECT* object = OBJ_txt2obj(oid.c_str(), 1);
  FUZZ_CHECK(object != nullptr);
  const std::string reference(reinterpret_cast<const char*>(OBJ_get0_data(object)), OBJ_length(object));
  ASN1_OBJECT_free(object);
  const size_t arcs = static_cast<size_t>(std::count(oid.begin(), oid.end(), '.')) + 1;
  if (arcs > kMaxOidArcs || reference.size() > kMaxOidEncoding) {
    FUZZ_CHECK(!digits.has_value());
  } else {
    FUZZ_CHECK(digits == LowerHex(reference));
  }
}

void CheckList(std::string_view list) {
  const auto items = SplitOidList(list);
  if (!items) return;
  FUZZ_CHECK(list.size() <= kMaxOidListLength && items->size() <= kMaxOidListItems);
  std::string joined;
  for (const std::string& item : *items) {
    FUZZ_CHECK(!item.empty() && item.size() <= kMaxOidListItem && item.find('|') == std::string::npos);
    joined += item + "|";
  }
  FUZZ_CHECK(list.substr(0, joined.size()) == joined);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t lineEnd = std::min(input.find('\n'), input.size());
  const std::string oid = input.substr(0, lineEnd);
  const std::string xml = input.substr(std::min(lineEnd + 1, input.size()));

  std::string value;
  FUZZ_CHECK(BLicAnalysisByOID(oid, xml, value) == 0);
  FUZZ_CHECK(value.size() < 3 * kOidValueArea);

  const std::optional<std::string> digits = EncodeOidDigits(oid);
  CheckEncoding(oid, digits);
  CheckList(oid);
  if (!digits) {
    FUZZ_CHECK(value == kOidNotFound);
    return 0;
  }

  // The first extension with the identifier is the one whose value counts.
  const std::string planted = xml.substr(0, 64);
  const std::string withPlanted =
      "<ext_oid>" + *digits + "</ext_oid><ext_value>" + LowerHex(planted) + "</ext_value>" + xml;
  FUZZ_CHECK(BLicAnalysisByOID(oid, withPlanted, value) == 0);
  const std::string text = planted.substr(0, planted.find('\0'));
  FUZZ_CHECK(value == platform::Utf16ToLocal(platform::Utf8ToUtf16(text)));
  return 0;
}
