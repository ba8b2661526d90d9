#pragma once
// The reader library's settings, read from the environment at each call:
//   QXCOMMAND_BACKEND          virtual (default) or pcsc
//   QXCOMMAND_VIRTUAL_DIR      folder of the virtual cards (default
//                              $XDG_DATA_HOME/quillgate/cards, else ~/.local/share/quillgate/cards)
//   QXCOMMAND_VIRTUAL_READERS  the virtual readers' names, separated by ';' (default
//                              "Quillgate Virtual Reader 0;Quillgate Virtual Reader 1"; empty: none)
#include <optional>
#include <string>
#include <vector>

namespace reader {

enum class BackendKind { kVirtual, kPcsc };

// nullopt for a value the library does not know; a note goes to stderr once.
std::optional<BackendKind> ChosenBackend();
std::string VirtualCardDir();
// nullopt when a name cannot be a reader with an image file beside it (a '/', "." or "..",
// more than 127 bytes); a note goes to stderr once.
std::optional<std::vector<std::string>> VirtualReaderNames();

// Writes "libQXCommand: topic: message" to stderr, each distinct line once per process.
void WarnOnce(const std::string& topic, const std::string& message);

}  // namespace reader
