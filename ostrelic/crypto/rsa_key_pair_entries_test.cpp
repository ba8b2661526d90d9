// The RSA key-pair entries: identifiers, generation, import into the key files, export as DER.
#include "ostrelic/crypto/entry_test_fixture.h"

namespace {

using namespace ostrelic::test_support;

using RsaKeyPairEntries = CryptoEntries;
using PairEntry = uint32_t (*)(DEVHANDLE, KEY_RECORD*, KEY_RECORD*);

// These repeat the driver's key-file numbering so the scripts name the same files: pair 5 uses
// public file 0x06 and private file 0x17.
constexpr uint16_t PubFile(uint8_t keyId) { return static_cast<uint16_t>(keyId + 0x01); }
constexpr uint16_t PriFile(uint8_t keyId) { return static_cast<uint16_t>(keyId + 0x12); }

// The pair history (0x00F5): entry n-1 holds n, n for every pair n in use.
Bytes PairHistory(std::initializer_list<uint8_t> inUse) {
  // Sixteen two-byte entries; for example, pair 3 in use sets bytes 4 and 5 to 3.
  Bytes image(32);
  for (const uint8_t id : inUse) image[2 * (id - 1)] = image[2 * (id - 1) + 1] = id;
  return image;
}

// Selecting a key file that exists, or creating a missing one and recording it in the file history.
Steps EnsurePubFile(uint8_t keyId, bool exists) {
  // An existing file costs one successful select. A missing one is answered 0x6A82, created with
  // the type, access and size the driver uses, and then recorded in file history 1.
  if (exists) return {{SelectFile(PubFile(keyId)), {}}};
  return Steps{{SelectFile(PubFile(keyId)), {}, 0x6A82}, {CreateFile(PubFile(keyId), 0x0A, 0x0F, 0x0F, 300), {}}} +
         HistoryUpdate(1, History(1), History(1, {PubFile(keyId)}));
}
Steps EnsurePriFile(uint8_t keyId, bool exists) {
  if (exists) return {{SelectFile(PriFile(keyId)), {}}};
  return Steps{{SelectFile(PriFile(keyId)), {}, 0x6A82}, {CreateFile(PriFile(keyId), 0x0B, 0x11, 0x11, 720), {}}} +
         HistoryUpdate(1, History(1), History(1, {PriFile(keyId)}));
}
// History 2 is the pair history. The step expects it empty before the update and holding only
// keyId after it.
Steps MarkPair(uint8_t keyId) { return HistoryUpdate(2, PairHistory({}), PairHistory({keyId})); }

// The data of the sent write-block commands from `first` on, joined: what went into a file.
Bytes Written(std::size_t first, std::size_t count) {
  const std::vector<Bytes> sent = reader::script::Sent();
  Bytes data;
  // Each sent command's first five bytes are its header, and the rest is the data that went into
  // the file.
  for (std::size_t i = first; i < first + count; ++i) data = Concat({data, Bytes(sent[i].begin() + 5, sent[i].end())});
  return data;
}

TEST_F(RsaKeyPairEntries, FreeIdentifierGoesToBothRecords) {
  struct Case {
    Bytes history;
    uint8_t id;
  };
  Bytes full(32);
  for (uint8_t id = 1; id <= 16; ++id) full[2 * (id - 1)] = full[2 * (id - 1) + 1] = id;
  // The first free identifier fills gaps: with 1 and 3 in use the answer is 2. With all sixteen in
  // use it is 0, and the call still succeeds.
  const Case cases[] = {{PairHistory({}), 1}, {PairHistory({1, 2}), 3}, {PairHistory({1, 3}), 2}, {full, 0}};
  for (const Case& c : cases) {
    Script(ReadSteps(0x00F5, c.history));
    KEY_RECORD pub = KeyRecord(99, Bytes(3, 0x5A));
    KEY_RECORD pri = KeyRecord(98);
    ASSERT_EQ(f.GetFreeRSAKeyID(kDevice, &pub, &pri), 0u);
    EXPECT_EQ(pub.ucKeyID, c.id);
    EXPECT_EQ(pri.ucKeyID, c.id);
    EXPECT_EQ(KeyBytes(pub), Bytes(3, 0x5A));  // only the identifier is written
  }
  // A missing pair history makes the call fail with the card's status folded into the result, and
  // both identifiers keep their old values.
  reader::script::Expect(SelectFile(0x00F5), {}, 0x6A82);
  KEY_RECORD pub = KeyRecord(99);
  KEY_RECORD pri = KeyRecord(98);
  EXPECT_EQ(f.GetFreeRSAKeyID(kDevice, &pub, &pri), 0x10006A82u);
  EXPECT_EQ(pub.ucKeyID, 99);
  EXPECT_EQ(pri.ucKeyID, 98);
}

TEST_F(RsaKeyPairEntries, GenerationMakesMissingFilesMarksThePairAndAsksTheCard) {
  struct Case {
    uint8_t id;
    bool filesExist;
  };
  for (const Case& c : {Case{5, false}, Case{5, true}, Case{1, true}, Case{16, true}}) {
    // Steps run in the driver's order: private file, public file, pair mark, then the generate
    // command. Its four data bytes are the private and then the public file number, big-endian;
    // for pair 5 that is 00 17 00 06.
    const Steps steps = EnsurePriFile(c.id, c.filesExist) + EnsurePubFile(c.id, c.filesExist) + MarkPair(c.id) +
                        Steps{{{0x80, 0x46, 0x00, 0x00, 0x04, 0x00, Lo(PriFile(c.id)), 0x00, Lo(PubFile(c.id))}, {}}};
    Script(steps);
    KEY_RECORD pub = KeyRecord(c.id);
    KEY_RECORD pri = KeyRecord(c.id);
    EXPECT_EQ(f.GenRSAKeyPair(kDevice, &pub, &pri), 0u) << int{c.id};
    // No step left over means every scripted command was sent.
    EXPECT_EQ(QXScriptPending(), 0u) << int{c.id};
  }
  const Steps refused = EnsurePriFile(2, true) + EnsurePubFile(2, true) + MarkPair(2) +
                        Steps{{{0x80, 0x46, 0x00, 0x00, 0x04, 0x00, 0x14, 0x00, 0x03}, {}, 0x6A84}};
  Script(refused);
  KEY_RECORD pair = KeyRecord(2);
  // One record passed twice satisfies the equality check. The card's refusal 0x6A84 comes back as
  // 0x10006A84.
  EXPECT_EQ(f.GenRSAKeyPair(kDevice, &pair, &pair), 0x10006A84u);
}

TEST_F(RsaKeyPairEntries, RefusedWithoutCardTraffic) {
  KEY_RECORD id0 = KeyRecord(0);
  KEY_RECORD id3 = KeyRecord(3);
  KEY_RECORD id4 = KeyRecord(4);
  KEY_RECORD id17 = KeyRecord(17);
  KEY_RECORD wide = KeyRecord(1, PublicKeyDer(Counting(256, 0xC0)));
  KEY_RECORD exponent3 = KeyRecord(1, PublicKeyDer(Modulus(), {0x03}));
  KEY_RECORD longExponent = KeyRecord(1, PublicKeyDer(Modulus(), {0x01, 0x00, 0x00, 0x01}));
  KEY_RECORD noPrivateKey = KeyRecord(1, {0x30, 0x00});
  KEY_RECORD tooLong = KeyRecord(1, PublicKeyDer(Modulus()));
  tooLong.ulKeyLen = 401;
  KEY_RECORD goodPub = KeyRecord(1, PublicKeyDer(Modulus()));
  KEY_RECORD goodPri = KeyRecord(1, PrivateKeyDer({}));
  struct Case {
    const char* what;
    uint32_t result;
    uint32_t expected;
  };
  // Every call runs while the array is built, so the single QXScriptCalls check after the loop
  // covers all of them.
  const Case cases[] = {
      {"generate 0", f.GenRSAKeyPair(kDevice, &id0, &id0), 0x10000009},
      {"generate 17", f.GenRSAKeyPair(kDevice, &id17, &id17), 0x10000009},
      {"generate 3 and 4", f.GenRSAKeyPair(kDevice, &id3, &id4), 0x10000009},
      {"generate, no private record", f.GenRSAKeyPair(kDevice, &id3, nullptr), 0x10000001},
      {"free identifier, no public record", f.GetFreeRSAKeyID(kDevice, nullptr, &id3), 0x10000001},
      {"import pair, no private record", f.ImportRSAKeyPair(kDevice, &goodPub, nullptr), 0x10000001},
      {"export, no record", f.ExportRSAPublicKey(kDevice, nullptr), 0x10000001},
      {"write 3 and 4", f.WriteRSAKeys(kDevice, &id3, &id4), 0x10000009},
      {"import 3 and 4", f.ImportRSAKeys(kDevice, &id3, &id4), 0x10000009},
      {"write nothing", f.WriteRSAKeys(kDevice, nullptr, nullptr), 0x10000009},
      {"2048-bit public key", f.ImportRSAKeyPair(kDevice, &wide, &goodPri), 0x1000000A},
      {"exponent 3", f.WriteRSAKeys(kDevice, &exponent3, nullptr), 0x1000000A},
      {"exponent of 4 bytes", f.ImportRSAKeys(kDevice, &longExponent, &goodPri), 0x1000000A},
      {"public DER over 400 bytes", f.WriteRSAKeys(kDevice, &tooLong, nullptr), 0x1000000A},
      {"undecodable private key", f.ImportRSAKeyPair(kDevice, &goodPub, &noPrivateKey), 0x1000000B},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  // Zero calls shows that each refusal, the key-size ones included, happens before the card is
  // touched.
  EXPECT_EQ(QXScriptCalls(), 0u);
}

TEST_F(RsaKeyPairEntries, ImportWritesBothImagesAndDoesNotCompareIdentifiers) {
  PrivateParts parts;
  parts.p = Counting(61, 0x22);  // short: three leading zero bytes in its field
  KEY_RECORD pub = KeyRecord(2, PublicKeyDer(Modulus()));
  KEY_RECORD pri = KeyRecord(3, PrivateKeyDer(parts));
  // Pair 3's private file is missing and gets created, pair 2's public file exists, and the pair
  // mark uses 3, the private record's identifier.
  const Steps steps = EnsurePriFile(3, false) + EnsurePubFile(2, true) + MarkPair(3) +
                      WriteSteps(PriFile(3), PriKeyFileImage(parts)) + WriteSteps(PubFile(2), PubKeyFileImage(Modulus()));
  Script(steps);
  EXPECT_EQ(f.ImportRSAKeyPair(kDevice, &pub, &pri), 0u);
  EXPECT_EQ(QXScriptPending(), 0u);

  // A refused write ends the import; the files and the history entry stay.
  Script(Steps(steps.begin(), steps.end() - 4) + Steps{{steps[steps.size() - 4].command, {}, 0x6581}});
  EXPECT_EQ(f.ImportRSAKeyPair(kDevice, &pub, &pri), 0x10006581u);
}

TEST_F(RsaKeyPairEntries, WritingOneKeyTouchesOnlyItsFile) {
  const PrivateParts parts;
  // Both entries share WriteKeys, so the same scripts serve each of them.
  for (const PairEntry FUNCTION_SET::*entry : {&FUNCTION_SET::WriteRSAKeys, &FUNCTION_SET::ImportRSAKeys}) {
    KEY_RECORD pri = KeyRecord(4, PrivateKeyDer(parts));
    // With only a private record, no public file is selected or written, and the pair is marked
    // with the private identifier.
    Script(EnsurePriFile(4, false) + MarkPair(4) + WriteSteps(PriFile(4), PriKeyFileImage(parts)));
    EXPECT_EQ((f.*entry)(kDevice, nullptr, &pri), 0u);

    KEY_RECORD pub = KeyRecord(16, PublicKeyDer(Modulus()));
    Script(EnsurePubFile(16, true) + MarkPair(16) + WriteSteps(PubFile(16), PubKeyFileImage(Modulus())));
    EXPECT_EQ((f.*entry)(kDevice, &pub, nullptr), 0u);
    EXPECT_EQ(QXScriptPending(), 0u);
  }
}

TEST_F(RsaKeyPairEntries, ExportGivesBackTheImportedDer) {
  const Bytes der = PublicKeyDer(Modulus());
  // 140 bytes is the whole room the export builds its DER in, so this key fills it exactly.
  ASSERT_EQ(der.size(), 140u);
  KEY_RECORD imported = KeyRecord(7, der);
  Script(EnsurePubFile(7, true) + MarkPair(7) + WriteSteps(PubFile(7), PubKeyFileImage(Modulus())));
  ASSERT_EQ(f.WriteRSAKeys(kDevice, &imported, nullptr), 0u);
  const Bytes file = Written(QXScriptSentCount() - 1, 1);  // the public file's one block

  QXScriptReset();
  // The export reads back exactly the block the write sent.
  Script(ReadSteps(PubFile(7), file));
  KEY_RECORD exported = KeyRecord(7, Bytes(200, 0x5A));
  ASSERT_EQ(f.ExportRSAPublicKey(kDevice, &exported), 0u);
  EXPECT_EQ(KeyBytes(exported), der);
  // Export writes only the DER's 140 bytes, so the byte after it keeps the fill.
  EXPECT_EQ(exported.ucKey[140], 0x5A);
}

TEST_F(RsaKeyPairEntries, ExportCarries65537WhateverTheFileHolds) {
  Bytes file = PubKeyFileImage(Counting(128, 0x40));
  // Index 145 is the last of the four exponent bytes that start at offset 142.
  file[145] = 0x03;  // the stored exponent is not read
  Script(ReadSteps(PubFile(16), file));
  KEY_RECORD exported = KeyRecord(16);
  ASSERT_EQ(f.ExportRSAPublicKey(kDevice, &exported), 0u);
  EXPECT_EQ(KeyBytes(exported), PublicKeyDer(Counting(128, 0x40)));  // top bit clear: 139 bytes
  // With the top bit clear, the modulus integer needs no leading zero byte, so the length is one
  // short of the 140 room.
  EXPECT_EQ(exported.ulKeyLen, 139u);
}

TEST_F(RsaKeyPairEntries, ExportOfAMissingOrShortFileLeavesTheRecord) {
  struct Case {
    const char* what;
    Steps steps;
    uint32_t result;
  };
  const Case cases[] = {
      {"no file", {{SelectFile(0x0002), {}, 0x6A82}}, 0x10006A82},
      {"file ends early", {{SelectFile(0x0002), {}}, {ReadBlock(0, 146), Counting(100, 0)}}, 0x10001111},
  };
  for (const Case& c : cases) {
    Script(c.steps);
    KEY_RECORD record = KeyRecord(1, Bytes(5, 0x5A));
    EXPECT_EQ(f.ExportRSAPublicKey(kDevice, &record), c.result) << c.what;
    // On failure nothing in the record changes: the five fill bytes stay, and the byte after them
    // stays zero.
    EXPECT_EQ(KeyBytes(record), Bytes(5, 0x5A)) << c.what;
    EXPECT_EQ(record.ucKey[5], 0) << c.what;
  }
}

}  // namespace
