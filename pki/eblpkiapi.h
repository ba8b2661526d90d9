#ifndef EBLPKIAPI_H
#define EBLPKIAPI_H
/* The PKI library of the service: token initialisation, login, labels, certificate
 * information, PKCS#7 signatures and base64. Every function returns 0 on success or an error
 * code. Variable-length results use PkiData or an in/out length: a call without a buffer (or
 * with capacity 0) returns 0 and the needed length. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define EBLPKIAPI_EXPORT __attribute__((visibility("default")))
#else
#define EBLPKIAPI_EXPORT
#endif

typedef struct {
  uint32_t ulLen; /* in: capacity of pData; out: length of the data */
  uint8_t *pData;
} PkiData;

EBLPKIAPI_EXPORT int32_t pkiInitApp(const char *szApp, uint32_t *phDevice, uint32_t *phApplication,
                                    uint8_t *pOut1 /* 64 bytes */, uint8_t *pOut2 /* 84 bytes */);
EBLPKIAPI_EXPORT int32_t pkiSoftInitApp(const char *szApp, int32_t mode, uint32_t *phDevice,
                                        uint32_t *phApplication, uint8_t *pOut1, uint8_t *pOut2);
EBLPKIAPI_EXPORT int32_t pkiEnd(uint32_t hDevice, uint32_t hApplication);
EBLPKIAPI_EXPORT int32_t pkiLogout(uint32_t hDevice, uint32_t hApplication);
EBLPKIAPI_EXPORT int32_t pkiLoginEx(uint32_t hDevice, uint32_t hApplication, int32_t loginType,
                                    const char *szPin, int32_t *pOut);
EBLPKIAPI_EXPORT int32_t pkiReadLabel(uint32_t hDevice, uint32_t hApplication, const char *szLabel,
                                      int32_t kind, uint8_t *pBuf, uint32_t *pulLen);
EBLPKIAPI_EXPORT int32_t pkiGetDevSerialNumber(uint32_t hDevice, uint32_t hApplication, char *pBuf,
                                               uint32_t *pulLen);
EBLPKIAPI_EXPORT int32_t pkiGetCertInfoEx(uint32_t hDevice, uint32_t hApplication, int32_t item,
                                          uint32_t ulCertLen, const uint8_t *pCert, PkiData *pOut);
EBLPKIAPI_EXPORT int32_t pkiGetXMLCertInfo(uint32_t hDevice, uint32_t hApplication, uint32_t ulCertLen,
                                           const uint8_t *pCert, PkiData *pOut);
EBLPKIAPI_EXPORT int32_t pkiGetSignatureForPKCS7(uint32_t hDevice, uint32_t hApplication,
                                                 const char *szLabel, int32_t signType,
                                                 const char *szPin, int32_t alg, uint32_t ulDataLen,
                                                 const uint8_t *pData, PkiData *pOut);
EBLPKIAPI_EXPORT int32_t pkiVerifySignatureForPKCS7(uint32_t hDevice, uint32_t hApplication,
                                                    int32_t signAlg, int32_t digestAlg,
                                                    uint32_t ulCertLen, const uint8_t *pCert,
                                                    uint32_t ulDataLen, const uint8_t *pData,
                                                    uint32_t ulSigLen, const uint8_t *pSig);
EBLPKIAPI_EXPORT int32_t pkiBase64Encode(uint32_t ulInLen, const uint8_t *pIn, PkiData *pOut);
EBLPKIAPI_EXPORT int32_t pkiBase64Decode(uint32_t ulInLen, const uint8_t *pIn, PkiData *pOut);

#ifdef __cplusplus
}
#endif

#endif /* EBLPKIAPI_H */
