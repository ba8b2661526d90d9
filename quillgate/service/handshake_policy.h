#pragma once
// Who may open a WebSocket to the service. The Host header must name this service (a page that
// reached it under another name got there by DNS rebinding), and when an allow-list of origins
// is set, the page's Origin must be on it.
#include <optional>
#include <string>
#include <string_view>

#include "quillgate/service/settings.h"

// The value of the first header of that name (case-insensitive) in the header block, without
// surrounding blanks; nothing when the header is absent.
std::optional<std::string> HeaderValue(std::string_view request, std::string_view name);

// True when the Host names 127.0.0.1, localhost, [::1] or the listening address, with the
// service's port (any IPv4 literal when listening on every interface).
bool HostAllowed(std::string_view host, const ListenSettings& settings);

// True when the opening request may be answered with 101.
bool HandshakeAllowed(std::string_view request, const ListenSettings& settings);

// What a refused opening request gets, before the connection is closed.
inline constexpr std::string_view kForbiddenAnswer =
    "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
