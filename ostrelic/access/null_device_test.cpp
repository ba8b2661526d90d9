// Every entry called with a null device handle and every other argument null or zero.
#include <gtest/gtest.h>

#include "ostrelic/testing/loaded_driver.h"
#include "reader/scripted/scripted_reader.h"

namespace {

// Args is deduced from the pointer's type, so one template calls any entry with every argument
// value-initialized: a 0 handle, null pointers and zero numbers.
template <class... Args>
uint32_t CallWithNulls(uint32_t (*entry)(Args...)) {
  return entry(Args{}...);
}

// Pairs the name, used for messages, with a lambda that captures nothing, so the lambda converts
// to Entry's plain function pointer.
#define ENTRY(name) {#name, [](const FUNCTION_SET& set) { return CallWithNulls(set.name); }}

struct Entry {
  const char* name;
  uint32_t (*call)(const FUNCTION_SET&);
};

// The entries that take a device handle; GetSlotList and ConnectDevice are checked separately
// below.
const Entry kEntriesWithDevice[] = {
    ENTRY(DisconnectDevice),   ENTRY(ClearStatus),        ENTRY(GetATR),
    ENTRY(GetFreeSize),        ENTRY(GetTotalSize),       ENTRY(GetSerialNumber),
    ENTRY(CreateApplication),  ENTRY(SelectApplication),  ENTRY(ExitApplication),
    ENTRY(DeleteApplication),  ENTRY(ChangeUserPin),      ENTRY(CheckUserPin),
    ENTRY(CheckUnblockPin),    ENTRY(ChangeUnblockPin),   ENTRY(UnblockPin),
    ENTRY(GetPinRetries),      ENTRY(CreateCardFile),     ENTRY(WriteCardFile),
    ENTRY(ReadCardFile),       ENTRY(GetCardFileInfo),    ENTRY(DeleteCardFile),
    ENTRY(GenerateSSF33Key),   ENTRY(InstallSSF33Key),    ENTRY(ExportSSF33Key),
    ENTRY(ImportSSF33Key),     ENTRY(SSF33Encrypt),       ENTRY(SSF33Decrypt),
    ENTRY(GenerateSCB2Key),    ENTRY(InstallSCB2Key),     ENTRY(ExportSCB2Key),
    ENTRY(ImportSCB2Key),      ENTRY(SCB2Encrypt),        ENTRY(SCB2Decrypt),
    ENTRY(GetFreeRSAKeyID),    ENTRY(GenRSAKeyPair),      ENTRY(ImportRSAKeyPair),
    ENTRY(ExportRSAPublicKey), ENTRY(RSAPrivateKeyDecrypt), ENTRY(RSAPublicKeyEncrypt),
    ENTRY(WriteRSAKeys),       ENTRY(ImportRSAKeys),      ENTRY(NewContainer),
    ENTRY(GetContainerCount),  ENTRY(GetContainer),       ENTRY(GetContainerByIndex),
    ENTRY(DeleteContainer),    ENTRY(ModifyContainer),    ENTRY(GenerateRandom),
};

TEST(NullDevice, EveryEntryRefusesItBeforeTouchingTheReader) {
  const FUNCTION_SET& set = ostrelic::test_support::Driver().functions;
  // 50 slots less the two without a handle; the count catches an entry dropped from or doubled in
  // the list.
  EXPECT_EQ(std::size(kEntriesWithDevice), 48u);
  for (const Entry& entry : kEntriesWithDevice) {
    QXScriptReset();
    // Every argument is null, so returning the device code 0x10000005 shows that the device check
    // runs first and comes before any reader call.
    EXPECT_EQ(entry.call(set), 0x10000005u) << entry.name;
    EXPECT_EQ(QXScriptCalls(), 0u) << entry.name;
  }
  // The two entries without a device handle refuse their null pointers instead.
  QXScriptReset();
  EXPECT_EQ(CallWithNulls(set.GetSlotList), 0x10000001u);
  EXPECT_EQ(CallWithNulls(set.ConnectDevice), 0x10000001u);
  EXPECT_EQ(QXScriptCalls(), 0u);
}

}  // namespace
