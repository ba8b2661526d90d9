/*
 * Calls one entry of the driver's function table, chosen by slot number, with arguments decoded
 * from fuzz input. Each argument is laid out in a GuardedBuffer whose size comes from the input or
 * from fixed limits, and the entry is called on kFuzzDevice. After the call every buffer's Check
 * runs, and where the entry reports a length on success, that length is compared with the room it
 * was given. LoadDriver opens the library once and makes one connection that must fail, then
 * arranges for the device lock's shared-memory object to be unlinked at exit.
 */
#include "fuzz/driver_calls.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "ostrelic/access/device_lock.h"
#include "ostrelic/testing/host_loader.h"
#include "platform/named_mutex.h"
#include "reader/scripted/scripted_reader.h"

#include "fuzz/guarded_buffer.h"

namespace {

constexpr size_t kSlotListSize = 1280;  // 128 bytes for each of at most 10 readers
constexpr size_t kRsaBlock = 128;
constexpr size_t kSerialLength = 8;
constexpr size_t kIvLength = 16;

// A record filled from the arguments, zeros where they end.
template <class Record>
struct GuardedRecord {
  // The buffer is always sizeof(Record) bytes, whatever the arguments supply, so the entry sees a
  // full record.
  explicit GuardedRecord(InputReader& args) : buffer(sizeof(Record), args.take(sizeof(Record))) {}
  Record* get() { return buffer.as<Record>(); }
  GuardedBuffer buffer;
};

// A key record: identifier, length (at most the 1024 bytes of ucKey) and that many key bytes.
struct KeyRecord {
  explicit KeyRecord(InputReader& args) : buffer(sizeof(KEY_RECORD)), key(buffer.as<KEY_RECORD>()) {
    key->ucKeyID = args.u8();
    // Taken modulo 1025, so it never exceeds the 1024-byte ucKey: for example, 1024 stays 1024,
    // 1025 becomes 0 and 0xFFFF becomes 960.
    key->ulKeyLen = static_cast<uint32_t>(args.be16() % (sizeof key->ucKey + 1));
    const auto bytes = args.take(key->ulKeyLen);
    // The copy is bounded by the bytes actually taken, not by ulKeyLen.
    if (!bytes.empty()) std::memcpy(key->ucKey, bytes.data(), bytes.size());
  }
  KEY_RECORD* get() { return key; }
  void Check() const {
    buffer.Check();
    // The entry may rewrite ulKeyLen, and a value above ucKey's size after the call fails the run.
    FUZZ_CHECK(key->ulKeyLen <= sizeof key->ucKey);
  }
  GuardedBuffer buffer;
  KEY_RECORD* key;
};

// A zero-terminated text: a length byte and that many bytes.
struct Text {
  explicit Text(InputReader& args) {
    const auto bytes = args.take(args.u8());
    // One byte longer than the text, so the terminator fits after it.
    buffer = std::make_unique<GuardedBuffer>(bytes.size() + 1, bytes);
  }
  const char* get() { return reinterpret_cast<const char*>(buffer->data()); }
  std::unique_ptr<GuardedBuffer> buffer;
};

// Input data: a 16-bit length and that many bytes.
struct InputData {
  explicit InputData(InputReader& args) {
    const auto bytes = args.take(args.be16());
    buffer = std::make_unique<GuardedBuffer>(bytes.size(), bytes);
    record.ulLen = static_cast<uint32_t>(bytes.size());
    // The record describes exactly the taken bytes, so an empty take gives a zero-length record.
    record.pucData = buffer->data();
  }
  DATA_BUFFER record{};
  std::unique_ptr<GuardedBuffer> buffer;
};

// Room for an answer of `room` bytes; the entry sets the length it wrote.
struct OutputData {
  explicit OutputData(size_t room) : buffer(room) {
    // ulLen starts at the full room, and Check later requires that the entry left it no larger
    // than the buffer.
    record.ulLen = static_cast<uint32_t>(room);
    record.pucData = buffer.data();
  }
  void Check() const {
    buffer.Check();
    FUZZ_CHECK(record.ulLen <= buffer.size());
  }
  DATA_BUFFER record{};
  GuardedBuffer buffer;
};

uint32_t SlotList(const FUNCTION_SET& f, InputReader& args) {
  // The low bits of two input bytes pick presentOnly and whether to install a scripted reader
  // list.
  const uint32_t presentOnly = args.u8() & 1;
  if (args.u8() & 1) {  // a reader list of the reader library's own making
    const uint32_t count = args.u8();
    const auto list = args.take(args.be16());
    // count is passed as given and is independent of the list bytes.
    QXScriptSetReaderList(reinterpret_cast<const char*>(list.data()), static_cast<uint32_t>(list.size()), count);
  }
  GuardedBuffer slots(kSlotListSize);
  uint32_t length = 0;
  uint32_t count = 0;
  const uint32_t r = f.GetSlotList(reinterpret_cast<char*>(slots.data()), &length, &count, presentOnly);
  slots.Check();
  // Only a successful call is checked: the length must fit the 1280-byte buffer and the count must
  // be at most 1280 / 128 = 10 readers.
  if (r == 0) FUZZ_CHECK(length <= kSlotListSize && count <= kSlotListSize / 128);
  return r;
}

uint32_t Atr(const FUNCTION_SET& f, InputReader& args) {
  // When the low bit is set, the entry gets a null ATR pointer while length still holds the room.
  const bool noBuffer = args.u8() & 1;
  // The room is one input byte, so 0 to 255 bytes.
  GuardedBuffer atr(args.u8());
  uint32_t length = static_cast<uint32_t>(atr.size());
  const uint32_t r = f.GetATR(kFuzzDevice, noBuffer ? nullptr : atr.data(), &length);
  atr.Check();
  if (r == 0) FUZZ_CHECK(length <= atr.size());
  return r;
}

uint32_t ReadFile(const FUNCTION_SET& f, InputReader& args) {
  GuardedRecord<FILE_INFO> file(args);
  // The room for file data is a 16-bit input count, 0 to 65535 bytes.
  GuardedBuffer data(args.be16());
  uint32_t length = static_cast<uint32_t>(data.size());
  const uint32_t r = f.ReadCardFile(kFuzzDevice, file.get(), data.data(), &length);
  file.buffer.Check();
  data.Check();
  if (r == 0) FUZZ_CHECK(length <= data.size());
  return r;
}

uint32_t WriteFile(const FUNCTION_SET& f, InputReader& args) {
  GuardedRecord<FILE_INFO> file(args);
  InputData data(args);
  // A separate copy, so whatever the entry writes to length leaves data.record unchanged.
  uint32_t length = data.record.ulLen;
  const uint32_t r = f.WriteCardFile(kFuzzDevice, file.get(), data.record.pucData, &length);
  file.buffer.Check();
  data.buffer->Check();
  return r;
}

// Serves every entry that takes the device handle and one fixed-size record, with the record type
// deduced from the entry's pointer type.
template <class Record>
uint32_t WithRecord(uint32_t (*entry)(DEVHANDLE, Record*), InputReader& args) {
  GuardedRecord<Record> record(args);
  const uint32_t r = entry(kFuzzDevice, record.get());
  record.buffer.Check();
  return r;
}

uint32_t WithKey(uint32_t (*entry)(DEVHANDLE, KEY_RECORD*), InputReader& args) {
  KeyRecord key(args);
  const uint32_t r = entry(kFuzzDevice, key.get());
  key.Check();
  return r;
}

uint32_t WithTwoKeys(uint32_t (*entry)(DEVHANDLE, KEY_RECORD*, KEY_RECORD*), InputReader& args) {
  KeyRecord first(args);
  KeyRecord second(args);
  const uint32_t r = entry(kFuzzDevice, first.get(), second.get());
  first.Check();
  second.Check();
  return r;
}

uint32_t WithThreeKeys(uint32_t (*entry)(DEVHANDLE, KEY_RECORD*, KEY_RECORD*, KEY_RECORD*), InputReader& args) {
  KeyRecord first(args);
  KeyRecord second(args);
  KeyRecord third(args);
  const uint32_t r = entry(kFuzzDevice, first.get(), second.get(), third.get());
  first.Check();
  second.Check();
  third.Check();
  return r;
}

// A cipher or RSA call: key, input data, and room for the answer (the input's length for the
// block ciphers, one RSA block for RSA).
uint32_t WithData(uint32_t (*entry)(DEVHANDLE, KEY_RECORD*, DATA_BUFFER*, DATA_BUFFER*), InputReader& args,
                  bool rsa) {
  KeyRecord key(args);
  InputData input(args);
  // The block ciphers get output room equal to the input length, while RSA always gets one
  // 128-byte block whatever the input size.
  OutputData output(rsa ? kRsaBlock : input.record.ulLen);
  const uint32_t r = entry(kFuzzDevice, key.get(), &input.record, &output.record);
  key.Check();
  input.buffer->Check();
  output.Check();
  return r;
}

uint32_t Scb2Data(uint32_t (*entry)(DEVHANDLE, KEY_RECORD*, uint32_t, uint8_t*, DATA_BUFFER*, DATA_BUFFER*),
                  InputReader& args) {
  KeyRecord key(args);
  // The mode is four input bytes passed through unchanged.
  const uint32_t mode = args.be32();
  // The IV buffer is always 16 bytes, whatever the input supplies.
  GuardedBuffer iv(kIvLength, args.take(kIvLength));
  InputData input(args);
  OutputData output(input.record.ulLen);
  const uint32_t r = entry(kFuzzDevice, key.get(), mode, iv.data(), &input.record, &output.record);
  key.Check();
  iv.Check();
  input.buffer->Check();
  output.Check();
  return r;
}

uint32_t WithName(uint32_t (*entry)(DEVHANDLE, const char*), InputReader& args) {
  Text name(args);
  const uint32_t r = entry(kFuzzDevice, name.get());
  name.buffer->Check();
  return r;
}

uint32_t Container(uint32_t (*entry)(DEVHANDLE, const char*, CONTAINER_INFO*), InputReader& args) {
  Text name(args);
  GuardedRecord<CONTAINER_INFO> record(args);
  const uint32_t r = entry(kFuzzDevice, name.get(), record.get());
  name.buffer->Check();
  record.buffer.Check();
  return r;
}

// Entries that only report a value get a four-byte buffer for their single uint32_t.
uint32_t Size(uint32_t (*entry)(DEVHANDLE, uint32_t*)) {
  GuardedBuffer size(sizeof(uint32_t));
  const uint32_t r = entry(kFuzzDevice, size.as<uint32_t>());
  size.Check();
  return r;
}

// Set by Load and read by RemoveLock at process exit.
std::string g_lockName;

// Registered with atexit, so the shared-memory object behind the lock is removed when the fuzzer
// exits.
void RemoveLock() { shm_unlink(platform::NamedMutex::ObjectName(g_lockName).c_str()); }

FUNCTION_SET Load() {
  const FUNCTION_SET functions = ostrelic::test_support::OpenDriverOrExit(OSTRELIC_LIBRARY).functions;

  // The process id makes the reader name, and so the lock name, distinct for each fuzzing process.
  const std::string reader = "Fuzz Reader " + std::to_string(getpid());
  DEVHANDLE handle = 0;
  QXScriptReset();  // no readers: the connection fails once the lock is made
  // A zero result would mean a connection succeeded with no scripted readers, which stops the run.
  FUZZ_CHECK(functions.ConnectDevice(reader.c_str(), &handle) != 0);
  // The reader name with underscores in place of blanks, prefixed by kDeviceLockPrefix.
  g_lockName = std::string(ostrelic::kDeviceLockPrefix) + "Fuzz_Reader_" + std::to_string(getpid());
  std::atexit(RemoveLock);
  return functions;
}

}  // namespace

