// The library over the whole chain below it: the driver, the reader library and virtual cards
// made and enrolled with ostrelcard, in readers of this test's own.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pki/core/certificate.h"
#include "pki/core/result_codes.h"
#include "pki/eblpkiapi.h"
#include "platform/named_mutex.h"

namespace pki {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Written to the pin file before personalise, the user PIN on the first line and the unblock PIN
// on the second; the tests log in with the user PIN.
constexpr char kUserPin[] = "246810";
constexpr char kUnblockPin[] = "13579135";
constexpr char kLabel[] = "LAB_USERCERT_SIG";
constexpr char kIdentity[] = "tovarine";
// Serials given to the new-card program; the tests expect pkiGetDevSerialNumber to return them as
// the same sixteen upper-case hex characters.
constexpr char kSerialA[] = "0102030405060708";
constexpr char kSerialB[] = "A1B2C3D4E5F60718";
// A session's connection is let go after this long without a call.
constexpr auto kIdleRelease = 1000ms;

// The process id in each name keeps concurrent test processes from sharing a reader, a card image
// or a lock.
std::string ReaderA() { return "Pki Test Reader A " + std::to_string(getpid()); }
std::string ReaderB() { return "Pki Test Reader B " + std::to_string(getpid()); }

// Built the same way as the ostrelic test support's lock name, from ReaderA, so tests can open the
// lock that a session on that reader holds, and TearDown can unlink it.
std::string DeviceLockName() {
  std::string reader = ReaderA();
  std::replace(reader.begin(), reader.end(), ' ', '_');
  return "01D7B8E7-ED54-520f-6135-BAB179AE0A3A" + reader;
}

// Before the first test, points the reader library at virtual cards in a fresh temporary directory
// with two readers and puts a token on ReaderA only; after the last test, deletes the directory
// and the lock.
class Chain : public ::testing::Environment {
 public:
  static fs::path& Dir() {
    static fs::path dir;
    return dir;
  }
  static fs::path Image(const std::string& reader) { return Dir() / "cards" / (reader + ".card"); }

  // A card with the token application and a token under kLabel.
  static void MakeToken(const std::string& reader, const char* serial) {
    // The card image is created first, then the pin file is rewritten before each tool:
    // personalise reads the user and unblock PINs, enrol reads the user PIN alone.
    Run(std::string(NEW_CARD_PROGRAM) + " --force --serial " + serial + " '" + Image(reader).string() + "'");
    WritePins(std::string(kUserPin) + "\n" + kUnblockPin + "\n");
    Run(Tool("personalise", reader));
    WritePins(std::string(kUserPin) + "\n");
    Run(Tool("enrol", reader) + " --company 'Test Company' --registration 91110000TEST --legal-rep 'Li Si'" +
        " --address 'Test Road 1'");
  }

  void SetUp() override {
    char pattern[] = "/tmp/pki_card_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir() = pattern;
    fs::create_directories(Dir() / "cards");
    // Global environments set up before any test runs, so every library call in the tests sees
    // these variables.
    setenv("QXCOMMAND_BACKEND", "virtual", 1);
    setenv("QXCOMMAND_VIRTUAL_DIR", (Dir() / "cards").c_str(), 1);
    setenv("QXCOMMAND_VIRTUAL_READERS", (ReaderA() + ";" + ReaderB()).c_str(), 1);
    setenv("XDG_DATA_HOME", Dir().c_str(), 1);
    setenv("EBLPKIAPI_IDLE_MS", std::to_string(kIdleRelease.count()).c_str(), 1);
    // ReaderB stays empty until the blocked-PIN test makes its own card there and removes it
    // again.
    MakeToken(ReaderA(), kSerialA);
  }
  void TearDown() override {
    fs::remove_all(Dir());
    shm_unlink(platform::NamedMutex::ObjectName(DeviceLockName()).c_str());
  }

