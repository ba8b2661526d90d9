#pragma once
// A virtual card personalised and enrolled with ostrelcard and the demo authority, alone in a
// virtual reader of its own, in a temporary folder. The settings that point the reader library
// there are set in this process's environment, so the service and tools started later use it.
#include <string>

namespace bench {

inline constexpr char kUserPin[] = "482916";
inline constexpr char kUnblockPin[] = "73105529";
inline constexpr char kLabel[] = "LAB_USERCERT_SIG";
inline constexpr char kSerial[] = "1122334455667788";

class EnrolledCard {
 public:
  // Ends the program with a message when a tool fails.
  EnrolledCard();
  ~EnrolledCard();
  EnrolledCard(const EnrolledCard&) = delete;
  EnrolledCard& operator=(const EnrolledCard&) = delete;

  const std::string& reader() const { return reader_; }
  // The temporary folder, removed with the card.
  const std::string& folder() const { return dir_; }

 private:
  std::string dir_;
  std::string reader_;
};

}  // namespace bench
