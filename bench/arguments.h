#pragma once
// The benchmark programs' command lines: "--name value" pairs and --help.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

class Arguments {
 public:
  // Prints usage and exits 0 on --help; exits 2 with usage on an unknown name or a missing value.
  Arguments(int argc, char** argv, const char* usage, const std::vector<std::string>& names);

  std::optional<std::string> Text(const std::string& name) const;
  std::optional<long> Number(const std::string& name) const;
  double Decimal(const std::string& name, double otherwise) const;
  // "1,16,256"
  std::vector<int> Numbers(const std::string& name, std::vector<int> otherwise) const;

 private:
  [[noreturn]] void Usage(int code, const std::string& problem) const;
  const char* usage_;
  std::map<std::string, std::string> values_;
};

}  // namespace bench
