// The virtual card's command processor: a run of command APDUs (each a length byte and the bytes)
// against an in-memory card that the first input byte picks: blank, with its MF, or with an
// application holding PINs, an RSA pair and cipher keys, in either COS version. Checks every
// answer against the card model and every change against its image format.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>

#include "cardsim/apdu.h"
#include "cardsim/blank_card.h"
#include "cardsim/card_processor.h"
#include "cardsim/image_format.h"

#include "fuzz/check.h"
#include "fuzz/input_reader.h"

namespace {

using namespace cardsim;

constexpr size_t kMaxCommands = 64;
constexpr WriteTag kTag{};
constexpr const char* kUserPinDigest = "11111111111111111111111111111111";
constexpr const char* kUnblockPinDigest = "22222222222222222222222222222222";

struct PoweredCard {
  Card card;
  Session session;
};

// A command written as hex, blanks allowed between bytes.
Response Send(PoweredCard& c, std::string hex) {
  std::erase(hex, ' ');
  bool changed = false;
  const auto apdu = FromHex(hex);
  FUZZ_CHECK(apdu.has_value());
  return ProcessCommand(c.card, c.session, *apdu, &changed);
}

// Setting a card up takes commands that must all succeed.
void Run(PoweredCard& c, std::initializer_list<std::string> commands) {
  for (const std::string& hex : commands) FUZZ_CHECK(Send(c, hex).sw == 0x9000);
}

void KeyFileAndPins(PoweredCard& c) {
  Run(c, {"80E0000008 00FE 09 00 0F 0F 0800", std::string("80D4000016 F1 0A 13 55 0F 13 ") + kUnblockPinDigest,
          std::string("80D4000016 F2 0A 11 33 0F 13 ") + kUserPinDigest});
}

PoweredCard Blank(uint8_t cos) {
  BlankCardOptions options;
  options.cos_version = cos;
  options.serial = {0x51, 0x47, 0, 0, 0, 0, 0, 0x01};
  PoweredCard c{MakeBlankCard(options), {}};
  c.session.PowerOn(c.card);
  return c;
}

// The MF as the driver lays it out: key file, both PINs, history files, activated.
PoweredCard Personalised(uint8_t cos) {
  PoweredCard c = Blank(cos);
  Run(c, {"80E000001A 3F00 38 00 0F 13 00000000000000000000000000000000 02040108"});
  KeyFileAndPins(c);
  Run(c, {"80E0000008 00F7 00 00 0F 0F 0010", "80E0000008 00F4 00 00 0F 0F 01E0", "80E0000008 00F5 00 00 0F 0F 0020",
          "80E0000008 00F6 00 00 0F 0F 0010", "0044000000"});
  return c;
}

// The current application 1001 with its user PIN verified, an RSA pair (files 0013 and 0002), an
// SSF33 key (24), an SCB2 key (46) and a data file (0091); made without response chaining, which
// answers are then given with is the image's choice.
PoweredCard WithApplication(uint8_t cos, bool chaining) {
  PoweredCard c = Personalised(cos);
  Run(c, {"00A4000002 3F00", "80E0000016 1001 38 00 0F 0F 41505000000000000000000000000000"});
  KeyFileAndPins(c);
  Run(c, {"80E0000008 00F4 00 00 0F 0F 01E0", std::string("0020 00F2 10 ") + kUserPinDigest,
          "80E0000008 0013 0B 00 11 11 02D0", "80E0000008 0002 0A 00 0F 0F 012C", "8046000004 0013 0002",
          "80D4000016 2413 0000 0F0F 0123456789ABCDEFFEDCBA9876543210",
          "80D4000016 4614 0000 0F0F 0123456789ABCDEFFEDCBA9876543210",
          "80D4000016 4615 0000 0F0F 0123456789ABCDEFFEDCBA9876543210", "80E0000008 0091 00 00 0F0F 0100",
          "00D6000004 C0FFEE00"});
  c.card.response_chaining = chaining;
  return c;
}

const PoweredCard& StartingCard(uint8_t choice) {
  static const PoweredCard kCards[] = {
      Blank(0x41), Personalised(0x41), WithApplication(0x41, false), WithApplication(0x40, true),
  };
  return kCards[choice % std::size(kCards)];
}

bool IsLeCommand(const Command& cmd) {
  return (cmd.cla == 0x00 && (cmd.ins == 0xB0 || cmd.ins == 0x84 || cmd.ins == 0xC0)) ||
         (cmd.cla == 0x80 && cmd.ins == 0xCA);
}

void CheckAnswer(ByteView apdu, const Response& r) {
  FUZZ_CHECK(r.data.size() <= 256);  // a short answer
  const uint8_t sw1 = static_cast<uint8_t>(r.sw >> 8);
  if (sw1 != 0x90 && sw1 != 0x61) FUZZ_CHECK(r.data.empty());
  const auto cmd = ParseCommand(apdu);
  // Commands that name their answer's length answer exactly that much.
  if (cmd && sw1 == 0x90 && IsLeCommand(*cmd)) FUZZ_CHECK(r.data.size() == cmd->ExpectedLength());
}

// What the image keeps of the card.
std::string Image(const Card& card) { return SerializeCard(card, kTag); }

// An image the card saved reads back as the same card.
void CheckReadBack(const std::string& text) {
  std::string error;
  const auto parsed = ParseCardImage(text, &error);
  if (!parsed) std::fprintf(stderr, "image refused: %s\n%s", error.c_str(), text.c_str());
  FUZZ_CHECK(parsed.has_value());
  FUZZ_CHECK(Image(parsed->card) == text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartingCard(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader input(data, size);
  PoweredCard c = StartingCard(input.u8());
  std::string image = Image(c.card);
  CheckReadBack(image);
  for (size_t n = 0; n < kMaxCommands && input.remaining() > 0; ++n) {
    const auto apdu = input.take(input.u8());
    bool changed = false;
    const Response r = ProcessCommand(c.card, c.session, apdu, &changed);
    CheckAnswer(apdu, r);
    FUZZ_CHECK(c.card.BytesUsed() <= c.card.BytesTotal());
    // A change the card does not report would never reach its image file.
    std::string after = Image(c.card);
    if (!changed) FUZZ_CHECK(after == image);
    if (after != image) CheckReadBack(after);
    image = std::move(after);
  }
  return 0;
}
