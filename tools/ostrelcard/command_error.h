#pragma once
// A command that cannot go on: its message goes to stderr and the tool exits with 1.
#include <stdexcept>
#include <string>

namespace ostrelcard {

class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ostrelcard
