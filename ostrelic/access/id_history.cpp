/*
 * Keeps one small data file per kind on the card listing the identifiers in use, and edits it by
 * read, change, write. Each public method builds a HistoryImage for its kind, loads the whole file
 * through CCardFile, reads or changes two-byte entries in memory, and for Set or CreateHistoryFile
 * writes the whole file back. Nothing is kept between calls, so every question costs a full read
 * and every Set also costs a full write. Load refuses a partial answer, so Store never writes
 * zeros over entries that were never read. The history files and the key file are kept out of
 * every list.
 */
#include "ostrelic/access/id_history.h"

#include "ostrelic/access/big_endian.h"
#include "ostrelic/access/card_file.h"
#include "ostrelic/access/result_codes.h"

namespace ostrelic {
namespace {

// NeverRecorded uses the same sum, so changing the base moves both the files and the identifiers
// that are kept out of them.
constexpr uint32_t kHistoryFileBase = 0xF3;  // + kind: 0xF4 to 0xF7
constexpr uint32_t kKeyFileId = 0xFE;
// Indexed by kind minus one, two bytes an entry: 240 file identifiers, 16 key pairs, 8 containers
// and 8 applications.
constexpr uint32_t kHistorySizes[] = {480, 32, 16, 16};
// Must be at least the largest size above, because every image buffer and the zero buffer in
// CreateHistoryFile are this long.
constexpr uint32_t kLargestHistory = 480;
constexpr uint8_t kHistoryAccess = 0x0F;

// Kinds 1 to 4 only, which also keeps the kHistorySizes index in HistoryFileInfo within its four
// elements.
bool KnownKind(uint32_t kind) { return kind >= kHistoryFiles && kind <= kHistoryApplications; }
bool NumberedKind(uint32_t kind) { return kind == kHistoryKeyPairs || kind == kHistoryContainers; }

// Set checks this before the kind, so for example key pair 0xFE returns success without ever
// reaching the range check.
bool NeverRecorded(uint32_t id) {
  return (id >= kHistoryFileBase + kHistoryFiles && id <= kHistoryFileBase + kHistoryApplications) || id == kKeyFileId;
}

// The kind must already be known to be 1 to 4, because the size is looked up at kind - 1 without a
// check.
FILE_INFO HistoryFileInfo(uint32_t kind) {
  FILE_INFO info{};
  info.ulFileID = kHistoryFileBase + kind;
  info.ucFileType = kFileTypeData;
  info.ucAccess1 = kHistoryAccess;
  info.ucAccess2 = kHistoryAccess;
  info.ulFileSize = kHistorySizes[kind - 1];
  return info;
}

// One kind's file as the card holds it, two bytes an entry.
class HistoryImage {
 public:
  explicit HistoryImage(uint32_t kind) : info_(HistoryFileInfo(kind)) {}

  // The whole file or a failure: a short answer would write zeros over entries when stored.
  uint32_t Load(DEVHANDLE hDevice) {
    // Asks for the whole file; the length check below treats any smaller count that Read leaves in
    // `length` as a failure.
    uint32_t length = info_.ulFileSize;
    CCardFile file;
    if (const uint32_t rc = file.Read(hDevice, info_, bytes_, &length)) return rc;
    return length == info_.ulFileSize ? kResultOk : kResultOtherRefusal;
  }
  // Writes the whole file from bytes_, unchanged entries included.
  uint32_t Store(DEVHANDLE hDevice) const {
    CCardFile file;
    return file.Write(hDevice, info_, bytes_, info_.ulFileSize);
  }

  uint32_t Entries() const { return info_.ulFileSize / 2; }
  uint8_t First(uint32_t entry) const { return bytes_[2 * entry]; }
  bool Holds(uint32_t entry, uint8_t first, uint8_t second) const {
    return bytes_[2 * entry] == first && bytes_[2 * entry + 1] == second;
  }
  bool Free(uint32_t entry) const { return Holds(entry, 0, 0); }
  // Both bytes must be non-zero, so an entry such as 04 00 is neither Used nor Free: GetCount
  // skips it, and neither Find(0, 0) nor a container Set will reuse it.
  bool Used(uint32_t entry) const { return bytes_[2 * entry] != 0 && bytes_[2 * entry + 1] != 0; }
  void Put(uint32_t entry, uint8_t first, uint8_t second) {
    bytes_[2 * entry] = first;
    bytes_[2 * entry + 1] = second;
  }
  // The first entry holding these two bytes, or Entries().
  uint32_t Find(uint8_t first, uint8_t second) const {
    uint32_t entry = 0;
    while (entry < Entries() && !Holds(entry, first, second)) ++entry;
    return entry;
  }

