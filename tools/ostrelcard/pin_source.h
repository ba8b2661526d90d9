#pragma once
// Where a command's PINs come from: prompts on the terminal without echo, or a file given with
// --pin-file ("-" for standard input) that holds them one a line, in the order in which the
// command would ask for them. Never from the command line, where other users can see them.
#include <optional>
#include <string>
#include <vector>

#include "tools/ostrelcard/secret.h"

namespace ostrelcard {

class PinSource {
 public:
  // `pinFile` empty: the terminal.
  explicit PinSource(std::string pinFile);

  // The next PIN. From the terminal a new PIN (`confirm`) is asked twice. Throws CommandError
  // when there is no terminal, the file has no further line, or the PIN is not 4 to 32 bytes.
  Secret Next(const std::string& prompt, bool confirm = false);

 private:
  Secret FromFile(const std::string& prompt);
  std::string file_;
  std::optional<std::vector<Secret>> lines_;
  size_t next_ = 0;
};

inline constexpr size_t kMinPinLength = 4;
inline constexpr size_t kMaxPinLength = 32;

}  // namespace ostrelcard
