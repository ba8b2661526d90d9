/*
 * Declares the driver's C interface, usable from both C and C++. It covers the records that
 * entries read or fill, the 50 entries themselves, and FUNCTION_SET, a table with one pointer per
 * entry in a fixed slot order. Compile-time asserts pin each record's size and field offsets and
 * each slot's offset. A layout change therefore fails the build instead of shifting data under
 * callers. Callers either link the exported names or call through the slots of a table filled by
 * get_ostrelFunctionSet.
 */
#ifndef OSTRELIC_H
#define OSTRELIC_H
/* The card driver's interface: get_ostrelFunctionSet fills a FUNCTION_SET of 50 entries, each
 * also exported under its own name. Every entry returns 0 for success or a result code. Records
 * are owned by the caller; their sizes and field offsets are fixed and checked below. */
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
/* Default visibility keeps these names exported even when the library is built with hidden symbols
   by default. */
#define OSTRELIC_API __attribute__((visibility("default")))
#else
#define OSTRELIC_API
#endif

#ifdef __cplusplus
/* C++ and C11 spell the compile-time assert differently, so this one macro lets the layout checks
   below serve both languages. */
#define OSTRELIC_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define OSTRELIC_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The SSF33 entries test for the null handle before any other argument. */
typedef uint32_t DEVHANDLE; /* 0 is the null handle */

/* The record is 92 bytes with no padding: 4 + 16 + 1 + 1 + 32 + 1 + 32 + 1 + 4. Only ulAppID needs
   4-byte alignment, and it comes first. */
typedef struct APP_INFO {
  uint32_t ulAppID; /* low 16 bits name the DF; 0x3F00 the MF */
  uint8_t ucAppName[16];
  uint8_t ucAccess1;
  uint8_t ucAccess2;
  uint8_t ucUnblockPin[32];
  uint8_t ucUnblockPinRetries;
  uint8_t ucUserPin[32];
  uint8_t ucUserPinRetries;
  uint8_t ucReserved[4];
} APP_INFO;

/* The record is 20 bytes. Four single-byte fields fill offsets 4..7, so the three uint32 fields
   after them need no padding. */
typedef struct FILE_INFO {
  uint32_t ulFileID;
  uint8_t ucFileType;
  uint8_t ucAccess1;
  uint8_t ucAccess2;
  uint8_t ucReserved;
  uint32_t ulFileSize;
  uint32_t ulOffset;
  uint32_t ulReserved;
} FILE_INFO;

/* The record is 168 bytes. The caller-data arrays fill the gaps so each uint32 lands aligned
   without inserted padding; for example, 1 + 64 + 1 + 10 + 1 + 3 = 80 puts ulKeyFileID1 at offset
   80. */
typedef struct CONTAINER_INFO {
  uint8_t ucReserved;
  char szCtnName[64];
  uint8_t ucCtnID;
  uint8_t ucCallerData1[10];
  uint8_t ucKeyPairID1;
  uint8_t ucCallerData2[3];
  uint32_t ulKeyFileID1;
  uint8_t ucCallerData3[44];
  uint8_t ucKeyPairID2;
  uint8_t ucCallerData4[3];
  uint32_t ulKeyFileID2;
  uint8_t ucCallerData5[32];
} CONTAINER_INFO;

/* The record holds bytes only, so it is 130 bytes with no padding: four 32-byte PIN fields and two
   retry counts. */
typedef struct PIN_INFO {
  uint8_t ucUserPin[32];
  uint8_t ucUserPinNew[32];
  uint8_t ucUserPinRetries;
  uint8_t ucUnblockPin[32];
  uint8_t ucUnblockPinNew[32];
  uint8_t ucUnblockPinRetries;
} PIN_INFO;

/* Six bytes are followed by a uint32, so two padding bytes sit at offsets 6 and 7. ulValueLen is
   at 8 and the value at 12. The SSF33 install sets ulValueLen to 16. */
typedef struct KEY_INSTALL_INFO {
  uint8_t ucKeyID;
  uint8_t ucKeyType;
  uint8_t ucParam1;
  uint8_t ucParam2;
  uint8_t ucAccess1;
  uint8_t ucAccess2;
  uint32_t ulValueLen; /* 1 to 16 */
  uint8_t ucKeyValue[16];
} KEY_INSTALL_INFO;

