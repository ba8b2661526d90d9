#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the service listens: QUILLGATE_LISTEN (default 127.0.0.1, pages on this machine only)
// and QUILLGATE_PORT (default 6980); which pages may connect: QUILLGATE_ALLOWED_ORIGINS (exact
// origins, comma-separated, "null" for pages opened from disk; unset: every origin).
struct ListenSettings {
  std::string address = "127.0.0.1";
  std::uint16_t port = 6980;
  std::optional<std::vector<std::string>> allowedOrigins;
};

// Reads the environment; a value that is not a valid IPv4 address or port is refused with a
// message in error and false.
bool ReadListenSettings(ListenSettings& settings, std::string& error);
