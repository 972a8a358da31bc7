// The host starts and quits cleanly with nothing loaded.
#include <gtest/gtest.h>

#include "kyhost/kyhost.h"

TEST(HostLifecycle, StartAndQuitLeaveNoDiagnostic) {
  kyHostStart();
  EXPECT_TRUE(kyHostRunning());
  kyHostQuit();
  EXPECT_FALSE(kyHostRunning());
  EXPECT_TRUE(KyHostDiagnostics::get().empty()) << KyHostDiagnostics::get().text();
}
