#pragma once
// The PKI library's state as the service keeps it: written by every init call, never cleared.
#include <cstdint>
#include <mutex>

extern std::uint32_t g_hDevice;
extern std::uint32_t g_hApplication;
extern std::uint8_t g_initOut1[64];
extern std::uint8_t g_initOut2[84];
// Held by a method from its first PKI call to its last, so that no other connection's calls
// come between them.
extern std::mutex g_lockPki;
