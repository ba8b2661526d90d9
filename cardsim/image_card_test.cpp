// A card kept in an image file: state survives, processes sharing the card never lose each
// other's writes, and a process killed in the middle of a save leaves a whole image.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cardsim/image_card.h"
#include "cardsim/test_card.h"

namespace cardsim::testing {
namespace {

namespace fs = std::filesystem;

class ImageCardTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder holding a fresh image of a blank card with serial
  // 01..08; CreateImage must not find an image already there.
  void SetUp() override {
    char pattern[] = "/tmp/cardsim_image_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/reader0.card";
    BlankCardOptions o;
    o.serial = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(CreateImage(path_, MakeBlankCard(o), false).ok());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<ImageCard> Open() {
    CardStatus status;
    auto card = ImageCard::Open(path_, &status);
    EXPECT_TRUE(status.ok()) << status.message;
    return card;
  }
  // Sends a hex APDU, expects the transport to succeed, and returns the status word as text.
  static std::string Sw(ImageCard& card, std::string_view apdu) {
    Response r;
    CardStatus s = card.Transmit(H(apdu), &r);
    EXPECT_TRUE(s.ok()) << s.message;
    return SwText(r.sw);
  }
  // Reads the image straight from disk, bypassing any ImageCard, to check what was saved.
  Card LoadFromDisk() {
    ParsedImage image;
    ImageStatus s = LoadImage(path_, &image);
    EXPECT_TRUE(s.ok()) << s.message;
    return image.card;
  }
  // A card with an MF and one data file 0091 of 240 bytes, current.
  void Prepare(ImageCard& card) {
    ASSERT_EQ(Sw(card, "80E000001A 3F00 38 00 0F 13 00000000000000000000000000000000 02040108"), "9000");
    ASSERT_EQ(Sw(card, "80E0000008 0091 00 00 0F 0F 00F0"), "9000");
  }

  std::string dir_;
  std::string path_;
};

TEST_F(ImageCardTest, StateSurvivesAndTheImageIsPrivate) {
  auto card = Open();
  Prepare(*card);
  card.reset();
  // A fresh object has nothing but the image, so finding 0091 shows the earlier changes were
  // saved. The image keeps the 0600 mode it was created with.
  auto again = Open();
  EXPECT_EQ(Sw(*again, "00A4000002 0091"), "9000");
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(again->Atr(), MakeAtr(0x41));
}

TEST_F(ImageCardTest, TwoUsersOfOneCardSeeEachOthersWrites) {
  auto a = Open();
  auto b = Open();  // loaded before a changes anything
  Prepare(*a);
  // b must reload the image that a changed, or 0091 would not be found. After that, each object's
  // creation must land on top of the other's save, which leaves three files in the MF.
  EXPECT_EQ(Sw(*b, "00A4000002 0091"), "9000");
  EXPECT_EQ(Sw(*b, "80E0000008 0092 00 00 0F 0F 0010"), "9000");
  EXPECT_EQ(Sw(*a, "80E0000008 0093 00 00 0F 0F 0010"), "9000");
  Card disk = LoadFromDisk();
  EXPECT_EQ(disk.mf->efs.size(), 3u);
}

TEST_F(ImageCardTest, ProcessesWritingAtOnceLoseNothing) {
  {
    auto card = Open();
    Prepare(*card);
  }
  // Child p creates file IDs whose high byte is 0x10 + p and whose low byte is i, so p = 1, i = 5
  // gives 1105. Nothing collides, and the MF must end with 1 + 36 files.
  constexpr int kProcesses = 3;
  constexpr int kFilesEach = 12;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      CardStatus status;
      auto card = ImageCard::Open(path_, &status);
      int failures = card ? 0 : 1;
      for (int i = 0; card && i < kFilesEach; ++i) {
        char apdu[64];
        std::snprintf(apdu, sizeof apdu, "80E0000008 %02X%02X 00 00 0F 0F 0008", 0x10 + p, i);
        Response r;
        if (!card->Transmit(H(apdu), &r).ok() || r.sw != 0x9000) ++failures;
      }
      // _exit reports the failure count as the exit status, and skips the exit handlers and
      // destructors the child shares with the test process.
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(LoadFromDisk().mf->efs.size(), 1u + kProcesses * kFilesEach);
}

TEST_F(ImageCardTest, RemovedAndSwappedCardsAreReported) {
  auto card = Open();
  Prepare(*card);
  // Moving the image away makes the next command report a removed card. An image with another
  // serial in its place is reported as swapped, and the original, once brought back, is accepted
  // again.
  fs::rename(path_, path_ + ".away");
  Response r;
  EXPECT_EQ(card->Transmit(H("00A4000002 3F00"), &r).error, CardError::kRemoved);
  BlankCardOptions other;
  other.serial = {9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(CreateImage(path_, MakeBlankCard(other), false).ok());
  EXPECT_EQ(card->Transmit(H("00A4000002 3F00"), &r).error, CardError::kSwapped);
  fs::rename(path_ + ".away", path_);
  EXPECT_TRUE(card->Transmit(H("00A4000002 3F00"), &r).ok());
  {
    // Images are only ever replaced whole; here by one that is no card.
    std::FILE* f = std::fopen((path_ + ".new").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("garbage\n", f);
    std::fclose(f);
    fs::rename(path_ + ".new", path_);
  }
  // A whole file that does not parse as a card is reported as damaged, carrying the parser's
  // message.
  CardStatus status = card->Transmit(H("00A4000002 3F00"), &r);
  EXPECT_EQ(status.error, CardError::kDamaged);
  EXPECT_NE(status.message.find("no checksum line"), std::string::npos) << status.message;
}

TEST_F(ImageCardTest, FailedSaveAnswersMemoryFailureAndKeepsTheOldCard) {
  auto card = Open();
  Prepare(*card);
  // A folder at the temporary file's name makes the save fail at its first step.
  fs::create_directory(path_ + ".tmp");  // the temporary file cannot be written
  EXPECT_EQ(Sw(*card, "80E0000008 0092 00 00 0F 0F 0010"), "6581");
  // The reloaded card has no 0092, so the failed creation left nothing behind. Once the folder is
  // gone, the same command succeeds.
  EXPECT_EQ(Sw(*card, "00A4000002 0092"), "6A82");
  fs::remove(path_ + ".tmp");
  EXPECT_EQ(Sw(*card, "80E0000008 0092 00 00 0F 0F 0010"), "9000");
}

// Runs one UPDATE BINARY of 0xBB over the file of 0xAA in a child that stops dead at a step of
// the save; returns the file content the image then holds.
Bytes ContentAfterCrashAt(const std::string& path, SaveStep step) {
  // The observer lambda captures nothing, so the step it waits for lives in this static.
  static SaveStep crash_step;
  crash_step = step;
  pid_t pid = fork();
  // The child stops dead with exit status 0 when the save reaches the chosen step. Exit status 3
  // means the save finished, which fails the parent's expectation.
  if (pid == 0) {
    SetSaveObserverForTest([](SaveStep s) {
      if (s == crash_step) _exit(0);
    });
    CardStatus status;
    auto card = ImageCard::Open(path, &status);
    Response r;
    if (card && card->Transmit(H("00A4000002 0091"), &r).ok())
      card->Transmit(H("00D60000F0" + std::string(480, 'B')), &r);
    _exit(3);  // the save ran through: the observer never fired
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ParsedImage image;
  ImageStatus s = LoadImage(path, &image);
  EXPECT_TRUE(s.ok()) << s.message;
  return s.ok() ? image.card.mf->efs.at(0x0091).content : Bytes{};
}

TEST_F(ImageCardTest, CrashDuringSaveLeavesTheOldOrTheNewImage) {
  auto card = Open();
  Prepare(*card);
  ASSERT_EQ(Sw(*card, "00A4000002 0091"), "9000");
  ASSERT_EQ(Sw(*card, "00D60000F0" + std::string(480, 'A')), "9000");
  card.reset();
  const Bytes before(240, 0xAA), after(240, 0xBB);
  // Stopping before the rename leaves the old content; stopping just after it leaves the new
  // content.
  EXPECT_EQ(ContentAfterCrashAt(path_, SaveStep::kTempHalfWritten), before);
  EXPECT_EQ(ContentAfterCrashAt(path_, SaveStep::kTempSynced), before);
  EXPECT_EQ(ContentAfterCrashAt(path_, SaveStep::kRenamed), after);
}

TEST_F(ImageCardTest, KilledWritersNeverTearTheImage) {
  {
    auto card = Open();
    Prepare(*card);
  }
  for (int round = 0; round < 4; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipe_fds[0]);
      CardStatus status;
      auto card = ImageCard::Open(path_, &status);
      Response r;
      if (!card || !card->Transmit(H("00A4000002 0091"), &r).ok()) _exit(1);
      // The child rewrites the file forever with a byte that changes on each write, for example
      // 240 bytes of 0x03 on the fourth. It signals through the pipe after its third write, so the
      // kill lands among steady saves.
      for (unsigned i = 0;; ++i) {
        char fill[3];
        std::snprintf(fill, sizeof fill, "%02X", i & 0xFF);
        std::string data;
        for (int k = 0; k < 240; ++k) data += fill;
        card->Transmit(H("00D60000F0" + data), &r);
        if (i == 2) (void)!write(pipe_fds[1], "x", 1);  // writing steadily now
      }
    }
    close(pipe_fds[1]);
    char c;
    ASSERT_EQ(read(pipe_fds[0], &c, 1), 1);
    close(pipe_fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Whenever the kill came, the image must load and hold one write whole: 240 equal bytes.
    Bytes content = LoadFromDisk().mf->efs.at(0x0091).content;
    ASSERT_EQ(content.size(), 240u);
    EXPECT_TRUE(std::all_of(content.begin(), content.end(), [&](uint8_t b) { return b == content[0]; }));
  }
}

}  // namespace
}  // namespace cardsim::testing
