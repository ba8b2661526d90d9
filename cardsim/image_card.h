#pragma once
// A powered virtual card whose persistent state lives in an image file: every command runs
// with the image locked, on the newest image (reloaded when another process replaced it), and
// a command that changes the card saves it before its answer goes out.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cardsim/card_processor.h"
#include "cardsim/image_file.h"
#include "cardsim/session.h"

namespace cardsim {

enum class CardError {
  kNone,
  kRemoved,  // the image is gone
  kSwapped,  // the image now holds another card (another serial number)
  kDamaged,  // the image cannot be read as a card
  kIo,
};

struct CardStatus {
  CardError error = CardError::kNone;
  std::string message;

  bool ok() const { return error == CardError::kNone; }
};

class ImageCard {
 public:
  // Loads the card and powers it on.
  static std::unique_ptr<ImageCard> Open(const std::string& path, CardStatus* status);

  // One command; *response is the card's answer when the result is ok. A save that fails is
  // answered 65 81 (memory failure) and the card goes back to the image on disk.
  CardStatus Transmit(ByteView apdu, Response* response);
  // Warm reset: the session starts afresh on the newest image.
  CardStatus Reset();

  const std::string& path() const { return path_; }
  Bytes Atr();
  std::array<uint8_t, 8> Serial();

 private:
  explicit ImageCard(std::string path) : path_(std::move(path)), lock_(path_) {}
  CardStatus Refresh();  // with the image locked

  std::string path_;
  std::mutex mutex_;  // threads sharing this card; processes are kept apart by lock_
  ImageLock lock_;
  Card card_;
  Session session_;
  WriteTag tag_{};
  bool loaded_ = false;  // card_ matches the image whose write tag is tag_
  std::optional<std::array<uint8_t, 8>> serial_;  // of the card that was powered on
};

}  // namespace cardsim
