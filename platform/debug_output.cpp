#include "platform/debug_output.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

void DebugOutput(std::string_view text) {
  static const bool enabled = [] {
    const char* v = std::getenv("QUILLGATE_DEBUG");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  if (!enabled) return;
  // One write call keeps lines from different threads whole.
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace platform
