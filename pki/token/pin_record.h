#pragma once
// A PIN on its way to the driver: in a PIN_INFO that is wiped when it goes out of scope.
#include <openssl/crypto.h>

#include <cstring>
#include <string_view>

#include "ostrelic/include/ostrelIC.h"

namespace pki {

class PinRecord {
 public:
  PinRecord() = default;
  PinRecord(const PinRecord&) = delete;
  PinRecord& operator=(const PinRecord&) = delete;
  ~PinRecord() { OPENSSL_cleanse(&record_, sizeof record_); }

  // The caller has checked that each text fits its 32-byte field.
  static void Put(uint8_t (&field)[32], std::string_view pin) { std::memcpy(field, pin.data(), pin.size()); }

  PIN_INFO* get() { return &record_; }
  PIN_INFO& operator*() { return record_; }
  PIN_INFO* operator->() { return &record_; }

 private:
  PIN_INFO record_{};
};

}  // namespace pki
