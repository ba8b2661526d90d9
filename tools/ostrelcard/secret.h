/*
 * Holds a PIN in a std::string that is cleansed with OPENSSL_cleanse when the object is destroyed,
 * assigned over or moved from. Copies are forbidden, so each PIN has one owner.
 */
#pragma once
// A PIN in memory: wiped when it goes.
#include <openssl/crypto.h>

#include <string>
#include <string_view>

namespace ostrelcard {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text) : text_(text) {}
  // After the move, the source is wiped and cleared as well.
  Secret(Secret&& other) noexcept : text_(std::move(other.text_)) { other.Wipe(); }
  Secret& operator=(Secret&& other) noexcept {
    Wipe();
    text_ = std::move(other.text_);
    other.Wipe();
    return *this;
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { Wipe(); }

  std::string_view view() const { return text_; }
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }

 private:
  void Wipe() {
    if (!text_.empty()) OPENSSL_cleanse(text_.data(), text_.size());
    text_.clear();
  }
  std::string text_;
};

}  // namespace ostrelcard
