// qg-new-card: writes a blank virtual card image (no file system yet) for the reader library.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardsim/blank_card.h"
#include "cardsim/image_file.h"
#include "cardsim/random.h"

namespace {

// Prints the option summary; --help sends it to stdout, usage errors to stderr.
void Usage(FILE* out) {
  std::fputs(
      "usage: qg-new-card [options] IMAGE\n"
      "Writes a blank virtual card (no MF yet) to the image file IMAGE.\n"
      "\n"
      "  --cos 40|41            COS version: 40 makes the driver chain SCB2 CBC itself,\n"
      "                         41 lets the card chain it (default 41)\n"
      "  --serial HEX           serial number, 16 hex digits (default: random)\n"
      "  --size-kb N            card capacity in kilobytes, 1 to 64 (default 32)\n"
      "  --response-chaining    answer data with 61 xx and GET RESPONSE, as a T=0 card\n"
      "  --force                replace an existing image\n"
      "  --help                 this text\n"
      "\n"
      "The virtual reader library finds cards as IMAGE files named reader<N>.card in the\n"
      "folder QXCOMMAND_VIRTUAL_DIR.\n",
      out);
}

// Exit status 2 for every usage or creation error, after the message on stderr.
int Fail(const std::string& message) {
  std::fprintf(stderr, "qg-new-card: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  cardsim::BlankCardOptions options;
  // Zeroed first; filled from RandomBytes after parsing unless --serial set it.
  options.serial = {};
  bool serial_given = false;
  bool force = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances i past the option's argument so the loop skips it; null when the option is the last
    // word.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--cos") {
      const char* v = value();
      if (v == nullptr || (std::strcmp(v, "40") != 0 && std::strcmp(v, "41") != 0))
        return Fail("--cos takes 40 or 41");
      options.cos_version = std::strcmp(v, "40") == 0 ? 0x40 : 0x41;
    } else if (arg == "--serial") {
      const char* v = value();
      auto bytes = v == nullptr ? std::nullopt : cardsim::FromHex(v);
      if (!bytes || bytes->size() != 8) return Fail("--serial takes 16 hex digits");
      std::copy(bytes->begin(), bytes->end(), options.serial.begin());
      serial_given = true;
    } else if (arg == "--size-kb") {
      const char* v = value();
      char* end = nullptr;
      // The end check refuses "32k"; an empty string leaves end at the start, so *end is '\0' but
      // kb is 0 and the range check fails.
      long kb = v == nullptr ? 0 : std::strtol(v, &end, 10);
      if (v == nullptr || *end != '\0' || kb < 1 || kb > 64) return Fail("--size-kb takes 1 to 64");
      options.total_kb = static_cast<uint16_t>(kb);
    } else if (arg == "--response-chaining") {
      options.response_chaining = true;
    } else if (arg == "--force") {
      force = true;
    } else if (!arg.empty() && arg[0] == '-') {
      Usage(stderr);
      return Fail("unknown option " + arg);
    } else if (path.empty()) {
      path = arg;
    } else {
      return Fail("more than one image given");
    }
  }
  if (path.empty()) {
    Usage(stderr);
    return 2;
  }
  if (!serial_given) {
    cardsim::Bytes random = cardsim::RandomBytes(8);
    std::copy(random.begin(), random.end(), options.serial.begin());
  }
  // With --force an existing image is replaced; otherwise it is kept and CreateImage's failure
  // message is printed with status 2.
  cardsim::ImageStatus status = cardsim::CreateImage(path, cardsim::MakeBlankCard(options), force);
  if (!status.ok()) return Fail(status.message);
  // Prints the serial actually used, so a random one can be read from the output.
  std::printf("%s: blank card, COS %02X, serial %s\n", path.c_str(), options.cos_version,
              cardsim::ToHex(options.serial).c_str());
  return 0;
}
