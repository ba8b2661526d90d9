#pragma once
// One call of a driver entry, described by bytes: the entry's slot number picks the entry and its
// arguments are read from the bytes in the order driver_calls.cpp gives for that entry. Every
// record and buffer the call gets is a guarded buffer of exactly the size the interface promises;
// after the call the guards and the lengths the entry reports are checked.
#include <cstdint>

#include "ostrelic/include/ostrelIC.h"

#include "fuzz/input_reader.h"

inline constexpr uint32_t kFuzzDevice = 0x00C0FFEE;  // the scripted reader's handle
inline constexpr uint8_t kEntryCount = 50;

// libostrelIC.so, opened once as a host opens it. The process's device lock, which takes its
// name from the first connection, is given one of this process's own, so that runs in parallel
// never wait on each other, and is removed at exit.
const FUNCTION_SET& LoadDriver();

// The entry's result.
uint32_t CallEntry(const FUNCTION_SET& functions, uint8_t slot, InputReader args);
