/*
 * Writes one diagnostic line per card command, with its label, five header bytes and total length,
 * and writes nothing while the log is off.
 */
#include "ostrelic/access/apdu_trace.h"

#include <cstdio>

#include "ostrelic/access/diagnostic_log.h"

namespace ostrelic {

CApduTrace::CApduTrace(const char* label, const uint8_t* command, uint32_t length) {
  if (label == nullptr || command == nullptr || length < 5 || !DiagnosticLogEnabled()) return;
  char line[160];
  // The label is cut to 100 characters.
  const int n = std::snprintf(line, sizeof line, "%.100s: %02X %02X %02X %02X %02X (%u bytes)", label,
                              command[0], command[1], command[2], command[3], command[4], length);
  if (n > 0) DiagnosticLog(line);
}

}  // namespace ostrelic
