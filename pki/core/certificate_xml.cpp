/*
 * Renders a certificate as a fixed list of XML elements: version, serial, signature algorithm,
 * issuer, subject, validity, key algorithm and size, and signature bits, then one element per
 * extension. Binary values are lowercase hex, names are RFC 2253 text and algorithms are dotted
 * OIDs; names and OIDs pass through Escape. An extension whose value is exactly one DER character
 * string is shown as the hex of its UTF-8; any other value is shown as the hex of its raw
 * extnValue. OpenSSL's error queue is cleared after lookups and parses that may leave errors.
 */
#include "pki/core/certificate_xml.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "pki/core/bytes.h"
#include "pki/core/certificate.h"

namespace pki {
namespace {

// Text for XML content: markup characters and control bytes as character references.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The apostrophe is passed through unchanged.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control bytes become character references: a newline becomes "&#x0A;".
        if (b < 0x20 || b == 0x7F) {
          char ref[8];
          std::snprintf(ref, sizeof ref, "&#x%02X;", b);
          out += ref;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string DottedOid(const ASN1_OBJECT* oid) {
  char small[128];
  // OBJ_obj2txt returns the full length needed. Below 128 the text fits; otherwise a second call
  // writes into a buffer of exactly that length plus a terminator.
  const int length = OBJ_obj2txt(small, sizeof small, oid, 1);
  if (length < 0) return {};
  if (static_cast<size_t>(length) < sizeof small) return small;
  std::string big(static_cast<size_t>(length) + 1, '\0');
  OBJ_obj2txt(big.data(), length + 1, oid, 1);
  big.resize(static_cast<size_t>(length));
  return big;
}

std::string NameText(const X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (bio == nullptr) return {};
  // RFC 2253 order and escaping, but UTF-8 kept as it is rather than escaped byte by byte.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  // An empty name or an empty BIO gives an empty string.
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm tm{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return {};
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so both are corrected here.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// The UTF-8 text of a value that is exactly one DER character string.
std::optional<Bytes> StringValue(const ASN1_OCTET_STRING* value) {
  const unsigned char* p = ASN1_STRING_get0_data(value);
  const unsigned char* end = p + ASN1_STRING_length(value);
  // DER strings are primitive; d2i would also take BER's constructed form, joining its parts.
  if (p == end || (p[0] & V_ASN1_CONSTRUCTED) != 0) return std::nullopt;
  ASN1_TYPE* parsed = d2i_ASN1_TYPE(nullptr, &p, ASN1_STRING_length(value));
  std::optional<Bytes> text;
  // `p` must reach `end`, so a string followed by further bytes is refused.
  if (parsed != nullptr && p == end) {
    switch (parsed->type) {
      case V_ASN1_UTF8STRING:
      case V_ASN1_PRINTABLESTRING:
      case V_ASN1_IA5STRING:
      case V_ASN1_VISIBLESTRING:
      case V_ASN1_BMPSTRING: {
        unsigned char* utf8 = nullptr;
        // The string is converted to UTF-8 whatever its type; a BMPString's two-byte characters
        // become UTF-8.
        const int length = ASN1_STRING_to_UTF8(&utf8, parsed->value.asn1_string);
        if (length >= 0) text = Bytes(utf8, utf8 + length);
        OPENSSL_free(utf8);
        break;
      }
      // Other types, such as BIT STRING or SEQUENCE, give nullopt, and the caller shows the raw
      // DER.
      default:
        break;
    }
  }
  ASN1_TYPE_free(parsed);
  ERR_clear_error();
  return text;
}

std::string ExtensionsXml(const X509* certificate) {
  std::string out = "<extensions>\n";
  const int count = X509_get_ext_count(certificate);
  for (int i = 0; i < count; ++i) {
    const X509_EXTENSION* extension = X509_get_ext(certificate, i);
    const ASN1_OBJECT* oid = X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(extension));
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(extension));
    // Only the OID's content octets, without tag and length: keyUsage gives 551d0f.
    const ByteView oidContent(OBJ_get0_data(oid), OBJ_length(oid));
    const ByteView der(ASN1_STRING_get0_data(data), static_cast<size_t>(ASN1_STRING_length(data)));
    const std::optional<Bytes> text = StringValue(data);
    // A licence text value is shown as the hex of its UTF-8 text. A keyUsage BIT STRING stays as
    // its raw DER, 030206c0.
    out += "<extension><ext_oid>" + LowerHex(oidContent) + "</ext_oid><ext_value>" +
           LowerHex(text ? ByteView(*text) : der) + "</ext_value><ext_name>" + Escape(DottedOid(oid)) +
           "</ext_name><ext_critical>" + (X509_EXTENSION_get_critical(extension) ? "true" : "false") +
           "</ext_critical></extension>\n";
  }
  return out + "</extensions>\n";
}

}  // namespace

std::string CertificateXml(const X509* certificate) {
  const X509_ALGOR* signatureAlgorithm = nullptr;
  X509_get0_signature(nullptr, &signatureAlgorithm, certificate);
  const ASN1_OBJECT* signatureOid = nullptr;
  X509_ALGOR_get0(&signatureOid, nullptr, nullptr, signatureAlgorithm);

  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
  const ByteView serialBytes(ASN1_STRING_get0_data(serial), static_cast<size_t>(ASN1_STRING_length(serial)));

  X509_PUBKEY* publicKey = X509_get_X509_PUBKEY(certificate);
  ASN1_OBJECT* keyOid = nullptr;
  if (publicKey != nullptr) X509_PUBKEY_get0_param(&keyOid, nullptr, nullptr, nullptr, publicKey);
  const EVP_PKEY* key = X509_get0_pubkey(certificate);
  ERR_clear_error();

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<certinfo>\n";
  // The stored version is zero-based, so stored 2 is written as 3.
  out += "<version>" + std::to_string(X509_get_version(certificate) + 1) + "</version>\n";
  out += "<serial_number>" + LowerHex(serialBytes) + "</serial_number>\n";
  // A missing signature OID gives an empty element rather than a failure.
  out += "<signature_algorithm>" + (signatureOid ? Escape(DottedOid(signatureOid)) : "") + "</signature_algorithm>\n";
  out += "<issuer>" + Escape(NameText(X509_get_issuer_name(certificate))) + "</issuer>\n";
  out += "<subject>" + Escape(NameText(X509_get_subject_name(certificate))) + "</subject>\n";
  out += "<not_before>" + TimeText(X509_get0_notBefore(certificate)) + "</not_before>\n";
  out += "<not_after>" + TimeText(X509_get0_notAfter(certificate)) + "</not_after>\n";
  out += "<public_key_algorithm>" + (keyOid ? Escape(DottedOid(keyOid)) : "") + "</public_key_algorithm>\n";
  // When the key cannot be decoded, the size is written as 0.
  out += "<public_key_bits>" + std::to_string(key ? EVP_PKEY_get_bits(key) : 0) + "</public_key_bits>\n";
  out += "<signature_value>" + LowerHex(SignatureValue(certificate)) + "</signature_value>\n";
  out += ExtensionsXml(certificate);
  out += "</certinfo>\n";
  return out;
}

}  // namespace pki
