/*
 * Writes diagnostic lines to the file named by OSTRELIC_LOG, opened once on first use and kept
 * open for the process; when the variable is unset or empty, or the open fails, every call does
 * nothing.
 */
#include "ostrelic/access/diagnostic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ostrelic {
namespace {

int LogFile() {
  // The static initializer runs once, so the environment is read only at the first call and later
  // changes to OSTRELIC_LOG have no effect.
  static const int fd = [] {
    const char* path = std::getenv("OSTRELIC_LOG");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }();
  return fd;
}

}  // namespace

bool DiagnosticLogEnabled() { return LogFile() >= 0; }

void DiagnosticLog(std::string_view text) {
  const int fd = LogFile();
  if (fd < 0) return;
  char line[256];
  // Longer texts are cut so the newline still fits: a 300-byte text writes 255 bytes plus the
  // newline.
  const std::size_t length = text.size() < sizeof line - 1 ? text.size() : sizeof line - 1;
  std::memcpy(line, text.data(), length);
  line[length] = '\n';
  // One write per line keeps lines of different threads and processes whole.
  [[maybe_unused]] const ssize_t written = ::write(fd, line, length + 1);
}

}  // namespace ostrelic
