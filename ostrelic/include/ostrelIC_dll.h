#pragma once
// The class the driver exports beside its C entries; nothing in the system uses it.
#include "ostrelic/include/ostrelIC.h"

class OSTRELIC_API CostrelIC_dll {
 public:
  CostrelIC_dll() = default;
  CostrelIC_dll(const CostrelIC_dll&) = default;
  CostrelIC_dll& operator=(const CostrelIC_dll&);
};
