// The PKI library before a token layer is behind it: every call reports "not initialised"
// (0x0A00000C) and writes nothing, so no caller ever mistakes it for a working token.
#include "pki/eblpkiapi.h"

namespace {
// Same value as kNotInitialised in result_codes.h, written out here because this file does not
// include that header.
constexpr int32_t kNotInitialised = 0x0A00000C;
}

extern "C" {

// C linkage keeps these names unmangled, so callers find them by the plain names declared in
// eblpkiapi.h. The parameters are unnamed because none of them is read.
int32_t pkiInitApp(const char*, uint32_t*, uint32_t*, uint8_t*, uint8_t*) { return kNotInitialised; }
int32_t pkiSoftInitApp(const char*, int32_t, uint32_t*, uint32_t*, uint8_t*, uint8_t*) {
  return kNotInitialised;
}
int32_t pkiEnd(uint32_t, uint32_t) { return kNotInitialised; }
int32_t pkiLogout(uint32_t, uint32_t) { return kNotInitialised; }
int32_t pkiLoginEx(uint32_t, uint32_t, int32_t, const char*, int32_t*) { return kNotInitialised; }
int32_t pkiReadLabel(uint32_t, uint32_t, const char*, int32_t, uint8_t*, uint32_t*) {
  return kNotInitialised;
}
int32_t pkiGetDevSerialNumber(uint32_t, uint32_t, char*, uint32_t*) { return kNotInitialised; }
// Output structs such as PkiData are left untouched, so their lengths keep whatever the caller
// set.
int32_t pkiGetCertInfoEx(uint32_t, uint32_t, int32_t, uint32_t, const uint8_t*, PkiData*) {
  return kNotInitialised;
}
int32_t pkiGetXMLCertInfo(uint32_t, uint32_t, uint32_t, const uint8_t*, PkiData*) {
  return kNotInitialised;
}
int32_t pkiGetSignatureForPKCS7(uint32_t, uint32_t, const char*, int32_t, const char*, int32_t,
                                uint32_t, const uint8_t*, PkiData*) {
  return kNotInitialised;
}
int32_t pkiVerifySignatureForPKCS7(uint32_t, uint32_t, int32_t, int32_t, uint32_t, const uint8_t*,
                                   uint32_t, const uint8_t*, uint32_t, const uint8_t*) {
  return kNotInitialised;
}
// Even the Base64 helpers, which take no session handle, return the same code.
int32_t pkiBase64Encode(uint32_t, const uint8_t*, PkiData*) { return kNotInitialised; }
int32_t pkiBase64Decode(uint32_t, const uint8_t*, PkiData*) { return kNotInitialised; }

}  // extern "C"
