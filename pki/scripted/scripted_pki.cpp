// The scripted PKI library: answers every call as its rule says and records the call.
#include "pki/scripted/scripted_pki.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "pki/eblpkiapi.h"

namespace pki_scripted {
namespace {

struct State {
  std::mutex lock;
  std::map<std::string, Rule, std::less<>> rules;
  std::map<std::string, size_t, std::less<>> callCounts;
  std::vector<Call> calls;
  std::string logPath;
};

std::atomic<int> g_active{0};

[[noreturn]] void ScriptError(const std::string& line, const char* why) {
  std::fprintf(stderr, "scripted pki: %s in script line: %s\n", why, line.c_str());
  std::abort();
}

long long ParseNumber(const std::string& text, const std::string& line) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0) ScriptError(line, "bad number");
  return value;
}

std::string ParseHex(const std::string& text, const std::string& line) {
  if (text.size() % 2 != 0) ScriptError(line, "odd hex length");
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string pair = text.substr(i, 2);
    char* end = nullptr;
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) ScriptError(line, "bad hex");
    out += static_cast<char>(v);
  }
  return out;
}

void ApplyScriptLine(State& s, const std::string& line) {
  size_t pos = line.find_first_not_of(" \t");
  if (pos == std::string::npos || line[pos] == '#') return;
  size_t end = line.find_first_of(" \t", pos);
  const std::string function = line.substr(pos, end - pos);
  Rule& rule = s.rules[function];
  pos = end;
  while (pos != std::string::npos) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) break;
    if (line.compare(pos, 5, "text=") == 0) {
      rule.data = line.substr(pos + 5);
      break;
    }
    end = line.find_first_of(" \t", pos);
    const std::string token = line.substr(pos, end - pos);
    pos = end;
    const size_t eq = token.find('=');
    if (eq == std::string::npos) ScriptError(line, "setting without '='");
    const std::string key = token.substr(0, eq), value = token.substr(eq + 1);
    if (key == "results") {
      rule.results.clear();
      size_t from = 0;
      while (from <= value.size()) {
        const size_t comma = std::min(value.find(',', from), value.size());
        rule.results.push_back(static_cast<std::int32_t>(
            static_cast<std::uint32_t>(ParseNumber(value.substr(from, comma - from), line))));
        from = comma + 1;
      }
    } else if (key == "device") {
      rule.device = static_cast<std::uint32_t>(ParseNumber(value, line));
    } else if (key == "application") {
      rule.application = static_cast<std::uint32_t>(ParseNumber(value, line));
    } else if (key == "length") {
      rule.reportedLength = static_cast<std::uint32_t>(ParseNumber(value, line));
    } else if (key == "delay_us") {
      rule.delayMicroseconds = static_cast<unsigned>(ParseNumber(value, line));
    } else if (key == "hex") {
      rule.data = ParseHex(value, line);
    } else {
      ScriptError(line, "unknown setting");
    }
  }
}

