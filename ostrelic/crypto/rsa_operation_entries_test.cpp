// RSAPublicKeyEncrypt and RSAPrivateKeyDecrypt: one 128-byte block per command.
#include "ostrelic/crypto/entry_test_fixture.h"

namespace {

using namespace ostrelic::test_support;
using reader::script::Expect;
using reader::script::ExpectFailure;

using RsaEntry = uint32_t (*)(DEVHANDLE, KEY_RECORD*, DATA_BUFFER*, DATA_BUFFER*);

// Ties each entry to its instruction byte and to the offset from pair identifier to key file
// number.
struct Operation {
  const char* what;
  RsaEntry FUNCTION_SET::*entry;
  uint8_t ins;
  uint8_t fileOffset;
};

const Operation kOperations[] = {
    {"public", &FUNCTION_SET::RSAPublicKeyEncrypt, 0xC4, 0x01},
    {"private", &FUNCTION_SET::RSAPrivateKeyDecrypt, 0xC6, 0x12},
};

using RsaOperationEntries = CryptoEntries;

TEST_F(RsaOperationEntries, KeyFileInP1P2AndTheAnswerInTheOutput) {
  const Bytes block = Counting(128, 0x01);
  const Bytes answer = Counting(128, 0x80);
  for (const Operation& op : kOperations) {
    // 0xF0 lies outside 1..16 yet is accepted, because the raw entries do not range-check the
    // identifier.
    for (const int keyId : {1, 5, 16, 0xF0}) {
      const uint16_t file = static_cast<uint16_t>(keyId + op.fileOffset);  // 0xF0: 01 02 for the private file
      // The file number goes into P1 and P2 big-endian: pair 5's public file is 00 06 and its
      // private file is 00 17.
      Expect(Apdu(0x80, op.ins, static_cast<uint8_t>(file >> 8), static_cast<uint8_t>(file), block), answer, 0x9000);
      KEY_RECORD key = KeyRecord(static_cast<uint8_t>(keyId));
      Buffer input(block);
      Buffer output(129, 999);  // ulLen is set whatever it held
      ASSERT_EQ((f.*op.entry)(kDevice, &key, &input.record, &output.record), 0u) << op.what << keyId;
      EXPECT_EQ(output.Written(), answer) << op.what << keyId;
      // Exactly 128 bytes are written, even though the buffer holds 129.
      EXPECT_EQ(output.bytes[128], kUnwritten);
    }
  }
}

TEST_F(RsaOperationEntries, RefusalsLeaveTheOutputUntouched) {
  struct Case {
    const char* what;
    uint32_t inputLength;
    bool nullData;
    uint32_t readerResult;  // 0: the card answers
    Bytes answer;
    uint32_t status;
    uint32_t result;
  };
  const Case cases[] = {
      {"127 bytes in", 127, false, 0, {}, 0, 0x10006700},
      {"129 bytes in", 129, false, 0, {}, 0, 0x10006700},
      {"no input bytes", 128, true, 0, {}, 0, 0x10000001},
      {"no key file", 128, false, 0, {}, 0x6A82, 0x10006A82},
      {"reader failure", 128, false, 0x1234, {}, 0, 0x10000006},
      {"short answer", 128, false, 0, Bytes(127, 0x80), 0x9000, 0x10001111},
      {"long answer", 128, false, 0, Bytes(129, 0x80), 0x9000, 0x10001111},
  };
  for (const Operation& op : kOperations) {
    for (const Case& c : cases) {
      QXScriptReset();
      // Pair 3 gives P2 0x04 for the public file and 0x15 for the private one.
      const Bytes command = Apdu(0x80, op.ins, 0x00, static_cast<uint8_t>(3 + op.fileOffset), Counting(128, 0x01));
      // Wrong length and null data are refused before any command is built, so those cases script
      // nothing.
      const bool sends = c.result != 0x10006700 && c.result != 0x10000001;
      // Here the reader call itself fails with 0x1234, which the driver reports as 0x10000006.
      if (sends && c.readerResult != 0) ExpectFailure(command, c.readerResult);
      if (sends && c.readerResult == 0) Expect(command, c.answer, c.status);
      KEY_RECORD key = KeyRecord(3);
      Buffer input(Counting(c.inputLength, 0x01));
      if (c.nullData) input.record.pucData = nullptr;
      Buffer output(200, 7);
      EXPECT_EQ((f.*op.entry)(kDevice, &key, &input.record, &output.record), c.result) << op.what << ": " << c.what;
      // Every refusal, including a card answer of 127 or 129 bytes, leaves all 200 output bytes
      // and ulLen as they were.
      EXPECT_EQ(output.bytes, Bytes(200, kUnwritten)) << op.what << ": " << c.what;
      EXPECT_EQ(output.record.ulLen, 7u) << op.what << ": " << c.what;
      EXPECT_EQ(QXScriptCalls(), sends ? 1u : 0u) << op.what << ": " << c.what;
      EXPECT_EQ(QXScriptPending(), 0u) << op.what << ": " << c.what;
    }
  }
}

TEST_F(RsaOperationEntries, NullRecordsAreRefusedWithoutAReaderCall) {
  KEY_RECORD key = KeyRecord(1);
  Buffer data(Counting(128, 0));
  for (const Operation& op : kOperations) {
    // Each of the three records is checked before anything else, so even valid data gives the
    // null-pointer code.
    EXPECT_EQ((f.*op.entry)(kDevice, nullptr, &data.record, &data.record), 0x10000001u) << op.what;
    EXPECT_EQ((f.*op.entry)(kDevice, &key, nullptr, &data.record), 0x10000001u) << op.what;
    EXPECT_EQ((f.*op.entry)(kDevice, &key, &data.record, nullptr), 0x10000001u) << op.what;
  }
  EXPECT_EQ(QXScriptCalls(), 0u);
}

}  // namespace
