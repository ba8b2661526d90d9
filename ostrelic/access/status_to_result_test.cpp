/*
 * Checks StatusToResult on every table row at its first and last values and one step outside each
 * end, plus statuses far from any row. The expected codes are written out as numbers, so a changed
 * constant fails here.
 */
#include "ostrelic/access/status_to_result.h"

#include <gtest/gtest.h>

namespace {

// The value of kResultOtherRefusal; Plus adds the refusal base as the table's added-status rows
// do.
constexpr uint32_t kOther = 0x10001111;
constexpr uint32_t Plus(uint32_t status) { return 0x10000000 + status; }

// Every row of the table with the values just outside it.
TEST(StatusToResult, EveryRowAndItsBoundaries) {
  struct Case {
    uint32_t status;
    uint32_t result;
  };
  const Case cases[] = {
      {0x9000, 0},           {0x8FFF, kOther},      {0x9001, kOther},
      {0x6100, Plus(0x6100)}, {0x6101, 0x00006100},  {0x6180, 0x00006100}, {0x61FE, 0x00006100},
      {0x61FF, kOther},      {0x60FF, kOther},
      {0x63BF, kOther},      {0x63C0, Plus(0x63C0)}, {0x63C2, Plus(0x63C2)}, {0x63CF, Plus(0x63CF)},
      {0x63D0, kOther},
      {0x6580, kOther},      {0x6581, Plus(0x6581)}, {0x6582, kOther},
      {0x66FF, kOther},      {0x6700, Plus(0x6700)}, {0x6701, kOther},
      {0x6900, kOther},      {0x6901, Plus(0x6901)}, {0x6902, kOther},
      {0x6980, kOther},      {0x6981, Plus(0x6981)}, {0x6983, Plus(0x6983)}, {0x6985, Plus(0x6985)},
      {0x6986, kOther},      {0x6987, kOther},      {0x6988, Plus(0x6988)}, {0x6989, kOther},
      {0x6A7F, kOther},      {0x6A80, Plus(0x6A80)}, {0x6A82, Plus(0x6A82)}, {0x6A84, Plus(0x6A84)},
      {0x6A85, kOther},      {0x6A86, Plus(0x6A86)}, {0x6A87, kOther},      {0x6A88, Plus(0x6A88)},
      {0x6A89, kOther},
      {0x6AFF, kOther},      {0x6B00, Plus(0x6B00)}, {0x6B01, kOther},
      {0x6CFF, kOther},      {0x6D00, Plus(0x6D00)}, {0x6D01, kOther},
      {0x6E00, Plus(0x6E00)}, {0x6E01, kOther},
      {0x6F00, Plus(0x6F00)}, {0x6F01, kOther},
      {0x9301, kOther},      {0x9302, Plus(0x9302)}, {0x9303, Plus(0x9303)}, {0x9304, kOther},
      {0x9402, kOther},      {0x9403, Plus(0x9403)}, {0x9404, kOther},
      {0x6200, kOther},      {0x6283, kOther},      {0x6400, kOther},      {0x0000, kOther},
      {0x19000, kOther},     {0xFFFFFFFF, kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ostrelic::StatusToResult(c.status), c.result) << std::hex << "status " << c.status;
  }
}

}  // namespace
