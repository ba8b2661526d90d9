/*
 * Converts UTF-8 to the local code page by way of UTF-16.
 */
#include "quillgate/requests/local_text.h"

#include "platform/codepage.h"

std::string LocalText(std::string_view utf8) {
  return platform::Utf16ToLocal(platform::Utf8ToUtf16(utf8));
}
