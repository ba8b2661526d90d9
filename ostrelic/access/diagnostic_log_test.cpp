// With OSTRELIC_LOG set (by the test's environment), the diagnostic texts and command headers go
// to that file; command data, which carries PIN digests and keys, never does.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ostrelic/access/card_command.h"
#include "ostrelic/access/entry_checks.h"
#include "reader/scripted/script.h"

namespace {

TEST(DiagnosticLog, NotesTextsAndHeadersButNoCommandData) {
  const char* path = std::getenv("OSTRELIC_LOG");
  ASSERT_NE(path, nullptr);
  unlink(path);  // before the first note opens it

  QXScriptReset();
  const reader::script::Bytes digest(16, 0xA5);
  reader::script::Bytes verify(5 + digest.size(), 0xA5);
  const uint8_t header[] = {0x00, 0x20, 0x00, 0xF2, 0x10};
  std::copy(std::begin(header), std::end(header), verify.begin());
  reader::script::Expect(verify, {}, 0x63C2);

  EXPECT_EQ(ostrelic::RefuseNullDevice(), 0x10000005u);
  ostrelic::CardCommand command("CheckPin", 0x00, 0x20, 0x00, 0xF2);
  command.Append(digest.data(), digest.size());
  EXPECT_EQ(command.Exchange(1), 0x100063C2u);

  std::ifstream in(path);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("hDevice == NULL.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("CheckPin: 00 20 00 F2 10 (21 bytes)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("CheckPin: status 63C2\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("A5"), std::string::npos) << log;
  unlink(path);
}

}  // namespace