 private:
  static void Run(const std::string& command) {
    ASSERT_EQ(std::system((command + " > /dev/null").c_str()), 0) << command;
  }
  // The reader name and the pin-file path are single-quoted because the reader names contain
  // spaces.
  static std::string Tool(const std::string& command, const std::string& reader) {
    return std::string(OSTRELCARD_PROGRAM) + " " + command + " --reader '" + reader + "' --pin-file '" +
           (Dir() / "pins").string() + "'";
  }
  static void WritePins(const std::string& lines) {
    std::ofstream(Dir() / "pins") << lines;
    fs::permissions(Dir() / "pins", fs::perms::owner_read | fs::perms::owner_write);
  }
};

[[maybe_unused]] ::testing::Environment* const g_chain = ::testing::AddGlobalTestEnvironment(new Chain);

// Opens a session on construction and ends it on destruction when result says the opening
// succeeded; device and application are the handles every export call takes.
struct Session {
  uint32_t device = 0;
  uint32_t application = 0;
  uint8_t out1[64] = {};
  uint8_t out2[84] = {};
  int32_t result = -1;

  // Mode 0 uses pkiInitApp; any other value goes to pkiSoftInitApp as its mode, e.g. 2 picks the
  // second reader holding a card.
  explicit Session(int32_t mode = 0) {
    result = mode == 0 ? pkiInitApp(kIdentity, &device, &application, out1, out2)
                       : pkiSoftInitApp(kIdentity, mode, &device, &application, out1, out2);
  }
  // Handles of a session opened elsewhere; not ended here.
  Session(uint32_t openedDevice, uint32_t openedApplication)
      : device(openedDevice), application(openedApplication), result(kFailed) {}
  // Serial also overwrites result, so an adopted session whose latest Serial call succeeded is
  // ended here too, and one whose latest Serial failed is not.
  ~Session() {
    if (result == kOk) pkiEnd(device, application);
  }

  int32_t Login(const char* pin, int32_t* tries = nullptr) {
    int32_t out = 0;
    return pkiLoginEx(device, application, 1, pin, tries != nullptr ? tries : &out);
  }

  // Two calls: a null buffer asks only for the length, then a buffer of that size receives the
  // certificate.
  Bytes Certificate() {
    uint32_t length = 0;
    EXPECT_EQ(pkiReadLabel(device, application, kLabel, 1, nullptr, &length), kOk);
    Bytes bytes(length);
    EXPECT_EQ(pkiReadLabel(device, application, kLabel, 1, bytes.data(), &length), kOk);
    return bytes;
  }

  // The first call, with an empty PkiData, only sizes the signature; the second signs into a
  // buffer of that size, and the length it reports must match the first.
  int32_t Sign(const std::string& text, int32_t type, const char* pin, Bytes* signature, int32_t alg = 1) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<uint32_t>(text.size());
    PkiData query{0, nullptr};
    int32_t r = pkiGetSignatureForPKCS7(device, application, kLabel, type, pin, alg, length, data, &query);
    if (r != kOk) return r;
    signature->assign(query.ulLen, 0);
    PkiData out{query.ulLen, signature->data()};
    r = pkiGetSignatureForPKCS7(device, application, kLabel, type, pin, alg, length, data, &out);
    EXPECT_EQ(out.ulLen, query.ulLen);
    return r;
  }

  // A capacity of 0 makes the export assume room for the text and its zero byte; the zeroed buffer
  // keeps the string bounded, and result keeps the return code for the caller to check.
  std::string Serial(uint32_t capacity = 0) {
    char buffer[128] = {};
    uint32_t length = capacity;
    result = pkiGetDevSerialNumber(device, application, buffer, &length);
    return std::string(buffer);
  }
};

// Verification needs no session, so both handles are 0; 1 is the RSA signature algorithm, and
// digest picks the hash.
int32_t Verify(const Bytes& certificate, const std::string& text, const Bytes& signature, int32_t digest = 1) {
  return pkiVerifySignatureForPKCS7(0, 0, 1, digest, static_cast<uint32_t>(certificate.size()), certificate.data(),
                                    static_cast<uint32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()),
                                    static_cast<uint32_t>(signature.size()), signature.data());
}

