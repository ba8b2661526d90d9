#pragma once
#include <string_view>

namespace platform {

// The system debug output channel: silent unless QUILLGATE_DEBUG=1, then one write to stderr.
void DebugOutput(std::string_view text);

}  // namespace platform