/* ucKeyID is followed by three padding bytes, so ulKeyLen sits at 4 and ucKey at 8. The SSF33
   install takes ucKey's first 16 bytes whatever ulKeyLen says. The SSF33 export writes 128 bytes
   and sets ulKeyLen to 128. */
typedef struct KEY_RECORD {
  uint8_t ucKeyID;
  uint32_t ulKeyLen;
  /* A wrapped SSF33 key given to import may use at most 248 of these 1024 bytes. */
  uint8_t ucKey[1024];
} KEY_RECORD;

/* No layout assert covers this record: the size of pucData, and so of the record, follows the
   platform's pointer size. */
typedef struct DATA_BUFFER {
  uint32_t ulLen;
  uint8_t *pucData;
} DATA_BUFFER;

/* Each offset is the packed sum of the fields before it: 4 + 16 = 20 for ucAccess1, 22 + 32 = 54
   for ucUnblockPinRetries, and 55 + 32 = 87 for ucUserPinRetries. */
OSTRELIC_STATIC_ASSERT(sizeof(APP_INFO) == 92, "APP_INFO is 92 bytes");
OSTRELIC_STATIC_ASSERT(offsetof(APP_INFO, ucAppName) == 4, "APP_INFO.ucAppName");
OSTRELIC_STATIC_ASSERT(offsetof(APP_INFO, ucAccess1) == 20, "APP_INFO.ucAccess1");
OSTRELIC_STATIC_ASSERT(offsetof(APP_INFO, ucAccess2) == 21, "APP_INFO.ucAccess2");
OSTRELIC_STATIC_ASSERT(offsetof(APP_INFO, ucUnblockPin) == 22, "APP_INFO.ucUnblockPin");
OSTRELIC_STATIC_ASSERT(offsetof(APP_INFO, ucUnblockPinRetries) == 54, "APP_INFO.ucUnblockPinRetries");
OSTRELIC_STATIC_ASSERT(offsetof(APP_INFO, ucUserPin) == 55, "APP_INFO.ucUserPin");
OSTRELIC_STATIC_ASSERT(offsetof(APP_INFO, ucUserPinRetries) == 87, "APP_INFO.ucUserPinRetries");
OSTRELIC_STATIC_ASSERT(offsetof(APP_INFO, ucReserved) == 88, "APP_INFO.ucReserved");

OSTRELIC_STATIC_ASSERT(sizeof(FILE_INFO) == 20, "FILE_INFO is 20 bytes");
OSTRELIC_STATIC_ASSERT(offsetof(FILE_INFO, ucFileType) == 4, "FILE_INFO.ucFileType");
OSTRELIC_STATIC_ASSERT(offsetof(FILE_INFO, ucAccess1) == 5, "FILE_INFO.ucAccess1");
OSTRELIC_STATIC_ASSERT(offsetof(FILE_INFO, ucAccess2) == 6, "FILE_INFO.ucAccess2");
OSTRELIC_STATIC_ASSERT(offsetof(FILE_INFO, ulFileSize) == 8, "FILE_INFO.ulFileSize");
OSTRELIC_STATIC_ASSERT(offsetof(FILE_INFO, ulOffset) == 12, "FILE_INFO.ulOffset");
OSTRELIC_STATIC_ASSERT(offsetof(FILE_INFO, ulReserved) == 16, "FILE_INFO.ulReserved");

/* ucKeyPairID2 sits at 128 = 80 + 4 + 44 and ulKeyFileID2 at 132. ucCallerData5 sits at 136, and
   136 + 32 = 168. */
OSTRELIC_STATIC_ASSERT(sizeof(CONTAINER_INFO) == 168, "CONTAINER_INFO is 168 bytes");
OSTRELIC_STATIC_ASSERT(offsetof(CONTAINER_INFO, szCtnName) == 1, "CONTAINER_INFO.szCtnName");
OSTRELIC_STATIC_ASSERT(offsetof(CONTAINER_INFO, ucCtnID) == 65, "CONTAINER_INFO.ucCtnID");
OSTRELIC_STATIC_ASSERT(offsetof(CONTAINER_INFO, ucKeyPairID1) == 76, "CONTAINER_INFO.ucKeyPairID1");
OSTRELIC_STATIC_ASSERT(offsetof(CONTAINER_INFO, ulKeyFileID1) == 80, "CONTAINER_INFO.ulKeyFileID1");
OSTRELIC_STATIC_ASSERT(offsetof(CONTAINER_INFO, ucKeyPairID2) == 128, "CONTAINER_INFO.ucKeyPairID2");
OSTRELIC_STATIC_ASSERT(offsetof(CONTAINER_INFO, ulKeyFileID2) == 132, "CONTAINER_INFO.ulKeyFileID2");
OSTRELIC_STATIC_ASSERT(offsetof(CONTAINER_INFO, ucCallerData5) == 136, "CONTAINER_INFO.ucCallerData5");