 private:
  FILE_INFO info_;
  // Sized for the largest kind; a smaller kind uses only the first ulFileSize bytes, and the rest
  // stays zero.
  uint8_t bytes_[kLargestHistory] = {};
};

}  // namespace

uint32_t CIdHistory::Set(DEVHANDLE hDevice, uint32_t ulKind, uint32_t ulId, HistoryChange change) {
  if (NeverRecorded(ulId)) return kResultOk;
  // Containers 9 to 16 pass this check; their entry would lie past the eighth, so the file is read
  // and written back unchanged.
  if (NumberedKind(ulKind) && (ulId == 0 || ulId > kMaxKeyPairs)) return kResultOutOfRange;
  if (!KnownKind(ulKind)) return kResultOk;

  HistoryImage image(ulKind);
  if (const uint32_t rc = image.Load(hDevice)) return rc;
  // Files and applications are listed by identifier, key pairs and containers by number, n n.
  const uint8_t first = NumberedKind(ulKind) ? static_cast<uint8_t>(ulId) : HighByte(static_cast<uint16_t>(ulId));
  const uint8_t second = NumberedKind(ulKind) ? static_cast<uint8_t>(ulId) : LowByte(static_cast<uint16_t>(ulId));
  // Only the first matching entry is zeroed. If no entry matches, the image is stored unchanged.
  if (change == HistoryChange::kClear) {
    const uint32_t entry = image.Find(first, second);
    if (entry < image.Entries()) image.Put(entry, 0, 0);
  } else if (NumberedKind(ulKind)) {
    // Number n has entry n - 1; containers 9 to 16 have none.
    const uint32_t entry = ulId - 1;
    // A key pair takes its entry whatever the entry holds. A container takes its entry only when
    // the entry is free. A number past the last entry changes nothing.
    if (entry < image.Entries() && (ulKind == kHistoryKeyPairs || image.Free(entry))) image.Put(entry, first, second);
  } else {
    // The first free entry takes the identifier; when the list is full, nothing changes.
    const uint32_t entry = image.Find(0, 0);
    if (entry < image.Entries()) image.Put(entry, first, second);
  }
  // Reached in every branch, so even an unchanged list is written back in full.
  return image.Store(hDevice);
}

uint32_t CIdHistory::CreateHistoryFile(DEVHANDLE hDevice, uint32_t ulKind) {
  if (!KnownKind(ulKind)) return kResultOutOfRange;
  const FILE_INFO info = HistoryFileInfo(ulKind);
  CCardFile file;
  if (const uint32_t rc = file.Create(hDevice, info)) return rc;
  const uint8_t zeros[kLargestHistory] = {};
  // The buffer fits the largest kind; only info.ulFileSize of its bytes are written.
  return file.Write(hDevice, info, zeros, info.ulFileSize);
}

uint32_t CIdHistory::GetCount(DEVHANDLE hDevice, uint32_t ulKind, uint32_t* pulCount) {
  *pulCount = 0;
  if (!KnownKind(ulKind)) return kResultOutOfRange;
  HistoryImage image(ulKind);
  if (const uint32_t rc = image.Load(hDevice)) return rc;
  uint32_t count = 0;
  for (uint32_t entry = 0; entry < image.Entries(); ++entry) count += image.Used(entry) ? 1 : 0;
  *pulCount = count;
  return kResultOk;
}

// Always reads the container file. With 8 entries there, count can never pass the 8 slots of
// `list`, and slots past count are left as they were.
uint32_t CIdHistory::GetIdList(DEVHANDLE hDevice, std::array<uint8_t, kMaxContainers>& list, uint32_t* pulCount) {
  *pulCount = 0;
  HistoryImage image(kHistoryContainers);
  if (const uint32_t rc = image.Load(hDevice)) return rc;
  uint32_t count = 0;
  for (uint32_t entry = 0; entry < image.Entries(); ++entry) {
    if (image.Used(entry)) list[count++] = image.First(entry);
  }
  *pulCount = count;
  return kResultOk;
}

uint32_t CIdHistory::GetFreeId(DEVHANDLE hDevice, uint32_t ulKind, uint32_t* pulId) {
  *pulId = 0;
  if (!NumberedKind(ulKind)) return kResultOutOfRange;
  HistoryImage image(ulKind);
  if (const uint32_t rc = image.Load(hDevice)) return rc;
  const uint32_t entry = image.Find(0, 0);
  // Number n lives in entry n - 1, so the first free entry at index 1 gives number 2; with no free
  // entry the id stays 0 and the call still succeeds.
  if (entry < image.Entries()) *pulId = entry + 1;
  return kResultOk;
}

}  // namespace ostrelic
