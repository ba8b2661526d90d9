/*
 * Runs APDUs against a card whose persistent state is an image file shared by threads and
 * processes. Transmit and Reset take the object's mutex, then the image's file lock through
 * Locked, then call Refresh. Refresh reloads the card only when the write tag at the head of the
 * image differs from the one last seen, and refuses an image with another serial. A command that
 * marks the card changed is saved, and the new tag recorded, before its answer is returned; a
 * failed save drops the loaded card so the next command reloads from disk.
 */
#include "cardsim/image_card.h"

namespace cardsim {
namespace {

// kExists, kIo and any value not listed all become kIo.
CardStatus FromImage(const ImageStatus& s) {
  switch (s.error) {
    case ImageError::kNone:
      return {};
    case ImageError::kMissing:
      return {CardError::kRemoved, s.message};
    case ImageError::kDamaged:
      return {CardError::kDamaged, s.message};
    case ImageError::kIo:
    case ImageError::kExists:
      break;
  }
  return {CardError::kIo, s.message};
}

// Releases the image lock when a command is done, whatever path it took.
class Locked {
 public:
  explicit Locked(ImageLock& lock) : lock_(lock), status_(lock.Lock()) {}
  ~Locked() {
    // Unlocks only when the lock was actually taken.
    if (status_.ok()) lock_.Unlock();
  }
  const ImageStatus& status() const { return status_; }

 private:
  ImageLock& lock_;
  ImageStatus status_;
};

}  // namespace

std::unique_ptr<ImageCard> ImageCard::Open(const std::string& path, CardStatus* status) {
  std::unique_ptr<ImageCard> card(new ImageCard(path));
  *status = card->Reset();
  if (!status->ok()) return nullptr;
  return card;
}

CardStatus ImageCard::Refresh() {
  std::string head;
  if (CardStatus s = FromImage(ReadImageHead(path_, &head)); !s.ok()) return s;
  auto tag = PeekWriteTag(head);
  // When the tag matches, only the head has been read, so a command on an unchanged image costs no
  // full load. Without a readable tag, the whole image is loaded.
  if (loaded_ && tag && *tag == tag_) return {};
  ParsedImage image;
  if (CardStatus s = FromImage(LoadImage(path_, &image)); !s.ok()) return s;
  // The first load fixes the serial. A later image with a different serial is refused, and card_
  // stays as it was.
  if (serial_ && image.card.serial != *serial_)
    return {CardError::kSwapped, "another card is now in " + path_};
  serial_ = image.card.serial;
  card_ = std::move(image.card);
  tag_ = image.write_tag;
  loaded_ = true;
  session_.Revalidate(card_);
  return {};
}

CardStatus ImageCard::Transmit(ByteView apdu, Response* response) {
  std::lock_guard<std::mutex> guard(mutex_);
  Locked locked(lock_);
  if (CardStatus s = FromImage(locked.status()); !s.ok()) return s;
  if (CardStatus s = Refresh(); !s.ok()) return s;
  bool changed = false;
  *response = ProcessCommand(card_, session_, apdu, &changed);
  if (changed) {
    WriteTag tag{};
    if (ImageStatus s = SaveImage(path_, card_, &tag); !s.ok()) {
      // Nothing half-done may stay: the next command reloads the image as it is on disk.
      tag_ = WriteTag{};
      loaded_ = false;
      *response = Response{{}, 0x6581};
      return {};
    }
    tag_ = tag;
  }
  return {};
}

CardStatus ImageCard::Reset() {
  std::lock_guard<std::mutex> guard(mutex_);
  Locked locked(lock_);
  if (CardStatus s = FromImage(locked.status()); !s.ok()) return s;
  if (CardStatus s = Refresh(); !s.ok()) return s;
  session_.PowerOn(card_);
  return {};
}

Bytes ImageCard::Atr() {
  std::lock_guard<std::mutex> guard(mutex_);
  return card_.atr;
}

std::array<uint8_t, 8> ImageCard::Serial() {
  std::lock_guard<std::mutex> guard(mutex_);
  return card_.serial;
}

}  // namespace cardsim
