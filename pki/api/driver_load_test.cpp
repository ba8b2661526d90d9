// What pkiInitApp answers when the driver cannot be used. No test of this program loads a
// working driver, so every call here tries again with the setting of the moment.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pki/core/result_codes.h"
#include "pki/eblpkiapi.h"

namespace pki {
namespace {

int32_t InitWithDriver(const std::string& file) {
  setenv("EBLPKIAPI_DRIVER", file.c_str(), 1);
  uint32_t device = 9, application = 9;
  uint8_t out1[64], out2[84];
  const int32_t r = pkiInitApp("tovarine", &device, &application, out1, out2);
  unsetenv("EBLPKIAPI_DRIVER");
  EXPECT_EQ(device, 0u);
  EXPECT_EQ(application, 0u);
  return r;
}

TEST(PkiDriverLoad, EachWayOfFailingHasItsCode) {
  EXPECT_EQ(InitWithDriver("/nonexistent/libostrelIC.so"), kDriverMissing);
  EXPECT_EQ(InitWithDriver("libno_such_card_driver.so"), kDriverMissing);

  char notLibrary[] = "/tmp/pki_driver_load_XXXXXX";
  const int fd = mkstemp(notLibrary);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "text", 4), 4);
  close(fd);
  EXPECT_EQ(InitWithDriver(notLibrary), kDriverLoad);
  unlink(notLibrary);

  // A library, but without the function set.
  EXPECT_EQ(InitWithDriver(PKI_LIBRARY_FILE), kDriverFunctions);
}

TEST(PkiDriverLoad, IdentityAndHandlePointersAreChecked) {
  uint32_t device = 0, application = 0;
  EXPECT_EQ(pkiInitApp(nullptr, &device, &application, nullptr, nullptr), kInvalidArgument);
  EXPECT_EQ(pkiInitApp("", &device, &application, nullptr, nullptr), kInvalidArgument);
  EXPECT_EQ(pkiInitApp(std::string(64, 'a').c_str(), &device, &application, nullptr, nullptr), kInvalidArgument);
  EXPECT_EQ(pkiInitApp("tovarine", nullptr, &application, nullptr, nullptr), kInvalidArgument);
  EXPECT_EQ(pkiSoftInitApp("tovarine", -1, &device, &application, nullptr, nullptr), kInvalidArgument);
}

}  // namespace
}  // namespace pki
