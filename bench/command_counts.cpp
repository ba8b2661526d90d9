// How many card commands each main driver entry, each PKI library call and each service method
// sends, counted from the driver's diagnostic log (one line per command) on an enrolled virtual
// card. Prints its own table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/arguments.h"
#include "bench/child_process.h"
#include "bench/enrolled_card.h"
#include "bench/load_client.h"
#include "bench/pki_sequences.h"
#include "bench/websocket_client.h"
#include "ostrelic/testing/host_loader.h"
#include "pki/eblpkiapi.h"

namespace {

constexpr char kUsage[] =
    "Usage: qg-bench-card-commands\n"
    "\n"
    "Makes and enrols a virtual card in a temporary reader and prints a table of the card\n"
    "commands that driver entries, PKI library calls and service methods send to it.\n";

// Empty until main sets it after the card is made; CommandsLogged reads from this path.
std::string g_log;
// Set by any failed call or by a service that exits non-zero; it becomes the exit code of 1.
bool g_failed = false;

// Command lines of the diagnostic log; other texts in it are not commands.
long CommandsLogged() {
  // Rereads the whole log on every call and counts the lines ending in " bytes)".
  std::ifstream in(g_log);
  long count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.size() > 7 && line.compare(line.size() - 7, 7, " bytes)") == 0) ++count;
  return count;
}

// The row shows the difference between counts before and after the call: 40 lines before and 43
// after gives 3. The row is printed even when the call fails, and the failure is reported on
// stderr as well.
void Count(const std::string& layer, const std::string& what, const std::function<bool()>& call) {
  const long before = CommandsLogged();
  const bool ok = call();
  const long sent = CommandsLogged() - before;
  std::printf("| %s | %s | %ld |\n", layer.c_str(), what.c_str(), sent);
  if (!ok) {
    std::fprintf(stderr, "qg-bench-card-commands: %s failed\n", what.c_str());
    g_failed = true;
  }
}

// Only the key id is set; every other field of the record stays zero.
KEY_RECORD Key(uint8_t id) {
  KEY_RECORD key{};
  key.ucKeyID = id;
  return key;
}

// Copies the PIN without its terminator into zeroed storage, so the bytes after it are zero.
PIN_INFO UserPin() {
  PIN_INFO pin{};
  std::memcpy(pin.ucUserPin, bench::kUserPin, std::strlen(bench::kUserPin));
  return pin;
}