// A 10-byte buffer is refused before anything is written, and the needed 16 is reported; a null
// buffer asks only for that length.
TEST(PkiCard, InitHandsOutHandlesAndDescribesTheDevice) {
  Session s;
  ASSERT_EQ(s.result, kOk);
  EXPECT_NE(s.device, 0u);
  EXPECT_EQ(s.application, 0x1001u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.out1)), ReaderA());
  EXPECT_EQ(LowerHex(ByteView(s.out2, 8)), "0102030405060708");
  EXPECT_EQ(s.Serial(), kSerialA);  // length 0: the text and its zero byte
  EXPECT_EQ(s.Serial(128), kSerialA);
  char small[16];
  std::fill(std::begin(small), std::end(small), 'x');
  uint32_t length = 10;
  EXPECT_EQ(pkiGetDevSerialNumber(s.device, s.application, small, &length), kBufferTooSmall);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(std::count(std::begin(small), std::end(small), 'x'), 16);
  EXPECT_EQ(pkiGetDevSerialNumber(s.device, s.application, nullptr, &length), kOk);
  EXPECT_EQ(length, 16u);
}

// The subject comes from enrol's --company; a too-small buffer gets the needed length and stays
// untouched, and both an unknown label and any kind other than 1 are refused.
TEST(PkiCard, ReadsTheLabelsCertificate) {
  Session s;
  ASSERT_EQ(s.result, kOk);
  const Bytes certificate = s.Certificate();
  const auto parsed = ParseCertificate(certificate);
  ASSERT_TRUE(parsed.has_value());
  char name[256] = {};
  X509_NAME_oneline(X509_get_subject_name(parsed->get()), name, sizeof name);
  EXPECT_STREQ(name, "/CN=Test Company");

  uint32_t length = 100;
  Bytes small(100, 0xA5);
  EXPECT_EQ(pkiReadLabel(s.device, s.application, kLabel, 1, small.data(), &length), kBufferTooSmall);
  EXPECT_EQ(length, certificate.size());
  EXPECT_EQ(std::count(small.begin(), small.end(), 0xA5), 100);
  EXPECT_EQ(pkiReadLabel(s.device, s.application, "LAB_OTHER", 1, nullptr, &length), kCertificateNotFound);
  EXPECT_EQ(pkiReadLabel(s.device, s.application, kLabel, 2, nullptr, &length), kInvalidArgument);
}

// Attached (0) and detached (1) signatures with digests 1 and 2 must each verify, and must fail
// once a character is added to the text; after logout an empty PIN no longer signs.
TEST(PkiCard, SignsOnTheCardAndTheSignatureVerifies) {
  Session s;
  ASSERT_EQ(s.result, kOk);
  ASSERT_EQ(s.Login(kUserPin), kOk);
  const Bytes certificate = s.Certificate();
  const std::string text = "\xd6\xd0\xce\xc4 licence text";
  for (int32_t type : {0, 1}) {
    for (int32_t alg : {1, 2}) {
      Bytes signature;
      ASSERT_EQ(s.Sign(text, type, kUserPin, &signature, alg), kOk);
      EXPECT_EQ(Verify(certificate, text, signature, alg), kOk);
      EXPECT_EQ(Verify(certificate, text + ".", signature, alg), kFailed);
    }
  }
  Bytes signature;
  EXPECT_EQ(s.Sign(text, 4, kUserPin, &signature), kSignatureNotSupported);
  EXPECT_EQ(s.Sign(text, 0, kUserPin, &signature, 33772), kHashNotSupported);
  EXPECT_EQ(pkiLogout(s.device, s.application), kOk);
  EXPECT_EQ(s.Sign(text, 0, "", &signature), kNotLoggedIn);
}

// A wrong PIN brings the tries down from five to four, then three; a wrong PIN given to signing
// fails as well, the right PIN restores five, and 33 characters are refused for their length.
TEST(PkiCard, AWrongPinCostsATryAndTheRightOneRestoresThem) {
  Session s;
  ASSERT_EQ(s.result, kOk);
  int32_t tries = -1;
  EXPECT_EQ(s.Login("000000", &tries), kPinIncorrect);
  EXPECT_EQ(tries, 4);
  EXPECT_EQ(s.Login("000000", &tries), kPinIncorrect);
  EXPECT_EQ(tries, 3);
  Bytes signature;
  EXPECT_EQ(s.Sign("text", 0, "999999", &signature), kPinIncorrect);
  EXPECT_EQ(s.Login(kUserPin, &tries), kOk);
  EXPECT_EQ(tries, 5);
  EXPECT_EQ(s.Login(std::string(33, '1').c_str()), kPinLength);
}

