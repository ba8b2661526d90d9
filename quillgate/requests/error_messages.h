#pragma once
#include <cstdint>
#include <string>

// The message of a result code of the PKI library, in the local code page; empty for a code
// outside the table.
std::string GetErrorMessage(std::int32_t code);
