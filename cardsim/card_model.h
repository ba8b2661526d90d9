#pragma once
// What the virtual card remembers across power cycles: its identity, its file system of MF,
// application DFs and EFs, and the keys of each DF's key file. Volatile state (current file,
// security state, session keys) lives in Session instead.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "cardsim/bytes.h"

namespace cardsim {

inline constexpr uint16_t kMfId = 0x3F00;

// File types as the card's CREATE FILE names them.
namespace file_type {
inline constexpr uint8_t kData = 0x00;
inline constexpr uint8_t kKeyFile = 0x09;
inline constexpr uint8_t kRsaPublic = 0x0A;
inline constexpr uint8_t kRsaPrivate = 0x0B;
inline constexpr uint8_t kDf = 0x38;
}  // namespace file_type

// Key types of the install command.
namespace key_type {
inline constexpr uint8_t kPin = 0x0A;
inline constexpr uint8_t kSsf33 = 0x13;
inline constexpr uint8_t kScb2Encrypt = 0x14;
inline constexpr uint8_t kScb2Decrypt = 0x15;
}  // namespace key_type

struct Key {
  uint8_t id = 0;
  uint8_t type = 0;
  uint8_t param1 = 0;  // PIN: low nibble is the security state a correct PIN grants
  uint8_t param2 = 0;  // PIN: high nibble tries allowed, low nibble tries left
  uint8_t access1 = 0;  // use right
  uint8_t access2 = 0;  // change right
  Bytes value;

  uint8_t TriesLeft() const { return param2 & 0x0F; }
  uint8_t TriesAllowed() const { return param2 >> 4; }
};

struct Ef {
  uint16_t id = 0;
  uint8_t type = file_type::kData;
  uint8_t access1 = 0;  // read and use right
  uint8_t access2 = 0;  // write right
  uint16_t size = 0;
  Bytes content;        // size bytes; empty for the key file, whose keys sit in Df::keys
};

struct Df {
  uint16_t id = 0;
  std::array<uint8_t, 16> name{};
  uint8_t access1 = 0;  // create right in this DF
  uint8_t access2 = 0;  // delete right in this DF
  std::map<uint16_t, Ef> efs;
  std::vector<Key> keys;  // the content of the DF's key file

  const Ef* KeyFile() const;
  Key* FindKey(uint8_t key_id, uint8_t type);
  const Key* FindKey(uint8_t key_id, uint8_t type) const;
  std::size_t KeyBytesUsed() const;
};

enum class Lifecycle : uint8_t { kCreation, kOperational };

struct Card {
  uint8_t cos_version = 0x41;
  std::array<uint8_t, 8> serial{};
  Bytes atr;
  uint16_t total_kb = 32;
  Lifecycle lifecycle = Lifecycle::kCreation;
  // Answer data of commands without Le with 61 xx and GET RESPONSE, as a T=0 card does.
  bool response_chaining = false;
  std::optional<Df> mf;
  std::map<uint16_t, Df> apps;  // the application DFs, all children of the MF

  Df* FindDf(uint16_t id);
  const Df* FindDf(uint16_t id) const;
  std::size_t BytesUsed() const;
  std::size_t BytesTotal() const { return std::size_t{total_kb} * 1024; }
};

// Space a DF takes beside its EFs.
inline constexpr std::size_t kDfOverhead = 64;
// Space a key takes in its key file beside its value.
inline constexpr std::size_t kKeyOverhead = 6;

}  // namespace cardsim
