#pragma once
// The load generator: many page-like clients on one epoll thread, each request its own
// connection (connect, opening handshake, one frame, the answer, the closing handshake).
#include <cstdint>
#include <optional>
#include <string>

#include "bench/figures.h"

namespace bench {

struct Exchange {
  std::string opening;         // the opening request
  std::string frame;           // the request frame
  std::string answerMustHold;  // the answer's payload must contain this ("" : any answer)
};

struct LoadPlan {
  std::uint16_t port = 0;
  int clients = 1;
  // Either a number of measured requests or a measured duration, after the warm-up.
  std::optional<long> requests;
  double seconds = 2.0;
  double warmupSeconds = 0.3;
  int timeoutMs = 15000;  // an exchange taking longer counts as failed
};

// Latency of each measured exchange, from connect to the server's end of stream, and the
// measured requests per second.
Figures RunLoad(const Exchange& exchange, const LoadPlan& plan);

// One exchange; the answer's payload, or none when the exchange failed.
std::optional<std::string> ExchangeOnce(const Exchange& exchange, std::uint16_t port);

}  // namespace bench
