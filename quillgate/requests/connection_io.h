#pragma once
// The socket side of one connection: reading its one request frame, sending the answer, and
// the closing handshake (RFC 6455 section 7).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillgate/requests/frame_header.h"

inline constexpr size_t kReceiveCapacity = 8192;
inline constexpr int kQuietTimeoutMs = 3000;  // a silent client is given up after this
inline constexpr int kCloseWaitMs = 5000;     // how long the client may take to close

struct ReceivedFrame {
  std::vector<unsigned char> bytes;   // the first frame and whatever came after it
  std::optional<FrameHeader> header;  // when at least the header arrived
};

// Starts from the bytes that came with the handshake and reads until the first frame is
// whole, 8192 bytes are there, the frame cannot be decoded anyway, the peer closes, or 3 s
// pass without new bytes.
ReceivedFrame ReadFirstFrame(int socket, std::string_view pending);

// Frames the answer as one text frame, sends it and shows it in the send area; a failed send
// shows the failure text in a message box and then in the send area.
void SendAnswer(int socket, const std::string& answer, const std::string& failureText);

// Waits up to 5 s for the client's close frame or end of stream, skipping any other frames,
// answers a close frame with one echoing its status code, and closes the socket. unread:
// bytes already received after the request frame.
void FinishConnection(int socket, std::vector<unsigned char> unread);

// Answers a close frame at once (its payload is given) and closes the socket.
void AnswerCloseAndClose(int socket, std::string_view closePayload);
