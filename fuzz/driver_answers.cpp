// The driver's handling of card answers: one entry call of libostrelIC.so over the scripted
// reader's replay mode, whose answers (the first one the ATR) are whatever the input says. Input: the entry's slot
// number, a 16-bit length and that many argument bytes (fuzz/driver_calls.cpp), then the replay
// records (two-byte length, bytes; an answer's last two bytes its status word).
#include <cstdint>
#include <vector>

#include "reader/scripted/scripted_reader.h"

#include "fuzz/check.h"
#include "fuzz/driver_calls.h"

namespace {

// Every command the driver sent is a short APDU of the command step: header, then Lc and that
// many bytes, or one Le (or Lc 00) byte; at most 253 bytes.
void CheckCommandsSent() {
  std::vector<uint8_t> command(256);
  for (uint32_t i = 0; i < QXScriptSentCount(); ++i) {
    const uint32_t length = QXScriptSent(i, command.data(), static_cast<uint32_t>(command.size()));
    FUZZ_CHECK(length >= 5 && length <= 253);
    FUZZ_CHECK(length == 5 || length == 5u + command[4]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LoadDriver();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader input(data, size);
  const uint8_t slot = input.u8();
  const auto args = input.take(input.be16());
  const auto replay = input.rest();
  QXScriptLoadReplay(replay.data(), replay.size());
  CallEntry(LoadDriver(), slot, InputReader(args.data(), args.size()));
  CheckCommandsSent();
  return 0;
}