State& TheState() {
  static State* state = [] {
    auto* s = new State;
    if (const char* log = std::getenv("QG_PKI_LOG")) s->logPath = log;
    if (const char* script = std::getenv("QG_PKI_SCRIPT")) {
      std::ifstream in(script);
      if (!in) ScriptError(script, "cannot open script");
      for (std::string line; std::getline(in, line);) ApplyScriptLine(*s, line);
    }
    return s;
  }();
  return *state;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

void AppendToLog(const std::string& path, const Call& call) {
  std::string line = call.function + " concurrent=" + std::to_string(call.concurrent) +
                     " thread=" + std::to_string(call.thread);
  for (const auto& a : call.args) line += " " + a.name + "=" + (a.bytes ? Hex(a.value) : a.value);
  line += '\n';
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

// One call in progress: records it, picks its result and rule, spends the rule's delay.
class Invocation {
 public:
  Invocation(const char* function, std::vector<CallArg> args) {
    const int concurrent = ++g_active;
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (auto it = s.rules.find(function); it != s.rules.end()) rule_ = it->second;
    const size_t n = s.callCounts[function]++;
    if (!rule_.results.empty()) result_ = rule_.results[std::min(n, rule_.results.size() - 1)];
    Call call{function, std::move(args), static_cast<long>(::gettid()), concurrent};
    if (!s.logPath.empty()) AppendToLog(s.logPath, call);
    s.calls.push_back(std::move(call));
  }
  ~Invocation() { --g_active; }
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;

  std::int32_t Result() {
    if (rule_.delayMicroseconds > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(rule_.delayMicroseconds));
    return result_;
  }
  const Rule& rule() const { return rule_; }
  bool HasData() const { return rule_.data.has_value(); }
  void SetComputedData(std::string data) { rule_.data = std::move(data); }
  // Fills a caller's buffer of the given capacity, never more, and reports the length.
  void Deliver(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t* length) const {
    const std::string& data = rule_.data ? *rule_.data : std::string();
    if (buffer != nullptr && capacity > 0)
      std::memcpy(buffer, data.data(), std::min<size_t>(capacity, data.size()));
    if (length != nullptr)
      *length = rule_.reportedLength.value_or(static_cast<std::uint32_t>(data.size()));
  }

 private:
  Rule rule_;
  std::int32_t result_ = 0;
};

CallArg Num(const char* name, long long value) { return {name, std::to_string(value), false}; }
CallArg Text(const char* name, const char* text) { return {name, text == nullptr ? "" : text, true}; }
CallArg Bytes(const char* name, const std::uint8_t* data, std::uint32_t length) {
  return {name, data == nullptr ? "" : std::string(reinterpret_cast<const char*>(data), length), true};
}
CallArg Capacity(const char* name, const void* buffer, std::uint32_t capacity) {
  return Num(name, buffer == nullptr ? -1 : static_cast<long long>(capacity));
}

std::int32_t InitCall(Invocation& call, std::uint32_t* phDevice, std::uint32_t* phApplication) {
  const std::int32_t r = call.Result();
  if (r == 0) {
    if (phDevice != nullptr) *phDevice = call.rule().device;
    if (phApplication != nullptr) *phApplication = call.rule().application;
  }
  return r;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    const size_t n = std::min<size_t>(3, in.size() - i);
    std::uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::optional<std::string> DecodeBase64(const std::string& in) {
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < in.size(); i += 4) {
    std::uint32_t group = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = in[i + k];
      const char* at = c == '\0' ? nullptr : std::strchr(kBase64Alphabet, c);
      if (c == '=' && i + 4 == in.size() && k >= 2) {
        ++pad;
      } else if (at == nullptr || pad > 0) {
        return std::nullopt;
      }
      group = group << 6 | (at == nullptr ? 0u : static_cast<std::uint32_t>(at - kBase64Alphabet));
    }
    for (int k = 0; k < 3 - pad; ++k) out += static_cast<char>(group >> (16 - 8 * k));
  }
  return out;
}

std::int32_t PkiDataCall(Invocation& call, PkiData* pOut) {
  const std::int32_t r = call.Result();
  if (pOut != nullptr) call.Deliver(pOut->pData, pOut->ulLen, &pOut->ulLen);
  return r;
}

}  // namespace

std::string Call::Arg(std::string_view name) const {
  for (const auto& a : args)
    if (a.name == name) return a.value;
  return {};
}

void Reset() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.rules.clear();
  s.callCounts.clear();
  s.calls.clear();
}

void SetRule(std::string_view function, Rule rule) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.rules.insert_or_assign(std::string(function), std::move(rule));
}

void SetResults(std::string_view function, std::vector<std::int32_t> results) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.rules[std::string(function)].results = std::move(results);
}

void SetData(std::string_view function, std::string data) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.rules[std::string(function)].data = std::move(data);
}

void SetHandles(std::uint32_t device, std::uint32_t application) {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  for (const char* f : {"pkiInitApp", "pkiSoftInitApp"}) {
    s.rules[f].device = device;
    s.rules[f].application = application;
  }
}

std::vector<Call> Calls() {
  State& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.calls;
}

std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const Call& c : Calls()) names.push_back(c.function);
  return names;
}

}  // namespace pki_scripted

using pki_scripted::Bytes;
using pki_scripted::Capacity;
using pki_scripted::Invocation;
using pki_scripted::Num;
using pki_scripted::Text;

