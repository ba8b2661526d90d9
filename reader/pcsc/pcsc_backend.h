#pragma once
// Real readers through pcsc-lite (and the virtual card attached to pcscd through vpcd).
#include <mutex>

#include "reader/library/backend.h"

namespace reader {

class PcscBackend : public Backend {
 public:
  ~PcscBackend() override;
  uint32_t ListReaders(std::vector<std::string>* names) override;
  uint32_t CardPresent(const std::string& reader, bool* present) override;
  uint32_t Connect(const std::string& reader, std::unique_ptr<Connection>* connection) override;

 private:
  // Runs call with the shared context, made afresh once when pcscd went away and came back.
  template <typename Call>
  uint32_t WithContext(Call call);

  std::mutex mutex_;
  bool has_context_ = false;
  long context_ = 0;  // SCARDCONTEXT
};

}  // namespace reader