// The order matters: ConnectDevice fills h for every later entry, and GetContainer fills token,
// whose certificate length and key pair id the next rows use.
void DriverEntries(const std::string& reader) {
  const FUNCTION_SET d = ostrelic::test_support::OpenDriverOrExit(QG_DRIVER_LIBRARY).functions;
  const std::string layer = "driver";
  DEVHANDLE h = 0;
  Count(layer, "GetSlotList (cards present)", [&] {
    char slots[512];
    uint32_t length = sizeof slots, count = 0;
    return d.GetSlotList(slots, &length, &count, 1) == 0;
  });
  Count(layer, "ConnectDevice", [&] { return d.ConnectDevice(reader.c_str(), &h) == 0; });
  Count(layer, "GetSerialNumber", [&] {
    uint8_t serial[8];
    uint32_t length = sizeof serial;
    return d.GetSerialNumber(h, serial, &length) == 0;
  });
  Count(layer, "GetFreeSize", [&] {
    uint32_t size = 0;
    return d.GetFreeSize(h, &size) == 0;
  });
  APP_INFO app{};
  app.ulAppID = 0x1001;
  Count(layer, "SelectApplication", [&] { return d.SelectApplication(h, &app) == 0; });
  Count(layer, "GetPinRetries", [&] {
    PIN_INFO pin{};
    return d.GetPinRetries(h, &pin) == 0;
  });
  Count(layer, "CheckUserPin", [&] {
    PIN_INFO pin = UserPin();
    return d.CheckUserPin(h, &pin) == 0;
  });
  Count(layer, "GetContainerCount", [&] {
    uint32_t count = 0;
    return d.GetContainerCount(h, &count) == 0;
  });
  CONTAINER_INFO token{};
  Count(layer, "GetContainer (by name)", [&] { return d.GetContainer(h, bench::kLabel, &token) == 0; });
  // The certificate length is read as a big-endian 16-bit value from bytes 2 and 3: 0x03 and 0x2A
  // give 810.
  const uint32_t certificateLength = static_cast<uint32_t>(token.ucCallerData1[2] << 8 | token.ucCallerData1[3]);
  Count(layer, "ReadCardFile (certificate, " + std::to_string(certificateLength) + " bytes)", [&] {
    FILE_INFO file{};
    file.ulFileID = token.ulKeyFileID1;
    std::vector<uint8_t> bytes(certificateLength);
    uint32_t length = certificateLength;
    return d.ReadCardFile(h, &file, bytes.data(), &length) == 0 && length == certificateLength;
  });
  Count(layer, "ExportRSAPublicKey", [&] {
    KEY_RECORD key = Key(token.ucKeyPairID1);
    return d.ExportRSAPublicKey(h, &key) == 0;
  });
  Count(layer, "RSAPrivateKeyDecrypt (128 bytes)", [&] {
    KEY_RECORD key = Key(token.ucKeyPairID1);
    uint8_t block[128] = {0x00, 0x01};
    uint8_t out[128];
    DATA_BUFFER in{sizeof block, block}, result{0, out};
    return d.RSAPrivateKeyDecrypt(h, &key, &in, &result) == 0;
  });
  // Each size is a separate row; the 64-byte buffer holds both.
  for (const uint32_t bytes : {8u, 64u}) {
    Count(layer, "GenerateRandom (" + std::to_string(bytes) + " bytes)", [&] {
      uint8_t random[64];
      return d.GenerateRandom(h, random, bytes) == 0;
    });
  }
  // GetFreeRSAKeyID fills both records, and GenRSAKeyPair then generates the pair into those ids.
  KEY_RECORD pub = Key(0), pri = Key(0);
  Count(layer, "GetFreeRSAKeyID", [&] { return d.GetFreeRSAKeyID(h, &pub, &pri) == 0; });
  Count(layer, "GenRSAKeyPair", [&] { return d.GenRSAKeyPair(h, &pub, &pri) == 0; });
  // The container "bench" is created, rewritten with its own read-back info, and deleted, so the
  // card's containers end as they began. The ModifyContainer row also counts the GetContainer
  // commands.
  Count(layer, "NewContainer", [&] { return d.NewContainer(h, "bench") == 0; });
  CONTAINER_INFO added{};
  Count(layer, "ModifyContainer", [&] {
    return d.GetContainer(h, "bench", &added) == 0 && d.ModifyContainer(h, "bench", &added) == 0;
  });
  Count(layer, "DeleteContainer", [&] { return d.DeleteContainer(h, "bench") == 0; });
  FILE_INFO file{};
  file.ulFileID = 0x7E;
  file.ucAccess1 = 0x0F;
  file.ucAccess2 = 0x0F;
  file.ulFileSize = 1024;
  std::vector<uint8_t> data(1024, 0x5A);
  // The file is created, written, read back into data and deleted in that order, each in its own
  // row.
  Count(layer, "CreateCardFile (1024 bytes)", [&] { return d.CreateCardFile(h, &file) == 0; });
  Count(layer, "WriteCardFile (1024 bytes)", [&] {
    uint32_t length = 1024;
    return d.WriteCardFile(h, &file, data.data(), &length) == 0;
  });
  Count(layer, "ReadCardFile (1024 bytes)", [&] {
    uint32_t length = 1024;
    return d.ReadCardFile(h, &file, data.data(), &length) == 0;
  });
  Count(layer, "DeleteCardFile", [&] { return d.DeleteCardFile(h, &file) == 0; });
  Count(layer, "ClearStatus", [&] { return d.ClearStatus(h) == 0; });
  Count(layer, "DisconnectDevice", [&] { return d.DisconnectDevice(h) == 0; });
}

