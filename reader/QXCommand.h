#ifndef QXCOMMAND_H
#define QXCOMMAND_H
/* The card-reader library: lists readers, connects to the card in one and carries ISO 7816-4
 * commands to it. Every function returns 0 for success; a valid device handle is never 0. */
#include <stdint.h>

#if defined(__GNUC__)
#define QXCOMMAND_API __attribute__((visibility("default")))
#else
#define QXCOMMAND_API
#endif

/* Reader states of QXGetDevState (the PC/SC reader-state values). */
#define QX_STATE_EMPTY 0x10u
#define QX_STATE_PRESENT 0x20u

/* Failures of the reader library: the PC/SC result values, whichever backend serves the call
 * (the PC/SC backend also passes on other PC/SC results unchanged). */
#define QX_E_INVALID_HANDLE 0x80100003u      /* no such device handle */
#define QX_E_INVALID_PARAMETER 0x80100004u   /* a null pointer, a command of a wrong length */
#define QX_E_INSUFFICIENT_BUFFER 0x80100008u /* the caller's buffer is too small */
#define QX_E_UNKNOWN_READER 0x80100009u
#define QX_E_NO_SMARTCARD 0x8010000Cu        /* the reader holds no card */
#define QX_F_COMM_ERROR 0x80100013u          /* the exchange with the card broke down */
#define QX_E_NO_SERVICE 0x8010001Du          /* pcscd is not running, or no backend is usable */
#define QX_W_UNRESPONSIVE_CARD 0x80100066u   /* the card (or its image) cannot be read */
#define QX_W_RESET_CARD 0x80100068u          /* another process reset the card: its state is gone */
#define QX_W_REMOVED_CARD 0x80100069u        /* the card left the reader */

#ifdef __cplusplus
extern "C" {
#endif

/* The reader names one after another, each ended by a zero byte; *pulLen in: capacity, out:
 * bytes used; *pulCount in: most names wanted, out: names returned. */
QXCOMMAND_API uint32_t QXListReaders(char *pszReaders, uint32_t *pulLen, uint32_t *pulCount);
QXCOMMAND_API uint32_t QXGetDevState(const char *szReader, uint32_t *pulState);
QXCOMMAND_API uint32_t QXConnectDev(const char *szReader, uint32_t *phDevice);
QXCOMMAND_API uint32_t QXDisconnectDev(uint32_t hDevice);
/* The response data without the status bytes; *pulStatus is SW1 SW2 with SW1 in the high byte. */
QXCOMMAND_API uint32_t QXTransmit(uint32_t hDevice, const uint8_t *pucCommand, uint32_t ulCommandLen,
                                  uint8_t *pucResponse, uint32_t *pulResponseLen, uint32_t *pulStatus);
QXCOMMAND_API uint32_t QXGetATR(uint32_t hDevice, uint8_t *pucATR, uint32_t *pulATRLen);
/* Fills 8 bytes. */
QXCOMMAND_API uint32_t QXGetSerialNum(uint32_t hDevice, uint8_t *pucSerial);

#ifdef __cplusplus
}
#endif

#endif /* QXCOMMAND_H */
