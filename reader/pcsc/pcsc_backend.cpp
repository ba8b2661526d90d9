/*
 * Implements the backend over PC/SC. PcscBackend keeps one context, behind a mutex, for listing
 * readers and checking presence, and rebuilds it once when the service reports it gone. Each
 * Connect instead opens a context and card handle of its own, which PcscConnection owns until
 * Disconnect releases both. Failures from the transmit, status and transaction calls go through
 * Failed, which rejoins a card reset by someone else while still reporting the reset. Serial asks
 * the card first and falls back to the ATR.
 */
#include "reader/pcsc/pcsc_backend.h"

#include <winscard.h>

#include "reader/QXCommand.h"
#include "reader/pcsc/atr.h"

namespace reader {
namespace {

// The card's own serial number: GET DATA of object 00 0E, eight bytes.
const Bytes kGetSerial = {0x80, 0xCA, 0x00, 0x0E, 0x08};
constexpr DWORD kProtocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
constexpr DWORD kEventCounterMask = 0xFFFF;  // the upper 16 bits count card events

// PC/SC codes pass through unchanged as the library's results.
uint32_t Result(LONG rv) { return static_cast<uint32_t>(rv); }

// These errors cause the shared context to be released and established afresh.
bool ContextGone(LONG rv) {
  return rv == SCARD_E_INVALID_HANDLE || rv == SCARD_E_NO_SERVICE || rv == SCARD_E_SERVICE_STOPPED;
}

class PcscConnection : public Connection {
 public:
  PcscConnection(SCARDCONTEXT context, SCARDHANDLE card, DWORD protocol)
      : context_(context), card_(card), protocol_(protocol) {}

  uint32_t Exchange(const Bytes& command, Bytes* answer) override {
    // The protocol chosen at connect or reconnect picks the matching protocol header.
    const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    BYTE received[MAX_BUFFER_SIZE];
    DWORD length = sizeof received;
    LONG rv = SCardTransmit(card_, pci, command.data(), static_cast<DWORD>(command.size()), nullptr, received,
                            &length);
    if (rv != SCARD_S_SUCCESS) return Failed(rv);
    // length is clamped to the buffer in case the reported length exceeds it.
    answer->assign(received, received + std::min<DWORD>(length, sizeof received));
    return 0;
  }

  uint32_t BeginTransmit() override {
    LONG rv = SCardBeginTransaction(card_);
    return rv == SCARD_S_SUCCESS ? 0 : Failed(rv);
  }
  // SCARD_LEAVE_CARD ends the transaction without resetting or powering down the card.
  void EndTransmit() override { SCardEndTransaction(card_, SCARD_LEAVE_CARD); }

  uint32_t Atr(Bytes* atr) override {
    char reader[MAX_READERNAME];
    DWORD reader_length = sizeof reader;
    DWORD state = 0, protocol = 0;
    BYTE bytes[MAX_ATR_SIZE];
    DWORD length = sizeof bytes;
    // SCardStatus also fills in the reader name, state and protocol, but only the ATR is kept.
    LONG rv = SCardStatus(card_, reader, &reader_length, &state, &protocol, bytes, &length);
    if (rv != SCARD_S_SUCCESS) return Failed(rv);
    atr->assign(bytes, bytes + std::min<DWORD>(length, sizeof bytes));
    return 0;
  }

  uint32_t Serial(std::array<uint8_t, 8>* serial) override {
    // Serial runs its own transaction, since QXGetSerialNum does not bracket the call.
    if (uint32_t r = BeginTransmit(); r != 0) return r;
    ExchangeResult own = ExchangeApdu(
        [this](const Bytes& command, Bytes* answer) { return Exchange(command, answer); }, kGetSerial, 8);
    EndTransmit();
    // Only a 9000 answer of exactly eight bytes counts as the card's own serial.
    if (own.result == 0 && own.status == 0x9000 && own.data.size() == serial->size()) {
      std::copy(own.data.begin(), own.data.end(), serial->begin());
      return 0;
    }
    // Removal and reset are passed on rather than hidden by the ATR fallback.
    if (own.result == QX_W_REMOVED_CARD || own.result == QX_W_RESET_CARD) return own.result;
    Bytes atr;
    if (uint32_t r = Atr(&atr); r != 0) return r;
    *serial = SerialFromAtr(atr);
    return 0;
  }

  uint32_t Disconnect() override {
    LONG rv = SCardDisconnect(card_, SCARD_LEAVE_CARD);
    // Each connection owns its context, so the context is released here along with the card
    // handle.
    SCardReleaseContext(context_);
    return rv == SCARD_S_SUCCESS ? 0 : Result(rv);
  }

