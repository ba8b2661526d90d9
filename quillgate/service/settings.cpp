/*
 * Fills ListenSettings from three environment variables. Each default is kept when its variable is
 * unset or empty, and reading stops at the first invalid value.
 */
#include "quillgate/service/settings.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

bool ReadListenSettings(ListenSettings& settings, std::string& error) {
  if (const char* address = std::getenv("QUILLGATE_LISTEN"); address != nullptr && *address != '\0') {
    in_addr parsed{};
    if (inet_pton(AF_INET, address, &parsed) != 1) {
      error = std::string("QUILLGATE_LISTEN is not an IPv4 address: ") + address;
      return false;
    }
    // If the port check below fails, this address stays stored in settings.
    settings.address = address;
  }
  if (const char* port = std::getenv("QUILLGATE_PORT"); port != nullptr && *port != '\0') {
    unsigned value = 0;
    const char* end = port + std::strlen(port);
    const auto [ptr, ec] = std::from_chars(port, end, value);
    // from_chars must consume the whole text, so "80x", " 80" and "+80" fail. So do 0 and anything
    // above 65535, such as 70000.
    if (ec != std::errc() || ptr != end || value == 0 || value > 65535) {
      error = std::string("QUILLGATE_PORT is not a port number (1-65535): ") + port;
      return false;
    }
    settings.port = static_cast<std::uint16_t>(value);
  }
  if (const char* origins = std::getenv("QUILLGATE_ALLOWED_ORIGINS"); origins != nullptr && *origins != '\0') {
    std::vector<std::string> list;
    std::string_view rest(origins);
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      // Only spaces are trimmed, and empty items are dropped. "a, ,b" gives a and b, while ",,"
      // sets an empty list, which admits no origin.
      if (!item.empty()) list.emplace_back(item);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    settings.allowedOrigins = std::move(list);
  }
  return true;
}