// The device and application handles that pkiInitApp fills are used by every later call, through
// pkiEnd.
void PkiCalls() {
  const std::string layer = "PKI library";
  uint32_t device = 0, application = 0;
  Count(layer, "pkiInitApp", [&] { return pkiInitApp("tovarine", &device, &application, nullptr, nullptr) == 0; });
  Count(layer, "pkiLoginEx", [&] {
    int32_t tries = 0;
    return pkiLoginEx(device, application, 1, bench::kUserPin, &tries) == 0;
  });
  Count(layer, "pkiGetDevSerialNumber", [&] {
    char serial[128];
    uint32_t length = 0;
    return pkiGetDevSerialNumber(device, application, serial, &length) == 0;
  });
  Count(layer, "pkiReadLabel (length, then the certificate)", [&] {
    uint32_t length = 0;
    // The first call with a null buffer only reports the length; both calls fall in one row.
    if (pkiReadLabel(device, application, bench::kLabel, 1, nullptr, &length) != 0) return false;
    std::vector<uint8_t> certificate(length);
    return pkiReadLabel(device, application, bench::kLabel, 1, certificate.data(), &length) == 0;
  });
  Count(layer, "pkiGetSignatureForPKCS7 (length, then the signature)", [&] {
    const uint8_t text[] = "licence";
    PkiData query{0, nullptr};
    // A query with a zero length and no buffer returns the signature length in ulLen, which sizes
    // the second call.
    if (pkiGetSignatureForPKCS7(device, application, bench::kLabel, 0, "", 2, 7, text, &query) != 0) return false;
    std::vector<uint8_t> signature(query.ulLen);
    PkiData out{query.ulLen, signature.data()};
    return pkiGetSignatureForPKCS7(device, application, bench::kLabel, 0, "", 2, 7, text, &out) == 0;
  });
  Count(layer, "pkiLogout", [&] { return pkiLogout(device, application) == 0; });
  Count(layer, "pkiEnd", [&] { return pkiEnd(device, application) == 0; });
}

// Each ask opens its own connection through ExchangeOnce and succeeds only when the answer holds
// errorCode 0. The service is spawned with this process's environment, so it writes to the same
// log, and each row counts the commands sent while one method is handled.
void ServiceMethods() {
  const std::string layer = "service";
  bench::ServiceProcess service(QG_SERVICE_PROGRAM);
  const auto ask = [&](const std::string& text) {
    bench::Exchange exchange;
    exchange.opening = bench::OpeningRequest(service.port());
    exchange.frame = ClientFrame(text);
    exchange.answerMustHold = "<errorCode>0</errorCode>";
    return bench::ExchangeOnce(exchange, service.port()).has_value();
  };
  Count(layer, "BLicGetDevSerialNum", [&] { return ask(bench::RequestText("BLicGetDevSerialNum", {})); });
  Count(layer, "BLicRead", [&] { return ask(bench::RequestText("BLicRead", {bench::kUserPin})); });
  Count(layer, "BLicSign (type 0)", [&] {
    return ask(bench::RequestText("BLicSign", {bench::kUserPin, "合同编号 2026-001: 同意", "2", "0"}));
  });
  Count(layer, "BLicSign (type 5: with certificate and serial)", [&] {
    return ask(bench::RequestText("BLicSign", {bench::kUserPin, "合同编号 2026-001: 同意", "2", "5"}));
  });
  if (service.Stop() != 0) g_failed = true;
}

}  // namespace

int main(int argc, char** argv) {
  // No names are accepted, so any argument other than --help exits 2.
  const bench::Arguments args(argc, argv, kUsage, {});
  const bench::EnrolledCard card;
  // Only from here on: the tools that made the card must not write to the log.
  g_log = card.folder() + "/commands.log";
  // Set before ServiceMethods spawns the service, so both this process and the service use the
  // same log.
  setenv("OSTRELIC_LOG", g_log.c_str(), 1);

  // The header of a Markdown table; Count prints one row per call beneath it.
  std::printf("| layer | call | card commands |\n|---|---|---|\n");
  PkiCalls();
  ServiceMethods();
  DriverEntries(card.reader());
  return g_failed ? 1 : 0;
}
