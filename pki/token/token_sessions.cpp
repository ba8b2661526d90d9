/*
 * Keeps the table of open sessions and does all its work through CardThread::Run, so sessions_,
 * lastHandle_ and driver_ are touched only on the card thread. Open loads the driver on the
 * caller's thread, then lists readers, ends earlier sessions on the chosen reader and connects.
 * Use reconnects a released session before it runs the work, and releases the session again when
 * the work reports a lost connection. ReleaseIdle is the thread's housekeeping: it disconnects
 * sessions idle past the release time and returns the earliest time another one falls due.
 */
#include "pki/token/token_sessions.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "pki/core/result_codes.h"
#include "pki/token/card_results.h"
#include "pki/token/driver_library.h"
#include "pki/token/token_layout.h"

namespace pki {
namespace {

constexpr size_t kSlotBytes = 128;
constexpr size_t kMaxSlots = 10;  // the driver lists at most ten readers
constexpr std::chrono::milliseconds kDefaultIdleRelease{2000};
// -1 means no override; any other value, set by SetIdleReleaseForTesting, wins over the
// environment.
std::atomic<long long> g_idleForTesting{-1};

std::chrono::milliseconds IdleRelease() {
  if (const long long forced = g_idleForTesting.load(); forced >= 0) return std::chrono::milliseconds(forced);
  const char* setting = std::getenv("EBLPKIAPI_IDLE_MS");
  if (setting == nullptr || *setting == '\0') return kDefaultIdleRelease;
  char* end = nullptr;
  const long long value = std::strtoll(setting, &end, 10);
  // Only a whole non-negative decimal is taken: "500" gives 500 ms, while "5s" or "-1" fall back
  // to 2000 ms. With 0 the connection is released at the housekeeping right after the call.
  return *end == '\0' && value >= 0 ? std::chrono::milliseconds(value) : kDefaultIdleRelease;
}

// Sets only the application id; the other fields stay zero.
APP_INFO TokenApplication() {
  APP_INFO app{};
  app.ulAppID = kTokenApplicationId;
  return app;
}

}  // namespace

TokenSessions& TokenSessions::Instance() {
  // Never destroyed: the card thread may be busy with a caller until the process ends.
  static TokenSessions* const sessions = new TokenSessions;
  return *sessions;
}

TokenSessions::TokenSessions()
    : thread_(std::make_unique<CardThread>([this] { return ReleaseIdle(); })) {}

void TokenSessions::SetIdleReleaseForTesting(std::chrono::milliseconds idle) { g_idleForTesting = idle.count(); }

// Skips 0 and handles still in use, so a live session's handle is not given out again once the
// counter wraps.
uint32_t TokenSessions::NextHandle() {
  do {
    ++lastHandle_;
  } while (lastHandle_ == 0 || sessions_.count(lastHandle_) != 0);
  return lastHandle_;
}

int32_t TokenSessions::Open(int32_t ordinal, OpenedSession* opened) {
  // Loaded on the caller's thread under LoadDriver's own lock; a failure returns before the card
  // thread is involved.
  const DriverLoad load = LoadDriver();
  if (load.result != kOk) return load.result;
  int32_t result = kUnexpected;
  // Run blocks until the task is done, so result and opened can be captured by reference.
  thread_->Run([&] { result = OpenOnCardThread(*load.functions, ordinal, opened); });
  return result;
}

int32_t TokenSessions::OpenOnCardThread(const FUNCTION_SET& driver, int32_t ordinal, OpenedSession* opened) {
  // LoadDriver keeps one table, so each opening sets the same pointer. End, Use and ReleaseIdle
  // rely on it being set whenever any session exists.
  driver_ = &driver;
  char slots[kSlotBytes * kMaxSlots] = {};
  uint32_t length = 0, count = 0;
  driver.GetSlotList(slots, &length, &count, 1);
  // The list's result is that of the last reader asked; the count says what was found.
  if (count == 0) return kNoDevice;
  // The ordinal counts from 1 and is capped both by the count found and by the ten slots in the
  // buffer: with three readers, 3 selects bytes 256 to 383.
  if (ordinal < 1 || static_cast<uint32_t>(ordinal) > std::min<uint32_t>(count, kMaxSlots)) return kSelectDevice;
  const char* slot = slots + kSlotBytes * static_cast<size_t>(ordinal - 1);
  Session session;
  // A name with no terminator in its slot is cut to 127 bytes.
  session.reader.assign(slot, strnlen(slot, kSlotBytes - 1));

  // A new opening on a reader ends the sessions there before it: their callers' handles are
  // given up, and the card starts afresh.
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (it->second.reader == session.reader) {
      Release(driver, it->second);
      // erase returns the next element, so the loop moves on by itself only in the else branch.
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  // A failed connect adds no session, but the earlier ones on this reader are already ended.
  if (const int32_t r = Connect(driver, session, false); r != kOk) return r;

  const uint32_t handle = NextHandle();
  opened->device = handle;
  opened->application = kTokenApplicationId;
  opened->reader = session.reader;
  opened->serial = session.serial;
  driver.GetTotalSize(session.device, &opened->totalSize);
  driver.GetFreeSize(session.device, &opened->freeSize);
  session.lastUse = CardThread::Clock::now();
  sessions_.emplace(handle, std::move(session));
  return kOk;
}

// known marks a reconnect of an existing session. Then a failed connect gives kDeviceRemoved
// rather than kNoDevice, and a card with another serial number is refused. Success resets the
// login, because a new connection starts with no PIN verified.
int32_t TokenSessions::Connect(const FUNCTION_SET& driver, Session& session, bool known) {
  DEVHANDLE device = 0;
  if (driver.ConnectDevice(session.reader.c_str(), &device) != 0 || device == 0)
    return known ? kDeviceRemoved : kNoDevice;
  std::array<uint8_t, 8> serial{};
  uint32_t serialLength = 0;
  uint32_t r = driver.GetSerialNumber(device, serial.data(), &serialLength);
  if (r != 0 || (known && serial != session.serial)) {
    driver.DisconnectDevice(device);
    return kDeviceRemoved;  // gone, or another card in its place
  }
  APP_INFO app = TokenApplication();
  r = driver.SelectApplication(device, &app);
  if (r != 0) {
    driver.DisconnectDevice(device);
    // A card without the token application answers with the code checked here; any other failure
    // is mapped by FromDriver.
    return r == 0x10006A82 ? kNoApplication : FromDriver(r);
  }
  session.serial = serial;
  session.device = device;
  session.loggedIn = LoggedIn::kNo;
  return kOk;
}

void TokenSessions::Release(const FUNCTION_SET& driver, Session& session) {
  // device 0 marks a released connection, so releasing twice makes only one DisconnectDevice call.
  if (session.device != 0) driver.DisconnectDevice(session.device);
  session.device = 0;
  session.loggedIn = LoggedIn::kNo;
}

int32_t TokenSessions::End(uint32_t device, uint32_t application) {
  int32_t result = kUnexpected;
  thread_->Run([&] {
    const auto it = sessions_.find(device);
    // The handles must name an open session and the token application; anything else gives
    // kNotInitialised without any card call.
    if (it == sessions_.end() || application != kTokenApplicationId) {
      result = kNotInitialised;
      return;
    }
    Release(*driver_, it->second);
    sessions_.erase(it);
    result = kOk;
  });
  return result;
}

int32_t TokenSessions::Use(uint32_t device, uint32_t application,
                           const std::function<int32_t(CardAccess&)>& work) {
  int32_t result = kUnexpected;
  thread_->Run([&] {
    const auto it = sessions_.find(device);
    if (it == sessions_.end() || application != kTokenApplicationId) {
      result = kNotInitialised;
      return;
    }
    Session& session = it->second;
    session.lastUse = CardThread::Clock::now();
    // A connection released as idle or lost is made again here and checked against the stored
    // serial; Release has already reset the login.
    if (session.device == 0) {
      if (const int32_t r = Connect(*driver_, session, true); r != kOk) {
        result = r;
        return;
      }
    }
    // loggedIn is a reference into the session, so VerifyPin's change stays with it.
    CardAccess access{*driver_, session.device, session.loggedIn};
    result = work(access);
    // After a lost connection the session stays in the table with device 0, so the next call tries
    // to reconnect.
    if (ConnectionLost(result)) Release(*driver_, session);
    // Stamped again after the work, so a long task does not count as idle time.
    session.lastUse = CardThread::Clock::now();
  });
  return result;
}

std::optional<CardThread::Clock::time_point> TokenSessions::ReleaseIdle() {
  const auto idle = IdleRelease();
  const auto now = CardThread::Clock::now();
  std::optional<CardThread::Clock::time_point> next;
  for (auto& [handle, session] : sessions_) {
    // A released session has no deadline.
    if (session.device == 0) continue;
    const auto due = session.lastUse + idle;
    // Example: with lastUse at 10.0 s and idle 2 s, due is 12.0 s. At 12.5 s the connection is
    // released; at 11.0 s, 12.0 s becomes a candidate for the next wake.
    if (due <= now) {
      Release(*driver_, session);
    } else if (!next || due < *next) {
      next = due;
    }
  }
  // nullopt when no session holds a connection.
  return next;
}

}  // namespace pki
