#pragma once
// Values of certificate extensions, found by object identifier in the certificate-info XML
// that the PKI library gives (plain substring search, no XML parsing).
#include <optional>
#include <string>

// The result for an extension that is not there.
inline constexpr char kOidNotFound[] = "-------------";

inline constexpr size_t kMaxOidArcs = 32;
inline constexpr size_t kMaxOidEncoding = 32;
inline constexpr size_t kOidValueArea = 16384;  // values up to 16383 bytes

// The lowercase hex digits of the identifier's DER content octets (X.690 section 8.19); none
// for more than 32 arcs or more than 32 bytes.
std::optional<std::string> EncodeOidDigits(const std::string& oid);

// Sets value to the extension's value (UTF-8 in the XML, local code page here) or to
// kOidNotFound. Always returns 0.
int BLicAnalysisByOID(std::string oid, std::string xml, std::string& value);
