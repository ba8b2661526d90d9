#pragma once
// Control of the scripted PKI library, a test double with the C interface of eblpkiapi.h.
// In-process tests use these functions; a separate process (a running service pointed at the
// double with LD_LIBRARY_PATH) is driven by two files instead:
//   QG_PKI_SCRIPT  a script read at the first call, one line per rule:
//                  <function> [results=r1,r2,...] [device=n] [application=n] [length=n]
//                             [delay_us=n] [hex=<data in hex>] [text=<data: rest of the line>]
//                  results: the n-th call gets the n-th value, the last one repeats.
//   QG_PKI_LOG     every call appended as one line: <function> concurrent=<n> thread=<id>
//                  <name>=<value>...; numbers in decimal, texts and bytes in lowercase hex.
// Unless set otherwise every function returns 0, no data, and both handles are 1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pki_scripted {

struct Rule {
  std::vector<std::int32_t> results{0};
  // Bytes the call hands back. Without them pkiBase64Encode and pkiBase64Decode compute
  // real base64 (RFC 4648) of their input, and an input that is not base64 gives -140107.
  std::optional<std::string> data;
  std::optional<std::uint32_t> reportedLength;  // reported instead of the data's length
  std::uint32_t device = 1;                 // handles written by a successful init call
  std::uint32_t application = 1;
  unsigned delayMicroseconds = 0;           // time spent inside each call
};

struct CallArg {
  std::string name;
  std::string value;  // numbers as decimal text; texts and buffers as their raw bytes
  bool bytes = false;
};

struct Call {
  std::string function;
  std::vector<CallArg> args;
  long thread = 0;
  int concurrent = 0;  // calls in progress when this one began, itself included
  // The value of an argument; empty when the call has no such argument.
  std::string Arg(std::string_view name) const;
};

// Back to the defaults: every rule cleared, no calls recorded.
void Reset();
void SetRule(std::string_view function, Rule rule);
// Shorthands that change one field of a function's rule.
void SetResults(std::string_view function, std::vector<std::int32_t> results);
void SetData(std::string_view function, std::string data);
void SetHandles(std::uint32_t device, std::uint32_t application);  // both init functions

std::vector<Call> Calls();
std::vector<std::string> CallNames();

}  // namespace pki_scripted
