// A fresh host per test, with no document: the test fails when the run leaves a diagnostic it
// did not take out. The database and input tests build on it; HostSession adds a document and
// the module's folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyhost/kyhost.h"

class FreshHost : public ::testing::Test {
 protected:
  void SetUp() override { kyHostStart(options_); }
  void TearDown() override {
    kyHostQuit();
    expectNoDiagnostics("diagnostics left");
  }
  // Fails the test when a diagnostic is left, naming when, and forgets them.
  static void expectNoDiagnostics(const char* when) {
    EXPECT_TRUE(KyHostDiagnostics::get().empty()) << when << ":\n"
                                                  << kyutToUtf8(KyHostDiagnostics::get().text());
    KyHostDiagnostics::get().clear();
  }
  // Options for SetUp; a test may change them in its constructor.
  KyHostOptions options_;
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
