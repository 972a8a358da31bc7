// Command registration and dispatch: name resolution, prefixes, expressions, the lock veto and
// the checks after a command.
#include <stdexcept>

#include "host_session.h"
#include "ky/kyed.h"
#include "kyhost/kyedctl.h"

namespace {

struct Call {
  std::wstring what;
  std::wstring cmdStr;
  int cmdActive;
  int version;
};
std::vector<Call> gCalls;

void record(const wchar_t* what) {
  gCalls.push_back({what, kyedGetCurrentCmdStr(), kyedHostCmdActive(), kyedGetCommandVersion()});
}

void probe() {
  record(L"PROBE");
}
void dashProbe() {
  record(L"-PROBE");
}
void builtinProbe() {
  record(L"builtin PROBE");
}
void layDel() {
  record(L"LAYDEL");
}
// Reads the next two tokens of the command line, as a request would.
void readTwo() {
  record(L"READTWO");
  KyEdInputStream* in = kyedHostInputStream(kyDocManagerPtr()->curDocument());
  for (int i = 0; i < 2; ++i) {
    KyEdInputStream::Token t;
    if (!in->next(t)) break;
    record((L"token:" + t.text).c_str());
  }
}
void setvar() {
  KyEdInputStream::Token t;
  kyedHostInputStream(kyDocManagerPtr()->curDocument())->next(t);
  record((L"SETVAR " + t.text).c_str());
}
void thrower() {
  throw std::runtime_error("boom");
}
void leaveResourcePushed() {
  kyDocManagerPtr()->pushResourceHandle(nullptr);
}

class Dispatch : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    gCalls.clear();
    KyEdCommandStack* cs = kyedRegCmds();
    ASSERT_EQ(cs->addCommand(L"TESTGRP", L"PROBE", L"SONDE", 0, probe), 0);
    ASSERT_EQ(cs->addCommand(L"TESTGRP", L"-PROBE", L"-SONDE", 0, dashProbe), 0);
    ASSERT_EQ(cs->addCommand(L"TESTGRP", L"READTWO", L"LIRE", 0, readTwo), 0);
    kyedHostAddBuiltin(L"PROBE", builtinProbe);
    kyedHostDefineFunctionCommand(L"LAYDEL", layDel);
  }
  std::vector<std::wstring> whats() const {
    std::vector<std::wstring> v;
    for (const Call& c : gCalls) v.push_back(c.what);
    return v;
  }
};

struct Case {
  const wchar_t* typed;
  std::vector<std::wstring> calls;
};

TEST_F(Dispatch, ResolvesNamesAndPrefixes) {
  const Case cases[] = {
      {L"SONDE", {L"PROBE"}},            // local name
      {L"sonde", {L"PROBE"}},            // without case
      {L"PROBE", {L"PROBE"}},            // the global name typed plainly
      {L"_PROBE", {L"PROBE"}},           // global
      {L"_SONDE", {}},                   // "_" looks at global names only
      {L".PROBE", {L"builtin PROBE"}},   // built-in first
      {L"._PROBE", {L"builtin PROBE"}},  // both prefixes
      {L"_.PROBE", {L"builtin PROBE"}},
      {L"-SONDE", {L"-PROBE"}},      // "-" is part of the name
      {L"'SONDE", {L"PROBE"}},       // transparent mark at the command prompt
      {L"LAYDEL", {L"LAYDEL"}},      // function command
      {L"(C:LAYDEL)", {L"LAYDEL"}},  // called as an expression
      {L"(command \"_probe\")", {L"PROBE"}},
      {L"(command \"_probe\" \"-sonde\")", {L"PROBE", L"-PROBE"}},  // leftover tokens run next
      {L"(setq a 1)", {}},
      {L"NOSUCH", {}},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    type(std::wstring(c.typed) + L"\n");
    EXPECT_EQ(whats(), c.calls) << kyutToUtf8(c.typed);
  }
}

