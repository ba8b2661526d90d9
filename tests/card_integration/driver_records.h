#pragma once
// The driver records the integration tests personalise with: user PIN "123456" (3 tries),
// unblock PIN "87654321" (5 tries).
#include <cstring>

#include "ostrelic/include/ostrelIC.h"

namespace card_integration {

inline APP_INFO App(uint32_t id) {
  APP_INFO app{};
  app.ulAppID = id;
  std::memcpy(app.ucAppName, "QUILLGATE-APP", 13);
  app.ucAccess1 = 0x0F;
  app.ucAccess2 = 0x0F;
  std::memcpy(app.ucUserPin, "123456", 6);
  app.ucUserPinRetries = 3;
  std::memcpy(app.ucUnblockPin, "87654321", 8);
  app.ucUnblockPinRetries = 5;
  return app;
}

inline PIN_INFO Pins(const char* user, const char* unblock = "87654321") {
  PIN_INFO pin{};
  std::strncpy(reinterpret_cast<char*>(pin.ucUserPin), user, sizeof pin.ucUserPin);
  std::strncpy(reinterpret_cast<char*>(pin.ucUnblockPin), unblock, sizeof pin.ucUnblockPin);
  return pin;
}

}  // namespace card_integration
