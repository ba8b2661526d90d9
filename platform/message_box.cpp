/*
 * Turns a local-code-page message into one UTF-8 line, "caption: text", on stderr by way of
 * UTF-16, then returns at once.
 */
#include "platform/message_box.h"

#include <unistd.h>

#include <string>

#include "platform/codepage.h"

namespace platform {

void ShowMessageBox(std::string_view caption, std::string_view localText) {
  std::string line(caption);
  line += ": ";
  line += Utf16ToUtf8(LocalToUtf16(localText));
  line += '\n';
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace platform
