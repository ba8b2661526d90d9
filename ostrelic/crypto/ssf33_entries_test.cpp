// The SSF33 entries: block commands, the wrapped session key.
#include "ostrelic/crypto/entry_test_fixture.h"

namespace {

using namespace ostrelic::test_support;
using reader::script::Expect;
using reader::script::ExpectFailure;

using Ssf33Entries = CryptoEntries;
using CipherEntry = uint32_t (*)(DEVHANDLE, KEY_RECORD*, DATA_BUFFER*, DATA_BUFFER*);

// P1 carries the direction and the key kind: 0x01 encrypts under a numbered key, 0x00 under the
// session key, and 0x81 and 0x80 do the same for decrypt. P2 is the card key: ucKeyID + 0x23 for
// numbered keys and 0 for the session key.
TEST_F(Ssf33Entries, OneCommandPerBlockWithTheKeyInP1P2) {
  struct Case {
    const char* what;
    CipherEntry FUNCTION_SET::*entry;
    uint8_t keyId;
    uint8_t p1;
    uint8_t p2;
  };
  // Key 0xF0 shows the card key kept to a byte. 0xF0 + 0x23 = 0x113 gives P2 0x13, since
  // encryption does not bound ucKeyID.
  const Case cases[] = {
      {"encrypt, numbered key 2", &FUNCTION_SET::SSF33Encrypt, 2, 0x01, 0x25},
      {"encrypt, session key", &FUNCTION_SET::SSF33Encrypt, 0, 0x00, 0x00},
      {"decrypt, numbered key 16", &FUNCTION_SET::SSF33Decrypt, 16, 0x81, 0x33},
      {"decrypt, session key", &FUNCTION_SET::SSF33Decrypt, 0, 0x80, 0x00},
      {"encrypt, key 0xF0 (not range-tested)", &FUNCTION_SET::SSF33Encrypt, 0xF0, 0x01, 0x13},
  };
  const Bytes data = Counting(32, 0x00);
  for (const Case& c : cases) {
    QXScriptReset();
    // Each 16-byte block goes out as its own command in input order: the first 16 bytes of data,
    // then the next 16.
    Expect(Apdu(0x90, 0xF4, c.p1, c.p2, Counting(16, 0x00)), Counting(16, 0xA0), 0x9000);
    Expect(Apdu(0x90, 0xF4, c.p1, c.p2, Counting(16, 0x10)), Counting(16, 0xB0), 0x9000);
    KEY_RECORD key = KeyRecord(c.keyId);
    Buffer input(data);
    // The buffer has 33 bytes of room but ulLen 5. The write is not bounded by that ulLen, so 32
    // bytes land and byte 32 keeps its unwritten value.
    Buffer output(33, 5);
    ASSERT_EQ((f.*c.entry)(kDevice, &key, &input.record, &output.record), 0u) << c.what;
    EXPECT_EQ(output.Written(), Concat({Counting(16, 0xA0), Counting(16, 0xB0)})) << c.what;
    EXPECT_EQ(output.bytes[32], kUnwritten) << c.what;
    EXPECT_EQ(QXScriptPending(), 0u) << c.what;
  }
}

// Lengths of 16n or 16n + 1 pass, with the extra byte ignored. Any other remainder returns
// 0x10006700 before a command and leaves ulLen at 77. Length 17 gives one block and ulLen 16;
// length 33 gives two blocks and 32; lengths 0 and 1 send nothing and set ulLen 0.
TEST_F(Ssf33Entries, InputLengths) {
  struct Case {
    uint32_t length;
    uint32_t result;
    uint32_t blocks;  // commands sent and output bytes / 16
  };
  const Case cases[] = {{0, 0, 0},          {1, 0, 0},          {17, 0, 1},         {2, 0x10006700, 0},
                        {15, 0x10006700, 0}, {18, 0x10006700, 0}, {31, 0x10006700, 0}, {33, 0, 2}};
  for (const Case& c : cases) {
    QXScriptReset();
    for (uint32_t i = 0; i < c.blocks; ++i) {
      // Block i carries input bytes 16i to 16i + 15, all under numbered key 1 (P2 0x24).
      Expect(Apdu(0x90, 0xF4, 0x01, 0x24, Counting(16, static_cast<uint8_t>(16 * i))), Counting(16, 0xA0), 0x9000);
    }
    KEY_RECORD key = KeyRecord(1);
    Buffer input(Counting(c.length, 0x00));
    Buffer output(c.length, 77);
    EXPECT_EQ(f.SSF33Encrypt(kDevice, &key, &input.record, &output.record), c.result) << c.length;
    EXPECT_EQ(output.record.ulLen, c.result == 0 ? 16 * c.blocks : 77u) << c.length;
    // The byte over whole blocks is ignored and its place in the output left alone.
    if (c.length % 16 == 1) {
      EXPECT_EQ(output.bytes.back(), kUnwritten) << c.length;
    }
    EXPECT_EQ(QXScriptCalls(), c.blocks) << c.length;
  }
}

// Three blocks are given and the second fails. The run stops there and the third block is never
// sent. ulLen reports the 16 bytes of the first block, which stay written.
TEST_F(Ssf33Entries, AFailingBlockEndsTheRunAndEarlierBlocksCount) {
  struct Case {
    const char* what;
    uint32_t readerResult;
    Bytes answer;
    uint32_t status;
    uint32_t result;
  };
  // A card status maps to 0x10000000 plus the status word, so 0x6982 becomes 0x10006982. A reader
  // failure gives 0x10000006 whatever its code. An answer that is not exactly 16 bytes gives
  // 0x10001111.
  const Case cases[] = {
      {"refused", 0, {}, 0x6982, 0x10006982},
      {"reader failure", 0x77, {}, 0, 0x10000006},
      {"short answer", 0, Bytes(15, 0xB0), 0x9000, 0x10001111},
      {"long answer", 0, Bytes(17, 0xB0), 0x9000, 0x10001111},
  };
  for (const Case& c : cases) {
    QXScriptReset();
    Expect(Apdu(0x90, 0xF4, 0x81, 0x24, Counting(16, 0x00)), Counting(16, 0xA0), 0x9000);
    const Bytes second = Apdu(0x90, 0xF4, 0x81, 0x24, Counting(16, 0x10));
    if (c.readerResult != 0) {
      ExpectFailure(second, c.readerResult);
    } else {
      Expect(second, c.answer, c.status);
    }
    KEY_RECORD key = KeyRecord(1);
    Buffer input(Counting(48, 0x00));
    Buffer output(48, 0);
    EXPECT_EQ(f.SSF33Decrypt(kDevice, &key, &input.record, &output.record), c.result) << c.what;
    EXPECT_EQ(output.record.ulLen, 16u) << c.what;
    EXPECT_EQ(output.Written(), Counting(16, 0xA0)) << c.what;
    // Even the 17-byte answer writes nothing, so bytes 16..47 all keep their unwritten value.
    EXPECT_EQ(Bytes(output.bytes.begin() + 16, output.bytes.end()), Bytes(32, kUnwritten)) << c.what;
  }
}

// The exponent goes out as four bytes, with 65537 as 00 01 00 01, then the 128 modulus bytes, for
// 132 bytes of data. The 128-byte answer becomes the record's key bytes and length.
TEST_F(Ssf33Entries, ExportSendsExponentThenModulus) {
  const Bytes wrapped = Counting(128, 0x40);
  Expect(Apdu(0x90, 0xF2, 0x04, 0x00, Concat({{0x00, 0x01, 0x00, 0x01}, Modulus()})), wrapped, 0x9000);
  KEY_RECORD session = KeyRecord(0);
  KEY_RECORD publicKey = KeyRecord(9, PublicKeyDer(Modulus()));
  ASSERT_EQ(f.ExportSSF33Key(kDevice, &session, &publicKey), 0u);
  EXPECT_EQ(KeyBytes(session), wrapped);
  // Byte 128 stays 0 because exactly 128 bytes are copied and nothing past them.
  EXPECT_EQ(session.ucKey[128], 0);
}

// Every refusal leaves the session record as it was: three bytes of 0x5A and length 3. Exponent 3
// and a 2048-bit modulus are refused with 0x1000000A before any command. A refusing status and a
// 127-byte answer each come after one command.
TEST_F(Ssf33Entries, ExportRefusals) {
  struct Case {
    const char* what;
    Bytes publicKey;
    bool sends;
    Bytes answer;
    uint32_t status;
    uint32_t result;
  };
  const Case cases[] = {
      {"exponent 3", PublicKeyDer(Modulus(), {0x03}), false, {}, 0, 0x1000000A},
      {"2048 bits", PublicKeyDer(Counting(256, 0xC0)), false, {}, 0, 0x1000000A},
      {"refused", PublicKeyDer(Modulus()), true, {}, 0x6A80, 0x10006A80},
      {"short answer", PublicKeyDer(Modulus()), true, Bytes(127, 0x40), 0x9000, 0x10001111},
  };
  for (const Case& c : cases) {
    QXScriptReset();
    if (c.sends) Expect(Apdu(0x90, 0xF2, 0x04, 0x00, Concat({{0x00, 0x01, 0x00, 0x01}, Modulus()})), c.answer, c.status);
    KEY_RECORD session = KeyRecord(0, Bytes(3, 0x5A));
    KEY_RECORD publicKey = KeyRecord(1, c.publicKey);
    EXPECT_EQ(f.ExportSSF33Key(kDevice, &session, &publicKey), c.result) << c.what;
    EXPECT_EQ(KeyBytes(session), Bytes(3, 0x5A)) << c.what;
    EXPECT_EQ(session.ucKey[3], 0) << c.what;
    EXPECT_EQ(QXScriptCalls(), c.sends ? 1u : 0u) << c.what;
  }
}

// P2 names the pair's private-key file. The cases fit pair id + 0x12 kept to its low byte: 1 →
// 0x13, 16 → 0x22 and 0xF0 → 0x02.
TEST_F(Ssf33Entries, ImportNamesThePairsPrivateKeyFileInP2) {
  struct Case {
    uint8_t pairId;
    uint8_t p2;
    uint32_t length;
  };
  // Wrapped lengths from 0 up to the 248-byte limit go out unchanged as command data. An empty
  // answer with 0x9000 counts as success.
  const Case cases[] = {{1, 0x13, 128}, {5, 0x17, 128}, {16, 0x22, 248}, {0xF0, 0x02, 0}};
  for (const Case& c : cases) {
    QXScriptReset();
    const Bytes wrapped = Counting(c.length, 0x30);
    Expect(Apdu(0x90, 0xF2, 0x01, c.p2, wrapped), {}, 0x9000);
    KEY_RECORD target = KeyRecord(0);
    KEY_RECORD pair = KeyRecord(c.pairId);
    KEY_RECORD encrypted = KeyRecord(7, wrapped);
    EXPECT_EQ(f.ImportSSF33Key(kDevice, &target, &pair, &encrypted), 0u) << int{c.pairId};
  }
}

// Each call runs while the case array is built, with no commands scripted. A QXScriptCalls count
// of 0 therefore proves every refusal came before the card was reached.
TEST_F(Ssf33Entries, RefusedBeforeAnyCommand) {
  KEY_RECORD key = KeyRecord(1);
  KEY_RECORD tooLong = KeyRecord(1, Bytes(249, 0x30));
  Buffer data(Counting(16, 0));
  Buffer noBytes(Counting(16, 0));
  noBytes.record.pucData = nullptr;
  struct Case {
    const char* what;
    uint32_t result;
    uint32_t expected;
  };
  // 249 is one past kMaxSsf33WrappedKey and returns 0x10006700. A null pointer anywhere returns
  // 0x10000001, and so does a DATA_BUFFER without pucData.
  const Case cases[] = {
      {"wrapped key of 249 bytes", f.ImportSSF33Key(kDevice, &key, &key, &tooLong), 0x10006700},
      {"import without pair", f.ImportSSF33Key(kDevice, &key, nullptr, &key), 0x10000001},
      {"import without target", f.ImportSSF33Key(kDevice, nullptr, &key, &key), 0x10000001},
      {"import without wrapped key", f.ImportSSF33Key(kDevice, &key, &key, nullptr), 0x10000001},
      {"export without target", f.ExportSSF33Key(kDevice, nullptr, &key), 0x10000001},
      {"export without public key", f.ExportSSF33Key(kDevice, &key, nullptr), 0x10000001},
      {"encrypt without key", f.SSF33Encrypt(kDevice, nullptr, &data.record, &data.record), 0x10000001},
      {"decrypt without key", f.SSF33Decrypt(kDevice, nullptr, &data.record, &data.record), 0x10000001},
      {"encrypt without input", f.SSF33Encrypt(kDevice, &key, nullptr, &data.record), 0x10000001},
      {"decrypt without output", f.SSF33Decrypt(kDevice, &key, &data.record, nullptr), 0x10000001},
      {"input without bytes", f.SSF33Encrypt(kDevice, &key, &noBytes.record, &data.record), 0x10000001},
      {"output without bytes", f.SSF33Decrypt(kDevice, &key, &data.record, &noBytes.record), 0x10000001},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(QXScriptCalls(), 0u);
}

// Lc 0x16 is 22 bytes: six header bytes (the card key, the type, two zero parameters and two
// access bytes 0x0F) followed by the 16 value bytes.
Bytes Install(uint8_t cardKeyId, uint8_t type, const Bytes& value) {
  return Concat({{0x80, 0xD4, 0x00, 0x00, 0x16, cardKeyId, type, 0x00, 0x00, 0x0F, 0x0F}, value});
}

TEST_F(Ssf33Entries, InstallPutsSixteenKeyBytesUnderTheCardKey) {
  const Bytes value = Counting(16, 0xA0);
  struct Case {
    uint8_t keyId;
    uint8_t cardKeyId;
  };
  // Card keys follow ucKeyID + 0x23 kept to a byte: 0 → 0x23, 16 → 0x33, and 0xF0 → 0x113 → 0x13.
  for (const Case& c : {Case{0, 0x23}, Case{1, 0x24}, Case{5, 0x28}, Case{16, 0x33}, Case{0xF0, 0x13}}) {
    Expect(Install(c.cardKeyId, 0x13, value), {}, 0x9000);
    // The record holds 24 bytes, but only the first 16 are sent.
    KEY_RECORD key = KeyRecord(c.keyId, Concat({value, Counting(8, 0)}));
    key.ulKeyLen = 3;  // not read: 16 bytes are taken
    EXPECT_EQ(f.InstallSSF33Key(kDevice, &key), 0u) << int{c.keyId};
  }
  // A refusing card status comes back as 0x10000000 plus the status word.
  Expect(Install(0x24, 0x13, value), {}, 0x6982);
  KEY_RECORD key = KeyRecord(1, value);
  EXPECT_EQ(f.InstallSSF33Key(kDevice, &key), 0x10006982u);
}

// The session key takes one command, 90 F2 03 00. A numbered key takes an install of the record's
// value, then 90 F0 with the card key as its only data byte. A refused install stops before
// generation; a refused generation still leaves the installed value on the card.
TEST_F(Ssf33Entries, Generation) {
  const Bytes value = Counting(16, 0xA0);
  struct Case {
    const char* what;
    uint8_t keyId;
    Steps steps;
    uint32_t result;
  };
  // Keys 17 and 0xF0 fail the entry's range check with 0x10000009 and send nothing.
  const Case cases[] = {
      {"session key", 0, {{{0x90, 0xF2, 0x03, 0x00, 0x00}, {}}}, 0},
      {"numbered key 16", 16, {{Install(0x33, 0x13, value), {}}, {{0x90, 0xF0, 0x00, 0x00, 0x01, 0x33}, {}}}, 0},
      {"numbered key 1", 1, {{Install(0x24, 0x13, value), {}}, {{0x90, 0xF0, 0x00, 0x00, 0x01, 0x24}, {}}}, 0},
      {"install refused: nothing generated", 5, {{Install(0x28, 0x13, value), {}, 0x6A88}}, 0x10006A88},
      {"generation refused: the value stays", 5,
       {{Install(0x28, 0x13, value), {}}, {{0x90, 0xF0, 0x00, 0x00, 0x01, 0x28}, {}, 0x6D00}}, 0x10006D00},
      {"key 17", 17, {}, 0x10000009},
      {"key 0xF0", 0xF0, {}, 0x10000009},
  };
  for (const Case& c : cases) {
    Script(c.steps);
    KEY_RECORD key = KeyRecord(c.keyId, value);
    EXPECT_EQ(f.GenerateSSF33Key(kDevice, &key), c.result) << c.what;
    // The count of commands sent must equal the scripted steps, so each refusal must cut the run
    // exactly where its script ends.
    EXPECT_EQ(QXScriptSentCount(), c.steps.size()) << c.what;
    QXScriptReset();
  }
  // Null records are refused before any command by both key entries.
  EXPECT_EQ(f.GenerateSSF33Key(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(f.InstallSSF33Key(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(QXScriptCalls(), 0u);
}

}  // namespace
