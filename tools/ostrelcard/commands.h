#pragma once
// The tool's commands: each with its options, its help and what it does.
#include <string>
#include <vector>

#include "tools/ostrelcard/options.h"

namespace ostrelcard {

struct Command {
  const char* name;
  const char* summary;
  const char* description;  // more lines for --help
  std::vector<OptionRule> options;
  int (*run)(const Options& options);
};

const std::vector<Command>& Commands();

// Options that every command working on a card takes.
OptionRule ReaderOption();
OptionRule DriverOption();
OptionRule PinFileOption(const char* lines);
OptionRule LabelOption();

// Applies --driver before the driver is loaded.
void UseDriverOption(const Options& options);

int RunReaders(const Options& options);
int RunPersonalise(const Options& options);
int RunEnrol(const Options& options);
int RunImportCertificate(const Options& options);
int RunCertificateRequest(const Options& options);
int RunShow(const Options& options);
int RunChangePin(const Options& options);
int RunUnblock(const Options& options);
int RunRandom(const Options& options);
int RunAuthority(const Options& options);

}  // namespace ostrelcard
