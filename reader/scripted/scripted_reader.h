#ifndef SCRIPTED_READER_H
#define SCRIPTED_READER_H
/* Control of the scripted reader library, a build of libQXCommand.so for tests and fuzzers.
 *
 * Scripted mode: the test names the readers (with the state QXGetDevState reports) and lists, in
 * order, the commands it expects QXTransmit to carry together with the answer to give (data and
 * status word). Every call is counted and every command recorded; a command other than the one
 * expected is a mismatch, which fails that QXTransmit with QXSCRIPT_MISMATCH.
 *
 * Replay mode: a run of length-prefixed answers (two bytes, high byte first, then the bytes);
 * the first is the ATR, each further one answers the next command whatever it is, its last two
 * bytes being the status word (an answer shorter than two bytes fails that QXTransmit with
 * QXSCRIPT_REPLAYED_FAILURE; a truncated last record is ignored). One
 * reader, "Replay Reader", holds a card. QXSCRIPT_REPLAY=file loads a file at the first call. */
#include <stddef.h>
#include <stdint.h>

#include "reader/QXCommand.h"

#define QXSCRIPT_MISMATCH 0x5C5C0001u
#define QXSCRIPT_EXHAUSTED 0x5C5C0002u
#define QXSCRIPT_UNKNOWN_READER 0x5C5C0003u
#define QXSCRIPT_SMALL_BUFFER 0x5C5C0004u
#define QXSCRIPT_REPLAYED_FAILURE 0x5C5C0005u

#ifdef __cplusplus
extern "C" {
#endif

/* No readers, no answers, counters at 0, every reader call succeeding; handle 0x00C0FFEE. */
QXCOMMAND_API void QXScriptReset(void);
/* A reader: the state QXGetDevState reports for it and the value it returns. */
QXCOMMAND_API void QXScriptAddReader(const char *szName, uint32_t ulState, uint32_t ulStateResult);
/* Replaces what QXListReaders reports by these raw bytes, length and count. */
QXCOMMAND_API void QXScriptSetReaderList(const char *pList, uint32_t ulLen, uint32_t ulCount);
QXCOMMAND_API void QXScriptSetListResult(uint32_t ulResult);
QXCOMMAND_API void QXScriptSetConnectResult(uint32_t ulResult, uint32_t hDevice);
QXCOMMAND_API void QXScriptSetDisconnectResult(uint32_t ulResult);
QXCOMMAND_API void QXScriptSetAtr(const uint8_t *pucATR, uint32_t ulLen, uint32_t ulResult);
QXCOMMAND_API void QXScriptSetSerial(const uint8_t *pucSerial /* 8 */, uint32_t ulResult);

/* The next command expected (null: any command) and its answer. The answer's length is reported
 * as given, also when it exceeds the caller's buffer, of which no more than its length is written. */
QXCOMMAND_API void QXScriptExpect(const uint8_t *pucCommand, uint32_t ulCommandLen,
                                  const uint8_t *pucData, uint32_t ulDataLen, uint32_t ulStatus);
/* The next command expected, for which QXTransmit returns ulResult. */
QXCOMMAND_API void QXScriptExpectFailure(const uint8_t *pucCommand, uint32_t ulCommandLen, uint32_t ulResult);

/* Replay mode from memory or from a file; the number of answers after the ATR (0 when the file
 * cannot be read). */
QXCOMMAND_API uint32_t QXScriptLoadReplay(const uint8_t *pucData, size_t ulLen);
QXCOMMAND_API uint32_t QXScriptLoadReplayFile(const char *szPath);

/* Calls of any QX function since the reset. */
QXCOMMAND_API uint32_t QXScriptCalls(void);
QXCOMMAND_API uint32_t QXScriptSentCount(void);
/* Copies the ulIndex-th command sent (at most ulCapacity bytes); its full length. */
QXCOMMAND_API uint32_t QXScriptSent(uint32_t ulIndex, uint8_t *pucCommand, uint32_t ulCapacity);
/* Expected commands not yet sent, and commands that differed from the expected one. */
QXCOMMAND_API uint32_t QXScriptPending(void);
QXCOMMAND_API uint32_t QXScriptMismatches(void);

#ifdef __cplusplus
}
#endif

#endif /* SCRIPTED_READER_H */
