#pragma once
// The PKI library calls the service makes for a method, made in process: the same sequence,
// without the WebSocket, the request text and the connection thread.
#include <string>

namespace bench {

// BLicGetDevSerialNum: open, serial number, logout, end.
bool SerialSequence();

// BLicSign with signature type 0 (content included) and SHA-256: open, login, the signature's
// length and the signature, its base64 length and base64, logout, end. localText is in the
// local code page, as the service passes it on.
bool SignSequence(const std::string& localText);

}  // namespace bench