extern "C" {

int32_t pkiInitApp(const char* szApp, uint32_t* phDevice, uint32_t* phApplication, uint8_t*, uint8_t*) {
  Invocation call("pkiInitApp", {Text("app", szApp)});
  return InitCall(call, phDevice, phApplication);
}

int32_t pkiSoftInitApp(const char* szApp, int32_t mode, uint32_t* phDevice, uint32_t* phApplication,
                       uint8_t*, uint8_t*) {
  Invocation call("pkiSoftInitApp", {Text("app", szApp), Num("mode", mode)});
  return InitCall(call, phDevice, phApplication);
}

int32_t pkiEnd(uint32_t hDevice, uint32_t hApplication) {
  Invocation call("pkiEnd", {Num("device", hDevice), Num("application", hApplication)});
  return call.Result();
}

int32_t pkiLogout(uint32_t hDevice, uint32_t hApplication) {
  Invocation call("pkiLogout", {Num("device", hDevice), Num("application", hApplication)});
  return call.Result();
}

int32_t pkiLoginEx(uint32_t hDevice, uint32_t hApplication, int32_t loginType, const char* szPin,
                   int32_t* pOut) {
  Invocation call("pkiLoginEx", {Num("device", hDevice), Num("application", hApplication),
                                 Num("type", loginType), Text("pin", szPin)});
  if (pOut != nullptr) *pOut = 0;
  return call.Result();
}

int32_t pkiReadLabel(uint32_t hDevice, uint32_t hApplication, const char* szLabel, int32_t kind,
                     uint8_t* pBuf, uint32_t* pulLen) {
  const uint32_t capacity = pulLen == nullptr ? 0 : *pulLen;
  Invocation call("pkiReadLabel", {Num("device", hDevice), Num("application", hApplication),
                                   Text("label", szLabel), Num("kind", kind),
                                   Capacity("capacity", pBuf, capacity)});
  const int32_t r = call.Result();
  call.Deliver(pBuf, capacity, pulLen);
  return r;
}

int32_t pkiGetDevSerialNumber(uint32_t hDevice, uint32_t hApplication, char* pBuf, uint32_t* pulLen) {
  Invocation call("pkiGetDevSerialNumber", {Num("device", hDevice), Num("application", hApplication),
                                            Num("length", pulLen == nullptr ? -1 : *pulLen)});
  const int32_t r = call.Result();
  // The serial-number buffer is 128 bytes by contract, whatever length the caller passes.
  call.Deliver(reinterpret_cast<uint8_t*>(pBuf), 128, pulLen);
  return r;
}

int32_t pkiGetCertInfoEx(uint32_t hDevice, uint32_t hApplication, int32_t item, uint32_t ulCertLen,
                         const uint8_t* pCert, PkiData* pOut) {
  Invocation call("pkiGetCertInfoEx",
                  {Num("device", hDevice), Num("application", hApplication), Num("item", item),
                   Bytes("cert", pCert, ulCertLen),
                   Capacity("capacity", pOut == nullptr ? nullptr : pOut->pData,
                            pOut == nullptr ? 0 : pOut->ulLen)});
  return PkiDataCall(call, pOut);
}

int32_t pkiGetXMLCertInfo(uint32_t hDevice, uint32_t hApplication, uint32_t ulCertLen,
                          const uint8_t* pCert, PkiData* pOut) {
  Invocation call("pkiGetXMLCertInfo",
                  {Num("device", hDevice), Num("application", hApplication),
                   Bytes("cert", pCert, ulCertLen),
                   Capacity("capacity", pOut == nullptr ? nullptr : pOut->pData,
                            pOut == nullptr ? 0 : pOut->ulLen)});
  return PkiDataCall(call, pOut);
}

int32_t pkiGetSignatureForPKCS7(uint32_t hDevice, uint32_t hApplication, const char* szLabel,
                                int32_t signType, const char* szPin, int32_t alg, uint32_t ulDataLen,
                                const uint8_t* pData, PkiData* pOut) {
  Invocation call("pkiGetSignatureForPKCS7",
                  {Num("device", hDevice), Num("application", hApplication), Text("label", szLabel),
                   Num("type", signType), Text("pin", szPin), Num("alg", alg),
                   Bytes("data", pData, ulDataLen),
                   Capacity("capacity", pOut == nullptr ? nullptr : pOut->pData,
                            pOut == nullptr ? 0 : pOut->ulLen)});
  return PkiDataCall(call, pOut);
}

int32_t pkiVerifySignatureForPKCS7(uint32_t hDevice, uint32_t hApplication, int32_t signAlg,
                                   int32_t digestAlg, uint32_t ulCertLen, const uint8_t* pCert,
                                   uint32_t ulDataLen, const uint8_t* pData, uint32_t ulSigLen,
                                   const uint8_t* pSig) {
  Invocation call("pkiVerifySignatureForPKCS7",
                  {Num("device", hDevice), Num("application", hApplication), Num("signAlg", signAlg),
                   Num("digestAlg", digestAlg), Bytes("cert", pCert, ulCertLen),
                   Bytes("data", pData, ulDataLen), Bytes("signature", pSig, ulSigLen)});
  return call.Result();
}

int32_t pkiBase64Encode(uint32_t ulInLen, const uint8_t* pIn, PkiData* pOut) {
  Invocation call("pkiBase64Encode",
                  {Bytes("input", pIn, ulInLen),
                   Capacity("capacity", pOut == nullptr ? nullptr : pOut->pData,
                            pOut == nullptr ? 0 : pOut->ulLen)});
  if (!call.HasData())
    call.SetComputedData(pki_scripted::EncodeBase64(Bytes("", pIn, ulInLen).value));
  return PkiDataCall(call, pOut);
}

int32_t pkiBase64Decode(uint32_t ulInLen, const uint8_t* pIn, PkiData* pOut) {
  Invocation call("pkiBase64Decode",
                  {Bytes("input", pIn, ulInLen),
                   Capacity("capacity", pOut == nullptr ? nullptr : pOut->pData,
                            pOut == nullptr ? 0 : pOut->ulLen)});
  if (!call.HasData()) {
    std::optional<std::string> decoded = pki_scripted::DecodeBase64(Bytes("", pIn, ulInLen).value);
    if (!decoded) {
      const int32_t r = call.Result();
      return r != 0 ? r : -140107;
    }
    call.SetComputedData(std::move(*decoded));
  }
  return PkiDataCall(call, pOut);
}

}  // extern "C"
