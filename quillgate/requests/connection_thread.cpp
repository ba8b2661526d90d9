/*
 * Thread body that serves one connection from its first frame to close. It reads and decodes the
 * request frame, cuts the payload at byte 0xFD and converts it to the local code page. It then
 * shows the request with PINs masked, dispatches it, sends the answer and runs the closing
 * handshake. Buffers that may hold a PIN are wiped as soon as they are no longer needed.
 */
#include "quillgate/requests/connection_thread.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "quillgate/requests/connection_io.h"
#include "quillgate/requests/dispatch.h"
#include "quillgate/requests/display_areas.h"
#include "quillgate/requests/pin_buffer.h"
#include "quillgate/requests/pin_masking.h"
#include "quillgate/service/connection_cell.h"
#include "quillgate/service/frame_codec.h"

namespace {

constexpr unsigned char kRequestEnd = 0xFD;

}  // namespace

unsigned ConnectionThreadProc(void* argument) {
  // Taking ownership here frees the cell on every return path.
  std::unique_ptr<ConnectionCell> cell(static_cast<ConnectionCell*>(argument));
  const int socket = cell->socket;

  ReceivedFrame received = ReadFirstFrame(socket, cell->pending);
  WipeText(cell->pending);
  std::unique_ptr<char[]> payload = DecodeFrame(received.bytes.data(), received.bytes.size());
  // Any frame DecodeFrame refuses ends the connection silently: no answer, no display and no close
  // frame.
  if (payload == nullptr) {
    close(socket);
    return 1;
  }
  // A close frame is still handled as a request. Its first two payload bytes, the status code, are
  // kept for the echo sent afterwards.
  const bool closeFrame = received.header->opcode == kOpcodeClose;
  const std::string closePayload(payload.get(), std::min<size_t>(2, received.header->payloadLength));

  // The request ends at the first 0xFD if there is one, and anything after it is neither shown nor
  // dispatched.
  if (void* end = std::memchr(payload.get(), kRequestEnd, kDecodedFrameSize)) *static_cast<char*>(end) = '\0';
  std::string requestText;
  Utf8ToAnsi(payload.get(), requestText);
  explicit_bzero(payload.get(), kDecodedFrameSize);  // it may hold a PIN
  payload.reset();

  RequestMessage request = ParseRequest(std::move(requestText));
  ShowReceivedRequest(MaskPins(request));
  const Answer answer = Dispatch(request);
  WipeText(request.text);
  SendAnswer(socket, answer.text, answer.failureText);

  if (closeFrame) {
    AnswerCloseAndClose(socket, closePayload);
  } else {
    // Only the request frame is wiped and removed. The bytes after it go to FinishConnection,
    // which may find the client's close frame already among them.
    const auto frameLength = static_cast<size_t>(received.header->FrameLength());
    explicit_bzero(received.bytes.data(), frameLength);
    received.bytes.erase(received.bytes.begin(), received.bytes.begin() + static_cast<std::ptrdiff_t>(frameLength));
    FinishConnection(socket, std::move(received.bytes));
  }
  return 1;
}
