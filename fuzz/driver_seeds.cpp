// Writes seed inputs of the driver_answers target with a virtual card's real answers: each entry
// call of a session (personalisation, PINs, files, containers, RSA, SSF33, SCB2, random) runs over
// the replay reader again and again, each run answering one more of its commands with what an
// in-memory virtual card answers to it, until the call is answered whole.
//
//     fuzz_driver_seeds OUT-DIRECTORY
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cardsim/blank_card.h"
#include "cardsim/card_processor.h"
#include "reader/scripted/scripted_reader.h"

#include "fuzz/driver_calls.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The most commands one call may send before its seed is written. A call that keeps sending new
// commands past this ends the whole program with status 1 instead of looping without end.
constexpr size_t kMaxCommandsPerCall = 400;

// Argument bytes in the order driver_calls.cpp reads them.
struct Args {
  Args& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Values go in high byte first. For example, be16(0x0190) appends 01 90, and be32(0x81) appends
  // 00 00 00 81.
  Args& be16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
  Args& be32(uint32_t v) { return be16(static_cast<uint16_t>(v >> 16)).be16(static_cast<uint16_t>(v)); }
  Args& raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return *this;
  }
  template <class Record>
  Args& record(const Record& r) {
    // Copies the record's bytes as they lie in memory, padding included, so the seed carries this
    // build's layout of the interface record.
    return raw(&r, sizeof r);
  }
  // A two-byte big-endian length, then the bytes. Every value passed here stays well below 65536,
  // the most that prefix can hold.
  Args& data(const Bytes& d) { return be16(static_cast<uint16_t>(d.size())).raw(d.data(), d.size()); }
  // An id byte, then the value in data() form. With no value, key(2) gives 02 00 00.
  Args& key(uint8_t id, const Bytes& value = {}) { return u8(id).data(value); }
  // A one-byte length, then the characters with no terminator. For example, "Replay Reader"
  // becomes 0D and then 13 bytes.
  Args& text(const std::string& t) { return u8(static_cast<uint8_t>(t.size())).raw(t.data(), t.size()); }
  Bytes bytes;
};

// Uses the same two-byte length prefix as Args::data. Records are appended in the order the replay
// reader hands them out: the ATR first, then one answer per command.
void AppendRecord(Bytes& out, const Bytes& record) {
  out.push_back(static_cast<uint8_t>(record.size() >> 8));
  out.push_back(static_cast<uint8_t>(record.size()));
  out.insert(out.end(), record.begin(), record.end());
}

// Keeps one virtual card and its session across all the calls of a session. State left by earlier
// calls, such as applications, PINs, files and keys, is what later calls find, so Call must be
// used in session order.
class Recorder {
 public:
  Recorder(const FUNCTION_SET& functions, std::string folder, uint8_t cos)
      : functions_(functions), folder_(std::move(folder)), prefix_(cos == 0x40 ? "cos40-" : "") {
    cardsim::BlankCardOptions options;
    options.cos_version = cos;
    options.serial = {0x51, 0x47, 0, 0, 0, 0, 0, 0x02};
    card_ = cardsim::MakeBlankCard(options);
    // The card is powered on once; every later command of every call goes to this same session.
    session_.PowerOn(card_);
  }

  // Runs one call to the end and writes it as seed-<name>.
  void Call(const std::string& name, uint8_t slot, const Args& args) {
    // Each pass reruns the call from the start against the script built so far. Commands already
    // answered are answered from the script, so the card itself sees each command only once.
    Bytes replay;
    AppendRecord(replay, card_.atr);
    for (size_t answered = 0;; ++answered) {
      // answered counts the answers in the script after the ATR. Reaching 401 without the call
      // ending is taken as no end.
      if (answered > kMaxCommandsPerCall) {
        std::fprintf(stderr, "%s: no end after %zu commands\n", name.c_str(), answered);
        std::exit(1);
      }
      QXScriptLoadReplay(replay.data(), replay.size());
      const uint32_t result = CallEntry(functions_, slot, InputReader(args.bytes.data(), args.bytes.size()));
      // The driver sent no more commands than the script answers, so the call ran to its end on
      // recorded answers. For example, a call that sends 3 commands finishes on the pass where
      // answered is 3.
      if (QXScriptSentCount() <= answered) {
        Write(name, slot, args, replay);
        std::printf("%-28s %2zu commands, result %08X\n", name.c_str(), answered, result);
        return;
      }
      // The first QXScriptSent, given no buffer, returns the command's length. The second copies
      // that many bytes into the vector.
      Bytes command(QXScriptSent(static_cast<uint32_t>(answered), nullptr, 0));
      QXScriptSent(static_cast<uint32_t>(answered), command.data(), static_cast<uint32_t>(command.size()));
      bool changed = false;
      // Only this command reaches the card. Its answer in wire form joins the script, so the next
      // pass gets one command further.
      AppendRecord(replay, cardsim::ProcessCommand(card_, session_, command, &changed).Wire());
    }
  }