// The fifth wrong PIN blocks the card, after which even the right PIN is refused; the image is
// removed at the end so that ReaderB is empty again.
TEST(PkiCard, ABlockedPinIsReportedAsBlocked) {
  Chain::MakeToken(ReaderB(), kSerialB);
  Session s(2);  // the second reader with a card
  ASSERT_EQ(s.result, kOk);
  EXPECT_EQ(s.Serial(), kSerialB);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Login("000000"), kPinIncorrect);
  EXPECT_EQ(s.Login("000000"), kPinBlocked);  // the last try
  EXPECT_EQ(s.Login(kUserPin), kPinBlocked);
  uint32_t device = 0, application = 0;
  EXPECT_EQ(pkiSoftInitApp(kIdentity, 3, &device, &application, nullptr, nullptr), kSelectDevice);
  fs::remove(Chain::Image(ReaderB()));
}

// Opening and ending happen on threads that have exited by the next step; the lock must then be
// free to take, not merely left abandoned by a dead thread.
TEST(PkiCard, EndingFromAnotherThreadGivesTheDeviceLockBack) {
  auto lock = platform::NamedMutex::Open(DeviceLockName());
  ASSERT_NE(lock, nullptr);
  Session* opened = nullptr;
  std::thread([&] { opened = new Session; }).join();  // the opening thread is gone
  ASSERT_EQ(opened->result, kOk);
  EXPECT_EQ(lock->Wait(50ms), platform::NamedMutex::WaitResult::kTimeout);  // the session holds it
  std::thread([&] { delete opened; }).join();  // pkiEnd from another short-lived thread
  EXPECT_EQ(lock->Wait(50ms), platform::NamedMutex::WaitResult::kAcquired);  // given back, not abandoned
  lock->Release();
}

// The session's thread exits without calling pkiEnd; waiting up to ten idle periods, the test must
// get the lock once the connection is let go.
TEST(PkiCard, ASessionNeverEndedLetsTheReaderGoWhenIdle) {
  auto lock = platform::NamedMutex::Open(DeviceLockName());
  ASSERT_NE(lock, nullptr);
  uint32_t device = 0, application = 0;
  std::thread([&] {
    ASSERT_EQ(pkiInitApp(kIdentity, &device, &application, nullptr, nullptr), kOk);
    ASSERT_EQ(pkiLoginEx(device, application, 1, kUserPin, nullptr), kOk);
  }).join();
  EXPECT_EQ(lock->Wait(kIdleRelease * 10), platform::NamedMutex::WaitResult::kAcquired);
  lock->Release();
  // The handles still work: the connection comes back, without what the card was told.
  Session caller(device, application);
  EXPECT_EQ(caller.Serial(), kSerialA);
  Bytes signature;
  EXPECT_EQ(caller.Sign("text", 0, "", &signature), kNotLoggedIn);
  // A new opening on the reader ends the old session.
  Session next;
  ASSERT_EQ(next.result, kOk);
  // The new opening on ReaderA ended the old session, so its handles are no longer initialised.
  EXPECT_EQ(pkiEnd(device, application), kNotInitialised);
}

// Moving the card image away looks like a removed card: the open session reports it and a new
// opening finds no device; moving it back lets the same session reconnect.
TEST(PkiCard, ARemovedCardIsReported) {
  Session s;
  ASSERT_EQ(s.result, kOk);
  const fs::path image = Chain::Image(ReaderA());
  const fs::path away = Chain::Dir() / "away.card";
  fs::rename(image, away);
  EXPECT_EQ(s.Serial(), "");
  EXPECT_EQ(s.result, kDeviceRemoved);
  uint32_t device = 0, application = 0;
  EXPECT_EQ(pkiInitApp(kIdentity, &device, &application, nullptr, nullptr), kNoDevice);
  fs::rename(away, image);
  EXPECT_EQ(s.Serial(), kSerialA);  // back in the reader: the session connects again
}

}  // namespace
}  // namespace pki
