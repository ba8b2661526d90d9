/*
 * Parses "--name value" pairs into a map when constructed; the accessors then read and check one
 * value each when asked. Any bad input ends the process through Usage: help prints the usage to
 * stdout and exits 0, anything else prints the problem and the usage to stderr and exits 2.
 * Callers therefore never see an error value, only a value, nullopt or their own default when the
 * name is absent.
 */
#include "bench/arguments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

Arguments::Arguments(int argc, char** argv, const char* usage, const std::vector<std::string>& names)
    : usage_(usage) {
  // Each known name takes the next argument as its value whatever it looks like, so "--requests
  // --help" stores "--help"; a repeated name keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") Usage(0, "");
    if (std::find(names.begin(), names.end(), name) == names.end()) Usage(2, "unknown argument '" + name + "'");
    if (i + 1 >= argc) Usage(2, name + " needs a value");
    values_[name] = argv[++i];
  }
}

void Arguments::Usage(int code, const std::string& problem) const {
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  std::fputs(usage_, code == 0 ? stdout : stderr);
  std::exit(code);
}

std::optional<std::string> Arguments::Text(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<long> Arguments::Number(const std::string& name) const {
  const auto text = Text(name);
  if (!text) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text->c_str(), &end, 10);
  // strtol must use up the whole text and give more than zero: "12x", "" and "0" each exit 2,
  // while "12" returns 12.
  if (end == text->c_str() || *end != '\0' || value <= 0) Usage(2, name + " needs a positive whole number");
  return value;
}

double Arguments::Decimal(const std::string& name, double otherwise) const {
  const auto text = Text(name);
  if (!text) return otherwise;
  char* end = nullptr;
  const double value = std::strtod(text->c_str(), &end);
  if (end == text->c_str() || *end != '\0' || value <= 0) Usage(2, name + " needs a positive number");
  return value;
}

std::vector<int> Arguments::Numbers(const std::string& name, std::vector<int> otherwise) const {
  const auto text = Text(name);
  if (!text) return otherwise;
  std::vector<int> out;
  std::size_t at = 0;
  // Walks the comma-separated parts: "1,16" gives "1" then "16", and the loop stops once at passes
  // the end. Since at may equal the size, a trailing comma or an empty value yields one empty
  // part, which is rejected.
  while (at <= text->size()) {
    const std::size_t comma = std::min(text->find(',', at), text->size());
    const std::string part = text->substr(at, comma - at);
    char* end = nullptr;
    const long value = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end != '\0' || value <= 0 || value > 4096) Usage(2, name + " needs numbers from 1 to 4096");
    out.push_back(static_cast<int>(value));
    at = comma + 1;
  }
  return out;
}

}  // namespace bench
