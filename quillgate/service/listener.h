#pragma once
#include <cstddef>
#include <string>

#include "quillgate/service/settings.h"

extern int g_sockListen;

// The page a plain (non-WebSocket) request gets, in the local code page: 146 bytes.
const std::string& PlainPage();

// Creates g_sockListen, binds and listens (backlog 255). Returns 1 when listening, 0 when the
// listen call failed; a failed bind ends the process with exit code 0 after one stderr line.
int InitListenSocket(const ListenSettings& settings);

// The accept loop; never returns.
unsigned AcceptThreadProc(void* unused);
