#pragma once
// Test-side byte strings: concatenation and PKCS#1 keys in DER built by hand
// (X.690 INTEGER and SEQUENCE), so every key a test uses is written down where it is used.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ostrelic/access/card_steps_test_support.h"
#include "ostrelic/include/ostrelIC.h"

namespace ostrelic::test_support {

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes DerLength(std::size_t length) {
  if (length < 0x80) return {static_cast<uint8_t>(length)};
  if (length < 0x100) return {0x81, static_cast<uint8_t>(length)};
  return {0x82, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

// A non-negative INTEGER from big-endian magnitude bytes (a top bit set gets a 00 in front).
inline Bytes DerInteger(const Bytes& magnitude) {
  Bytes value = magnitude;
  if (value.empty() || value.front() & 0x80) value.insert(value.begin(), 0x00);
  return Concat({{0x02}, DerLength(value.size()), value});
}

inline Bytes DerSequence(std::initializer_list<Bytes> items) {
  const Bytes body = Concat(items);
  return Concat({{0x30}, DerLength(body.size()), body});
}

inline const Bytes kExponent65537 = {0x01, 0x00, 0x01};

// A 1024-bit modulus with its top bit set.
inline Bytes Modulus() { return Counting(128, 0xC0); }

inline Bytes PublicKeyDer(const Bytes& n, const Bytes& e = kExponent65537) {
  return DerSequence({DerInteger(n), DerInteger(e)});
}

// The CRT values a private key carries; only their layout matters to the driver.
struct PrivateParts {
  Bytes n = Modulus();
  Bytes p = Counting(64, 0x22);
  Bytes q = Counting(64, 0x11);
  Bytes dmp1 = Counting(64, 0x55);
  Bytes dmq1 = Counting(64, 0x44);
  Bytes iqmp = Counting(64, 0x33);
};

inline Bytes PrivateKeyDer(const PrivateParts& k) {
  return DerSequence({DerInteger({0x00}), DerInteger(k.n), DerInteger(kExponent65537), DerInteger(Counting(128, 0x66)),
                      DerInteger(k.p), DerInteger(k.q), DerInteger(k.dmp1), DerInteger(k.dmq1),
                      DerInteger(k.iqmp)});
}

// The key-file images the driver should write for these keys.
inline Bytes PubKeyFileImage(const Bytes& n) {
  return Concat({{0xC1, 0x06, 0xC0, 0x08, 0x13, 0x00, 0x00, 0x02}, {0xC1, 0x81, 0x00}, n, {0xC1, 0x05, 0x00, 0x00},
                 kExponent65537});
}

inline Bytes PriKeyFileImage(const PrivateParts& k) {
  Bytes image = {0xC2, 0x06, 0xC1, 0x08, 0x13, 0x00, 0x00, 0x05};
  for (const Bytes* value : {&k.q, &k.p, &k.iqmp, &k.dmq1, &k.dmp1}) {
    image = Concat({image, {0xC2, 0x41, 0x00}, Bytes(64 - value->size(), 0x00), *value});
  }
  return image;
}

// A record holding `key` (at most the record's room).
inline KEY_RECORD KeyRecord(uint8_t keyId, const Bytes& key = {}) {
  KEY_RECORD record{};
  record.ucKeyID = keyId;
  record.ulKeyLen = static_cast<uint32_t>(key.size());
  for (std::size_t i = 0; i < key.size() && i < sizeof record.ucKey; ++i) record.ucKey[i] = key[i];
  return record;
}

inline Bytes KeyBytes(const KEY_RECORD& record) {
  return Bytes(record.ucKey, record.ucKey + std::min<std::size_t>(record.ulKeyLen, sizeof record.ucKey));
}

}  // namespace ostrelic::test_support
