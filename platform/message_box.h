#pragma once
#include <string_view>

namespace platform {

// A message box of the headless desktop: the text (local code page) becomes one line on
// stderr, in UTF-8, and the call returns at once as if OK had been pressed.
void ShowMessageBox(std::string_view caption, std::string_view localText);

}  // namespace platform
