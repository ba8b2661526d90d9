/*
 * Builds one APDU in a fixed buffer and exchanges it with the reader. The constructor sets CLA INS
 * P1 P2, Append adds data, ExpectLength sets Le, and Exchange sends the command. Any misuse while
 * building only marks the command malformed, and Exchange then reports it without sending.
 */
#include "ostrelic/access/card_command.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ostrelic/access/apdu_trace.h"
#include "ostrelic/access/big_endian.h"
#include "ostrelic/access/diagnostic_log.h"
#include "ostrelic/access/result_codes.h"
#include "reader/QXCommand.h"

namespace ostrelic {
namespace {

constexpr std::size_t kLcOffset = 4;

void LogOutcome(const char* label, const char* what, uint32_t value) {
  if (label == nullptr || !DiagnosticLogEnabled()) return;
  char line[160];
  if (std::snprintf(line, sizeof line, "%.100s: %s %04X", label, what, value) > 0) DiagnosticLog(line);
}

}  // namespace

uint16_t CardResponse::Be16(std::size_t offset) const {
  return ostrelic::Be16(Byte(offset), Byte(offset + 1));
}

// The memcpy is skipped when nothing is copied, so out may be null when capacity is 0.
std::size_t CardResponse::CopyTo(uint8_t* out, std::size_t capacity) const {
  const std::size_t n = std::min(size_, capacity);
  if (n != 0) std::memcpy(out, data_, n);
  return n;
}

CardCommand::CardCommand(const char* label, uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2)
    : label_(label) {
  command_[0] = cla;
  command_[1] = ins;
  command_[2] = p1;
  command_[3] = p2;
}

// Commands and responses can carry PINs and keys.
CardCommand::~CardCommand() {
  OPENSSL_cleanse(command_, sizeof command_);
  OPENSSL_cleanse(response_, sizeof response_);
}

CardCommand& CardCommand::ExpectLength(uint8_t le) {
  // Le cannot follow data, so a command that already holds Lc bytes is malformed. Le 0 stands for
  // 256 expected bytes.
  if (length_ > 5) malformed_ = true;
  command_[kLcOffset] = le;
  expected_ = le == 0 ? 256 : le;
  hasLe_ = true;
  return *this;
}

CardCommand& CardCommand::Append(const uint8_t* data, std::size_t length) {
  // Written as a subtraction so it cannot overflow; length_ counts the five header bytes, so Lc is
  // length_ - 5.
  if (hasLe_ || length > kMaxDataLength - (length_ - 5)) {
    malformed_ = true;
    return *this;
  }
  if (length != 0) std::memcpy(command_ + length_, data, length);
  length_ += static_cast<uint32_t>(length);
  command_[kLcOffset] = static_cast<uint8_t>(length_ - 5);
  return *this;
}

CardCommand& CardCommand::AppendBe16(uint16_t value) {
  const uint8_t bytes[2] = {HighByte(value), LowByte(value)};
  return Append(bytes, sizeof bytes);
}

uint32_t CardCommand::Exchange(DEVHANDLE hDevice, StatusMap refused) {
  if (malformed_) return kResultWrongLength;
  // Each exchange starts from an empty response and success status, so a reused command shows no
  // old bytes.
  std::memset(response_, 0, sizeof response_);
  responseLength_ = kResponseBufferSize;
  status_ = kStatusSuccess;
  const CApduTrace trace(label_, command_, length_);
  readerResult_ = QXTransmit(hDevice, command_, length_, response_, &responseLength_, &status_);
  if (readerResult_ != 0) {
    responseLength_ = 0;
    LogOutcome(label_, "reader failure", readerResult_);
    return kResultTransmit;
  }
  // A reader may report more than it could write, a card more than Le.
  responseLength_ = static_cast<uint32_t>(std::min<std::size_t>({responseLength_, kResponseBufferSize, expected_}));
  if (status_ == kStatusSuccess) return kResultOk;
  LogOutcome(label_, "status", status_);
  return refused(status_);
}

}  // namespace ostrelic
