#pragma once
#include <string>

// What the accept thread hands to a connection thread, which owns and frees it.
struct ConnectionCell {
  int socket = -1;
  // Bytes that arrived in the same reads as the opening request, after its header block:
  // they are the connection's first data.
  std::string pending;
};