/* ucUnblockPin sits at 65 = 32 + 32 + 1, and the total is 129 + 1 = 130. */
OSTRELIC_STATIC_ASSERT(sizeof(PIN_INFO) == 130, "PIN_INFO is 130 bytes");
OSTRELIC_STATIC_ASSERT(offsetof(PIN_INFO, ucUserPinNew) == 32, "PIN_INFO.ucUserPinNew");
OSTRELIC_STATIC_ASSERT(offsetof(PIN_INFO, ucUserPinRetries) == 64, "PIN_INFO.ucUserPinRetries");
OSTRELIC_STATIC_ASSERT(offsetof(PIN_INFO, ucUnblockPin) == 65, "PIN_INFO.ucUnblockPin");
OSTRELIC_STATIC_ASSERT(offsetof(PIN_INFO, ucUnblockPinNew) == 97, "PIN_INFO.ucUnblockPinNew");
OSTRELIC_STATIC_ASSERT(offsetof(PIN_INFO, ucUnblockPinRetries) == 129, "PIN_INFO.ucUnblockPinRetries");

/* Only offsets are pinned for these two records. Their sizes follow from those offsets: 12 + 16 =
   28 and 8 + 1024 = 1032. */
OSTRELIC_STATIC_ASSERT(offsetof(KEY_INSTALL_INFO, ulValueLen) == 8, "KEY_INSTALL_INFO.ulValueLen");
OSTRELIC_STATIC_ASSERT(offsetof(KEY_INSTALL_INFO, ucKeyValue) == 12, "KEY_INSTALL_INFO.ucKeyValue");
OSTRELIC_STATIC_ASSERT(offsetof(KEY_RECORD, ulKeyLen) == 4, "KEY_RECORD.ulKeyLen");
OSTRELIC_STATIC_ASSERT(offsetof(KEY_RECORD, ucKey) == 8, "KEY_RECORD.ucKey");

/* The entries, in the order of their slots. */
OSTRELIC_API uint32_t GetSlotList(char *pSlotList, uint32_t *pulLen, uint32_t *pulCount, uint32_t ulPresentOnly);
OSTRELIC_API uint32_t ConnectDevice(const char *szDevName, DEVHANDLE *phDevice);
OSTRELIC_API uint32_t DisconnectDevice(DEVHANDLE hDevice);
OSTRELIC_API uint32_t ClearStatus(DEVHANDLE hDevice);
OSTRELIC_API uint32_t GetATR(DEVHANDLE hDevice, uint8_t *pucATR, uint32_t *pulATRLen);
OSTRELIC_API uint32_t GetFreeSize(DEVHANDLE hDevice, uint32_t *pulSize);
OSTRELIC_API uint32_t GetTotalSize(DEVHANDLE hDevice, uint32_t *pulSize);
OSTRELIC_API uint32_t GetSerialNumber(DEVHANDLE hDevice, uint8_t *pucSerial, uint32_t *pulSerialLen);
OSTRELIC_API uint32_t CreateApplication(DEVHANDLE hDevice, APP_INFO *pApp);
OSTRELIC_API uint32_t SelectApplication(DEVHANDLE hDevice, APP_INFO *pApp);
OSTRELIC_API uint32_t ExitApplication(DEVHANDLE hDevice, APP_INFO *pApp);
OSTRELIC_API uint32_t DeleteApplication(DEVHANDLE hDevice, APP_INFO *pApp);
OSTRELIC_API uint32_t ChangeUserPin(DEVHANDLE hDevice, PIN_INFO *pPin);
OSTRELIC_API uint32_t CheckUserPin(DEVHANDLE hDevice, PIN_INFO *pPin);
OSTRELIC_API uint32_t CheckUnblockPin(DEVHANDLE hDevice, PIN_INFO *pPin);
OSTRELIC_API uint32_t ChangeUnblockPin(DEVHANDLE hDevice, PIN_INFO *pPin);
OSTRELIC_API uint32_t UnblockPin(DEVHANDLE hDevice, PIN_INFO *pPin);
OSTRELIC_API uint32_t GetPinRetries(DEVHANDLE hDevice, PIN_INFO *pPin);
OSTRELIC_API uint32_t CreateCardFile(DEVHANDLE hDevice, FILE_INFO *pFileInfo);
OSTRELIC_API uint32_t WriteCardFile(DEVHANDLE hDevice, FILE_INFO *pFileInfo, const uint8_t *pucWritten, uint32_t *pulLen);
OSTRELIC_API uint32_t ReadCardFile(DEVHANDLE hDevice, FILE_INFO *pFileInfo, uint8_t *pucData, uint32_t *pulLen);
OSTRELIC_API uint32_t GetCardFileInfo(DEVHANDLE hDevice, FILE_INFO *pFileInfo);
OSTRELIC_API uint32_t DeleteCardFile(DEVHANDLE hDevice, FILE_INFO *pFileInfo);
/* ucKeyID 0 asks the card for a session key with one command. Keys 1 to 16 first install the
   record's first 16 bytes under card key ucKeyID + 0x23, then send a generate command naming that
   card key; a failed install sends nothing more. Keys 17 and above return 0x10000009. */
