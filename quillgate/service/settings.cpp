#include "quillgate/service/settings.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

bool ReadListenSettings(ListenSettings& settings, std::string& error) {
  if (const char* address = std::getenv("QUILLGATE_LISTEN"); address != nullptr && *address != '\0') {
    in_addr parsed{};
    if (inet_pton(AF_INET, address, &parsed) != 1) {
      error = std::string("QUILLGATE_LISTEN is not an IPv4 address: ") + address;
      return false;
    }
    settings.address = address;
  }
  if (const char* port = std::getenv("QUILLGATE_PORT"); port != nullptr && *port != '\0') {
    unsigned value = 0;
    const char* end = port + std::strlen(port);
    const auto [ptr, ec] = std::from_chars(port, end, value);
    if (ec != std::errc() || ptr != end || value == 0 || value > 65535) {
      error = std::string("QUILLGATE_PORT is not a port number (1-65535): ") + port;
      return false;
    }
    settings.port = static_cast<std::uint16_t>(value);
  }
  return true;
}
