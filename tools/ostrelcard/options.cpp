/*
 * Turns the arguments after the command name into a map from option name to value, checked against
 * the command's OptionRule list. It then answers lookups and range-checked number reads from that
 * map, and OptionsHelp formats the same rules as help text.
 */
#include "tools/ostrelcard/options.h"

#include <cstdlib>

#include "tools/ostrelcard/command_error.h"

namespace ostrelcard {

Options Options::Parse(const std::vector<std::string>& args, const std::vector<OptionRule>& rules) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Each argument must begin with "--" and name something, so a bare "--" or a positional word
    // is refused.
    if (arg.rfind("--", 0) != 0 || arg.size() == 2) throw CommandError("unexpected argument \"" + arg + "\"");
    const size_t equals = arg.find('=');
    // For "--days=30", equals is 6, so the name is the 4 bytes from index 2, "days", and the value
    // is "30".
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionRule* rule = nullptr;
    for (const OptionRule& s : rules)
      if (name == s.name) rule = &s;
    if (rule == nullptr) throw CommandError("unknown option --" + name);
    if (rule->valueName == nullptr) {
      if (equals != std::string::npos) throw CommandError("--" + name + " takes no value");
      // A flag is stored with an empty value so that Has finds it; a repeated option keeps its
      // last value.
      options.values_[name] = "";
    } else if (equals != std::string::npos) {
      options.values_[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it looks like, so "--label --x" gives the
      // label "--x".
      options.values_[name] = args[++i];
    } else {
      throw CommandError("--" + name + " needs a value (" + rule->valueName + ")");
    }
  }
  return options;
}

std::string Options::Get(const std::string& name, const std::string& fallback) const {
  const auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

long Options::Number(const std::string& name, long fallback, long min, long max) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  char* end = nullptr;
  const long value = std::strtol(it->second.c_str(), &end, 10);
  // Empty text, trailing characters as in "12a", and values outside [min, max] all throw; "--days
  // 0" fails because its min is 1.
  if (it->second.empty() || *end != '\0' || value < min || value > max)
    throw CommandError("--" + name + " takes a number from " + std::to_string(min) + " to " + std::to_string(max));
  return value;
}

std::string OptionsHelp(const std::vector<OptionRule>& rules) {
  std::string out;
  for (const OptionRule& rule : rules) {
    std::string left = std::string("  --") + rule.name;
    if (rule.valueName != nullptr) left += std::string(" ") + rule.valueName;
    // Shorter entries are padded to 26 columns so each help text starts at the same column; longer
    // ones put the help on the next line, indented to match.
    if (left.size() < 26) left.resize(26, ' ');
    else left += "\n" + std::string(26, ' ');
    out += left + rule.help + "\n";
  }
  return out;
}

}  // namespace ostrelcard
