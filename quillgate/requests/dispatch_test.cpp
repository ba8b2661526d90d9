#include "quillgate/requests/dispatch.h"

#include "quillgate/requests/test_support.h"

namespace {

using DispatchTest = ScriptedPkiTest;

std::string RequestText(const std::string& method, const std::string& paraNum) {
  return "<ocxMethod>" + method + "</ocxMethod><paraNum>" + paraNum + "</paraNum>";
}

// Each row reaches its own method: the answer carries the method's name and its PKI call is
// the one made.
TEST_F(DispatchTest, EveryRowReachesItsMethod) {
  const struct {
    const char* method;
    const char* paraNum;
    const char* call;
  } rows[] = {
      {"BLicInit", "0", "pkiInitApp"},     {"BLicSoftInit", "1", "pkiInitApp"},
      {"BLicEnd", "0", "pkiEnd"},          {"BLicLogin", "2", "pkiLoginEx"},
      {"BLicLogout", "0", "pkiLogout"},
  };
  for (const auto& row : rows) {
    pki_scripted::Reset();
    const Answer answer = Dispatch(Request(RequestText(row.method, row.paraNum)));
    EXPECT_EQ(answer.text.find(std::string("<ocxMethod>") + row.method + "</ocxMethod>"), 0u) << row.method;
    EXPECT_EQ(pki_scripted::CallNames(), std::vector<std::string>{row.call}) << row.method;
  }
}

TEST_F(DispatchTest, NoMatchingRowGetsTheWrongParameterAnswer) {
  const std::string wrong = "<ocxMethod></ocxMethod><retData></retData><errorCode>-140124</errorCode>"
                            "<errorMessage>" + G("输入的参数错误") + "</errorMessage>";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"paraNum of another row", RequestText("BLicInit", "1")},
      {"no paraNum element", "<ocxMethod>BLicInit</ocxMethod>"},
      {"paraNum with a space", RequestText("BLicSoftInit", " 1")},
      {"unknown method", RequestText("BLicFormat", "0")},
      {"name in other case", RequestText("blicinit", "0")},
      {"empty request", ""},
      // A close frame decodes to its status code and reason, handled like any text.
      {"close frame payload", "\x03\xE8" "bye"},
  };
  for (const auto& c : cases) {
    const Answer answer = Dispatch(Request(c.text));
    EXPECT_EQ(answer.text, wrong) << c.name;
    EXPECT_EQ(answer.failureText, G("数据发送失败")) << c.name;
  }
  EXPECT_TRUE(pki_scripted::Calls().empty());
}

}  // namespace