const FUNCTION_SET& LoadDriver() {
  // The function-local static loads the driver on the first call only, and every later call
  // returns the same table.
  static const FUNCTION_SET functions = Load();
  return functions;
}

uint32_t CallEntry(const FUNCTION_SET& f, uint8_t slot, InputReader args) {
  // The slot wraps by kEntryCount, and any value past 48 reaches GenerateRandom in the default
  // case.
  switch (slot % kEntryCount) {
    case 0: return SlotList(f, args);
    case 1: {
      Text name(args);
      GuardedBuffer handle(sizeof(DEVHANDLE));
      const uint32_t r = f.ConnectDevice(name.get(), handle.as<DEVHANDLE>());
      handle.Check();
      // A successful connection is closed again, so no extra device stays open after the call.
      if (r == 0) f.DisconnectDevice(*handle.as<DEVHANDLE>());
      return r;
    }
    case 2: return f.DisconnectDevice(kFuzzDevice);
    case 3: return f.ClearStatus(kFuzzDevice);
    case 4: return Atr(f, args);
    case 5: return Size(f.GetFreeSize);
    case 6: return Size(f.GetTotalSize);
    case 7: {
      GuardedBuffer serial(kSerialLength);
      // The serial buffer is fixed at 8 bytes regardless of input, and only its Check runs
      // afterwards.
      uint32_t length = 0;
      const uint32_t r = f.GetSerialNumber(kFuzzDevice, serial.data(), &length);
      serial.Check();
      return r;
    }
    case 8: return WithRecord(f.CreateApplication, args);
    case 9: return WithRecord(f.SelectApplication, args);
    case 10: return WithRecord(f.ExitApplication, args);
    case 11: return WithRecord(f.DeleteApplication, args);
    case 12: return WithRecord(f.ChangeUserPin, args);
    case 13: return WithRecord(f.CheckUserPin, args);
    case 14: return WithRecord(f.CheckUnblockPin, args);
    case 15: return WithRecord(f.ChangeUnblockPin, args);
    case 16: return WithRecord(f.UnblockPin, args);
    case 17: return WithRecord(f.GetPinRetries, args);
    case 18: return WithRecord(f.CreateCardFile, args);
    case 19: return WriteFile(f, args);
    case 20: return ReadFile(f, args);
    case 21: return WithRecord(f.GetCardFileInfo, args);
    case 22: return WithRecord(f.DeleteCardFile, args);
    case 23: return WithKey(f.GenerateSSF33Key, args);
    case 24: return WithKey(f.InstallSSF33Key, args);
    case 25: return WithTwoKeys(f.ExportSSF33Key, args);
    case 26: return WithThreeKeys(f.ImportSSF33Key, args);
    case 27: return WithData(f.SSF33Encrypt, args, false);
    case 28: return WithData(f.SSF33Decrypt, args, false);
    case 29: return WithKey(f.GenerateSCB2Key, args);
    case 30: return WithKey(f.InstallSCB2Key, args);
    case 31: return WithTwoKeys(f.ExportSCB2Key, args);
    case 32: return WithThreeKeys(f.ImportSCB2Key, args);
    case 33: return Scb2Data(f.SCB2Encrypt, args);
    case 34: return Scb2Data(f.SCB2Decrypt, args);
    case 35: return WithTwoKeys(f.GetFreeRSAKeyID, args);
    case 36: return WithTwoKeys(f.GenRSAKeyPair, args);
    case 37: return WithTwoKeys(f.ImportRSAKeyPair, args);
    case 38: return WithKey(f.ExportRSAPublicKey, args);
    case 39: return WithData(f.RSAPrivateKeyDecrypt, args, true);
    case 40: return WithData(f.RSAPublicKeyEncrypt, args, true);
    case 41: return WithTwoKeys(f.WriteRSAKeys, args);
    case 42: return WithTwoKeys(f.ImportRSAKeys, args);
    case 43: return WithName(f.NewContainer, args);
    case 44: return Size(f.GetContainerCount);
    case 45: return Container(f.GetContainer, args);
    case 46: {
      // The container index is four input bytes, passed through unchanged.
      const uint32_t index = args.be32();
      GuardedRecord<CONTAINER_INFO> record(args);
      const uint32_t r = f.GetContainerByIndex(kFuzzDevice, index, record.get());
      record.buffer.Check();
      return r;
    }
    case 47: return WithName(f.DeleteContainer, args);
    case 48: return Container(f.ModifyContainer, args);
    default: {
      // The byte count is a 16-bit input value, and zero is passed as is.
      GuardedBuffer random(args.be16());
      const uint32_t r = f.GenerateRandom(kFuzzDevice, random.data(), static_cast<uint32_t>(random.size()));
      random.Check();
      return r;
    }
  }
}
