/*
 * Each refusal notes its text in the diagnostic log and then returns its fixed result code, so
 * every entry's argument check logs and fails the same way.
 */
#include "ostrelic/access/entry_checks.h"

#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/result_codes.h"

namespace ostrelic {

uint32_t RefuseNullDevice() {
  DiagnosticLog("hDevice == NULL.");
  return kResultNullDevice;
}

uint32_t RefuseNullPointer(const char* diagnosticText) {
  DiagnosticLog(diagnosticText);
  return kResultNullPointer;
}

}  // namespace ostrelic
