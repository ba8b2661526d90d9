// The function set and the exports of libostrelIC.so, as a host program sees them.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "ostrelic/testing/loaded_driver.h"
#include "reader/scripted/scripted_reader.h"

namespace {

using ostrelic::test_support::Driver;

// Export names in the order of FUNCTION_SET's fields: slot i must hold the address that dlsym
// gives for kSlotNames[i], and the library may export these names and nothing else besides the two
// added below.
const char* const kSlotNames[50] = {
    "GetSlotList",      "ConnectDevice",      "DisconnectDevice",   "ClearStatus",
    "GetATR",           "GetFreeSize",        "GetTotalSize",       "GetSerialNumber",
    "CreateApplication", "SelectApplication", "ExitApplication",    "DeleteApplication",
    "ChangeUserPin",    "CheckUserPin",       "CheckUnblockPin",    "ChangeUnblockPin",
    "UnblockPin",       "GetPinRetries",      "CreateCardFile",     "WriteCardFile",
    "ReadCardFile",     "GetCardFileInfo",    "DeleteCardFile",     "GenerateSSF33Key",
    "InstallSSF33Key",  "ExportSSF33Key",     "ImportSSF33Key",     "SSF33Encrypt",
    "SSF33Decrypt",     "GenerateSCB2Key",    "InstallSCB2Key",     "ExportSCB2Key",
    "ImportSCB2Key",    "SCB2Encrypt",        "SCB2Decrypt",        "GetFreeRSAKeyID",
    "GenRSAKeyPair",    "ImportRSAKeyPair",   "ExportRSAPublicKey", "RSAPrivateKeyDecrypt",
    "RSAPublicKeyEncrypt", "WriteRSAKeys",    "ImportRSAKeys",      "NewContainer",
    "GetContainerCount", "GetContainer",      "GetContainerByIndex", "DeleteContainer",
    "ModifyContainer",  "GenerateRandom",
};

using GetFunctionSet = uint32_t (*)(FUNCTION_SET*);

// Looks up the getter by name in the handle held by Driver(), so each test calls the symbol that
// the library exports.
GetFunctionSet Getter() {
  return reinterpret_cast<GetFunctionSet>(dlsym(Driver().handle, "get_ostrelFunctionSet"));
}

TEST(FunctionSet, NullPointerIsRefusedAndNothingElseHappens) {
  QXScriptReset();
  // A null destination is refused with the null-pointer code, and the next check shows that
  // nothing went to the reader.
  EXPECT_EQ(Getter()(nullptr), 0x10000001u);
  EXPECT_EQ(QXScriptCalls(), 0u);
}

TEST(FunctionSet, EverySlotIsItsNamedExport) {
  FUNCTION_SET set;
  // The filler pattern means a slot the getter leaves unwritten holds a value that no export
  // address matches.
  std::memset(&set, 0xAB, sizeof set);
  ASSERT_EQ(Getter()(&set), 0u);
  // A second call on an already filled structure must succeed as well.
  ASSERT_EQ(Getter()(&set), 0u);  // may be called again
  for (std::size_t i = 0; i < 50; ++i) {
    void (*slot)(void);
    // Reads slot i as the pointer-sized bytes at offset i times the pointer size. This walk
    // assumes 50 consecutive function pointers.
    std::memcpy(&slot, reinterpret_cast<const unsigned char*>(&set) + i * sizeof slot, sizeof slot);
    EXPECT_EQ(reinterpret_cast<void*>(slot), dlsym(Driver().handle, kSlotNames[i])) << "slot " << i << " " << kSlotNames[i];
  }
  // The same comparison made through the named field ties the offset walk above to the real layout
  // of the last slot.
  EXPECT_EQ(reinterpret_cast<void*>(set.GenerateRandom), dlsym(Driver().handle, "GenerateRandom"));
}

TEST(FunctionSet, TheLibraryExportsTheEntriesAndNothingElse) {
  // The expected set is the 50 slot names, the getter, and one mangled assignment operator.
  std::set<std::string> expected(std::begin(kSlotNames), std::end(kSlotNames));
  expected.insert("get_ostrelFunctionSet");
  expected.insert("_ZN13CostrelIC_dllaSERKS_");  // CostrelIC_dll::operator=(const CostrelIC_dll&)

  // OSTRELIC_LIBRARY must be a string literal, because it is joined to the command text at compile
  // time; in POSIX format each line starts with the symbol name.
  FILE* nm = popen("nm -D --defined-only --format=posix " OSTRELIC_LIBRARY " 2>/dev/null", "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    char name[256];
    // Lines that hold no name are skipped.
    if (std::sscanf(line, "%255s", name) != 1) continue;
    // clang's function-type sanitizer adds type information of function types (_ZTIF, _ZTSF).
    const bool sanitizerTypeInfo = std::strncmp(name, "_ZTIF", 5) == 0 || std::strncmp(name, "_ZTSF", 5) == 0;
    if (!sanitizerTypeInfo) exported.insert(name);
  }
  // Skips only when nm fails and printed nothing; output followed by a failing exit status is
  // still compared.
  if (pclose(nm) != 0 && exported.empty()) GTEST_SKIP() << "nm is not available";
  // Exact equality, so an extra export fails the test just as a missing one does.
  EXPECT_EQ(exported, expected);
}

}  // namespace