TEST_F(Dispatch, UnknownNamesAndUnsupportedExpressionsSaySo) {
  size_t m = mark();
  type(L"NOSUCH\n_SONDE\n(setq a 1)\n");
  std::wstring t = since(m);
  EXPECT_NE(t.find(L"Command: NOSUCH\nUnknown command \"NOSUCH\".  Press F1 for help.\n"),
            std::wstring::npos)
      << kyutToUtf8(t);
  EXPECT_NE(t.find(L"Unknown command \"SONDE\".  Press F1 for help."), std::wstring::npos);
  EXPECT_NE(t.find(L"only (command ...) and (C:NAME) are understood"), std::wstring::npos);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(Dispatch, IncompleteExpressionRunsNothing) {
  size_t m = mark();
  type(L"(command \"_probe\"\n");
  EXPECT_TRUE(gCalls.empty());
  EXPECT_NE(since(m).find(L"is not complete; nothing was run."), std::wstring::npos);
}

TEST_F(Dispatch, CommandStringActiveBitsAndVersion) {
  type(L"SONDE\n(command \"_probe\")\nLAYDEL\n");
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0].cmdStr, L"PROBE");
  EXPECT_EQ(gCalls[0].cmdActive, KyEdCmdActive::kCommand);
  EXPECT_EQ(gCalls[0].version, 1);
  EXPECT_EQ(gCalls[1].cmdActive, KyEdCmdActive::kCommand | KyEdCmdActive::kExpression);
  EXPECT_EQ(gCalls[1].version, 1);
  EXPECT_EQ(gCalls[2].cmdStr, L"(C:LAYDEL)");
  EXPECT_EQ(kyedHostCmdActive(), 0);
  EXPECT_STREQ(kyedGetCurrentCmdStr(), L"");

  gCalls.clear();
  kyedHostType(doc(), L"SONDE\n", true);
  kyedHostRunUntilIdle();
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].cmdActive, KyEdCmdActive::kCommand | KyEdCmdActive::kScript);

  // Strings queued by a module run as a user's click would.
  gCalls.clear();
  kyDocManagerPtr()->sendStringToExecute(doc(), L"_PROBE\n");
  kyedHostRunUntilIdle();
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].version, 2);
}

class DispatchAtVersion2 : public Dispatch {
 public:
  DispatchAtVersion2() { options_.commandVersion = 2; }
};

TEST_F(DispatchAtVersion2, TypedCommandsRunAtTheOptionsVersionExpressionsAt1) {
  type(L"SONDE\n(command \"_probe\")\n");
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].version, 2);
  EXPECT_EQ(gCalls[1].version, 1);
}

TEST_F(Dispatch, ExpressionTokensFeedTheCommandsRequests) {
  type(L"(command \"_readtwo\" \"a b\" \"\")\n");
  EXPECT_EQ(whats(), (std::vector<std::wstring>{L"READTWO", L"token:a b", L"token:"}));
}

TEST_F(Dispatch, TranscriptShowsPromptAndEcho) {
  size_t m = mark();
  type(L"SONDE\n");
  EXPECT_EQ(since(m), L"Command: SONDE\n");
  // A silent queued string shows nothing.
  m = mark();
  kyedSendCommandToExecute(doc(), L"_PROBE\n");
  kyedHostRunUntilIdle();
  EXPECT_EQ(since(m), L"");
  EXPECT_EQ(gCalls.size(), 2u);
}

TEST_F(Dispatch, VariableNameAtThePromptRunsSetvar) {
  kyedHostAddBuiltin(L"SETVAR", setvar);
  type(L"osmode\n");
  EXPECT_EQ(whats(), (std::vector<std::wstring>{L"SETVAR osmode"}));
}

struct Vetoer : KyApDocManagerReactor {
  std::wstring refuse;
  void documentLockModeChanged(KyApDocument*, int, int, int, const wchar_t* g) override {
    if (refuse == g) veto();
  }
};

TEST_F(Dispatch, VetoedLockMeansNoStartAndNoHandler) {
  Vetoer v;
  v.refuse = L"PROBE";
  kyDocManagerPtr()->addReactor(&v);
  size_t e = KyHostEventLog::get().mark();
  type(L"SONDE\n-SONDE\n");
  kyDocManagerPtr()->removeReactor(&v);
  EXPECT_EQ(whats(), (std::vector<std::wstring>{L"-PROBE"}));
  std::vector<std::wstring> ev = eventsSince(e);
  auto has = [&](const std::wstring& l) { return std::count(ev.begin(), ev.end(), l); };
  EXPECT_EQ(has(L"commandWillStart PROBE"), 0);
  EXPECT_EQ(has(L"documentLockModeChangeVetoed Drawing1 PROBE"), 1);
  EXPECT_EQ(has(L"commandWillStart -PROBE"), 1);
  EXPECT_EQ(has(L"commandEnded -PROBE"), 1);
  EXPECT_EQ(doc()->lockMode(), 0);
}

TEST_F(Dispatch, ThrowingHandlerFailsTheCommandAndReleasesTheLock) {
  ASSERT_EQ(kyedRegCmds()->addCommand(L"TESTGRP", L"THROW", L"THROW", 0, thrower), 0);
  size_t e = KyHostEventLog::get().mark();
  type(L"THROW\nSONDE\n");
  std::vector<std::wstring> ev = eventsSince(e);
  EXPECT_NE(std::find(ev.begin(), ev.end(), L"commandFailed THROW"), ev.end());
  EXPECT_EQ(std::find(ev.begin(), ev.end(), L"commandEnded THROW"), ev.end());
  auto d = takeDiagnostics(KyDiag::kException);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].text.find(L"command THROW: boom"), std::wstring::npos);
  EXPECT_EQ(doc()->lockMode(), 0);
  EXPECT_EQ(whats(), (std::vector<std::wstring>{L"PROBE"}));  // the loop went on
}

