/*
 * Creates, selects, reads, writes and deletes card files through CardCommand, turning each
 * FILE_INFO identifier into the card's identifier with CardFileId. Read and Write first check the
 * offsets of every block, then select the file, then move 240-byte blocks, each stopping at the
 * first failure. Create and Delete update the identifier history only after the card's own command
 * has succeeded.
 */
#include "ostrelic/access/card_file.h"

#include <algorithm>

#include "ostrelic/access/big_endian.h"
#include "ostrelic/access/card_command.h"
#include "ostrelic/access/id_history.h"

namespace ostrelic {
namespace {

constexpr uint32_t kDataFileBase = 0x90;
constexpr uint32_t kFirstHistoryFile = 0xF4;
constexpr uint32_t kLastHistoryFile = 0xF7;
// Positions in the select answer of the type byte and the two-byte size.
constexpr std::size_t kInfoTypeOffset = 9;
constexpr std::size_t kInfoSizeOffset = 10;

// A transfer of `length` bytes from `offset` goes in blocks of 240, the remainder last; every
// block must start below the offset limit.
bool BlocksBelowOffsetLimit(uint32_t offset, uint32_t length) {
  // Example: offset 0x7F00 with length 300 has blocks at 0x7F00 and 0x7FF0, both below 0x8000, so
  // it passes. Offset 0x7FF0 with length 241 puts its second block at 0x80E0 and is refused.
  if (offset >= kFileOffsetLimit) return false;
  if (length == 0) return true;
  // 64-bit arithmetic, so an offset and length near 2^32 cannot wrap below the limit.
  const uint64_t lastBlockStart = uint64_t{offset} + (uint64_t{length} - 1) / kFileBlockSize * kFileBlockSize;
  return lastBlockStart < kFileOffsetLimit;
}

}  // namespace

// Examples: data file 1 becomes 0x91, data file 0xF5 stays 0xF5, and a key file 0x10 stays 0x10.
uint16_t CardFileId(const FILE_INFO& fileInfo) {
  const uint32_t id = fileInfo.ulFileID;
  if (fileInfo.ucFileType != kFileTypeData) return static_cast<uint16_t>(id);
  if (id >= kFirstHistoryFile && id <= kLastHistoryFile) return static_cast<uint16_t>(id);
  return static_cast<uint16_t>(id + kDataFileBase);
}

uint32_t CCardFile::Create(DEVHANDLE hDevice, const FILE_INFO& fileInfo) {
  const uint16_t cardId = CardFileId(fileInfo);
  CardCommand command("Create File", 0x80, 0xE0, 0x00, 0x00);
  // The data is identifier, type, 00, both access bytes and the size cut to 16 bits, so Lc is 8.
  command.AppendBe16(cardId)
      .Append(fileInfo.ucFileType)
      .Append(0x00)
      .Append(fileInfo.ucAccess1)
      .Append(fileInfo.ucAccess2)
      .AppendBe16(static_cast<uint16_t>(fileInfo.ulFileSize));
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  CIdHistory idHis;
  return idHis.Set(hDevice, kHistoryFiles, cardId, HistoryChange::kSet);
}

uint32_t CCardFile::Select(DEVHANDLE hDevice, const FILE_INFO& fileInfo) {
  CardCommand command("Select File", 0x00, 0xA4, 0x00, 0x00);
  command.AppendBe16(CardFileId(fileInfo));
  return command.Exchange(hDevice);
}

// Any failure, a reader failure included, counts as the file being absent.
bool CCardFile::Exists(DEVHANDLE hDevice, const FILE_INFO& fileInfo) { return Select(hDevice, fileInfo) == kResultOk; }

uint32_t CCardFile::GetInfo(DEVHANDLE hDevice, FILE_INFO& fileInfo) {
  CardCommand command("Select File to get file information", 0x00, 0xA4, 0x00, 0x00);
  command.AppendBe16(CardFileId(fileInfo));
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  const CardResponse answer = command.Response();
  // A short answer yields type 0 and size 0, because Byte and Be16 read past the end as 0.
  fileInfo.ucFileType = answer.Byte(kInfoTypeOffset);
  fileInfo.ulFileSize = answer.Be16(kInfoSizeOffset);
  return kResultOk;
}

uint32_t CCardFile::Read(DEVHANDLE hDevice, const FILE_INFO& fileInfo, uint8_t* pucData, uint32_t* pulLen) {
  const uint32_t wanted = *pulLen;
  // The check comes before the select, so an out-of-range request sends nothing.
  if (!BlocksBelowOffsetLimit(fileInfo.ulOffset, wanted)) return kResultOffsetOutOfRange;
  if (const uint32_t rc = Select(hDevice, fileInfo)) return rc;
  uint32_t position = 0;
  while (position < wanted) {
    // 241 bytes go as a block of 240 then a block of 1. Only the final block takes the "last"
    // label.
    const uint32_t blockLength = std::min(wanted - position, kFileBlockSize);
    const bool last = position + blockLength == wanted;
    // The offset fits 16 bits because every block start has been checked to lie below 0x8000.
    const auto offset = static_cast<uint16_t>(fileInfo.ulOffset + position);
    CardCommand command(last ? "Read last block" : "Read block", 0x00, 0xB0, HighByte(offset), LowByte(offset));
    command.ExpectLength(static_cast<uint8_t>(blockLength));
    if (const uint32_t rc = command.Exchange(hDevice)) return rc;
    // The response is clamped to Le, and CopyTo to blockLength, so a block never lands past
    // *pulLen.
    const auto received = static_cast<uint32_t>(command.Response().CopyTo(pucData + position, blockLength));
    position += received;
    if (received < blockLength) break;  // the file ended early: what came is what was read
  }
  *pulLen = position;
  return kResultOk;
}

uint32_t CCardFile::Write(DEVHANDLE hDevice, const FILE_INFO& fileInfo, const uint8_t* pucData, uint32_t ulLen) {
  if (!BlocksBelowOffsetLimit(fileInfo.ulOffset, ulLen)) return kResultOffsetOutOfRange;
  if (const uint32_t rc = Select(hDevice, fileInfo)) return rc;
  // A length of 0 sends only the select.
  for (uint32_t position = 0; position < ulLen;) {
    const uint32_t blockLength = std::min(ulLen - position, kFileBlockSize);
    const bool last = position + blockLength == ulLen;
    const auto offset = static_cast<uint16_t>(fileInfo.ulOffset + position);
    // Offsets below the limit already have the top bit clear, so the mask changes nothing for
    // accepted blocks.
    const auto p1 = static_cast<uint8_t>(HighByte(offset) & 0x7F);
    CardCommand command(last ? "Write last block" : "write loop", 0x00, 0xD6, p1, LowByte(offset));
    command.Append(pucData + position, blockLength);
    if (const uint32_t rc = command.Exchange(hDevice)) return rc;
    position += blockLength;
  }
  return kResultOk;
}

uint32_t CCardFile::Delete(DEVHANDLE hDevice, const FILE_INFO& fileInfo) {
  // A DF named in a delete is not selected first.
  if (fileInfo.ucFileType != kFileTypeApplication) {
    if (const uint32_t rc = Select(hDevice, fileInfo)) return rc;
  }
  const uint16_t cardId = CardFileId(fileInfo);
  CardCommand command("Delete", 0x00, 0xE4, 0x00, 0x00);
  command.AppendBe16(cardId);
  if (const uint32_t rc = command.Exchange(hDevice)) return rc;
  CIdHistory idHis;
  // The history is cleared only after the card has deleted the file, and its result is what the
  // method returns.
  return idHis.Set(hDevice, kHistoryFiles, cardId, HistoryChange::kClear);
}

}  // namespace ostrelic
