/*
 * Keeps a PIN in a fixed buffer that is zeroed with explicit_bzero before every Assign and at
 * destruction; WipeText zeroes a string's bytes before clearing it.
 */
#include "quillgate/requests/pin_buffer.h"

#include <string.h>

bool PinBuffer::Assign(std::string_view pin) {
  explicit_bzero(bytes_, kSize);
  if (pin.size() >= kSize) return false;
  pin.copy(bytes_, pin.size());
  return true;
}

PinBuffer::~PinBuffer() { explicit_bzero(bytes_, kSize); }

void WipeText(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}
