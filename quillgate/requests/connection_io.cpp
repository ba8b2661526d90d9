/*
 * Handles the socket side of one WebSocket connection. ReadFirstFrame gathers bytes until the
 * first frame can be judged. SendAnswer frames the reply, sends it and updates the send area.
 * FinishConnection or AnswerCloseAndClose then carries out the closing handshake, and each closes
 * the socket. The anonymous helpers do the raw work: SendAll loops over partial sends, ReceiveMore
 * polls and then appends the result of one recv, and SendClose writes a close frame.
 * ConnectionThreadProc calls these in order: read, answer, then one of the two closers.
 */
#include "quillgate/requests/connection_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/message_box.h"
#include "quillgate/requests/display_areas.h"
#include "quillgate/service/frame_codec.h"

namespace {

constexpr char kMessageBoxCaption[] = "Quillgate";
// FinishConnection refuses to echo a close frame whose payload is longer than this, so only
// control-sized close frames are answered.
constexpr size_t kMaxControlPayload = 125;  // RFC 6455 section 5.5

// Loops because send may accept only part of the buffer. MSG_NOSIGNAL makes a write to a vanished
// peer return an error instead of raising SIGPIPE. Returns false on an error or a zero-byte send,
// and some bytes may already have gone out by then.
bool SendAll(int socket, const unsigned char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = send(socket, data, length, MSG_NOSIGNAL);
    // An interrupted send is retried with the same pointer and length, since nothing was written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Waits up to timeoutMs for bytes and appends them; false on timeout, end of stream or error.
bool ReceiveMore(int socket, std::vector<unsigned char>& bytes, size_t maxNew, int timeoutMs) {
  pollfd p{socket, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&p, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  // Zero means the timeout passed with nothing readable; negative is a poll error other than
  // EINTR.
  if (ready <= 0) return false;
  const size_t had = bytes.size();
  // Grows the buffer by maxNew for recv to write into, then shrinks it to what actually arrived.
  // On end of stream or error it returns to its old size, so no unfilled bytes are left behind.
  bytes.resize(had + maxNew);
  ssize_t n = 0;
  do {
    n = recv(socket, bytes.data() + had, maxNew, 0);
  } while (n < 0 && errno == EINTR);
  bytes.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
  return n > 0;
}

void SendClose(int socket, std::string_view payload) {
  // 0x88 is FIN plus the close opcode. The second byte is the payload length, 0 or 2, with no mask
  // bit set.
  unsigned char frame[4] = {0x88, 0x00, 0, 0};
  size_t length = 2;
  if (payload.size() >= 2) {  // echo the status code, not the reason
    frame[1] = 2;
    frame[2] = static_cast<unsigned char>(payload[0]);
    frame[3] = static_cast<unsigned char>(payload[1]);
    length = 4;
  }
  SendAll(socket, frame, length);
}

}  // namespace

ReceivedFrame ReadFirstFrame(int socket, std::string_view pending) {
  ReceivedFrame received;
  // Handshake leftovers beyond kReceiveCapacity are dropped, so the buffer never starts above its
  // limit.
  received.bytes.assign(pending.begin(), pending.begin() + std::min(pending.size(), kReceiveCapacity));
  for (;;) {
    // The header is parsed again after every read. With too few bytes, say 3 of a frame with a
    // 16-bit length, it cannot be read yet and header stays empty.
    received.header = ReadFrameHeader(received.bytes.data(), received.bytes.size());
    if (const auto& h = received.header) {
      // Fragments, unmasked frames and payloads beyond the decode buffer are refused by the
      // decoder whatever follows: no reason to wait for more.
      if (!h->final || !h->masked || h->payloadLength >= kDecodedFrameSize) break;
      // The whole frame has arrived. Any bytes after it stay in bytes for FinishConnection.
      if (received.bytes.size() >= h->FrameLength()) break;
    }
    if (received.bytes.size() >= kReceiveCapacity) break;
    // Each wait gets its own kQuietTimeoutMs, restarting after every chunk. A client sending a
    // byte every 2 s is therefore never timed out here, though the read still ends at
    // kReceiveCapacity.
    if (!ReceiveMore(socket, received.bytes, kReceiveCapacity - received.bytes.size(), kQuietTimeoutMs)) break;
  }
  return received;
}

void SendAnswer(int socket, const std::string& answer, const std::string& failureText) {
  std::string utf8;
  AnsiToUtf8(answer.c_str(), utf8);
  // Capacity is the UTF-8 length plus the fixed framing overhead.
  const size_t capacity = utf8.size() + kFrameOverhead;
  auto frame = std::make_unique<unsigned char[]>(capacity);
  size_t frameLength = 0;
  const bool sent = EncodeFrame(answer.c_str(), frame.get(), capacity, &frameLength) == 0 &&
                    SendAll(socket, frame.get(), frameLength);
  frame.reset();
  if (!sent) {
    // Shown before the send area changes, and with no lock held.
    platform::ShowMessageBox(kMessageBoxCaption, failureText);
    ShowSentText(failureText);
  } else {
    ShowSentText(answer);
  }
}

void FinishConnection(int socket, std::vector<unsigned char> unread) {
  // One deadline covers the whole wait, and each ReceiveMore gets only what is left of it. A
  // client that keeps sending data frames is therefore still cut off after kCloseWaitMs in total.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
  std::vector<unsigned char> bytes = std::move(unread);
  std::uint64_t skip = 0;  // bytes of a frame that is of no interest, still to come
  for (;;) {
    if (skip > 0) {
      // Discards as much of the skipped frame as is buffered. Example: skip 1000 with 300 bytes
      // buffered drops 300 and leaves skip at 700, to be eaten from later reads.
      const size_t n = static_cast<size_t>(std::min<std::uint64_t>(skip, bytes.size()));
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      skip -= n;
    }
    if (skip == 0) {
      if (const auto header = ReadFrameHeader(bytes.data(), bytes.size())) {
        if (header->opcode != kOpcodeClose) {
          // Any non-close frame is skipped whole, header and payload, so a second request sent
          // after the first gets no answer.
          skip = header->FrameLength();
          continue;
        }
        if (header->payloadLength > kMaxControlPayload) break;  // not a close frame we can answer
        // The close frame is echoed only once its whole payload is buffered; until then the loop
        // keeps reading.
        if (bytes.size() >= header->FrameLength()) {
          // The 4-byte masking key is the last part of the header, just before the payload.
          const unsigned char* key = bytes.data() + header->headerLength - (header->masked ? 4 : 0);
          std::string payload;
          for (size_t i = 0; i < header->payloadLength; ++i) {
            const unsigned char b = bytes[header->headerLength + i];
            // Unmasks each byte by XOR with key byte i mod 4, as RFC 6455 specifies.
            payload += static_cast<char>(header->masked ? b ^ key[i % 4] : b);
          }
          SendClose(socket, payload);
          break;
        }
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    // Deadline passed without a close frame: the socket is closed without sending one.
    if (left <= 0) break;
    // End of stream, an error or a silent remainder of the deadline also ends the wait, and the
    // socket is closed.
    if (!ReceiveMore(socket, bytes, 4096, static_cast<int>(left))) break;
  }
  close(socket);
}

// Used when the request itself came in a close frame, so there is nothing more to read before
// echoing.
void AnswerCloseAndClose(int socket, std::string_view closePayload) {
  SendClose(socket, closePayload);
  close(socket);
}
