// With the diagnostic log on, each command notes its label: the last block of a read or write
// has a label of its own.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ostrelic/access/card_file.h"
#include "ostrelic/access/card_steps_test_support.h"

namespace {

using namespace ostrelic::test_support;

// The labels of the log lines from byte `from` on.
std::vector<std::string> LabelsSince(const char* path, std::size_t& from) {
  std::ifstream in(path);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream lines(log.substr(from));
  from = log.size();
  std::vector<std::string> labels;
  for (std::string line; std::getline(lines, line);) labels.push_back(line.substr(0, line.find(": ")));
  return labels;
}

TEST(CardFileTrace, LastBlocksCarryTheirOwnLabels) {
  const char* path = std::getenv("OSTRELIC_LOG");
  ASSERT_NE(path, nullptr);
  unlink(path);  // before the first note opens it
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
    EXPECT_EQ(LabelsSince(path, logged), c.readLabels) << c.length;
    EXPECT_EQ(file.Write(kDevice, info, content.data(), c.length), 0u);
    EXPECT_EQ(LabelsSince(path, logged), c.writeLabels) << c.length;
    EXPECT_EQ(QXScriptPending(), 0u);
    EXPECT_EQ(QXScriptMismatches(), 0u);
  }
  unlink(path);
}

}  // namespace