TEST_F(Dispatch, ResourceStackLeftUnbalancedIsReportedPerCommand) {
  ASSERT_EQ(kyedRegCmds()->addCommand(L"TESTGRP", L"LEAKRES", L"LEAKRES", 0, leaveResourcePushed),
            0);
  type(L"LEAKRES\nSONDE\n");
  auto d = takeDiagnostics(KyDiag::kResourceStack);
  ASSERT_EQ(d.size(), 1u);  // SONDE, which is balanced, adds nothing
  EXPECT_NE(d[0].text.find(L"command LEAKRES"), std::wstring::npos);
  EXPECT_EQ(kyDocManagerPtr()->popResourceHandle(), Zelv::eOk);
  EXPECT_EQ(kyDocManagerPtr()->popResourceHandle(), Zelv::eNotApplicable);
  EXPECT_EQ(takeDiagnostics(KyDiag::kResourceStack).size(), 1u);  // the empty pop
}

TEST_F(Dispatch, RegistrationClashesAreRefusedAndReported) {
  KyEdCommandStack* cs = kyedRegCmds();
  struct Clash {
    const wchar_t* group;
    const wchar_t* global;
    const wchar_t* local;
  };
  const Clash clashes[] = {
      {L"OTHER", L"probe", L"NEWLOCAL"},  // global name of another group, any case
      {L"OTHER", L"PROBE9", L"sonde"},    // local name of another group
      {L"TESTGRP", L"PROBE", L"SONDE"},   // the same command again
  };
  for (const Clash& c : clashes) {
    EXPECT_NE(cs->addCommand(c.group, c.global, c.local, 0, probe), 0) << kyutToUtf8(c.global);
    auto d = takeDiagnostics(KyDiag::kDuplicateCommand);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(d[0].text.find(L"group TESTGRP"), std::wstring::npos) << kyutToUtf8(d[0].text);
  }
  EXPECT_TRUE(kyedHostCommandsOf(cs, L"OTHER").empty());
  EXPECT_EQ(kyedHostLookupGlobalCmd(cs, L"PROBE")->functionAddr(), &probe);
  // Bad registrations change nothing either.
  EXPECT_NE(cs->addCommand(L"", L"X", L"X", 0, probe), 0);
  EXPECT_NE(cs->addCommand(L"G", L"X", L"X", 0, nullptr), 0);
  EXPECT_EQ(kyedHostLookupGlobalCmd(cs, L"X"), nullptr);
}

TEST_F(Dispatch, GroupsKeepOrderFlagsAndGoAway) {
  KyEdCommandStack* cs = kyedRegCmds();
  ASSERT_EQ(cs->addCommand(L"TESTGRP", L"BFLAGS", L"BFLAGS", 6, probe), 0);
  auto list = kyedHostCommandsOf(cs, L"testgrp");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_STREQ(list[0]->globalName(), L"PROBE");
  EXPECT_STREQ(list[1]->globalName(), L"-PROBE");
  EXPECT_STREQ(list[3]->globalName(), L"BFLAGS");
  EXPECT_EQ(list[3]->commandFlags(), 6);
  EXPECT_STREQ(kyedHostLookupLocalCmd(cs, L"sonde")->globalName(), L"PROBE");
  EXPECT_EQ(kyedHostRemoveCmd(cs, L"TESTGRP", L"-probe"), 0);
  EXPECT_EQ(kyedHostLookupGlobalCmd(cs, L"-PROBE"), nullptr);
  EXPECT_EQ(cs->removeGroup(L"TESTGRP"), 0);
  EXPECT_NE(cs->removeGroup(L"TESTGRP"), 0);
  EXPECT_EQ(kyedHostLookupGlobalCmd(cs, L"PROBE"), nullptr);
  gCalls.clear();
  type(L"SONDE\n");
  EXPECT_TRUE(gCalls.empty());
  // The same names may be registered again once the group is gone.
  EXPECT_EQ(cs->addCommand(L"AGAIN", L"PROBE", L"SONDE", 0, probe), 0);
}

TEST_F(Dispatch, HelpTopicsAreStored) {
  EXPECT_EQ(kyedSetFunHelp(L"PROBE", L"", L"PROBE", 0), KyRt::kNorm);
  std::wstring file, topic;
  ASSERT_TRUE(kyedHostFunHelp(L"probe", file, topic));
  EXPECT_EQ(file, L"");
  EXPECT_EQ(topic, L"PROBE");
  EXPECT_FALSE(kyedHostFunHelp(L"SONDE", file, topic));
}

}  // namespace