 private:
  void Write(const std::string& name, uint8_t slot, const Args& args, const Bytes& replay) const {
    // Seed layout: slot, two-byte big-endian argument length, argument bytes, then the replay
    // records. For example, slot 13 with a 3-byte argument starts 0D 00 03.
    Bytes input{slot, static_cast<uint8_t>(args.bytes.size() >> 8), static_cast<uint8_t>(args.bytes.size())};
    input.insert(input.end(), args.bytes.begin(), args.bytes.end());
    input.insert(input.end(), replay.begin(), replay.end());
    std::ofstream(folder_ + "/seed-" + prefix_ + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }

  const FUNCTION_SET& functions_;
  std::string folder_;
  std::string prefix_;
  cardsim::Card card_;
  cardsim::Session session_;
};

// The texts are copied without their terminators into a zeroed record, so each must fit its field.
// The zero fill is what ends a shorter text.
APP_INFO App(uint32_t id, const char* name, uint8_t access2, const char* userPin, const char* unblockPin) {
  APP_INFO app{};
  app.ulAppID = id;
  std::memcpy(app.ucAppName, name, std::strlen(name));
  app.ucAccess1 = 0x0F;
  app.ucAccess2 = access2;
  std::memcpy(app.ucUserPin, userPin, std::strlen(userPin));
  app.ucUserPinRetries = 5;
  std::memcpy(app.ucUnblockPin, unblockPin, std::strlen(unblockPin));
  app.ucUnblockPinRetries = 10;
  return app;
}

// An empty string leaves its field all zeros.
PIN_INFO Pins(const char* user, const char* userNew, const char* unblock, const char* unblockNew) {
  PIN_INFO pin{};
  std::memcpy(pin.ucUserPin, user, std::strlen(user));
  std::memcpy(pin.ucUserPinNew, userNew, std::strlen(userNew));
  std::memcpy(pin.ucUnblockPin, unblock, std::strlen(unblock));
  std::memcpy(pin.ucUnblockPinNew, unblockNew, std::strlen(unblockNew));
  pin.ucUserPinRetries = 5;  // the tries a PIN that unblocking installs gets
  pin.ucUnblockPinRetries = 10;
  return pin;
}

// The offset matters only for reads; other calls pass 0.
FILE_INFO File(uint32_t id, uint32_t size, uint32_t offset = 0) {
  FILE_INFO file{};
  file.ulFileID = id;
  file.ucAccess1 = 0x0F;
  file.ucAccess2 = 0x11;
  file.ulFileSize = size;
  file.ulOffset = offset;
  return file;
}

Bytes Der(EVP_PKEY* key, bool isPrivate) {
  unsigned char* out = nullptr;
  // Given a null output pointer, i2d allocates the buffer itself, which is why it is freed with
  // OPENSSL_free after copying.
  const int length = isPrivate ? i2d_PrivateKey(key, &out) : i2d_PublicKey(key, &out);
  Bytes der(out, out + length);
  OPENSSL_free(out);
  return der;
}

Bytes Repeat(uint8_t byte, size_t n) { return Bytes(n, byte); }

// One card's life through the driver: every entry at least once.
void RecordSession(const FUNCTION_SET& f, const std::string& folder, uint8_t cos, EVP_PKEY* software) {
  Recorder r(f, folder, cos);
  const Bytes sm4Key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  const Bytes iv = Repeat(0x5A, 16);
  if (cos == 0x40) {  // the other CBC path, on a card made like the first
    // Repeats the setup calls of the main session, so the SCB2 key and CBC calls run on a card in
    // the same state as they do there.
    r.Call("mf", 8, Args().record(App(0x3F00, "MF", 0x13, "87654321", "87654321")));
    r.Call("application", 8, Args().record(App(0x1001, "QUILLGATE TOKEN", 0x11, "123456", "87654321")));
    r.Call("check-user-pin", 13, Args().record(Pins("123456", "", "", "")));
    r.Call("install-scb2", 30, Args().key(2, sm4Key));
    r.Call("scb2-cbc-encrypt", 33, Args().key(2).be32(0x01).raw(iv.data(), iv.size()).data(Repeat(0x11, 48)));
    r.Call("scb2-cbc-decrypt", 34, Args().key(2).be32(0x81).raw(iv.data(), iv.size()).data(Repeat(0x22, 32)));
    return;
  }
  r.Call("slot-list", 0, Args().u8(0).u8(0));
  r.Call("slot-list-present", 0, Args().u8(1).u8(0));
  r.Call("slot-list-raw", 0, Args().u8(1).u8(1).u8(3).data(Bytes{'R', 'e', 'p', 'l', 'a', 'y', ' ', 'R', 'e', 'a',
                                                                    'd', 'e', 'r', 0, 'x', 0, 0}));
  r.Call("connect", 1, Args().text("Replay Reader"));
  r.Call("atr", 4, Args().u8(0).u8(128));
  r.Call("serial", 7, Args());
  r.Call("free-size", 5, Args());
  r.Call("total-size", 6, Args());
  r.Call("clear-status", 3, Args());
  r.Call("mf", 8, Args().record(App(0x3F00, "MF", 0x13, "87654321", "87654321")));
  r.Call("application", 8, Args().record(App(0x1001, "QUILLGATE TOKEN", 0x11, "123456", "87654321")));
  r.Call("select-application", 9, Args().record(App(0x1001, "", 0, "", "")));
  r.Call("pin-retries", 17, Args().record(Pins("", "", "", "")));
  r.Call("check-wrong-user-pin", 13, Args().record(Pins("000000", "", "", "")));
  r.Call("check-user-pin", 13, Args().record(Pins("123456", "", "", "")));
  // The user PIN becomes 654321 here. Unblocking below installs 123456 again, which is why the
  // later check uses 123456.
  r.Call("change-user-pin", 12, Args().record(Pins("123456", "654321", "", "")));
  r.Call("check-unblock-pin", 14, Args().record(Pins("", "", "87654321", "")));
  r.Call("unblock-pin", 16, Args().record(Pins("123456", "", "87654321", "")));
  r.Call("change-unblock-pin", 15, Args().record(Pins("", "", "87654321", "12345678")));
  r.Call("check-user-pin-again", 13, Args().record(Pins("123456", "", "", "")));

  r.Call("create-file", 18, Args().record(File(0x20, 600)));
  // Writes 500 of the file's 600 bytes. The read below takes 400 bytes from offset 100, ending
  // exactly at byte 500.
  r.Call("write-file", 19, Args().record(File(0x20, 600)).data(Repeat(0x3C, 500)));
  r.Call("read-file", 20, Args().record(File(0x20, 600, 100)).be16(400));
  r.Call("file-info", 21, Args().record(File(0x20, 0)));
  // File 0x21 is never created, so this seed records the driver's path for a missing file.
  r.Call("read-missing-file", 20, Args().record(File(0x21, 0)).be16(10));

  r.Call("new-container", 43, Args().text("LAB_USERCERT_SIG"));
  r.Call("new-container-2", 43, Args().text("second"));
  r.Call("container-count", 44, Args());
  CONTAINER_INFO container{};
  // Copies exactly the 16 characters of the name, which matches the container created above and
  // addressed by the two calls below.
  std::memcpy(container.szCtnName, "LAB_USERCERT_SIG", 16);
  container.ucCtnID = 1;
  container.ucKeyPairID1 = 1;
  container.ulKeyFileID1 = 0x20;
  r.Call("modify-container", 48, Args().text("LAB_USERCERT_SIG").record(container));
  r.Call("get-container", 45, Args().text("LAB_USERCERT_SIG").record(CONTAINER_INFO{}));
  r.Call("container-by-index", 46, Args().be32(1).record(CONTAINER_INFO{}));

  r.Call("free-rsa-id", 35, Args().key(0).key(0));
  r.Call("gen-rsa", 36, Args().key(1).key(1));
  r.Call("export-rsa-public", 38, Args().key(1));
  r.Call("rsa-private", 39, Args().key(1).data(Repeat(0x01, 128)));
  r.Call("rsa-public", 40, Args().key(1).data(Repeat(0x02, 128)));
  // The same software key, made once in main, is imported both as a pair and as separate keys.
  const Bytes publicDer = Der(software, false), privateDer = Der(software, true);
  r.Call("import-rsa-pair", 37, Args().key(2, publicDer).key(2, privateDer));
  r.Call("write-rsa-keys", 41, Args().key(3, publicDer).key(3, privateDer));
  r.Call("import-rsa-keys", 42, Args().key(3, publicDer).key(3, privateDer));

  r.Call("install-ssf33", 24, Args().key(1, sm4Key));
  r.Call("ssf33-encrypt", 27, Args().key(1).data(Repeat(0x11, 32)));
  r.Call("ssf33-decrypt", 28, Args().key(1).data(Repeat(0x22, 33)));
  r.Call("generate-ssf33", 23, Args().key(0));
  r.Call("generate-ssf33-numbered", 23, Args().key(4));
  r.Call("export-ssf33", 25, Args().key(0).key(0, publicDer));
  r.Call("import-ssf33", 26, Args().key(0).key(1).key(0, Repeat(0x01, 128)));

  r.Call("install-scb2", 30, Args().key(2, sm4Key));
  r.Call("install-scb2-session", 30, Args().key(0, sm4Key));
  r.Call("generate-scb2", 29, Args().key(5));
  r.Call("scb2-ecb-encrypt", 33, Args().key(2).be32(0x02).raw(iv.data(), iv.size()).data(Repeat(0x11, 32)));
  r.Call("scb2-cbc-encrypt", 33, Args().key(2).be32(0x01).raw(iv.data(), iv.size()).data(Repeat(0x11, 48)));
  r.Call("scb2-cbc-decrypt", 34, Args().key(2).be32(0x81).raw(iv.data(), iv.size()).data(Repeat(0x22, 32)));
  // A mode value other than the 0x01, 0x02 and 0x81 used above.
  r.Call("scb2-other-mode", 34, Args().key(2).be32(7).raw(iv.data(), iv.size()).data(Repeat(0x22, 16)));
  r.Call("export-scb2-session", 31, Args().key(0).key(1));
  r.Call("export-scb2", 31, Args().key(2).key(1));
  r.Call("import-scb2", 32, Args().key(3).key(1).key(0, Repeat(0x01, 128)));

  r.Call("random", 49, Args().be16(20));
  // Removes only the second container, leaving the first and its file until the file is deleted
  // next.
  r.Call("delete-container", 47, Args().text("second"));
  r.Call("delete-file", 22, Args().record(File(0x20, 0)));
  // Leaving for the MF comes before the MF PIN check and the application's deletion.
  r.Call("exit-application", 10, Args().record(App(0x3F00, "", 0, "", "")));
  r.Call("check-mf-pin", 13, Args().record(Pins("87654321", "", "", "")));
  r.Call("delete-application", 11, Args().record(App(0x1001, "", 0, "", "")));
  r.Call("disconnect", 2, Args());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT-DIRECTORY\n", argv[0]);
    return 2;
  }
  const FUNCTION_SET& functions = LoadDriver();
  // A new RSA key is generated on each run, so the key-import seeds differ from run to run. Both
  // sessions share it.
  EVP_PKEY* software = EVP_RSA_gen(1024);
  // Each RecordSession makes its own blank card: first the full 0x41 session, then the short 0x40
  // one.
  RecordSession(functions, argv[1], 0x41, software);
  RecordSession(functions, argv[1], 0x40, software);
  EVP_PKEY_free(software);
  return 0;
}
