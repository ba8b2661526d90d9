#pragma once
// The 64-byte buffer in which a PIN is handed to the PKI library; wiped when it goes.
#include <cstddef>
#include <string>
#include <string_view>

class PinBuffer {
 public:
  static constexpr size_t kSize = 64;

  // The PIN and its terminating zero; false (buffer left empty) for a PIN over 63 bytes.
  bool Assign(std::string_view pin);
  const char* c_str() const { return bytes_; }

  PinBuffer() = default;
  ~PinBuffer();
  PinBuffer(const PinBuffer&) = delete;
  PinBuffer& operator=(const PinBuffer&) = delete;

 private:
  char bytes_[kSize] = {};
};

// Overwrites a text's bytes in a way the compiler may not drop, then empties it.
void WipeText(std::string& text);
