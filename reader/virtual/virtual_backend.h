#pragma once
// Virtual readers: reader NAME holds the card whose image is NAME.card in the virtual card
// folder, and is empty while there is no such file (see reader/README.md).
#include "reader/library/backend.h"

namespace reader {

class VirtualBackend : public Backend {
 public:
  uint32_t ListReaders(std::vector<std::string>* names) override;
  uint32_t CardPresent(const std::string& reader, bool* present) override;
  uint32_t Connect(const std::string& reader, std::unique_ptr<Connection>* connection) override;
};

// The image file of a virtual reader.
std::string VirtualCardPath(const std::string& reader);

}  // namespace reader
