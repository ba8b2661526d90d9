#pragma once
// The refusals of the entries' argument checks; each notes its text in the diagnostic log.
#include <cstdint>

namespace ostrelic {

uint32_t RefuseNullDevice();                             // "hDevice == NULL."
uint32_t RefuseNullPointer(const char* diagnosticText);  // kResultNullPointer

}  // namespace ostrelic
