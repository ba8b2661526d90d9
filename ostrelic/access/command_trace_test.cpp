// With the diagnostic log on, each command notes its label and header: the last block of a read
// or write has a label of its own, and the data of PIN and key commands never appear.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ostrelic/access/card_file.h"
#include "ostrelic/access/card_steps_test_support.h"
#include "ostrelic/access/pin_manager.h"

namespace {

using namespace ostrelic::test_support;

const char* LogPath() { return std::getenv("OSTRELIC_LOG"); }

// The log starts empty, before the first note opens it, and goes at the end.
class FreshLog : public ::testing::Environment {
 public:
  void SetUp() override { unlink(LogPath()); }
  void TearDown() override { unlink(LogPath()); }
};
[[maybe_unused]] ::testing::Environment* const g_freshLog =
    ::testing::AddGlobalTestEnvironment(new FreshLog);

std::string LogSince(std::size_t& from) {
  std::ifstream in(LogPath());
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string added = log.substr(std::min(from, log.size()));
  from = log.size();
  return added;
}

// The labels of the log lines from byte `from` on.
std::vector<std::string> LabelsSince(std::size_t& from) {
  std::istringstream lines(LogSince(from));
  std::vector<std::string> labels;
  for (std::string line; std::getline(lines, line);) labels.push_back(line.substr(0, line.find(": ")));
  return labels;
}

TEST(CommandTrace, LastBlocksCarryTheirOwnLabels) {
  ASSERT_NE(LogPath(), nullptr);
  const std::string select = "Select File";
  struct Case {
    uint32_t length;
    std::vector<std::string> readLabels;
    std::vector<std::string> writeLabels;
  };
  const Case cases[] = {
      {0, {select}, {select}},
      {240, {select, "Read last block"}, {select, "Write last block"}},
      {241, {select, "Read block", "Read last block"}, {select, "write loop", "Write last block"}},
      {480, {select, "Read block", "Read last block"}, {select, "write loop", "Write last block"}},
  };
  std::size_t logged = 0;
  ostrelic::CCardFile file;
  FILE_INFO info{};
  info.ulFileID = 1;
  for (const Case& c : cases) {
    QXScriptReset();
    const Bytes content = Counting(c.length);
    Script(ReadSteps(0x0091, content) + WriteSteps(0x0091, content));
    std::vector<uint8_t> buffer(c.length);
    uint32_t length = c.length;
    EXPECT_EQ(file.Read(kDevice, info, buffer.data(), &length), 0u);
    EXPECT_EQ(LabelsSince(logged), c.readLabels) << c.length;
    EXPECT_EQ(file.Write(kDevice, info, content.data(), c.length), 0u);
    EXPECT_EQ(LabelsSince(logged), c.writeLabels) << c.length;
    EXPECT_EQ(QXScriptPending(), 0u);
    EXPECT_EQ(QXScriptMismatches(), 0u);
  }
}

TEST(CommandTrace, PinDigestsStayOutOfTheLog) {
  ASSERT_NE(LogPath(), nullptr);
  std::size_t logged = 0;
  LogSince(logged);
  QXScriptReset();
  // The user PIN "1234": its field's MD5, as hexadecimal text would show it in a log line.
  const Bytes digest = Hex("ECA3D9EF042AD5571C88A19FE0B7528B");
  Script({{Bytes{0x00, 0x20, 0x00, 0xF2, 0x10} + digest, {}, 0x63C2},
          {Bytes{0x80, 0xD4, 0x00, 0x00, 0x16, 0xF2, 0x0A, 0x11, 0x33, 0x0F, 0x13} + digest, {}}});
  PIN_INFO pin{};
  std::memcpy(pin.ucUserPin, "1234", 4);
  pin.ucUserPinRetries = 3;
  ostrelic::CPinManager pins;
  EXPECT_EQ(pins.VerifyPin(kDevice, ostrelic::kPinUser, pin), 0x100063C2u);
  EXPECT_EQ(pins.InstallUserPin(kDevice, pin), 0u);
  const std::string log = LogSince(logged);
  EXPECT_NE(log.find("CheckPin: 00 20 00 F2 10 (21 bytes)"), std::string::npos) << log;
  EXPECT_NE(log.find("InstallorUpdateKey: 80 D4 00 00 16 (27 bytes)"), std::string::npos) << log;
  for (const char* piece : {"ECA3", "EC A3", "D9EF", "D9 EF", "528B", "52 8B"}) {
    EXPECT_EQ(log.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(QXScriptPending(), 0u);
}

}  // namespace
