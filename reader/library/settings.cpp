/*
 * Reads the library's settings from the environment on every call, with no caching. Bad values are
 * reported on stderr through WarnOnce, which prints each distinct topic and message pair once per
 * process under its own lock. The virtual card folder falls back from its own variable to
 * XDG_DATA_HOME, then to a folder under the home directory.
 */
#include "reader/library/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace reader {
namespace {

constexpr char kDefaultReaders[] = "Quillgate Virtual Reader 0;Quillgate Virtual Reader 1";
constexpr std::size_t kMaxReaderName = 127;  // the driver's name buffers hold 128 bytes

std::string HomeDir() {
  // Tries HOME first, then the password database, then /, so a path can always be built.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

}  // namespace

void WarnOnce(const std::string& topic, const std::string& message) {
  static std::mutex mutex;
  static std::set<std::string> warned;
  std::lock_guard<std::mutex> guard(mutex);
  if (!warned.insert(topic + "\n" + message).second) return;
  std::fprintf(stderr, "libQXCommand: %s: %s\n", topic.c_str(), message.c_str());
}

std::optional<BackendKind> ChosenBackend() {
  const char* value = std::getenv("QXCOMMAND_BACKEND");
  std::string v = value == nullptr ? "" : value;
  // Unset and empty both choose the virtual backend.
  if (v.empty() || v == "virtual") return BackendKind::kVirtual;
  if (v == "pcsc") return BackendKind::kPcsc;
  WarnOnce("QXCOMMAND_BACKEND", "unknown backend \"" + v + "\" (virtual or pcsc)");
  return std::nullopt;
}

std::string VirtualCardDir() {
  if (const char* dir = std::getenv("QXCOMMAND_VIRTUAL_DIR"); dir != nullptr && *dir != '\0') return dir;
  // XDG_DATA_HOME is used only when it holds an absolute path.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
    return std::string(data) + "/quillgate/cards";
  return HomeDir() + "/.local/share/quillgate/cards";
}

std::optional<std::vector<std::string>> VirtualReaderNames() {
  const char* value = std::getenv("QXCOMMAND_VIRTUAL_READERS");
  // The default applies only when the variable is unset; a variable that is set but empty yields
  // no readers.
  std::string list = value == nullptr ? kDefaultReaders : value;
  std::vector<std::string> names;
  std::size_t start = 0;
  // Example: "R0;;R1;" splits at each ';' into R0, an empty piece, R1 and another empty piece. The
  // empty pieces are skipped, giving two names.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    // One bad name rejects the whole list.
    if (name.find('/') != std::string::npos || name == "." || name == ".." || name.size() > kMaxReaderName) {
      WarnOnce("QXCOMMAND_VIRTUAL_READERS", "\"" + name + "\" cannot name a virtual reader");
      return std::nullopt;
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace reader
