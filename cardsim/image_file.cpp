/*
 * Keeps a card image as one file with a .lock file beside it. ImageLock serializes access across
 * processes with flock, ReadImageHead reads a short prefix for a quick tag check, and LoadImage
 * reads and parses the whole file under a size cap. SaveImage gives every save a new random write
 * tag, writes a temporary file, syncs it and renames it over the image, so readers see either the
 * whole old or the whole new image. A test hook is called at three steps of a save.
 */
#include "cardsim/image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cardsim/random.h"

namespace cardsim {
namespace {

constexpr std::size_t kHeadBytes = 256;
// Larger images are refused as damaged, and reads stop at this size even if the file grows after
// fstat.
constexpr off_t kMaxImageBytes = 16 * 1024 * 1024;

// Null unless SetSaveObserverForTest set it; while it is null, Observe does nothing.
SaveObserver g_save_observer = nullptr;

void Observe(SaveStep step) {
  if (g_save_observer != nullptr) g_save_observer(step);
}

// Reads errno, so it must be called right after the call that failed.
ImageStatus IoError(const std::string& what, const std::string& path) {
  return {ImageError::kIo, what + " " + path + ": " + std::strerror(errno)};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over so the caller can check the result of close, without the destructor
  // closing it a second time.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Continues after partial writes and after EINTR. A write of zero bytes counts as failure, so the
// loop cannot spin.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to limit bytes from the start of the file.
bool ReadUpTo(int fd, std::size_t limit, std::string* out) {
  // Stops at end of file or at the limit. A limit of 256 yields 256 bytes from a 1000-byte file
  // and 100 bytes from a 100-byte file.
  out->clear();
  char buf[8192];
  while (out->size() < limit) {
    std::size_t want = std::min(sizeof buf, limit - out->size());
    ssize_t n = read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out->append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

ImageStatus OpenForReading(const std::string& path, int* fd) {
  *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (*fd >= 0) return {};
  // A missing file is kMissing rather than an I/O error, and the card reports it as removed.
  if (errno == ENOENT) return {ImageError::kMissing, "no card image at " + path};
  return IoError("cannot open", path);
}

std::string FolderOf(const std::string& path) {
  // "reader0.card" gives ".", "/x.card" gives "/", and "/tmp/a/b.card" gives "/tmp/a".
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void SetSaveObserverForTest(SaveObserver observer) { g_save_observer = observer; }

// The lock lives in a separate file. An image replaced by rename is a new inode, so a lock taken
// on it would not exclude a process that locked the old one.
ImageLock::ImageLock(const std::string& image_path) : path_(image_path + ".lock") {}

ImageLock::~ImageLock() {
  if (fd_ >= 0) close(fd_);
}

ImageStatus ImageLock::Open() {
  if (fd_ >= 0) return {};
  // Opened once and kept until destruction. Each ImageLock has its own open file, so two locks in
  // one process also exclude each other.
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return IoError("cannot open lock file", path_);
  return {};
}

ImageStatus ImageLock::Lock() {
  if (ImageStatus s = Open(); !s.ok()) return s;
  // Blocks until the lock is held, retrying when a signal interrupts the wait.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) return IoError("cannot lock", path_);
  }
  return {};
}

void ImageLock::Unlock() {
  if (fd_ >= 0) flock(fd_, LOCK_UN);
}

ImageStatus ReadImageHead(const std::string& path, std::string* head) {
  int raw = -1;
  if (ImageStatus s = OpenForReading(path, &raw); !s.ok()) return s;
  Fd fd(raw);
  if (!ReadUpTo(fd.get(), kHeadBytes, head)) return IoError("cannot read", path);
  return {};
}

ImageStatus LoadImage(const std::string& path, ParsedImage* out) {
  int raw = -1;
  if (ImageStatus s = OpenForReading(path, &raw); !s.ok()) return s;
  Fd fd(raw);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return IoError("cannot stat", path);
  if (st.st_size > kMaxImageBytes) return {ImageError::kDamaged, "card image too large: " + path};
  std::string text;
  if (!ReadUpTo(fd.get(), static_cast<std::size_t>(kMaxImageBytes), &text)) return IoError("cannot read", path);
  std::string error;
  auto parsed = ParseCardImage(text, &error);
  if (!parsed) return {ImageError::kDamaged, error + " (" + path + ")"};
  *out = std::move(*parsed);
  return {};
}

ImageStatus SaveImage(const std::string& path, const Card& card, WriteTag* tag) {
  // Each save gets a new random tag, so a reader can tell any two saved versions apart. *tag is
  // filled even if the save then fails.
  Bytes fresh = RandomBytes(tag->size());
  std::copy(fresh.begin(), fresh.end(), tag->begin());
  std::string text = SerializeCard(card, *tag);
  std::string temp = path + ".tmp";
  {
    // Only the holder of the lock writes the temporary file, so a fixed name is safe; one that
    // a crash left behind is simply overwritten.
    Fd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) return IoError("cannot create", temp);
    // The content is split into two writes only so the observer can stop a save halfway.
    std::size_t half = text.size() / 2;
    if (!WriteAll(fd.get(), text.data(), half)) return IoError("cannot write", temp);
    Observe(SaveStep::kTempHalfWritten);
    if (!WriteAll(fd.get(), text.data() + half, text.size() - half)) return IoError("cannot write", temp);
    // The content is synced before the rename, so the image name never points to a partly written
    // file; the rename then replaces the image in one step.
    if (fsync(fd.get()) != 0) return IoError("cannot sync", temp);
    if (close(fd.release()) != 0) return IoError("cannot close", temp);
  }
  Observe(SaveStep::kTempSynced);
  if (rename(temp.c_str(), path.c_str()) != 0) return IoError("cannot replace", path);
  Observe(SaveStep::kRenamed);
  std::string folder = FolderOf(path);
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Syncing the folder makes the rename itself durable.
  if (dir.get() < 0 || fsync(dir.get()) != 0) return IoError("cannot sync folder", folder);
  return {};
}

ImageStatus CreateImage(const std::string& path, const Card& card, bool replace) {
  // Holding the lock keeps the existence check and the save from interleaving with another
  // process's save.
  ImageLock lock(path);
  if (ImageStatus s = lock.Lock(); !s.ok()) return s;
  if (!replace && access(path.c_str(), F_OK) == 0) {
    lock.Unlock();
    return {ImageError::kExists, "a card image already exists at " + path};
  }
  WriteTag tag{};
  ImageStatus s = SaveImage(path, card, &tag);
  lock.Unlock();
  return s;
}

}  // namespace cardsim
