#pragma once
// Command-line options of one command: "--name value", "--name=value" or "--name" for a flag,
// checked against the options the command declares.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrelcard {

struct OptionRule {
  const char* name;        // without the dashes
  const char* valueName;   // nullptr for a flag
  const char* help;
};

class Options {
 public:
  // Throws CommandError for an unknown option, a missing value or a stray argument.
  static Options Parse(const std::vector<std::string>& args, const std::vector<OptionRule>& rules);

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  std::string Get(const std::string& name, const std::string& fallback = "") const;
  // A whole number in [min, max]; throws CommandError otherwise.
  long Number(const std::string& name, long fallback, long min, long max) const;

 private:
  std::map<std::string, std::string> values_;
};

std::string OptionsHelp(const std::vector<OptionRule>& rules);

}  // namespace ostrelcard
