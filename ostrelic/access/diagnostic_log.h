#pragma once
// The driver's diagnostic log: off unless OSTRELIC_LOG names a file, then one line per text,
// appended. Nothing secret goes here: command data and PINs are never passed to it.
#include <string_view>

namespace ostrelic {

bool DiagnosticLogEnabled();
void DiagnosticLog(std::string_view text);

}  // namespace ostrelic
