// The PIN entries of libostrelIC.so against the scripted reader. The digests are MD5 (RFC 1321)
// of the whole 32-byte PIN field, computed with Python's hashlib.md5 over the text and its zero
// tail.
#include <gtest/gtest.h>

#include <cstring>

#include "ostrelic/access/card_steps_test_support.h"
#include "ostrelic/testing/loaded_driver.h"

namespace {

using namespace ostrelic::test_support;

// Expected 16-byte digests of the zero-padded fields named, used as the data of the verify, change
// and install commands.
const Bytes kDigest1234 = Hex("ECA3D9EF042AD5571C88A19FE0B7528B");
const Bytes kDigest87654321 = Hex("079FA3B8D777E4041B0DCD7CD3453937");
const Bytes kDigestAbcdefgh = Hex("26E1CFBACA15130C5BEC027B9B32D02B");
const Bytes kDigest32A = Hex("5216DDCC58E8DADE5256075E77F642DA");  // a PIN filling its field

// Copies the text without its terminator into a zeroed field, at most 32 bytes. The tail stays
// zero, and a 32-character text fills the field with no zero byte.
void Put(uint8_t (&field)[32], const char* text) {
  std::memcpy(field, text, std::min<std::size_t>(std::strlen(text), sizeof field));
}

// One text for each of the four fields; an empty text leaves its field all zero, which the entries
// treat as empty.
PIN_INFO Pins(const char* user, const char* userNew, const char* unblock, const char* unblockNew) {
  PIN_INFO pin{};
  Put(pin.ucUserPin, user);
  Put(pin.ucUserPinNew, userNew);
  Put(pin.ucUnblockPin, unblock);
  Put(pin.ucUnblockPinNew, unblockNew);
  return pin;
}

// Header 00 20 00, the PIN reference (F2 for user, F1 for unblock below), length 0x10 and the
// digest: 21 bytes.
Bytes Verify(uint8_t kind, const Bytes& digest) { return Bytes{0x00, 0x20, 0x00, kind, 0x10} + digest; }
// The install command as CKeyInstaller builds it: length 0x16 covers six record bytes and the
// 16-byte digest. Type 0x0A and access bytes 0F 13 are fixed here, while param1 and param2 vary.
Bytes Install(uint8_t kind, uint8_t param1, uint8_t param2, const Bytes& digest) {
  return Bytes{0x80, 0xD4, 0x00, 0x00, 0x16, kind, 0x0A, param1, param2, 0x0F, 0x13} + digest;
}

class PinEntries : public ScriptedCardTest {
 protected:
  const FUNCTION_SET& f = Driver().functions;
};

// One exact command is scripted per case. The same text with different neighbouring fields sends
// the same digest, and a 32-character text gets a digest of its own.
TEST_F(PinEntries, VerifyAndChangeSendDigestsOfTheWholeField) {
  using Entry = uint32_t (*)(DEVHANDLE, PIN_INFO*);
  const std::string all32A(32, 'A');
  struct Case {
    const char* what;
    Entry entry;
    PIN_INFO pin;
    Bytes command;
  };
  // A change sends 80 5E 01, the reference, length 0x21, then the old digest, FF and the new
  // digest: 16 + 1 + 16 = 33.
  const Case cases[] = {
      {"check user", f.CheckUserPin, Pins("1234", "", "", ""), Verify(0xF2, kDigest1234)},
      {"check user, other fields differ", f.CheckUserPin, Pins("1234", "x", "y", "z"), Verify(0xF2, kDigest1234)},
      {"check user, full field", f.CheckUserPin, Pins(all32A.c_str(), "", "", ""), Verify(0xF2, kDigest32A)},
      {"check unblock", f.CheckUnblockPin, Pins("", "", "87654321", ""), Verify(0xF1, kDigest87654321)},
      {"change user", f.ChangeUserPin, Pins("1234", "abcdefgh", "", ""),
       Bytes{0x80, 0x5E, 0x01, 0xF2, 0x21} + kDigest1234 + Bytes{0xFF} + kDigestAbcdefgh},
      {"change unblock", f.ChangeUnblockPin, Pins("", "", "87654321", "1234"),
       Bytes{0x80, 0x5E, 0x01, 0xF1, 0x21} + kDigest87654321 + Bytes{0xFF} + kDigest1234},
  };
  for (const Case& c : cases) {
    reader::script::Expect(c.command, {}, 0x9000);
    PIN_INFO pin = c.pin;
    EXPECT_EQ(c.entry(kDevice, &pin), 0u) << c.what;
    EXPECT_EQ(QXScriptPending(), 0u) << c.what;
  }
  // 5 header bytes plus the 16-byte digest give 21; the change command is 5 + 33 = 38.
  EXPECT_EQ(Verify(0xF2, kDigest1234).size(), 21u);
  EXPECT_EQ(cases[5].command.size(), 38u);
}

TEST_F(PinEntries, WrongAndBlockedPinsPassTheCardsRefusalOn) {
  PIN_INFO pin = Pins("1234", "", "87654321", "");
  // The card's status word is passed on in the low half of the result.
  reader::script::Expect(Verify(0xF2, kDigest1234), {}, 0x63C2);
  EXPECT_EQ(f.CheckUserPin(kDevice, &pin), 0x100063C2u);
  reader::script::Expect(Verify(0xF1, kDigest87654321), {}, 0x6983);
  EXPECT_EQ(f.CheckUnblockPin(kDevice, &pin), 0x10006983u);
  reader::script::ExpectFailure(Verify(0xF2, kDigest1234), kReaderFailure);
  EXPECT_EQ(f.CheckUserPin(kDevice, &pin), 0x10000006u);
}

// The entries run while the array is built; the final call count of 0 shows that none of them
// reached the reader.
TEST_F(PinEntries, EmptyPinsAndNullRecordsAreRefusedUnsent) {
  PIN_INFO onlyUser = Pins("1234", "", "", "");
  PIN_INFO onlyNew = Pins("", "1234", "", "1234");
  PIN_INFO onlyUnblock = Pins("", "", "87654321", "");
  struct Case {
    const char* what;
    uint32_t result;
    uint32_t expected;
  };
  const Case cases[] = {
      {"check user, empty", f.CheckUserPin(kDevice, &onlyUnblock), 0x10006700},
      {"check unblock, empty", f.CheckUnblockPin(kDevice, &onlyUser), 0x10006700},
      {"change user, no new PIN", f.ChangeUserPin(kDevice, &onlyUser), 0x10006700},
      {"change user, no old PIN", f.ChangeUserPin(kDevice, &onlyNew), 0x10006700},
      {"change unblock, no new PIN", f.ChangeUnblockPin(kDevice, &onlyUnblock), 0x10006700},
      {"change unblock, no old PIN", f.ChangeUnblockPin(kDevice, &onlyNew), 0x10006700},
      {"unblock, no unblock PIN", f.UnblockPin(kDevice, &onlyUser), 0x10006700},
      {"unblock, no new user PIN", f.UnblockPin(kDevice, &onlyUnblock), 0x10006700},
      {"check user, no record", f.CheckUserPin(kDevice, nullptr), 0x10000001},
      {"check unblock, no record", f.CheckUnblockPin(kDevice, nullptr), 0x10000001},
      {"change user, no record", f.ChangeUserPin(kDevice, nullptr), 0x10000001},
      {"change unblock, no record", f.ChangeUnblockPin(kDevice, nullptr), 0x10000001},
      {"unblock, no record", f.UnblockPin(kDevice, nullptr), 0x10000001},
      {"retries, no record", f.GetPinRetries(kDevice, nullptr), 0x10000001},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(QXScriptCalls(), 0u);
}

// Each count is the first byte of the answer to its own command. Extra bytes are ignored, as 03 77
// gives 3, and a refusal, an empty answer or a reader failure leaves that count 0 while the entry
// returns 0.
TEST_F(PinEntries, RetryCountsAreReportedAsZeroWhenUnreadable) {
  const Bytes user = {0x80, 0xCA, 0xF2, 0x00, 0x01};
  const Bytes unblock = {0x80, 0xCA, 0xF1, 0x00, 0x01};
  struct Case {
    const char* what;
    Steps steps;
    uint32_t failingCommand;  // 0: none, 1 or 2: that command's reader call fails
    uint8_t userRetries;
    uint8_t unblockRetries;
  };
  const Case cases[] = {
      {"both read", {{user, {0x03, 0x77}}, {unblock, {0x0A}}}, 0, 3, 10},
      {"user refused", {{user, {0x03}, 0x6A88}, {unblock, {0x05}}}, 0, 0, 5},
      {"unblock missing its byte", {{user, {0x02}}, {unblock, {}}}, 0, 2, 0},
      {"device gone", {}, 3, 0, 0},
  };
  for (const Case& c : cases) {
    QXScriptReset();
    Script(c.steps);
    // Any non-zero value makes both commands fail at the reader.
    if (c.failingCommand != 0) {
      reader::script::ExpectFailure(user, kReaderFailure);
      reader::script::ExpectFailure(unblock, kReaderFailure);
    }
    PIN_INFO pin{};
    // Both fields start at 99, so a field left unwritten would show up.
    pin.ucUserPinRetries = 99;
    pin.ucUnblockPinRetries = 99;
    EXPECT_EQ(f.GetPinRetries(kDevice, &pin), 0u) << c.what;
    EXPECT_EQ(pin.ucUserPinRetries, c.userRetries) << c.what;
    EXPECT_EQ(pin.ucUnblockPinRetries, c.unblockRetries) << c.what;
    EXPECT_EQ(QXScriptPending(), 0u) << c.what;
  }
}

// Verifies the unblock PIN, then installs the user PIN digest with param1 0x11 and param2 holding
// ucUserPinRetries in both nibbles: 3 gives 0x33, 0 gives 0x00 and 15 gives 0xFF.
TEST_F(PinEntries, UnblockVerifiesTheUnblockPinThenInstallsTheUserPin) {
  struct Case {
    uint8_t retries;
    uint8_t param2;
  };
  for (const Case c : {Case{3, 0x33}, Case{0, 0x00}, Case{5, 0x55}, Case{15, 0xFF}}) {
    PIN_INFO pin = Pins("abcdefgh", "", "87654321", "");
    pin.ucUserPinRetries = c.retries;
    Script({{Verify(0xF1, kDigest87654321), {}}, {Install(0xF2, 0x11, c.param2, kDigestAbcdefgh), {}}});
    EXPECT_EQ(f.UnblockPin(kDevice, &pin), 0u) << int{c.retries};
    EXPECT_EQ(QXScriptPending(), 0u);
  }

  PIN_INFO pin = Pins("abcdefgh", "", "87654321", "");
  pin.ucUserPinRetries = 16;  // does not fit its nibble: no try of the unblock PIN is spent
  const uint32_t calls = QXScriptCalls();
  // 16 is refused with 0x10006A80, and the unchanged call count shows that no command was sent.
  EXPECT_EQ(f.UnblockPin(kDevice, &pin), 0x10006A80u);
  EXPECT_EQ(QXScriptCalls(), calls);

  pin.ucUserPinRetries = 3;
  reader::script::Expect(Verify(0xF1, kDigest87654321), {}, 0x63C1);  // wrong: nothing installed
  // Only the verify step is scripted, so the install step is never reached and the card's status
  // is returned.
  EXPECT_EQ(f.UnblockPin(kDevice, &pin), 0x100063C1u);
  const Steps unblock = {{Verify(0xF1, kDigest87654321), {}}, {Install(0xF2, 0x11, 0x33, kDigestAbcdefgh), {}}};
  // The same record runs through the two-step unblock with a reader failure at each step in turn.
  ExpectEachReaderFailureEndsTheRun(unblock, [&] { return f.UnblockPin(kDevice, &pin); });
}

}  // namespace
