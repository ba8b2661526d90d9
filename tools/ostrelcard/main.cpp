// ostrelcard: lists readers, personalises cards, enrols tokens, shows and maintains them,
// through the card driver libostrelIC.so.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/ostrelcard/command_error.h"
#include "tools/ostrelcard/commands.h"

namespace {

using namespace ostrelcard;

// Lists each command from Commands() with its summary, the name padded to 14 columns.
void Usage(FILE* out) {
  std::fputs("usage: ostrelcard COMMAND [options]\n\nCommands:\n", out);
  for (const Command& command : Commands()) std::fprintf(out, "  %-14s%s\n", command.name, command.summary);
  std::fputs(
      "\n\"ostrelcard COMMAND --help\" describes a command and its options.\n"
      "PINs are asked for on the terminal without echo, or read from --pin-file, never taken\n"
      "from the command line.\n",
      out);
}

void CommandHelp(const Command& command) {
  std::printf("usage: ostrelcard %s [options]\n\n%s\n%s\nOptions:\n%s  --help                  this text\n", command.name,
              command.summary, command.description, OptionsHelp(command.options).c_str());
}

}  // namespace

// Exit status is 2 for no command or an unknown one, 0 after help, and 1 when the command throws
// CommandError; otherwise it is whatever the command returns.
int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    Usage(stdout);
    return 0;
  }
  const Command* command = nullptr;
  // There is no break, so if two entries share a name, the last one in Commands() is used.
  for (const Command& c : Commands())
    if (name == c.name) command = &c;
  if (command == nullptr) {
    std::fprintf(stderr, "ostrelcard: unknown command \"%s\"\n\n", name.c_str());
    Usage(stderr);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  // Help is looked for before parsing. So --help or -h anywhere after the command shows the
  // command's help, even where it would be an option's value, and no other option is checked.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      CommandHelp(*command);
      return 0;
    }
  }
  try {
    const Options options = Options::Parse(args, command->options);
    return command->run(options);
  } catch (const CommandError& error) {
    std::fprintf(stderr, "ostrelcard %s: %s\n", command->name, error.what());
    return 1;
  }
}
