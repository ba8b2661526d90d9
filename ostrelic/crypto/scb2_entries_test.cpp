// The SCB2 entries: ECB, card CBC and driver-chained CBC by COS version, the wrapped keys.
#include "ostrelic/crypto/entry_test_fixture.h"

namespace {

using namespace ostrelic::test_support;
using reader::script::Expect;
using reader::script::ExpectFailure;

using Scb2Entries = CryptoEntries;
using CipherEntry = uint32_t (*)(DEVHANDLE, KEY_RECORD*, uint32_t, uint8_t*, DATA_BUFFER*, DATA_BUFFER*);

// This is the exact version query the cipher entries send before their blocks; tests that reach
// the card script it first, or script its failure.
const Bytes kVersionQuery = {0x80, 0xCA, 0x00, 0x0C, 0x28};

void ExpectVersion(uint8_t version) {
  Bytes answer(0x28);
  // The version byte sits at offset 6 of the 0x28-byte answer, and every other byte stays zero.
  answer[6] = version;
  Expect(kVersionQuery, answer, 0x9000);
}

// The result takes a's length, so b must be at least as long as a.
Bytes Xor(const Bytes& a, const Bytes& b) {
  Bytes out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
  return out;
}

// Block index i covers bytes 16*i to 16*i+15, so data must hold at least 16*(index+1) bytes.
Bytes Block(const Bytes& data, std::size_t index) {
  return Bytes(data.begin() + static_cast<std::ptrdiff_t>(16 * index), data.begin() + static_cast<std::ptrdiff_t>(16 * index + 16));
}

const Bytes kIv = Counting(16, 0xF0);
const Bytes kPlain = Counting(48, 0x00);
// The answers start from a different value than the plaintext, so a test can tell card output
// apart from input that was echoed or XORed.
const Bytes kAnswers = Counting(48, 0x80);

struct CipherCall {
  // A pointer to a FUNCTION_SET member lets one helper drive either SCB2Encrypt or SCB2Decrypt.
  CipherEntry FUNCTION_SET::*entry;
  uint8_t keyId;
  uint32_t mode;
  Bytes input;
};

// Calls the entry with kIv and output room for the input; the output written.
Bytes Call(const FUNCTION_SET& f, const CipherCall& call, uint32_t expected) {
  KEY_RECORD key = KeyRecord(call.keyId);
  // The vector is copied so that whatever the entry does to pucIV never alters kIv for later
  // cases.
  Bytes iv = kIv;
  Buffer input(call.input);
  // The second argument is the ulLen the record starts with; a failed or skipped call leaves it
  // there, which is how the other tests tell an untouched length.
  Buffer output(call.input.size(), 999);
  EXPECT_EQ((f.*call.entry)(kDevice, &key, call.mode, iv.data(), &input.record, &output.record), expected);
  return output.Written();
}

TEST_F(Scb2Entries, EcbSendsEveryBlockAlone) {
  struct Case {
    const char* what;
    CipherCall run;
    uint8_t p1;
    uint8_t p2;
  };
  // P2 is the key identifier plus 0x43 in 8 bits: key 1 gives 0x44, key 16 gives 0x53, key 0xF0
  // gives 0x133, sent as 0x33; the session key sends P2 0x00 with P1 still 0x01 or 0x81.
  const Case cases[] = {
      {"encrypt, numbered key 1", {&FUNCTION_SET::SCB2Encrypt, 1, 2, Counting(16, 0)}, 0x01, 0x44},
      {"decrypt, session key", {&FUNCTION_SET::SCB2Decrypt, 0, 0x82, Counting(32, 0)}, 0x81, 0x00},
      {"encrypt, key 16", {&FUNCTION_SET::SCB2Encrypt, 16, 2, Counting(16, 0)}, 0x01, 0x53},
      {"decrypt, key 0xF0", {&FUNCTION_SET::SCB2Decrypt, 0xF0, 0x82, Counting(16, 0)}, 0x81, 0x33},
  };
  for (const Case& c : cases) {
    QXScriptReset();
    ExpectVersion(0x40);  // asked, though ECB does not depend on it
    // The 32-byte session case yields two single-block commands, and the others yield one.
    const std::size_t blocks = c.run.input.size() / 16;
    for (std::size_t i = 0; i < blocks; ++i) {
      Expect(Apdu(0x90, 0xF6, c.p1, c.p2, Block(c.run.input, i)), Block(kAnswers, i), 0x9000);
    }
    EXPECT_EQ(Call(f, c.run, 0), Bytes(kAnswers.begin(), kAnswers.begin() + static_cast<std::ptrdiff_t>(16 * blocks)))
        << c.what;
    EXPECT_EQ(QXScriptPending(), 0u) << c.what;
  }
}

TEST_F(Scb2Entries, CardChainsCbcFromVersion41) {
  // Both 0x41 and 0x42 take card chaining, so the threshold is a version of at least 0x41.
  for (const uint8_t version : {uint8_t{0x41}, uint8_t{0x42}}) {
    for (const bool decrypt : {false, true}) {
      QXScriptReset();
      ExpectVersion(version);
      const uint8_t first = decrypt ? 0x81 : 0x01;
      const uint8_t next = decrypt ? 0x82 : 0x02;
      // Card chaining uses INS 0xFA: the first command carries the vector ahead of block 0 with P1
      // 0x01 or 0x81, and later commands carry only their block with P1 0x02 or 0x82; key 2 is
      // card key 0x45.
      Expect(Apdu(0x90, 0xFA, first, 0x45, Concat({kIv, Block(kPlain, 0)})), Block(kAnswers, 0), 0x9000);
      Expect(Apdu(0x90, 0xFA, next, 0x45, Block(kPlain, 1)), Block(kAnswers, 1), 0x9000);
      Expect(Apdu(0x90, 0xFA, next, 0x45, Block(kPlain, 2)), Block(kAnswers, 2), 0x9000);
      const CipherCall run{decrypt ? &FUNCTION_SET::SCB2Decrypt : &FUNCTION_SET::SCB2Encrypt, 2,
                    decrypt ? 0x81u : 0x01u, kPlain};
      // With card chaining the output is the card's answers unchanged, because the driver XORs
      // nothing.
      EXPECT_EQ(Call(f, run, 0), kAnswers) << int{version} << decrypt;
      EXPECT_EQ(QXScriptPending(), 0u);
    }
  }
}

TEST_F(Scb2Entries, DriverChainsCbcBeforeVersion41) {
  // Encryption sends each block XOR the previous answer (the vector first) and returns the answers.
  ExpectVersion(0x40);
  Bytes chain = kIv;
  for (std::size_t i = 0; i < 3; ++i) {
    // Worked chain: block 0 goes out as plain0 XOR kIv, and block 1 as plain1 XOR answer0, because
    // chain takes each answer in turn.
    Expect(Apdu(0x90, 0xF6, 0x01, 0x45, Xor(Block(kPlain, i), chain)), Block(kAnswers, i), 0x9000);
    chain = Block(kAnswers, i);
  }
  EXPECT_EQ(Call(f, {&FUNCTION_SET::SCB2Encrypt, 2, 1, kPlain}, 0), kAnswers);

  // Decryption sends each block as it is and returns the answer XOR the previous block.
  QXScriptReset();
  ExpectVersion(0x40);
  Bytes expected;
  chain = kIv;
  for (std::size_t i = 0; i < 3; ++i) {
    Expect(Apdu(0x90, 0xF6, 0x81, 0x45, Block(kPlain, i)), Block(kAnswers, i), 0x9000);
    // Each output block is the answer XOR the previous ciphertext block, starting from the vector;
    // chain takes the input block, not the answer.
    expected = Concat({expected, Xor(Block(kAnswers, i), chain)});
    chain = Block(kPlain, i);
  }
  EXPECT_EQ(Call(f, {&FUNCTION_SET::SCB2Decrypt, 2, 0x81, kPlain}, 0), expected);
}

// A reader failure (0x55) and a refusing status (0x6A86) on the query both fall back to driver
// chaining rather than failing the call.
TEST_F(Scb2Entries, AFailedVersionQueryMeansDriverChaining) {
  ExpectFailure(kVersionQuery, 0x55);
  // Session key: P2 is 0x00 and P1 stays 0x01, so only P2 tells the session key apart; the single
  // block goes out XORed with the vector.
  Expect(Apdu(0x90, 0xF6, 0x01, 0x00, Xor(Block(kPlain, 0), kIv)), Block(kAnswers, 0), 0x9000);
  EXPECT_EQ(Call(f, {&FUNCTION_SET::SCB2Encrypt, 0, 1, Block(kPlain, 0)}, 0), Block(kAnswers, 0));

  QXScriptReset();
  Expect(kVersionQuery, {}, 0x6A86);
  Expect(Apdu(0x90, 0xF6, 0x81, 0x00, Block(kPlain, 0)), Block(kAnswers, 0), 0x9000);
  EXPECT_EQ(Call(f, {&FUNCTION_SET::SCB2Decrypt, 0, 0x81, Block(kPlain, 0)}, 0), Xor(Block(kAnswers, 0), kIv));
}

// A card whose cipher hands back the block it gets: what driver chaining puts in, it takes out.
TEST_F(Scb2Entries, DriverChainedDecryptionUndoesDriverChainedEncryption) {
  const Bytes plain = Counting(64, 0x3C);
  ExpectVersion(0x40);
  Bytes chain = kIv;
  Bytes cipherText;
  for (std::size_t i = 0; i < 4; ++i) {
    const Bytes sent = Xor(Block(plain, i), chain);
    // The card echoes what it receives, so each ciphertext block is the plain block XOR the
    // previous ciphertext block; key 4 is card key 0x47.
    Expect(Apdu(0x90, 0xF6, 0x01, 0x47, sent), sent, 0x9000);
    chain = sent;
    cipherText = Concat({cipherText, sent});
  }
  KEY_RECORD key = KeyRecord(4);
  Bytes iv = kIv;
  Buffer data(plain);
  ASSERT_EQ(f.SCB2Encrypt(kDevice, &key, 1, iv.data(), &data.record, &data.record), 0u);  // in place, one record
  ASSERT_EQ(data.bytes, cipherText);
  // Encryption leaves the caller's vector as it was, so the same iv can start the decryption
  // below.
  EXPECT_EQ(iv, kIv);

  ExpectVersion(0x40);
  for (std::size_t i = 0; i < 4; ++i) {
    // Echoed blocks come back as sent, and the driver XOR restores the plaintext; for example
    // block 0 gives cipher0 XOR kIv, which is plain0.
    Expect(Apdu(0x90, 0xF6, 0x81, 0x47, Block(cipherText, i)), Block(cipherText, i), 0x9000);
  }
  ASSERT_EQ(f.SCB2Decrypt(kDevice, &key, 0x81, iv.data(), &data.record, &data.record), 0u);  // in place
  EXPECT_EQ(data.bytes, plain);
}

// Each mode here belongs to the other entry: the call returns 0, sends only the version query and
// leaves the output length at its starting value.
TEST_F(Scb2Entries, ModesOfTheOtherDirectionSendOnlyTheVersionQuery) {
  struct Case {
    const char* what;
    CipherEntry FUNCTION_SET::*entry;
    uint32_t mode;
  };
  const Case cases[] = {{"encrypt, mode 3", &FUNCTION_SET::SCB2Encrypt, 3},
                        {"encrypt, mode 0x81", &FUNCTION_SET::SCB2Encrypt, 0x81},
                        {"decrypt, mode 1", &FUNCTION_SET::SCB2Decrypt, 1},
                        {"decrypt, mode 2", &FUNCTION_SET::SCB2Decrypt, 2}};
  for (const Case& c : cases) {
    QXScriptReset();
    ExpectVersion(0x41);
    KEY_RECORD key = KeyRecord(1);
    Buffer input(Counting(16, 0));
    Buffer output(16, 7);
    // No vector: none is read outside CBC mode.
    EXPECT_EQ((f.*c.entry)(kDevice, &key, c.mode, nullptr, &input.record, &output.record), 0u) << c.what;
    EXPECT_EQ(output.record.ulLen, 7u) << c.what;
    EXPECT_EQ(QXScriptSentCount(), 1u) << c.what;
  }
  QXScriptReset();
  // Once the version query fails, the same unknown mode 3 is no longer accepted and returns
  // 0x10000006.
  ExpectFailure(kVersionQuery, 0x55);
  KEY_RECORD key = KeyRecord(1);
  Buffer data(Counting(16, 0));
  EXPECT_EQ(f.SCB2Encrypt(kDevice, &key, 3, nullptr, &data.record, &data.record), 0x10000006u);
}

TEST_F(Scb2Entries, InputLengths) {
  struct Case {
    uint32_t length;
    uint32_t result;
    uint32_t blocks;
    bool versionAsked;
  };
  // Lengths 0, 1 and 17 go through on whole blocks only, and 2, 15 and 30 are refused with
  // 0x10006700 before the version query is sent.
  const Case cases[] = {{0, 0, 0, true},           {1, 0, 0, true},           {17, 0, 1, true},
                        {2, 0x10006700, 0, false}, {15, 0x10006700, 0, false}, {30, 0x10006700, 0, false}};
  for (const Case& c : cases) {
    QXScriptReset();
    if (c.versionAsked) ExpectVersion(0x41);
    if (c.blocks == 1) Expect(Apdu(0x90, 0xF6, 0x01, 0x44, Counting(16, 0)), Counting(16, 0xA0), 0x9000);
    KEY_RECORD key = KeyRecord(1);
    Buffer input(Counting(c.length, 0));
    Buffer output(c.length, 77);
    EXPECT_EQ(f.SCB2Encrypt(kDevice, &key, 2, nullptr, &input.record, &output.record), c.result) << c.length;
    // On success ulLen is 16 times the number of blocks, so 17 input bytes report 16; on refusal
    // it keeps its starting 77.
    EXPECT_EQ(output.record.ulLen, c.result == 0 ? 16 * c.blocks : 77u) << c.length;
    if (c.length == 17) {
      EXPECT_EQ(output.bytes[16], kUnwritten);
    }
    EXPECT_EQ(QXScriptSentCount(), c.blocks + (c.versionAsked ? 1u : 0u)) << c.length;
  }
}

TEST_F(Scb2Entries, AFailingBlockEndsTheRun) {
  ExpectVersion(0x41);
  Expect(Apdu(0x90, 0xFA, 0x01, 0x44, Concat({kIv, Block(kPlain, 0)})), Block(kAnswers, 0), 0x9000);
  // A 17-byte answer to the second block fails the call with 0x10001111; the first block's output
  // stays written and the rest stays unwritten.
  Expect(Apdu(0x90, 0xFA, 0x02, 0x44, Block(kPlain, 1)), Counting(17, 0), 0x9000);
  KEY_RECORD key = KeyRecord(1);
  Bytes iv = kIv;
  Buffer input(kPlain);
  Buffer output(48, 0);
  EXPECT_EQ(f.SCB2Encrypt(kDevice, &key, 1, iv.data(), &input.record, &output.record), 0x10001111u);
  EXPECT_EQ(output.Written(), Block(kAnswers, 0));
  EXPECT_EQ(Bytes(output.bytes.begin() + 16, output.bytes.end()), Bytes(32, kUnwritten));

  ExpectVersion(0x40);
  // A refusing status comes back folded into the result, here 0x6985 as 0x10006985, and the
  // reported length drops to 0, unlike a refusal made before any command.
  Expect(Apdu(0x90, 0xF6, 0x81, 0x44, Block(kPlain, 0)), {}, 0x6985);
  EXPECT_EQ(f.SCB2Decrypt(kDevice, &key, 0x81, iv.data(), &input.record, &output.record), 0x10006985u);
  EXPECT_EQ(output.record.ulLen, 0u);
}

TEST_F(Scb2Entries, ExportNamesThePairLowByteFirst) {
  struct Case {
    uint8_t keyId;
    uint8_t pairId;
    Bytes command;
  };
  // The pair goes out as its file identifier low byte first: pair 1 sends 0x13 0x00, pair 5 sends
  // 0x17 0x00, pair 0xF0 sends 0x02 0x01; session export uses P1 0x0A with no key byte, numbered
  // export uses P1 0x0B and the card key.
  const Case cases[] = {
      {0, 1, {0x90, 0xFC, 0x0A, 0x00, 0x02, 0x13, 0x00}},
      {2, 1, {0x90, 0xFC, 0x0B, 0x00, 0x03, 0x13, 0x00, 0x45}},
      {16, 5, {0x90, 0xFC, 0x0B, 0x00, 0x03, 0x17, 0x00, 0x53}},
      {0, 0xF0, {0x90, 0xFC, 0x0A, 0x00, 0x02, 0x02, 0x01}},
  };
  for (const Case& c : cases) {
    QXScriptReset();
    Expect(c.command, Counting(128, 0x40), 0x9000);
    KEY_RECORD key = KeyRecord(c.keyId);
    KEY_RECORD pair = KeyRecord(c.pairId);
    ASSERT_EQ(f.ExportSCB2Key(kDevice, &key, &pair), 0u) << int{c.keyId};
    EXPECT_EQ(KeyBytes(key), Counting(128, 0x40));
  }
  QXScriptReset();
  // An answer of 129 bytes instead of 128 fails with 0x10001111 and leaves the key record's length
  // and bytes as they were.
  Expect(cases[0].command, Counting(129, 0x40), 0x9000);
  KEY_RECORD key = KeyRecord(0);
  KEY_RECORD pair = KeyRecord(1);
  EXPECT_EQ(f.ExportSCB2Key(kDevice, &key, &pair), 0x10001111u);
  EXPECT_EQ(key.ulKeyLen, 0u);
  EXPECT_EQ(key.ucKey[0], 0);
}

TEST_F(Scb2Entries, ImportFraming) {
  struct Case {
    const char* what;
    uint8_t targetId;
    uint8_t pairId;
    uint32_t length;
    Bytes trailer;
  };
  // Import data is the wrapped key, then the pair low byte first, then the card key; target 0 gets
  // no session case and goes out as 0x43, and 245 bytes is the largest wrapped key accepted.
  const Case cases[] = {
      {"128 bytes, pair 1, key 2", 2, 1, 128, {0x13, 0x00, 0x45}},
      {"245 bytes fill the command", 16, 5, 245, {0x17, 0x00, 0x53}},
      {"target 0 is card key 0x43", 0, 0xF0, 128, {0x02, 0x01, 0x43}},
  };
  for (const Case& c : cases) {
    QXScriptReset();
    const Bytes wrapped = Counting(c.length, 0x30);
    Expect(Apdu(0x90, 0xFC, 0x0C, 0x00, Concat({wrapped, c.trailer})), {}, 0x9000);
    KEY_RECORD target = KeyRecord(c.targetId);
    KEY_RECORD pair = KeyRecord(c.pairId);
    KEY_RECORD encrypted = KeyRecord(9, wrapped);
    EXPECT_EQ(f.ImportSCB2Key(kDevice, &target, &pair, &encrypted), 0u) << c.what;
  }
}

TEST_F(Scb2Entries, RefusedBeforeAnyCommand) {
  KEY_RECORD key = KeyRecord(1);
  KEY_RECORD tooLong = KeyRecord(1, Bytes(246, 0x30));
  Bytes iv = kIv;
  Buffer data(Counting(16, 0));
  struct Case {
    const char* what;
    uint32_t result;
    uint32_t expected;
  };
  // Each call runs while this array is built, before the loop compares results; none of them
  // reaches the reader.
  const Case cases[] = {
      {"wrapped key of 246 bytes", f.ImportSCB2Key(kDevice, &key, &key, &tooLong), 0x10006700},
      {"import without pair", f.ImportSCB2Key(kDevice, &key, nullptr, &key), 0x10000001},
      {"import without target", f.ImportSCB2Key(kDevice, nullptr, &key, &key), 0x10000001},
      {"import without wrapped key", f.ImportSCB2Key(kDevice, &key, &key, nullptr), 0x10000001},
      {"export without key", f.ExportSCB2Key(kDevice, nullptr, &key), 0x10000001},
      {"export without pair", f.ExportSCB2Key(kDevice, &key, nullptr), 0x10000001},
      {"CBC encrypt without vector", f.SCB2Encrypt(kDevice, &key, 1, nullptr, &data.record, &data.record), 0x10000001},
      {"CBC decrypt without vector", f.SCB2Decrypt(kDevice, &key, 0x81, nullptr, &data.record, &data.record),
       0x10000001},
      {"encrypt without key", f.SCB2Encrypt(kDevice, nullptr, 2, iv.data(), &data.record, &data.record), 0x10000001},
      {"decrypt without input", f.SCB2Decrypt(kDevice, &key, 0x82, iv.data(), nullptr, &data.record), 0x10000001},
      {"encrypt without output", f.SCB2Encrypt(kDevice, &key, 2, iv.data(), &data.record, nullptr), 0x10000001},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(QXScriptCalls(), 0u);
}

Bytes Install(uint8_t cardKeyId, uint8_t type, const Bytes& value) {
  // Lc 0x16 is 22 bytes: card key, type, two zero bytes and two 0x0F access bytes make 6, plus the
  // 16 value bytes.
  return Concat({{0x80, 0xD4, 0x00, 0x00, 0x16, cardKeyId, type, 0x00, 0x00, 0x0F, 0x0F}, value});
}

// Both halves of a numbered key, type 0x14 first.
Steps InstallNumbered(uint8_t cardKeyId, const Bytes& value) {
  return {{Install(cardKeyId, 0x14, value), {}}, {Install(cardKeyId, 0x15, value), {}}};
}

TEST_F(Scb2Entries, InstallOfNumberedKeys) {
  const Bytes value = Counting(16, 0xA0);
  struct Case {
    uint8_t keyId;
    uint8_t cardKeyId;
  };
  for (const Case& c : {Case{3, 0x46}, Case{1, 0x44}, Case{16, 0x53}, Case{0xF0, 0x33}}) {
    Script(InstallNumbered(c.cardKeyId, value));
    // The record holds 24 bytes, but only the first 16 reach the card in each half.
    KEY_RECORD key = KeyRecord(c.keyId, Concat({value, Counting(8, 0)}));
    key.ulKeyLen = 40;  // not read: 16 bytes are taken
    EXPECT_EQ(f.InstallSCB2Key(kDevice, &key), 0u) << int{c.keyId};
    EXPECT_EQ(QXScriptPending(), 0u) << int{c.keyId};
  }
  Expect(Install(0x46, 0x14, value), {}, 0x6982);  // the second is then not sent
  KEY_RECORD key = KeyRecord(3, value);
  EXPECT_EQ(f.InstallSCB2Key(kDevice, &key), 0x10006982u);
}

TEST_F(Scb2Entries, InstallOfTheSessionKey) {
  struct Case {
    const char* what;
    uint32_t length;
    uint32_t readerResult;  // 0: the card answers
    uint32_t status;
    uint32_t result;
  };
  const Case cases[] = {
      {"16 bytes, zero-filled to 32", 16, 0, 0x9000, 0},
      {"32 bytes", 32, 0, 0x9000, 0},
      {"no bytes", 0, 0, 0x9000, 0},
      {"refused", 16, 0, 0x6A80, 0x88000044},
      {"reader failure: its own code", 16, 0x8010002F, 0, 0x8010002F},
      {"33 bytes", 33, 0, 0, 0x10006700},
  };
  for (const Case& c : cases) {
    QXScriptReset();
    const Bytes value = Counting(c.length, 0x61);
    // The value is zero-filled to 32 bytes: 16 bytes gain 16 zeros, and 0 bytes send 32 zeros.
    const Bytes command = Apdu(0x90, 0xFC, 0x02, 0x00, Concat({value, Bytes(32 - std::min<std::size_t>(32, c.length), 0)}));
    if (c.result != 0x10006700) {
      if (c.readerResult != 0) {
        ExpectFailure(command, c.readerResult);
      } else {
        Expect(command, {}, c.status);
      }
    }
    KEY_RECORD key = KeyRecord(0, value);
    EXPECT_EQ(f.InstallSCB2Key(kDevice, &key), c.result) << c.what;
    EXPECT_EQ(QXScriptPending(), 0u) << c.what;
    // A 33-byte key is refused with no reader call, while every other case makes exactly one.
    EXPECT_EQ(QXScriptCalls(), c.result == 0x10006700 ? 0u : 1u) << c.what;
  }
}

TEST_F(Scb2Entries, Generation) {
  const Bytes value = Counting(16, 0xA0);
  struct Case {
    const char* what;
    uint8_t keyId;
    Steps steps;
    uint32_t result;
  };
  const Case cases[] = {
      {"session key", 0, {{{0x90, 0xFC, 0x03, 0x00, 0x00}, {}}}, 0},
      {"numbered key 16", 16, InstallNumbered(0x53, value) + Steps{{{0x90, 0xEC, 0x00, 0x00, 0x01, 0x53}, {}}}, 0},
      {"numbered key 5", 5, InstallNumbered(0x48, value) + Steps{{{0x90, 0xEC, 0x00, 0x00, 0x01, 0x48}, {}}}, 0},
      {"second install refused", 5, Steps{{Install(0x48, 0x14, value), {}}, {Install(0x48, 0x15, value), {}, 0x6581}},
       0x10006581},
      {"generation refused", 1, InstallNumbered(0x44, value) + Steps{{{0x90, 0xEC, 0x00, 0x00, 0x01, 0x44}, {}, 0x6A86}},
       0x10006A86},
      {"key 17", 17, {}, 0x10000009},
  };
  for (const Case& c : cases) {
    Script(c.steps);
    KEY_RECORD key = KeyRecord(c.keyId, value);
    EXPECT_EQ(f.GenerateSCB2Key(kDevice, &key), c.result) << c.what;
    // The sent count equals the scripted steps, so a refused second half stops the run before
    // generation and its status becomes 0x10006581.
    EXPECT_EQ(QXScriptSentCount(), c.steps.size()) << c.what;
    QXScriptReset();
  }
  EXPECT_EQ(f.GenerateSCB2Key(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(f.InstallSCB2Key(kDevice, nullptr), 0x10000001u);
  EXPECT_EQ(QXScriptCalls(), 0u);
}

}  // namespace
