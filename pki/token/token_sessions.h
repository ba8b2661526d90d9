#pragma once
// Sessions with the token: a reader, its card's connection and what the card has been told
// (the PIN verified). A session's handles are what pkiInitApp hands out. Its connection is held
// from the opening until pkiEnd, a new opening on the same reader, or a pause of the idle
// release time (EBLPKIAPI_IDLE_MS, default 2000 ms) without a call, so that a session its
// caller never ends does not keep the reader from other programs. A released connection comes
// back at the next call, on the same card (same serial number) or not at all; what the card was
// told before is gone then.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ostrelic/include/ostrelIC.h"
#include "pki/token/card_thread.h"

namespace pki {

enum class LoggedIn { kNo, kUser, kUnblock };

// What work on a session sees: the driver, the connection and the login state.
struct CardAccess {
  const FUNCTION_SET& driver;
  DEVHANDLE device;
  LoggedIn& loggedIn;
};

struct OpenedSession {
  uint32_t device = 0;
  uint32_t application = 0;
  std::string reader;
  std::array<uint8_t, 8> serial{};
  uint32_t totalSize = 0;
  uint32_t freeSize = 0;
};

class TokenSessions {
 public:
  static TokenSessions& Instance();

  // Opens a session on the `ordinal`-th reader (from 1) that holds a card.
  int32_t Open(int32_t ordinal, OpenedSession* opened);
  int32_t End(uint32_t device, uint32_t application);
  // Runs `work` with the session's connection, on the card thread. kNotInitialised for
  // handles of no open session.
  int32_t Use(uint32_t device, uint32_t application, const std::function<int32_t(CardAccess&)>& work);

  static void SetIdleReleaseForTesting(std::chrono::milliseconds idle);

 private:
  struct Session {
    std::string reader;
    std::array<uint8_t, 8> serial{};
    DEVHANDLE device = 0;  // 0 while the connection is released
    LoggedIn loggedIn = LoggedIn::kNo;
    CardThread::Clock::time_point lastUse;
  };

  TokenSessions();
  // These run on the card thread, the only one that touches sessions_.
  int32_t OpenOnCardThread(const FUNCTION_SET& driver, int32_t ordinal, OpenedSession* opened);
  int32_t Connect(const FUNCTION_SET& driver, Session& session, bool known);
  void Release(const FUNCTION_SET& driver, Session& session);
  std::optional<CardThread::Clock::time_point> ReleaseIdle();
  uint32_t NextHandle();

  std::map<uint32_t, Session> sessions_;
  uint32_t lastHandle_ = 0;
  const FUNCTION_SET* driver_ = nullptr;  // set by the first successful opening
  std::unique_ptr<CardThread> thread_;
};

}  // namespace pki
