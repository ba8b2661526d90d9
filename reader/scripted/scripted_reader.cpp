/*
 * Implements the QX reader C interface over one process-wide Script held in g_script, along with
 * the QXScript* control calls that fill that script in. Each entry point makes a Locked, which on
 * first use loads the replay file named by QXSCRIPT_REPLAY and then holds g_mutex for the rest of
 * the call. Reader calls bump the call counter and answer from the fields the control calls set.
 * QXTransmit takes the expected exchanges from the front of a queue and records every command it
 * receives. LoadReplay turns split replay records into an ATR and a queue of any-command answers,
 * discarding whatever was scripted before.
 */
#include "reader/scripted/scripted_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "reader/scripted/replay_records.h"

namespace {

constexpr uint32_t kDefaultHandle = 0x00C0FFEE;
constexpr char kReplayReader[] = "Replay Reader";

// One scripted reader: the name is matched exactly, and state and stateResult are what
// QXGetDevState writes and returns.
struct Reader {
  std::string name;
  uint32_t state;
  uint32_t stateResult;
};

// One queued QXTransmit answer; when anyCommand is set, command is ignored and any bytes match.
struct Exchange {
  bool anyCommand;
  std::vector<uint8_t> command;
  std::vector<uint8_t> data;
  uint32_t status;
  uint32_t result;  // non-zero: QXTransmit fails with it
};

// The whole scripted setup and its record; a value-initialised Script is the reset state, with
// every result 0 and no readers.
struct Script {
  std::vector<Reader> readers;
  // When set, QXListReaders returns list and listCount as given instead of building a list from
  // readers.
  bool rawList = false;
  std::vector<char> list;
  uint32_t listCount = 0;
  uint32_t listResult = 0;
  uint32_t connectResult = 0;
  uint32_t handle = kDefaultHandle;
  uint32_t disconnectResult = 0;
  std::vector<uint8_t> atr;
  uint32_t atrResult = 0;
  std::array<uint8_t, 8> serial{};
  uint32_t serialResult = 0;
  // The exchanges still to come, used front first.
  std::deque<Exchange> expected;
  // Every command QXTransmit received, mismatched ones included, in arrival order.
  std::vector<std::vector<uint8_t>> sent;
  // Counts reader calls only; the QXScript* control calls never increase it.
  uint32_t calls = 0;
  uint32_t mismatches = 0;
};

std::mutex g_mutex;
Script g_script;

// A null pointer gives an empty vector whatever the length, so a null command or answer is read as
// empty.
std::vector<uint8_t> Bytes(const uint8_t* data, std::size_t length) {
  return data == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(data, data + length);
}

// Returns false for a null path, such as an unset environment variable, or a file that cannot be
// opened; otherwise out holds the whole file.
bool ReadFile(const char* path, std::vector<uint8_t>& out) {
  if (path == nullptr) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Replaces the entire script, readers and counters included, with a single reader, kReplayReader,
// holding a card. Returns the number of answers after the ATR, which is 0 for no records.
uint32_t LoadReplay(Script& s, const std::vector<std::vector<uint8_t>>& records) {
  s = Script{};
  s.readers.push_back({kReplayReader, QX_STATE_PRESENT, 0});
  if (records.empty()) return 0;
  s.atr = records.front();
  for (auto it = records.begin() + 1; it != records.end(); ++it) {
    // A record shorter than two bytes has no status word and becomes an any-command failure.
    if (it->size() < 2) {
      s.expected.push_back({true, {}, {}, 0, QXSCRIPT_REPLAYED_FAILURE});
      continue;
    }
    const auto statusAt = it->end() - 2;
    // The last two bytes are the status word, high byte first: the record 01 02 90 00 gives data
    // 01 02 and status 0x9000.
    const uint32_t status = static_cast<uint32_t>(statusAt[0]) << 8 | statusAt[1];
    s.expected.push_back({true, {}, std::vector<uint8_t>(it->begin(), statusAt), status, 0});
  }
  return static_cast<uint32_t>(records.size() - 1);
}

// Every reader call goes through here: it loads QXSCRIPT_REPLAY once, then holds the script.
class Locked {
 public:
  Locked() {
    static std::once_flag once;
    // Loading happens once per process, before the first script access, so an explicit
    // QXScriptReset or QXScriptLoadReplay afterwards replaces the replay. The lambda takes g_mutex
    // itself because the lock below is not yet held.
    std::call_once(once, [] {
      std::vector<uint8_t> bytes;
      if (!ReadFile(std::getenv("QXSCRIPT_REPLAY"), bytes)) return;
      const std::lock_guard<std::mutex> lock(g_mutex);
      LoadReplay(g_script, reader::SplitReplayRecords(bytes));
    });
    // The lock lasts as long as this object; for a temporary such as Locked()->field = value, that
    // is until the end of the full expression, so the assignment is covered.
    lock_ = std::unique_lock<std::mutex>(g_mutex);
  }
  Script* operator->() { return &g_script; }
  Script& operator*() { return g_script; }

 private:
  std::unique_lock<std::mutex> lock_;
};

// Null names and unknown names both give null; with duplicate names the first added wins.
const Reader* FindReader(const Script& s, const char* name) {
  if (name == nullptr) return nullptr;
  const auto it = std::find_if(s.readers.begin(), s.readers.end(),
                               [&](const Reader& r) { return r.name == name; });
  return it == s.readers.end() ? nullptr : &*it;
}

// Copies at most `capacity` bytes; an empty source touches nothing.
template <class Container>
void CopyOut(void* out, const Container& from, std::size_t capacity) {
  // With ulCapacity 16 and a 40-byte source, 16 bytes are copied and the rest of the buffer is
  // left alone.
  const std::size_t n = std::min<std::size_t>(from.size(), capacity);
  if (n != 0) std::memcpy(out, from.data(), n);
}

void ReportMismatch(const Script& s, const std::vector<uint8_t>& got) {
  // This runs before the command is pushed onto sent, so sent.size() is the zero-based index of
  // the offending command.
  std::fprintf(stderr, "scripted reader: command %zu (", s.sent.size());
  for (const uint8_t b : got) std::fprintf(stderr, " %02X", b);
  std::fprintf(stderr, " ) is not the one expected\n");
}

}  // namespace

extern "C" {

void QXScriptReset(void) {
  Locked s;
  *s = Script{};
}

void QXScriptAddReader(const char* szName, uint32_t ulState, uint32_t ulStateResult) {
  Locked s;
  s->readers.push_back({szName == nullptr ? "" : szName, ulState, ulStateResult});
}

void QXScriptSetReaderList(const char* pList, uint32_t ulLen, uint32_t ulCount) {
  Locked s;
  s->rawList = true;
  // A null pList stores an empty list but still sets rawList and the count.
  s->list.assign(pList, pList + (pList == nullptr ? 0 : ulLen));
  s->listCount = ulCount;
}

// The temporary Locked keeps the mutex held until the assignment completes.
void QXScriptSetListResult(uint32_t ulResult) { Locked()->listResult = ulResult; }

void QXScriptSetConnectResult(uint32_t ulResult, uint32_t hDevice) {
  Locked s;
  s->connectResult = ulResult;
  s->handle = hDevice;
}

void QXScriptSetDisconnectResult(uint32_t ulResult) { Locked()->disconnectResult = ulResult; }

void QXScriptSetAtr(const uint8_t* pucATR, uint32_t ulLen, uint32_t ulResult) {
  Locked s;
  s->atr = Bytes(pucATR, ulLen);
  s->atrResult = ulResult;
}

void QXScriptSetSerial(const uint8_t* pucSerial, uint32_t ulResult) {
  Locked s;
  // A null serial leaves the previous eight bytes in place and changes only the result.
  if (pucSerial != nullptr) std::memcpy(s->serial.data(), pucSerial, s->serial.size());
  s->serialResult = ulResult;
}

void QXScriptExpect(const uint8_t* pucCommand, uint32_t ulCommandLen, const uint8_t* pucData,
                    uint32_t ulDataLen, uint32_t ulStatus) {
  Locked s;
  // A null command sets anyCommand; the queue keeps the order of the calls.
  s->expected.push_back({pucCommand == nullptr, Bytes(pucCommand, ulCommandLen),
                         Bytes(pucData, ulDataLen), ulStatus, 0});
}

void QXScriptExpectFailure(const uint8_t* pucCommand, uint32_t ulCommandLen, uint32_t ulResult) {
  Locked s;
  s->expected.push_back({pucCommand == nullptr, Bytes(pucCommand, ulCommandLen), {}, 0, ulResult});
}

uint32_t QXScriptLoadReplay(const uint8_t* pucData, size_t ulLen) {
  // The span is built before the lock is taken; a null pointer gives an empty span and so an empty
  // replay.
  const std::span<const uint8_t> bytes(pucData, pucData == nullptr ? 0 : ulLen);
  Locked s;
  return LoadReplay(*s, reader::SplitReplayRecords(bytes));
}

uint32_t QXScriptLoadReplayFile(const char* szPath) {
  std::vector<uint8_t> bytes;
  // An unreadable file returns 0 and leaves the current script as it was, since QXScriptLoadReplay
  // is never called.
  if (!ReadFile(szPath, bytes)) return 0;
  return QXScriptLoadReplay(bytes.data(), bytes.size());
}

uint32_t QXScriptCalls(void) { return Locked()->calls; }
uint32_t QXScriptSentCount(void) { return static_cast<uint32_t>(Locked()->sent.size()); }
uint32_t QXScriptPending(void) { return static_cast<uint32_t>(Locked()->expected.size()); }
uint32_t QXScriptMismatches(void) { return Locked()->mismatches; }

uint32_t QXScriptSent(uint32_t ulIndex, uint8_t* pucCommand, uint32_t ulCapacity) {
  Locked s;
  // An index past the end returns 0 and writes nothing, the same as an empty command would.
  if (ulIndex >= s->sent.size()) return 0;
  const auto& command = s->sent[ulIndex];
  if (pucCommand != nullptr) {
    CopyOut(pucCommand, command, ulCapacity);
  }
  return static_cast<uint32_t>(command.size());
}

uint32_t QXListReaders(char* pszReaders, uint32_t* pulLen, uint32_t* pulCount) {
  Locked s;
  ++s->calls;
  // This check runs before listResult, so a null argument fails this way even when a failure
  // result is scripted.
  if (pszReaders == nullptr || pulLen == nullptr || pulCount == nullptr) return QXSCRIPT_SMALL_BUFFER;
  if (s->listResult != 0) return s->listResult;
  // The copy is clamped to the caller's buffer, but the reported length is the full scripted one.
  if (s->rawList) {  // reported as scripted, even beyond the caller's buffer
    CopyOut(pszReaders, s->list, *pulLen);
    *pulLen = static_cast<uint32_t>(s->list.size());
    *pulCount = s->listCount;
    return 0;
  }
  std::string list;
  uint32_t count = 0;
  for (const Reader& r : s->readers) {
    // On input *pulCount is the maximum number of names: with readers A and B and a count of 1,
    // the list is "A\0", of length 2, with count 1; a count of 0 lists nothing.
    if (count == *pulCount) break;
    list.append(r.name).push_back('\0');
    ++count;
  }
  // A list that does not fit fails without writing anything, and *pulLen is not updated.
  if (list.size() > *pulLen) return QXSCRIPT_SMALL_BUFFER;
  CopyOut(pszReaders, list, list.size());
  *pulLen = static_cast<uint32_t>(list.size());
  *pulCount = count;
  return 0;
}

uint32_t QXGetDevState(const char* szReader, uint32_t* pulState) {
  Locked s;
  ++s->calls;
  const Reader* reader = FindReader(*s, szReader);
  if (reader == nullptr || pulState == nullptr) return QXSCRIPT_UNKNOWN_READER;
  *pulState = reader->state;
  return reader->stateResult;
}

uint32_t QXConnectDev(const char* szReader, uint32_t* phDevice) {
  Locked s;
  ++s->calls;
  // A scripted connect failure is returned before the reader is looked up, so it applies to
  // unknown names as well.
  if (s->connectResult != 0) return s->connectResult;
  if (FindReader(*s, szReader) == nullptr || phDevice == nullptr) return QXSCRIPT_UNKNOWN_READER;
  *phDevice = s->handle;
  return 0;
}

uint32_t QXDisconnectDev(uint32_t) {
  Locked s;
  ++s->calls;
  return s->disconnectResult;
}

uint32_t QXTransmit(uint32_t, const uint8_t* pucCommand, uint32_t ulCommandLen, uint8_t* pucResponse,
                    uint32_t* pulResponseLen, uint32_t* pulStatus) {
  Locked s;
  ++s->calls;
  const std::vector<uint8_t> command = Bytes(pucCommand, ulCommandLen);
  // With nothing queued, the command is still recorded and counted as a mismatch.
  if (s->expected.empty()) {
    ++s->mismatches;
    ReportMismatch(*s, command);
    s->sent.push_back(command);
    return QXSCRIPT_EXHAUSTED;
  }
  // A mismatched exchange is consumed as well, so the following commands are checked against the
  // entries after it.
  const Exchange exchange = s->expected.front();
  s->expected.pop_front();
  const bool matches = exchange.anyCommand || exchange.command == command;
  if (!matches) {
    ++s->mismatches;
    ReportMismatch(*s, command);
  }
  s->sent.push_back(command);
  if (!matches) return QXSCRIPT_MISMATCH;
  // A scripted failure is returned before any output pointer is checked or written.
  if (exchange.result != 0) return exchange.result;
  if (pucResponse == nullptr || pulResponseLen == nullptr || pulStatus == nullptr) {
    return QXSCRIPT_SMALL_BUFFER;
  }
  CopyOut(pucResponse, exchange.data, *pulResponseLen);
  *pulResponseLen = static_cast<uint32_t>(exchange.data.size());
  *pulStatus = exchange.status;
  return 0;
}

uint32_t QXGetATR(uint32_t, uint8_t* pucATR, uint32_t* pulATRLen) {
  Locked s;
  ++s->calls;
  if (pulATRLen == nullptr) return QXSCRIPT_SMALL_BUFFER;
  // A scripted failure overrides even a correct buffer.
  if (s->atrResult != 0) return s->atrResult;
  // When the buffer is too small or null, the needed size is reported: a 4-byte ATR with
  // *pulATRLen set to 2 sets it to 4 and fails.
  if (pucATR == nullptr || *pulATRLen < s->atr.size()) {
    *pulATRLen = static_cast<uint32_t>(s->atr.size());
    return QXSCRIPT_SMALL_BUFFER;
  }
  CopyOut(pucATR, s->atr, s->atr.size());
  *pulATRLen = static_cast<uint32_t>(s->atr.size());
  return 0;
}

uint32_t QXGetSerialNum(uint32_t, uint8_t* pucSerial) {
  Locked s;
  ++s->calls;
  if (pucSerial == nullptr) return QXSCRIPT_SMALL_BUFFER;
  if (s->serialResult != 0) return s->serialResult;
  // Always exactly eight bytes; the caller's buffer must hold that many.
  CopyOut(pucSerial, s->serial, s->serial.size());
  return 0;
}

}  // extern "C"
