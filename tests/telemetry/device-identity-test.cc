#include "telemetry/device-identity.h"

#include <gtest/gtest.h>

namespace {

#ifdef _WIN32
// Every system that runs a 32-bit program of ours is XP or later, so a name always comes out.
TEST(DeviceIdentity, TheSystemPassesTheLowestCheckAndIsNamed) {
  EXPECT_TRUE(telemetry::IsVersionOrGreater(5, 1, 0));
  EXPECT_FALSE(telemetry::IsVersionOrGreater(99, 0, 0));
  EXPECT_NE(telemetry::OsName(), "");
}

TEST(DeviceIdentity, TheVersionCheckAnswersForTheRunningSystem) {
  struct Case {
    int major, minor, servicePack;
    bool expected;
  };
  // Windows 7 is the oldest system the build runs on.
  const Case cases[] = {{5, 1, 0, true}, {5, 1, 3, true}, {6, 1, 0, true}, {99, 0, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(telemetry::IsVersionOrGreater(c.major, c.minor, c.servicePack), c.expected)
        << c.major << "." << c.minor << " SP" << c.servicePack;
  }
}
#else
TEST(DeviceIdentity, NoWindowsVersionCheckPasses) {
  EXPECT_FALSE(telemetry::IsVersionOrGreater(5, 1, 0));
  EXPECT_EQ(telemetry::OsName(), "");
}
#endif

}  // namespace
