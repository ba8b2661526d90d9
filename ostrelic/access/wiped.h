#pragma once
// Wipes an object's bytes when the scope ends, whichever way it ends: for PIN texts, digests and
// key values held on the stack.
#include <openssl/crypto.h>

namespace ostrelic {

template <class T>
class Wiped {
 public:
  explicit Wiped(T& object) : object_(object) {}
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() { OPENSSL_cleanse(&object_, sizeof object_); }

 private:
  T& object_;
};

}  // namespace ostrelic
