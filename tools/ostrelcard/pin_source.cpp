/*
 * Supplies PINs either from a file, read whole on first use and handed out line by line, or from
 * the terminal with echo off. Next uses the file when one was named, otherwise the terminal, and
 * checks each PIN's length. lines_ and next_ keep the file's lines and the position between calls,
 * so the lines must follow the order in which the command asks.
 */
#include "tools/ostrelcard/pin_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/ostrelcard/command_error.h"

namespace ostrelcard {
namespace {

constexpr size_t kMaxPinFileBytes = 4096;

void CheckLength(const Secret& pin, const std::string& prompt) {
  if (pin.size() < kMinPinLength || pin.size() > kMaxPinLength)
    throw CommandError(prompt + ": a PIN has 4 to 32 characters");
}

// Reads the whole file (at most 4 KiB) and wipes every copy but the lines.
std::vector<Secret> ReadLines(const std::string& file) {
  // The name "-" reads standard input, which is left open afterwards.
  const int fd = file == "-" ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CommandError("cannot open the PIN file " + file + ": " + std::strerror(errno));
  // One byte more than the limit is read, so a full buffer of 4097 bytes proves the file too long
  // without reading all of it.
  std::string content(kMaxPinFileBytes + 1, '\0');
  size_t used = 0;
  for (;;) {
    const ssize_t n = read(fd, content.data() + used, content.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
    if (used == content.size()) break;
  }
  if (fd != STDIN_FILENO) close(fd);
  const bool tooLong = used > kMaxPinFileBytes;
  std::vector<Secret> lines;
  size_t start = 0;
  while (!tooLong && start < used) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos || end > used) end = used;
    size_t stop = end;
    // The line "1234\r\n" gives "1234". A final newline adds no empty line, but an empty line in
    // the middle yields an empty PIN that CheckLength later refuses.
    if (stop > start && content[stop - 1] == '\r') --stop;
    lines.emplace_back(std::string_view(content).substr(start, stop - start));
    start = end + 1;
  }
  OPENSSL_cleanse(content.data(), content.size());
  if (tooLong) throw CommandError("the PIN file " + file + " is longer than 4 KiB");
  return lines;
}

// One line from the terminal with echo off; the terminal is restored on every path.
Secret AskTerminal(const std::string& prompt) {
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) throw CommandError("no terminal to ask for the " + prompt + "; give --pin-file");
  termios saved{};
  const bool haveTerminal = tcgetattr(tty, &saved) == 0;
  if (haveTerminal) {
    termios quiet = saved;
    // ECHONL still echoes the newline, so the cursor moves on after the hidden entry.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  const std::string ask = prompt + ": ";
  [[maybe_unused]] const ssize_t shown = write(tty, ask.data(), ask.size());
  char buffer[kMaxPinLength + 2] = {};
  size_t used = 0;
  bool overflow = false;
  for (;;) {
    char c = 0;
    const ssize_t n = read(tty, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    if (c == '\r') continue;
    // Up to 34 characters are kept. Anything longer sets overflow and the PIN is cut to 34
    // characters, which CheckLength then refuses as longer than 32.
    if (used < sizeof buffer) {
      buffer[used++] = c;
    } else {
      overflow = true;
    }
  }
  if (haveTerminal) tcsetattr(tty, TCSAFLUSH, &saved);
  close(tty);
  Secret pin(std::string_view(buffer, overflow ? sizeof buffer : used));
  OPENSSL_cleanse(buffer, sizeof buffer);
  return pin;
}

}  // namespace

PinSource::PinSource(std::string pinFile) : file_(std::move(pinFile)) {}

Secret PinSource::FromFile(const std::string& prompt) {
  if (!lines_) lines_ = ReadLines(file_);
  if (next_ >= lines_->size()) throw CommandError("the PIN file has no line for the " + prompt);
  // The line is moved out, so each stored copy is emptied as it is handed over.
  return std::move((*lines_)[next_++]);
}

Secret PinSource::Next(const std::string& prompt, bool confirm) {
  if (!file_.empty()) {
    Secret pin = FromFile(prompt);
    CheckLength(pin, prompt);
    return pin;
  }
  Secret pin = AskTerminal(prompt);
  CheckLength(pin, prompt);
  // Only PINs typed on the terminal are confirmed; for a file, confirm has no effect.
  if (confirm) {
    const Secret again = AskTerminal(prompt + " again");
    if (again.view() != pin.view()) throw CommandError("the two entries of the " + prompt + " differ");
  }
  return pin;
}

}  // namespace ostrelcard
