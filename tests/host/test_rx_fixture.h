// A fresh host per test; the test fails when the run leaves a diagnostic it did not take out.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kyhost/kyhost.h"

class FreshHost : public ::testing::Test {
 protected:
  void SetUp() override { kyHostStart(); }
  void TearDown() override {
    kyHostQuit();
    EXPECT_TRUE(KyHostDiagnostics::get().empty()) << kyutToUtf8(KyHostDiagnostics::get().text());
  }
  static std::string binDir() { return KY_TEST_BIN_DIR; }
  static std::wstring binPath(const std::string& file) {
    return kyutFromUtf8(binDir() + "/" + file);
  }
  // Takes out the diagnostics of one kind and answers their texts, joined by newlines.
  static std::wstring take(KyDiag::Kind kind) {
    std::wstring all;
    for (auto& d : KyHostDiagnostics::get().take(kind)) all += d.text + L"\n";
    return all;
  }
};