OSTRELIC_API uint32_t GenerateSSF33Key(DEVHANDLE hDevice, KEY_RECORD *pKey);
/* Takes ucKey's first 16 bytes whatever ulKeyLen holds. ucKeyID is not bounded, and the card key
   is ucKeyID + 0x23 kept to a byte, so key 0xF0 lands on 0x13. */
OSTRELIC_API uint32_t InstallSSF33Key(DEVHANDLE hDevice, KEY_RECORD *pKey);
/* pRSAPublicKey holds a DER key, and in the tests only exponent 65537 with a 1024-bit modulus
   reaches the card. On success, ucKey receives the 128-byte wrapped session key and ulKeyLen
   becomes 128. On any failure pSSF33Key is left alone. */
OSTRELIC_API uint32_t ExportSSF33Key(DEVHANDLE hDevice, KEY_RECORD *pSSF33Key, KEY_RECORD *pRSAPublicKey);
/* All three records must be non-null. Only ucKeyID of pRSAPrivateKey is read, to name the pair's
   private-key file. The wrapped key, at most 248 bytes, goes to the card unchanged. */
OSTRELIC_API uint32_t ImportSSF33Key(DEVHANDLE hDevice, KEY_RECORD *pSSF33Key, KEY_RECORD *pRSAPrivateKey,
                                     KEY_RECORD *pEncryptedSSF33Key);
/* Sends one command per 16-byte block. A length of 16n + 1 drops the last byte; other remainders
   return 0x10006700. The write is sized by the input, not by pOutput->ulLen. On return, ulLen
   holds the bytes written, including those before a failing block. */
