#pragma once
// Keeping a card image on disk: a lock file beside the image serialises every process that
// uses the card (flock), and a save replaces the image atomically (temporary file, fsync,
// rename, fsync of the folder), so a crash leaves the old or the new image, never a torn one.
#include <optional>
#include <string>

#include "cardsim/card_model.h"
#include "cardsim/image_format.h"

namespace cardsim {

enum class ImageError { kNone, kMissing, kDamaged, kIo, kExists };

struct ImageStatus {
  ImageError error = ImageError::kNone;
  std::string message;

  bool ok() const { return error == ImageError::kNone; }
};

// Holds the image's lock file open; Lock() blocks until no other user holds the image.
class ImageLock {
 public:
  explicit ImageLock(const std::string& image_path);
  ~ImageLock();
  ImageLock(const ImageLock&) = delete;
  ImageLock& operator=(const ImageLock&) = delete;

  ImageStatus Open();  // creates the lock file when missing
  ImageStatus Lock();
  void Unlock();

 private:
  std::string path_;
  int fd_ = -1;
};

// Steps of a save, for tests that stop a process between them.
enum class SaveStep { kTempHalfWritten, kTempSynced, kRenamed };
using SaveObserver = void (*)(SaveStep);
void SetSaveObserverForTest(SaveObserver observer);

// All three are called with the image locked.
ImageStatus ReadImageHead(const std::string& path, std::string* head);
ImageStatus LoadImage(const std::string& path, ParsedImage* out);
// Saves with a fresh write tag, which is stored in *tag.
ImageStatus SaveImage(const std::string& path, const Card& card, WriteTag* tag);

// Writes a new image (locking it); an existing image is kept unless replace is set.
ImageStatus CreateImage(const std::string& path, const Card& card, bool replace);

}  // namespace cardsim
