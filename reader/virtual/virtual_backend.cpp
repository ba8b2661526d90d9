/*
 * Implements the virtual backend: each configured reader name maps to an image file in the virtual
 * card folder, and a card is present exactly while that path is a regular file. Reader names come
 * from the settings on every call, and an unknown name is refused before any file is touched.
 * Connect opens the image as a cardsim::ImageCard and wraps it in a VirtualConnection, whose calls
 * map cardsim errors to QX codes through ToResult.
 */
#include "reader/virtual/virtual_backend.h"

#include <sys/stat.h>

#include <algorithm>

#include "cardsim/image_card.h"
#include "reader/QXCommand.h"
#include "reader/library/settings.h"

namespace reader {
namespace {

uint32_t ToResult(const cardsim::CardStatus& status) {
  // A damaged image or a failing disk gets a reason on stderr; a removed card needs none.
  if (status.error == cardsim::CardError::kDamaged || status.error == cardsim::CardError::kIo)
    WarnOnce("virtual card", status.message);
  // Removed and swapped both read as a removed card; kIo and any value not listed end up as a
  // communication error.
  switch (status.error) {
    case cardsim::CardError::kNone:
      return 0;
    case cardsim::CardError::kRemoved:
    case cardsim::CardError::kSwapped:
      return QX_W_REMOVED_CARD;
    case cardsim::CardError::kDamaged:
      return QX_W_UNRESPONSIVE_CARD;
    case cardsim::CardError::kIo:
      break;
  }
  return QX_F_COMM_ERROR;
}

bool ImageExists(const std::string& path) {
  struct stat st {};
  // Only a regular file counts, so a directory or a missing path at NAME.card means no card.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class VirtualConnection : public Connection {
 public:
  explicit VirtualConnection(std::unique_ptr<cardsim::ImageCard> card) : card_(std::move(card)) {}

  uint32_t Exchange(const Bytes& command, Bytes* answer) override {
    cardsim::Response response;
    if (uint32_t r = ToResult(card_->Transmit(command, &response)); r != 0) return r;
    *answer = response.Wire();
    return 0;
  }
  uint32_t Atr(Bytes* atr) override {
    // The path is checked on each call, so deleting the image during a session makes the ATR and
    // serial fail even though the card object is still open.
    if (!ImageExists(card_->path())) return QX_W_REMOVED_CARD;
    *atr = card_->Atr();
    return 0;
  }
  uint32_t Serial(std::array<uint8_t, 8>* serial) override {
    if (!ImageExists(card_->path())) return QX_W_REMOVED_CARD;
    *serial = card_->Serial();
    return 0;
  }
  // There is nothing to release beyond the owned card, which goes when the connection is
  // destroyed.
  uint32_t Disconnect() override { return 0; }

 private:
  std::unique_ptr<cardsim::ImageCard> card_;
};

// 0 when the reader is one of the configured virtual readers.
uint32_t CheckReader(const std::string& reader) {
  auto names = VirtualReaderNames();
  // An empty optional from the settings, such as a name that would leave the folder, counts as no
  // service rather than an unknown reader.
  if (!names) return QX_E_NO_SERVICE;
  return std::find(names->begin(), names->end(), reader) == names->end() ? QX_E_UNKNOWN_READER : 0;
}

}  // namespace

// With folder /tmp/x and reader "Reader A", this gives "/tmp/x/Reader A.card".
std::string VirtualCardPath(const std::string& reader) { return VirtualCardDir() + "/" + reader + ".card"; }

uint32_t VirtualBackend::ListReaders(std::vector<std::string>* names) {
  auto configured = VirtualReaderNames();
  if (!configured) return QX_E_NO_SERVICE;
  *names = std::move(*configured);
  return 0;
}

uint32_t VirtualBackend::CardPresent(const std::string& reader, bool* present) {
  if (uint32_t r = CheckReader(reader); r != 0) return r;
  *present = ImageExists(VirtualCardPath(reader));
  return 0;
}

uint32_t VirtualBackend::Connect(const std::string& reader, std::unique_ptr<Connection>* connection) {
  if (uint32_t r = CheckReader(reader); r != 0) return r;
  cardsim::CardStatus status;
  auto card = cardsim::ImageCard::Open(VirtualCardPath(reader), &status);
  // A missing image at connect time means no card is inserted, unlike a removal during a session;
  // a damaged image goes through ToResult and becomes QX_W_UNRESPONSIVE_CARD.
  if (!card) return status.error == cardsim::CardError::kRemoved ? QX_E_NO_SMARTCARD : ToResult(status);
  *connection = std::make_unique<VirtualConnection>(std::move(card));
  return 0;
}

}  // namespace reader