 private:
  // A reset by another process is reported once; the handle is then joined to the freshly
  // reset card, whose state (selection, verified PINs, session keys) starts over.
  uint32_t Failed(LONG rv) {
    if (rv == SCARD_W_RESET_CARD) {
      DWORD protocol = 0;
      // The reconnect result is not returned. Even when it succeeds, the caller still gets the
      // reset warning once, and later calls use the rejoined handle.
      if (SCardReconnect(card_, SCARD_SHARE_SHARED, kProtocols, SCARD_LEAVE_CARD, &protocol) == SCARD_S_SUCCESS)
        protocol_ = protocol;
    }
    return Result(rv);
  }

  SCARDCONTEXT context_;
  SCARDHANDLE card_;
  DWORD protocol_;
};

}  // namespace

PcscBackend::~PcscBackend() {
  if (has_context_) SCardReleaseContext(static_cast<SCARDCONTEXT>(context_));
}

template <typename Call>
uint32_t PcscBackend::WithContext(Call call) {
  // One lock serialises all use of the shared context, including its re-establishment.
  std::lock_guard<std::mutex> guard(mutex_);
  // At most two tries: if the first finds the context gone, it is released and the call runs once
  // more on a fresh one. Whatever the second try returns is passed on.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!has_context_) {
      SCARDCONTEXT context = 0;
      LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
      if (rv != SCARD_S_SUCCESS) return Result(rv);
      context_ = static_cast<long>(context);
      has_context_ = true;
    }
    LONG rv = call(static_cast<SCARDCONTEXT>(context_));
    if (!ContextGone(rv) || attempt == 1) return Result(rv);
    SCardReleaseContext(static_cast<SCARDCONTEXT>(context_));
    has_context_ = false;
  }
  return QX_E_NO_SERVICE;
}

uint32_t PcscBackend::ListReaders(std::vector<std::string>* names) {
  return WithContext([names](SCARDCONTEXT context) -> LONG {
    names->clear();
    // The list can grow between asking its size and reading it; a few tries settle that.
    for (int attempt = 0; attempt < 3; ++attempt) {
      DWORD length = 0;
      LONG rv = SCardListReaders(context, nullptr, nullptr, &length);
      // No readers means an empty list, not an error.
      if (rv == SCARD_E_NO_READERS_AVAILABLE) return SCARD_S_SUCCESS;
      if (rv != SCARD_S_SUCCESS) return rv;
      std::string buffer(length, '\0');
      rv = SCardListReaders(context, nullptr, buffer.data(), &length);
      // A reader was added between the two calls, so the size is asked for again, up to three
      // times in all.
      if (rv == SCARD_E_INSUFFICIENT_BUFFER) continue;
      if (rv == SCARD_E_NO_READERS_AVAILABLE) return SCARD_S_SUCCESS;
      if (rv != SCARD_S_SUCCESS) return rv;
      buffer.resize(std::min<std::size_t>(length, buffer.size()));
      // The buffer is a multi-string: names separated by NUL and ended by an extra NUL, whose
      // empty piece is skipped.
      for (std::size_t start = 0; start < buffer.size();) {
        std::size_t end = buffer.find('\0', start);
        if (end == std::string::npos) end = buffer.size();
        if (end > start) names->push_back(buffer.substr(start, end - start));
        start = end + 1;
      }
      return SCARD_S_SUCCESS;
    }
    return SCARD_E_INSUFFICIENT_BUFFER;
  });
}

uint32_t PcscBackend::CardPresent(const std::string& reader, bool* present) {
  return WithContext([&reader, present](SCARDCONTEXT context) -> LONG {
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    // UNAWARE with a zero timeout makes the call return at once with the current state.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    LONG rv = SCardGetStatusChange(context, 0, &state, 1);
    if (rv != SCARD_S_SUCCESS) return rv;
    DWORD event = state.dwEventState & kEventCounterMask;
    // A reader the service does not know, or ignores, is reported as unknown.
    if (event & (SCARD_STATE_UNKNOWN | SCARD_STATE_IGNORE)) return SCARD_E_UNKNOWN_READER;
    *present = (event & SCARD_STATE_PRESENT) != 0 && (event & SCARD_STATE_MUTE) == 0;
    return SCARD_S_SUCCESS;
  });
}

uint32_t PcscBackend::Connect(const std::string& reader, std::unique_ptr<Connection>* connection) {
  // Each connection has a context of its own, so that one card's long command does not hold up
  // the others, and a context that pcscd dropped takes only its own connection along.
  SCARDCONTEXT context = 0;
  LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
  if (rv != SCARD_S_SUCCESS) return Result(rv);
  SCARDHANDLE card = 0;
  DWORD protocol = 0;
  rv = SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED, kProtocols, &card, &protocol);
  if (rv != SCARD_S_SUCCESS) {
    // Released so a failed connect leaves no context behind.
    SCardReleaseContext(context);
    return Result(rv);
  }
  *connection = std::make_unique<PcscConnection>(context, card, protocol);
  return 0;
}

}  // namespace reader
