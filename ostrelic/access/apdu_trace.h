#pragma once
// The scope opened around every card command. With the diagnostic log on it notes the command's
// label and header (CLA INS P1 P2 P3) and length; its data bytes never, since they carry PINs
// and keys.
#include <cstdint>

namespace ostrelic {

class CApduTrace {
 public:
  CApduTrace(const char* label, const uint8_t* command, uint32_t length);
  CApduTrace(const CApduTrace&) = delete;
  CApduTrace& operator=(const CApduTrace&) = delete;
};

}  // namespace ostrelic
