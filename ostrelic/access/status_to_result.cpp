/*
 * Turns a card status word into a result code by scanning a table of inclusive ranges in order;
 * the first range that holds the status decides. Listed refusals become kResultCardRefusalBase
 * plus the status. Anything unlisted becomes kResultOtherRefusal.
 */
#include "ostrelic/access/status_to_result.h"

#include "ostrelic/access/result_codes.h"

namespace ostrelic {
namespace {

struct StatusRange {
  uint32_t first;
  uint32_t last;
  bool addStatus;  // the result is kResultCardRefusalBase + the status word
  uint32_t result;
};

// No two ranges overlap. 61 00 has its own row, so it is a refusal, while 61 01 to 61 FE give
// kResultMoreData.
constexpr StatusRange kStatusTable[] = {
    {0x9000, 0x9000, false, kResultOk},
    {0x6101, 0x61FE, false, kResultMoreData},
    {0x6100, 0x6100, true, 0},
    {0x63C0, 0x63CF, true, 0},
    {0x6581, 0x6581, true, 0},
    {0x6700, 0x6700, true, 0},
    {0x6901, 0x6901, true, 0},
    {0x6981, 0x6985, true, 0},
    {0x6988, 0x6988, true, 0},
    {0x6A80, 0x6A84, true, 0},
    {0x6A86, 0x6A86, true, 0},
    {0x6A88, 0x6A88, true, 0},
    {0x6B00, 0x6B00, true, 0},
    {0x6D00, 0x6D00, true, 0},
    {0x6E00, 0x6E00, true, 0},
    {0x6F00, 0x6F00, true, 0},
    {0x9302, 0x9303, true, 0},
    {0x9403, 0x9403, true, 0},
};

}  // namespace

uint32_t StatusToResult(uint32_t status) {
  for (const StatusRange& range : kStatusTable) {
    if (status >= range.first && status <= range.last) {
      // For example, 0x63C2 falls in the 63C0–63CF row and gives 0x100063C2.
      return range.addStatus ? kResultCardRefusalBase + status : range.result;
    }
  }
  return kResultOtherRefusal;
}

}  // namespace ostrelic
