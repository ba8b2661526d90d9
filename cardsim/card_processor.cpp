/*
 * Runs one command APDU against the card. It checks the length and class, finds the handler for
 * the class and instruction in a fixed table, parses the command and runs the handler on a context
 * over the card and session. It then either sends the reply data directly or parks them in
 * session.pending for GET RESPONSE. Any command other than GET RESPONSE throws away pending data,
 * and any command other than card-CBC resets the session's CBC chain. The handler reports
 * persistent changes through ctx.changed, which becomes *changed.
 */
#include "cardsim/card_processor.h"

#include <algorithm>
#include <array>

#include "cardsim/commands.h"

namespace cardsim {
namespace {

constexpr uint8_t kClassIso = 0x00;
constexpr uint8_t kClassCard = 0x80;
constexpr uint8_t kClassCipher = 0x90;
constexpr uint8_t kInsGetResponse = 0xC0;
constexpr uint8_t kInsCardCbc = 0xFA;

// Declared early because the table below names GetResponse before its definition.
Reply GetResponse(CardContext& ctx, const Command& cmd);

struct Entry {
  uint8_t cla;
  uint8_t ins;
  Handler handler;
  // The command names its answer's length in P3 and answers exactly that; other commands'
  // data go through GET RESPONSE when the terminal cannot take them at once.
  bool le_command;
};

// FindEntry returns the first match, so each class and instruction pair must appear once. If the
// list were shorter than 23, the remaining entries would be zeroed, with a null handler.
constexpr std::array<Entry, 23> kCommands = {{
    {kClassIso, 0xA4, SelectFile, false},
    {kClassIso, 0xB0, ReadBinary, true},
    {kClassIso, 0xD6, UpdateBinary, false},
    {kClassIso, 0xE4, DeleteFile, false},
    {kClassIso, 0x44, ActivateCard, false},
    {kClassIso, 0xEA, ClearStatus, false},
    {kClassIso, 0x20, Verify, false},
    {kClassIso, 0x84, GetChallenge, true},
    {kClassIso, kInsGetResponse, GetResponse, true},
    {kClassCard, 0xE0, CreateFile, false},
    {kClassCard, 0xCA, GetData, true},
    {kClassCard, 0xD4, InstallKey, false},
    {kClassCard, 0x5E, ChangePin, false},
    {kClassCard, 0x46, GenerateRsaPair, false},
    {kClassCard, 0xC4, RsaPublic, false},
    {kClassCard, 0xC6, RsaPrivate, false},
    {kClassCipher, 0xF0, Ssf33GenerateKey, false},
    {kClassCipher, 0xF2, Ssf33SessionKey, false},
    {kClassCipher, 0xF4, Ssf33Cipher, false},
    {kClassCipher, 0xEC, Scb2GenerateKey, false},
    {kClassCipher, 0xFC, Scb2SessionKey, false},
    {kClassCipher, 0xF6, Scb2Ecb, false},
    {kClassCipher, kInsCardCbc, Scb2Cbc, false},
}};

// Only the low byte of n is kept, so callers cap n at 256 and 256 becomes a low byte of 0x00. For
// example, 20 bytes left gives kMoreData|0x14.
uint16_t MoreData(std::size_t n) { return static_cast<uint16_t>(sw::kMoreData | (n & 0xFF)); }

// Hands out exactly the P3-requested count from the front of pending and keeps the rest. For
// example, with 300 pending, asking for 200 returns 200 and MoreData(100), and asking for 100 then
// returns the rest with 9000.
Reply GetResponse(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  if (!cmd.has_p3 || !cmd.data.empty()) return Status(sw::kWrongLength);
  Bytes& pending = ctx.session.pending;
  if (pending.empty()) return Status(sw::kConditionsNotSatisfied);
  std::size_t wanted = cmd.ExpectedLength();
  if (wanted > pending.size()) return Status(static_cast<uint16_t>(sw::kWrongLe | pending.size()));
  Reply reply = Data(Bytes(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(wanted)));
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(wanted));
  if (!pending.empty()) reply.sw = MoreData(std::min<std::size_t>(pending.size(), 256));
  return reply;
}

// Lets a known class with an unlisted instruction answer kUnknownInstruction rather than
// kUnknownClass.
bool KnownClass(uint8_t cla) { return cla == kClassIso || cla == kClassCard || cla == kClassCipher; }

const Entry* FindEntry(uint8_t cla, uint8_t ins) {
  for (const Entry& e : kCommands)
    if (e.cla == cla && e.ins == ins) return &e;
  return nullptr;
}

}  // namespace

Bytes Response::Wire() const {
  Bytes out = data;
  AppendBe16(out, sw);
  return out;
}

Response ProcessCommand(Card& card, Session& session, ByteView apdu, bool* changed) {
  *changed = false;
  // Checked first so that apdu[0] and apdu[1] can be read below.
  if (apdu.size() < 4) return Response{{}, sw::kWrongLength};
  if (!KnownClass(apdu[0])) return Response{{}, sw::kUnknownClass};
  const Entry* entry = FindEntry(apdu[0], apdu[1]);
  if (entry == nullptr) return Response{{}, sw::kUnknownInstruction};
  auto cmd = ParseCommand(apdu);
  if (!cmd) return Response{{}, sw::kWrongLength};

  // The handler pointer identifies GET RESPONSE, which must not clear the data it serves.
  bool get_response = entry->handler == GetResponse;
  if (!get_response) {
    session.pending.clear();
    // The card-CBC chaining value lives only between the commands of one chain.
    if (!(cmd->cla == kClassCipher && cmd->ins == kInsCardCbc)) session.cbc = CbcChain{};
  }
  CardContext ctx{card, session};
  Reply reply = entry->handler(ctx, *cmd);
  *changed = ctx.changed;

  // Commands marked le_command already answered exactly the length asked, and errors or empty
  // replies have nothing to park.
  if (reply.sw == sw::kOk && !reply.data.empty() && !entry->le_command) {
    auto limit = cmd->ResponseLimit();
    // With response_chaining set, every such reply is parked. Otherwise a reply is parked only
    // when the stated limit is smaller than the data, for example 128 result bytes against a limit
    // of 64.
    if (card.response_chaining || (limit && *limit < reply.data.size())) {
      std::size_t n = reply.data.size();
      session.pending = std::move(reply.data);
      return Response{{}, MoreData(std::min<std::size_t>(n, 256))};
    }
  }
  return Response{std::move(reply.data), reply.sw};
}

}  // namespace cardsim
