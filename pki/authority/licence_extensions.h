#pragma once
// The licence extensions of a token's certificate: each value is the DER of a UTF8String
// holding the text, under 0.6.3.1040.1 to 0.6.3.1040.4.
#include <string>
#include <vector>

namespace pki {

struct LicenceDetails {
  std::string company;               // 0.6.3.1040.1, company name
  std::string registrationNumber;    // 0.6.3.1040.2
  std::string legalRepresentative;   // 0.6.3.1040.3
  std::string address;               // 0.6.3.1040.4
};

struct LicenceExtension {
  const char* oid;
  const std::string* text;
};

inline std::vector<LicenceExtension> LicenceExtensions(const LicenceDetails& details) {
  return {{"0.6.3.1040.1", &details.company},
          {"0.6.3.1040.2", &details.registrationNumber},
          {"0.6.3.1040.3", &details.legalRepresentative},
          {"0.6.3.1040.4", &details.address}};
}

}  // namespace pki
