/*
 * Decides whether an opening request may be answered. HeaderValue scans the header block line by
 * line, and HostAllowed matches the Host text against the listening settings. HandshakeAllowed
 * applies the Host check first and then, only when a list is set, the Origin check.
 */
#include "quillgate/service/handshake_policy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first, so std::equal never reads past the end of b. The cast to unsigned
  // char keeps std::tolower defined for bytes above 127.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> HeaderValue(std::string_view request, std::string_view name) {
  const size_t headerEnd = request.find("\r\n\r\n");
  std::string_view block = request.substr(0, headerEnd);
  // The first line is the request line, never a header.
  size_t lineStart = block.find("\r\n");
  while (lineStart != std::string_view::npos) {
    lineStart += 2;
    const size_t lineEnd = block.find("\r\n", lineStart);
    // Example: in "GET / HTTP/1.1\r\nHost: a:1" the line begins at 16, lineEnd is npos, and the
    // line "Host: a:1" yields "a:1". That npos also ends the loop.
    const std::string_view line = block.substr(lineStart, lineEnd == std::string_view::npos ? block.npos : lineEnd - lineStart);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsIgnoringCase(Trim(line.substr(0, colon)), name))
      return std::string(Trim(line.substr(colon + 1)));
    lineStart = lineEnd;
  }
  return std::nullopt;
}

bool HostAllowed(std::string_view host, const ListenSettings& settings) {
  // Appended rather than concatenated: g++ 12 at -O3 warns falsely (-Wrestrict) on ":" + string.
  std::string port = ":";
  port += std::to_string(settings.port);
  if (host.size() <= port.size() || host.substr(host.size() - port.size()) != port) return false;
  const std::string_view name = host.substr(0, host.size() - port.size());
  if (EqualsIgnoringCase(name, "localhost") || name == "127.0.0.1" || name == "[::1]" || name == settings.address)
    return true;
  // Listening on every interface, the machine is reached by its own addresses; an address
  // literal cannot be rebound the way a DNS name can.
  in_addr literal{};
  return settings.address == "0.0.0.0" && inet_pton(AF_INET, std::string(name).c_str(), &literal) == 1;
}

bool HandshakeAllowed(std::string_view request, const ListenSettings& settings) {
  const auto host = HeaderValue(request, "Host");
  if (!host || !HostAllowed(*host, settings)) return false;
  // An unset list admits any Origin, even a missing one. A set list needs an exact, case-sensitive
  // match.
  if (!settings.allowedOrigins) return true;
  const auto origin = HeaderValue(request, "Origin");
  return origin && std::find(settings.allowedOrigins->begin(), settings.allowedOrigins->end(), *origin) !=
                       settings.allowedOrigins->end();
}
