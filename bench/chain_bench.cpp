// The whole chain on an enrolled virtual card: BLicGetDevSerialNum and BLicSign from a page-like
// client through the service, against the same PKI library calls made in process and against
// one RSA-1024 private-key operation in OpenSSL.
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/arguments.h"
#include "bench/child_process.h"
#include "bench/enrolled_card.h"
#include "bench/figures.h"
#include "bench/load_client.h"
#include "bench/pki_sequences.h"
#include "bench/websocket_client.h"
#include "ostrelic/testing/host_loader.h"
#include "quillgate/service/frame_codec.h"

namespace {

constexpr char kUsage[] =
    "Usage: qg-bench-chain [--requests N] [--clients C]\n"
    "\n"
    "Makes and enrols a virtual card in a temporary reader, then prints table rows: one\n"
    "RSA-1024 private-key operation in OpenSSL, one card command through the driver to the\n"
    "virtual card, the PKI library calls of BLicGetDevSerialNum and BLicSign in process, and the\n"
    "two methods through the service, from one client and from C concurrent clients (default 4).\n"
    "N operations of each (default 300).\n";

// Signed both in process and through the service, so the two rows compare the same text.
constexpr char kText[] = "合同编号 2026-001: 同意";  // what the page signs
constexpr double kSignTarget = 3.0;  // BLicSign p50 within this many times the in-process calls

// A fresh 1024-bit key is generated once, outside the timed part; only the decrypt calls are
// timed.
bench::Figures OpenSslPrivateKeyOperation(long count) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> make(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr),
                                                                    EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  if (!make || EVP_PKEY_keygen_init(make.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(make.get(), 1024) <= 0 ||
      EVP_PKEY_keygen(make.get(), &raw) <= 0) {
    std::fprintf(stderr, "qg-bench-chain: no RSA key from OpenSSL\n");
    std::exit(1);
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> sign(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
  // The card's operation: the raw private-key function on a 128-byte PKCS#1 v1.5 block.
  unsigned char block[128];
  block[0] = 0x00;
  block[1] = 0x01;
  for (int i = 2; i < 95; ++i) block[i] = 0xFF;
  block[95] = 0x00;
  for (int i = 96; i < 128; ++i) block[i] = static_cast<unsigned char>(i);
  // With RSA_NO_PADDING, decrypt is the bare private-key exponentiation, with no padding check,
  // which the prepared block already satisfies.
  EVP_PKEY_decrypt_init(sign.get());
  EVP_PKEY_CTX_set_rsa_padding(sign.get(), RSA_NO_PADDING);
  return bench::TimeEach(count, [&] {
    unsigned char out[128];
    size_t length = sizeof out;
    // A call counts as a success only when it returns the full 128 bytes.
    return EVP_PKEY_decrypt(sign.get(), out, &length, block, sizeof block) > 0 && length == 128;
  });
}

// GET CHALLENGE for 8 bytes through the driver, the reader library and the virtual card.
bench::Figures VirtualCardCommand(long count, const std::string& reader) {
  const FUNCTION_SET driver = ostrelic::test_support::OpenDriverOrExit(QG_DRIVER_LIBRARY).functions;
  DEVHANDLE device = 0;
  if (driver.ConnectDevice(reader.c_str(), &device) != 0) return {};
  bench::Figures figures = bench::TimeEach(count, [&] {
    uint8_t random[8];
    return driver.GenerateRandom(device, random, sizeof random) == 0;
  });
  driver.DisconnectDevice(device);
  return figures;
}

// Each exchange is one WebSocket opening on the service's port plus one request frame; an answer
// without errorCode 0 is what the load run sees as a failure.
bench::Exchange MethodExchange(std::uint16_t port, const std::string& text) {
  bench::Exchange exchange;
  exchange.opening = bench::OpeningRequest(port);
  exchange.frame = ClientFrame(text);
  exchange.answerMustHold = "<errorCode>0</errorCode>";
  return exchange;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Arguments args(argc, argv, kUsage, {"--requests", "--clients"});
  const long count = args.Number("--requests").value_or(300);
  const int clients = static_cast<int>(args.Number("--clients").value_or(4));
  // Created first, because the driver rows use its reader and the service and PKI calls work on
  // the card it enrolled.
  const bench::EnrolledCard card;

  const bench::Figures rsa = OpenSslPrivateKeyOperation(count);
  bench::Row rsaRow = bench::FiguresRow("RSA-1024 private-key operation, OpenSSL in process", "", rsa, "op/s");
  bench::PrintRow(rsaRow);

  const bench::Figures command = VirtualCardCommand(count, card.reader());
  bench::Row commandRow = bench::FiguresRow("one card command (GET CHALLENGE) through driver, reader library, virtual card", "", command, "cmd/s");
  bench::PrintRow(commandRow);

  std::string localText;  // the page's text as the service passes it on
  Utf8ToAnsi(kText, localText);
  const bench::Figures serialInProcess = bench::TimeEach(count, bench::SerialSequence);
  const bench::Figures signInProcess = bench::TimeEach(count, [&] { return bench::SignSequence(localText); });
  bench::PrintRow(bench::FiguresRow("BLicGetDevSerialNum's PKI calls, in process", "", serialInProcess, "op/s"));
  bench::Row signRow = bench::FiguresRow("BLicSign's PKI calls, in process", "", signInProcess, "op/s");
  // The ratio of medians: an in-process sign at 4.0 ms against an OpenSSL operation at 1.0 ms is a
  // ratio of 4.
  signRow.against = "p50 " + bench::FormatRatio(signInProcess.Percentile(0.5) / rsa.Percentile(0.5)) + " OpenSSL RSA";
  bench::PrintRow(signRow);

  bench::ServiceProcess service(QG_SERVICE_PROGRAM);
  const bench::Exchange serial = MethodExchange(service.port(), bench::RequestText("BLicGetDevSerialNum", {}));
  const bench::Exchange sign =
      MethodExchange(service.port(), bench::RequestText("BLicSign", {bench::kUserPin, kText, "2", "0"}));
  // Totals every failed operation across all rows, which makes the exit code 1 even when each row
  // printed.
  std::size_t failures = serialInProcess.failures + signInProcess.failures + rsa.failures + command.failures;
  // Runs one client, then the requested number; with --clients 1 the single-client rows print
  // twice.
  for (const int level : {1, clients}) {
    bench::LoadPlan plan;
    plan.port = service.port();
    plan.clients = level;
    plan.requests = count;
    plan.warmupSeconds = 0;
    // The exchanges are held by pointer, so comparing with &sign picks out the BLicSign rows.
    for (const auto& [name, exchange, inProcess] :
         {std::tuple{"BLicGetDevSerialNum, whole chain", &serial, &serialInProcess},
          std::tuple{"BLicSign, whole chain", &sign, &signInProcess}}) {
      const bench::Figures chain = bench::RunLoad(*exchange, plan);
      failures += chain.failures;
      bench::Row row = bench::FiguresRow(name, std::to_string(level), chain, "req/s");
      const double ratio = chain.Percentile(0.5) / inProcess->Percentile(0.5);
      row.against = "p50 " + bench::FormatRatio(ratio) + " in process";
      // The target is judged only on BLicSign with one client: a chain p50 of 2.4 ms against 1.0
      // ms in process gives 2.4, which is within kSignTarget.
      if (exchange == &sign && level == 1) row.target = "p50 <= 3x in process: " + bench::Met(ratio <= kSignTarget);
      if (chain.failures > 0) row.measure += " (" + std::to_string(chain.failures) + " failed)";
      bench::PrintRow(row);
    }
  }
  // A non-zero exit code from the service fails the run even if every request succeeded.
  const int code = service.Stop();
  if (code != 0) {
    std::fprintf(stderr, "qg-bench-chain: the service ended with %d\n", code);
    return 1;
  }
  if (failures > 0) std::fprintf(stderr, "qg-bench-chain: %zu operations failed\n", failures);
  return failures == 0 ? 0 : 1;
}