OSTRELIC_API uint32_t SSF33Encrypt(DEVHANDLE hDevice, KEY_RECORD *pSSF33Key, DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
/* The rules match SSF33Encrypt, but its block commands set P1 bit 0x80. */
OSTRELIC_API uint32_t SSF33Decrypt(DEVHANDLE hDevice, KEY_RECORD *pSSF33Key, DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
OSTRELIC_API uint32_t GenerateSCB2Key(DEVHANDLE hDevice, KEY_RECORD *pKey);
OSTRELIC_API uint32_t InstallSCB2Key(DEVHANDLE hDevice, KEY_RECORD *pKey);
OSTRELIC_API uint32_t ExportSCB2Key(DEVHANDLE hDevice, KEY_RECORD *pSCB2Key, KEY_RECORD *pRSAPublicKey);
OSTRELIC_API uint32_t ImportSCB2Key(DEVHANDLE hDevice, KEY_RECORD *pSCB2Key, KEY_RECORD *pRSAPrivateKey,
                                    KEY_RECORD *pEncryptedSCB2Key);
OSTRELIC_API uint32_t SCB2Encrypt(DEVHANDLE hDevice, KEY_RECORD *pSCB2Key, uint32_t ulMode, uint8_t *pucIV,
                                  DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
OSTRELIC_API uint32_t SCB2Decrypt(DEVHANDLE hDevice, KEY_RECORD *pSCB2Key, uint32_t ulMode, uint8_t *pucIV,
                                  DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
OSTRELIC_API uint32_t GetFreeRSAKeyID(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
OSTRELIC_API uint32_t GenRSAKeyPair(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
OSTRELIC_API uint32_t ImportRSAKeyPair(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
OSTRELIC_API uint32_t ExportRSAPublicKey(DEVHANDLE hDevice, KEY_RECORD *pPubKey);
OSTRELIC_API uint32_t RSAPrivateKeyDecrypt(DEVHANDLE hDevice, KEY_RECORD *pPriKey, DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
OSTRELIC_API uint32_t RSAPublicKeyEncrypt(DEVHANDLE hDevice, KEY_RECORD *pPubKey, DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
OSTRELIC_API uint32_t WriteRSAKeys(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
OSTRELIC_API uint32_t ImportRSAKeys(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
OSTRELIC_API uint32_t NewContainer(DEVHANDLE hDevice, const char *szCtnName);
OSTRELIC_API uint32_t GetContainerCount(DEVHANDLE hDevice, uint32_t *pulCtnCount);
OSTRELIC_API uint32_t GetContainer(DEVHANDLE hDevice, const char *szCtnName, CONTAINER_INFO *pCtn);
OSTRELIC_API uint32_t GetContainerByIndex(DEVHANDLE hDevice, uint32_t ulIndex, CONTAINER_INFO *pCtn);
OSTRELIC_API uint32_t DeleteContainer(DEVHANDLE hDevice, const char *szCtnName);
OSTRELIC_API uint32_t ModifyContainer(DEVHANDLE hDevice, const char *szCtnName, CONTAINER_INFO *pCtn);
OSTRELIC_API uint32_t GenerateRandom(DEVHANDLE hDevice, uint8_t *pucRandom, uint32_t ulRandomLen);

/* The slot order is the interface: slot i sits at byte offset i * pointer size. */
typedef struct FUNCTION_SET {
  /* This is slot 0, at offset 0. Each following pointer adds one function-pointer size, so on a
     64-bit build slot 23 (GenerateSSF33Key) sits at 23 × 8 = 184. */
  uint32_t (*GetSlotList)(char *pSlotList, uint32_t *pulLen, uint32_t *pulCount, uint32_t ulPresentOnly);
  uint32_t (*ConnectDevice)(const char *szDevName, DEVHANDLE *phDevice);
  uint32_t (*DisconnectDevice)(DEVHANDLE hDevice);
  uint32_t (*ClearStatus)(DEVHANDLE hDevice);
  uint32_t (*GetATR)(DEVHANDLE hDevice, uint8_t *pucATR, uint32_t *pulATRLen);
  uint32_t (*GetFreeSize)(DEVHANDLE hDevice, uint32_t *pulSize);
  uint32_t (*GetTotalSize)(DEVHANDLE hDevice, uint32_t *pulSize);
  uint32_t (*GetSerialNumber)(DEVHANDLE hDevice, uint8_t *pucSerial, uint32_t *pulSerialLen);
  uint32_t (*CreateApplication)(DEVHANDLE hDevice, APP_INFO *pApp);
  uint32_t (*SelectApplication)(DEVHANDLE hDevice, APP_INFO *pApp);
  uint32_t (*ExitApplication)(DEVHANDLE hDevice, APP_INFO *pApp);
  uint32_t (*DeleteApplication)(DEVHANDLE hDevice, APP_INFO *pApp);
  uint32_t (*ChangeUserPin)(DEVHANDLE hDevice, PIN_INFO *pPin);
  uint32_t (*CheckUserPin)(DEVHANDLE hDevice, PIN_INFO *pPin);
  uint32_t (*CheckUnblockPin)(DEVHANDLE hDevice, PIN_INFO *pPin);
  uint32_t (*ChangeUnblockPin)(DEVHANDLE hDevice, PIN_INFO *pPin);
  uint32_t (*UnblockPin)(DEVHANDLE hDevice, PIN_INFO *pPin);
  uint32_t (*GetPinRetries)(DEVHANDLE hDevice, PIN_INFO *pPin);
  uint32_t (*CreateCardFile)(DEVHANDLE hDevice, FILE_INFO *pFileInfo);
  uint32_t (*WriteCardFile)(DEVHANDLE hDevice, FILE_INFO *pFileInfo, const uint8_t *pucWritten, uint32_t *pulLen);
  uint32_t (*ReadCardFile)(DEVHANDLE hDevice, FILE_INFO *pFileInfo, uint8_t *pucData, uint32_t *pulLen);
  uint32_t (*GetCardFileInfo)(DEVHANDLE hDevice, FILE_INFO *pFileInfo);
  uint32_t (*DeleteCardFile)(DEVHANDLE hDevice, FILE_INFO *pFileInfo);
  /* Slots 23 to 28 hold the SSF33 entries, in the same order as their declarations above. */
  uint32_t (*GenerateSSF33Key)(DEVHANDLE hDevice, KEY_RECORD *pKey);
  uint32_t (*InstallSSF33Key)(DEVHANDLE hDevice, KEY_RECORD *pKey);
  uint32_t (*ExportSSF33Key)(DEVHANDLE hDevice, KEY_RECORD *pSSF33Key, KEY_RECORD *pRSAPublicKey);
  uint32_t (*ImportSSF33Key)(DEVHANDLE hDevice, KEY_RECORD *pSSF33Key, KEY_RECORD *pRSAPrivateKey,
                             KEY_RECORD *pEncryptedSSF33Key);
  uint32_t (*SSF33Encrypt)(DEVHANDLE hDevice, KEY_RECORD *pSSF33Key, DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
  uint32_t (*SSF33Decrypt)(DEVHANDLE hDevice, KEY_RECORD *pSSF33Key, DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
  uint32_t (*GenerateSCB2Key)(DEVHANDLE hDevice, KEY_RECORD *pKey);
  uint32_t (*InstallSCB2Key)(DEVHANDLE hDevice, KEY_RECORD *pKey);
  uint32_t (*ExportSCB2Key)(DEVHANDLE hDevice, KEY_RECORD *pSCB2Key, KEY_RECORD *pRSAPublicKey);
  uint32_t (*ImportSCB2Key)(DEVHANDLE hDevice, KEY_RECORD *pSCB2Key, KEY_RECORD *pRSAPrivateKey,
                            KEY_RECORD *pEncryptedSCB2Key);
  uint32_t (*SCB2Encrypt)(DEVHANDLE hDevice, KEY_RECORD *pSCB2Key, uint32_t ulMode, uint8_t *pucIV,
                          DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
  uint32_t (*SCB2Decrypt)(DEVHANDLE hDevice, KEY_RECORD *pSCB2Key, uint32_t ulMode, uint8_t *pucIV,
                          DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
  uint32_t (*GetFreeRSAKeyID)(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
  uint32_t (*GenRSAKeyPair)(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
  uint32_t (*ImportRSAKeyPair)(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
  uint32_t (*ExportRSAPublicKey)(DEVHANDLE hDevice, KEY_RECORD *pPubKey);
  uint32_t (*RSAPrivateKeyDecrypt)(DEVHANDLE hDevice, KEY_RECORD *pPriKey, DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
  uint32_t (*RSAPublicKeyEncrypt)(DEVHANDLE hDevice, KEY_RECORD *pPubKey, DATA_BUFFER *pInput, DATA_BUFFER *pOutput);
  uint32_t (*WriteRSAKeys)(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
  uint32_t (*ImportRSAKeys)(DEVHANDLE hDevice, KEY_RECORD *pPubKey, KEY_RECORD *pPriKey);
  uint32_t (*NewContainer)(DEVHANDLE hDevice, const char *szCtnName);
  uint32_t (*GetContainerCount)(DEVHANDLE hDevice, uint32_t *pulCtnCount);
  uint32_t (*GetContainer)(DEVHANDLE hDevice, const char *szCtnName, CONTAINER_INFO *pCtn);
  uint32_t (*GetContainerByIndex)(DEVHANDLE hDevice, uint32_t ulIndex, CONTAINER_INFO *pCtn);
  uint32_t (*DeleteContainer)(DEVHANDLE hDevice, const char *szCtnName);
  uint32_t (*ModifyContainer)(DEVHANDLE hDevice, const char *szCtnName, CONTAINER_INFO *pCtn);
  /* This is slot 49, the last. On a 64-bit build its offset is 392 and the table is 400 bytes. */
  uint32_t (*GenerateRandom)(DEVHANDLE hDevice, uint8_t *pucRandom, uint32_t ulRandomLen);
} FUNCTION_SET;

/* Fills all 50 slots; 0x10000001 and nothing written when pFuncSet is null. */
OSTRELIC_API uint32_t get_ostrelFunctionSet(FUNCTION_SET *pFuncSet);

/* Asserts one member's offset against its slot number times the size of a plain function pointer.
   #field turns the member name into the failure text, so a broken build names the shifted slot. */
#define OSTRELIC_SLOT(field, index) \
  OSTRELIC_STATIC_ASSERT(offsetof(FUNCTION_SET, field) == (index) * sizeof(void (*)(void)), "FUNCTION_SET." #field)
OSTRELIC_SLOT(GetSlotList, 0);
OSTRELIC_SLOT(ConnectDevice, 1);
OSTRELIC_SLOT(DisconnectDevice, 2);
OSTRELIC_SLOT(ClearStatus, 3);
OSTRELIC_SLOT(GetATR, 4);
OSTRELIC_SLOT(GetFreeSize, 5);
OSTRELIC_SLOT(GetTotalSize, 6);
OSTRELIC_SLOT(GetSerialNumber, 7);
OSTRELIC_SLOT(CreateApplication, 8);
OSTRELIC_SLOT(SelectApplication, 9);
OSTRELIC_SLOT(ExitApplication, 10);
OSTRELIC_SLOT(DeleteApplication, 11);
OSTRELIC_SLOT(ChangeUserPin, 12);
OSTRELIC_SLOT(CheckUserPin, 13);
OSTRELIC_SLOT(CheckUnblockPin, 14);
OSTRELIC_SLOT(ChangeUnblockPin, 15);
OSTRELIC_SLOT(UnblockPin, 16);
OSTRELIC_SLOT(GetPinRetries, 17);
OSTRELIC_SLOT(CreateCardFile, 18);
OSTRELIC_SLOT(WriteCardFile, 19);
OSTRELIC_SLOT(ReadCardFile, 20);
OSTRELIC_SLOT(GetCardFileInfo, 21);
OSTRELIC_SLOT(DeleteCardFile, 22);
OSTRELIC_SLOT(GenerateSSF33Key, 23);
OSTRELIC_SLOT(InstallSSF33Key, 24);
OSTRELIC_SLOT(ExportSSF33Key, 25);
OSTRELIC_SLOT(ImportSSF33Key, 26);
OSTRELIC_SLOT(SSF33Encrypt, 27);
OSTRELIC_SLOT(SSF33Decrypt, 28);
OSTRELIC_SLOT(GenerateSCB2Key, 29);
OSTRELIC_SLOT(InstallSCB2Key, 30);
OSTRELIC_SLOT(ExportSCB2Key, 31);
OSTRELIC_SLOT(ImportSCB2Key, 32);
OSTRELIC_SLOT(SCB2Encrypt, 33);
OSTRELIC_SLOT(SCB2Decrypt, 34);
OSTRELIC_SLOT(GetFreeRSAKeyID, 35);
OSTRELIC_SLOT(GenRSAKeyPair, 36);
OSTRELIC_SLOT(ImportRSAKeyPair, 37);
OSTRELIC_SLOT(ExportRSAPublicKey, 38);
OSTRELIC_SLOT(RSAPrivateKeyDecrypt, 39);
OSTRELIC_SLOT(RSAPublicKeyEncrypt, 40);
OSTRELIC_SLOT(WriteRSAKeys, 41);
OSTRELIC_SLOT(ImportRSAKeys, 42);
OSTRELIC_SLOT(NewContainer, 43);
OSTRELIC_SLOT(GetContainerCount, 44);
OSTRELIC_SLOT(GetContainer, 45);
OSTRELIC_SLOT(GetContainerByIndex, 46);
OSTRELIC_SLOT(DeleteContainer, 47);
OSTRELIC_SLOT(ModifyContainer, 48);
OSTRELIC_SLOT(GenerateRandom, 49);
/* The table must be exactly 50 pointers long, which rules out a member added past slot 49 and any
   padding at the end. */
OSTRELIC_STATIC_ASSERT(sizeof(FUNCTION_SET) == 50 * sizeof(void (*)(void)), "FUNCTION_SET has 50 slots");
#undef OSTRELIC_SLOT

#ifdef __cplusplus
}
#endif

#endif /* OSTRELIC_H */
