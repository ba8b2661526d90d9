#pragma once
// What a backend of the reader library offers: readers with their cards, and connections to
// those cards. The C functions in qxcommand.cpp add the common parts (argument checks, handles,
// GET RESPONSE and 6C handling, buffer sizes) on top.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/library/apdu_exchange.h"

namespace reader {

class Connection {
 public:
  virtual ~Connection() = default;
  // One raw exchange with the card (see RawExchange).
  virtual uint32_t Exchange(const Bytes& command, Bytes* answer) = 0;
  // Brackets the exchanges of one QXTransmit, so that no other user's command falls between a
  // command and its GET RESPONSE.
  virtual uint32_t BeginTransmit() { return 0; }
  virtual void EndTransmit() {}
  virtual uint32_t Atr(Bytes* atr) = 0;
  virtual uint32_t Serial(std::array<uint8_t, 8>* serial) = 0;
  virtual uint32_t Disconnect() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual uint32_t ListReaders(std::vector<std::string>* names) = 0;
  virtual uint32_t CardPresent(const std::string& reader, bool* present) = 0;
  virtual uint32_t Connect(const std::string& reader, std::unique_ptr<Connection>* connection) = 0;
};

}  // namespace reader
