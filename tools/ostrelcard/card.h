#pragma once
// A card in a reader, reached through the driver's function set as the PKI library reaches
// it; connected for the life of the object.
#include <string>
#include <vector>

#include "ostrelic/include/ostrelIC.h"
#include "pki/core/bytes.h"
#include "tools/ostrelcard/secret.h"

namespace ostrelcard {

struct ReaderState {
  std::string name;
  bool cardPresent = false;
};

// Loads the driver (EBLPKIAPI_DRIVER, else libostrelIC.so); throws CommandError if it cannot.
const FUNCTION_SET& Driver();
std::vector<ReaderState> ListReaders();

class Card {
 public:
  // `reader` empty: the first reader that holds a card.
  explicit Card(const std::string& reader);
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;
  ~Card();

  const FUNCTION_SET& driver() const { return driver_; }
  DEVHANDLE handle() const { return handle_; }
  const std::string& reader() const { return reader_; }

  // Throws CommandError "<what>: <why> (driver result 0x...)" unless `result` is 0.
  void Check(uint32_t result, const std::string& what) const;

  // Makes the token application current; throws when the card has none.
  void SelectToken();
  // True when the card has a master file (it is personalised, at least in part).
  bool HasMasterFile();
  void VerifyUserPin(const Secret& pin);
  void VerifyUnblockPin(const Secret& pin);

  // Bytes from the card's random generator.
  pki::Bytes Random(uint32_t length);
  // The COS version byte; 0 when the card does not say.
  uint8_t CosVersion();

 private:
  const FUNCTION_SET& driver_;
  DEVHANDLE handle_ = 0;
  std::string reader_;
};

// Why the driver said `result`, in words.
std::string DriverResultText(uint32_t result);

}  // namespace ostrelcard
