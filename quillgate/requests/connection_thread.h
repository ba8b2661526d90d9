#pragma once

// Serves one WebSocket connection; argument: a heap ConnectionCell, owned and freed here.
unsigned ConnectionThreadProc(void* cell);
