// A fresh host per test, with no document: the test fails when the run leaves a diagnostic it
// did not take out. The database and input tests build on it; HostSession adds a document.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // The same, one text each.
  static std::vector<std::wstring> takeEach(KyDiag::Kind kind) {
    std::vector<std::wstring> v;
    for (auto& d : KyHostDiagnostics::get().take(kind)) v.push_back(d.text);
    return v;
  }
};
