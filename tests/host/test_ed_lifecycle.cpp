// Idle callbacks, transparent commands, single-document mode, commands that close their own
// document and the leak scanners of the editor's registrations.
#include "host_session.h"
#include "ky/kyed.h"
#include "ky/kyrx.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyrxctl.h"

namespace {

// Command functions take no arguments and return nothing, so what they observe goes into globals,
// which SetUp clears for each test.
std::vector<std::wstring> gLog;

// The number shows how the command was started: 1 for one run on its own, 3 for a transparent one
// inside another command.
void note() {
  gLog.push_back(std::wstring(L"run ") + kyedGetCurrentCmdStr() + L" " +
                 std::to_wstring(kyedHostCmdActive()));
}

// Logs itself before starting TZ, so the log shows OUTER first and TZ nested after it.
void outer() {
  note();
  EXPECT_FALSE(kyDocManagerPtr()->curDocument()->isQuiescent());
  // A request reading "'TZ" runs the transparent command inside this one.
  EXPECT_TRUE(kyedHostTryTransparent(L"'TZ"));
  EXPECT_FALSE(kyedHostTryTransparent(L"'OUTER"));  // not transparent: nothing runs
  EXPECT_FALSE(kyedHostTryTransparent(L"TZ"));      // no mark
}

int gIdleRuns = 0;
void idleOnce() {
  // Only the first run queues a command. The second adds nothing, so the input stays dry and the
  // idle rounds come to an end.
  if (++gIdleRuns == 1) kyedSendCommandToExecute(kyDocManagerPtr()->curDocument(), L"TZ\n");
}
// Queues an empty line on every run, so the input never stays dry and the host itself has to break
// the cycle.
void idleForever() {
  kyedSendCommandToExecute(kyDocManagerPtr()->curDocument(), L"\n");
}

// note() comes first, while the document the command was started in is still the current one.
void closeMe() {
  note();
  kyDocManagerPtr()->closeDocument(kyDocManagerPtr()->curDocument());
}

class Lifecycle : public HostSession {
 protected:
  void SetUp() override {
    // The base class has to go first: the command stack used below exists only while the host is
    // running.
    HostSession::SetUp();
    gLog.clear();
    gIdleRuns = 0;
    ASSERT_EQ(kyedRegCmds()->addCommand(L"T", L"OUTER", L"OUTER", 0, outer), 0);
    // The kTransparent flag is what lets 'TZ run inside OUTER; OUTER is registered with 0 and is
    // refused there.
    ASSERT_EQ(kyedRegCmds()->addCommand(L"T", L"TZ", L"TZ", KyEdCmd::kTransparent, note), 0);
    // A host command, outside group T, so removing the group does not remove it and it needs its
    // own call.
    kyedHostAddBuiltin(L"CLOSEME", closeMe);
  }
};

TEST_F(Lifecycle, TransparentCommandRunsInsideTheRunningOne) {
  size_t e = KyHostEventLog::get().mark();
  type(L"OUTER\n");
  EXPECT_EQ(gLog, (std::vector<std::wstring>{L"run OUTER 1", L"run TZ 3"}));
  EXPECT_TRUE(doc()->isQuiescent());
  // The transparent command takes no second lock.
  int locks = 0;
  // rfind with position 0 matches at the start of the line only, so this counts lines that begin
  // with the event's name. A second lock for TZ would raise the count above 2.
  for (const std::wstring& l : eventsSince(e))
    if (l.rfind(L"documentLockModeChanged", 0) == 0) ++locks;
  EXPECT_EQ(locks, 2);  // OUTER's lock and release
}

TEST_F(Lifecycle, IdleCallbacksRunWhenInputIsDry) {
  ASSERT_TRUE(kyedRegisterOnIdleWinMsg(idleOnce));
  // A callback is registered at most once, so one removal is enough and a second one reports
  // false.
  EXPECT_FALSE(kyedRegisterOnIdleWinMsg(idleOnce));
  // OUTER ends and the input is dry: run 1 queues TZ. TZ ends and the input is dry again: run 2
  // queues nothing.
  type(L"OUTER\n");
  EXPECT_EQ(gIdleRuns, 2);  // once after OUTER, once after what it queued
  EXPECT_EQ(gLog.back(), L"run TZ 1");
  EXPECT_TRUE(kyedRemoveOnIdleWinMsg(idleOnce));
  EXPECT_FALSE(kyedRemoveOnIdleWinMsg(idleOnce));
  // Gives the host another dry moment; the count stays at 2 because the callback is gone.
  type(L"\n");
  EXPECT_EQ(gIdleRuns, 2);
}

TEST_F(Lifecycle, IdleCallbackThatAlwaysQueuesIsStopped) {
  kyedRegisterOnIdleWinMsg(idleForever);
  // Typing nothing still lets the host reach its idle point.
  type(L"");
  kyedRemoveOnIdleWinMsg(idleForever);
  // One report for the whole loop, however many rounds the host allowed.
  EXPECT_EQ(takeDiagnostics(KyDiag::kOther).size(), 1u);
}

TEST_F(Lifecycle, CommandMayCloseItsOwnDocument) {
  KyApDocument* d1 = doc();
  KyApDocument* d2 = kyDocManagerPtr()->newDocument();
  ASSERT_EQ(doc(), d2);  // the command runs in, and closes, the new document
  size_t e = KyHostEventLog::get().mark();
  type(L"CLOSEME\nTZ\n");  // the rest of the typed line goes with the document
  EXPECT_EQ(kyDocManagerPtr()->documents(), (std::vector<KyApDocument*>{d1}));
  std::vector<std::wstring> ev = eventsSince(e);
  // The end of the command is still announced although its document no longer exists.
  EXPECT_NE(std::find(ev.begin(), ev.end(), L"commandEnded CLOSEME"), ev.end());
  EXPECT_EQ(gLog, (std::vector<std::wstring>{L"run CLOSEME 1"}));
}

class SingleDocument : public HostSession {
 public:
  // Set in the constructor, which googletest runs before SetUp, so the option is in place when the
  // session starts.
  SingleDocument() { options_.sdi = true; }
};

TEST_F(SingleDocument, NewDocumentReplacesTheOne) {
  KyApDocument* d2 = kyDocManagerPtr()->newDocument(L"Second");
  // The document the session started with is gone, not merely inactive.
  EXPECT_EQ(kyDocManagerPtr()->documents(), (std::vector<KyApDocument*>{d2}));
  KyResBuf rb;
  ASSERT_EQ(kyedGetVar(L"SDI", &rb), KyRt::kNorm);
  EXPECT_EQ(rb.resval.rint, 1);
}

struct Reactor : KyEditorReactor {};
struct DocReactor : KyApDocManagerReactor {};
struct Monitor : KyEdInputPointMonitor {};
struct Filter : KyEdSubSelectFilter {};
struct Context : KyEdInputContextReactor {};

// A module whose mapped range is exactly one byte at the address.
KyRxModule rangeAt(const void* p) {
  KyRxModule m;
  // The end is exclusive: an object at 0x1000 gives the range 0x1000 to 0x1001. So narrow a range
  // keeps neighbouring locals and functions from matching as well.
  m.lo = reinterpret_cast<std::uintptr_t>(p);
  m.hi = m.lo + 1;
  return m;
}

TEST_F(Lifecycle, LeakScannersReportWhatLiesInTheModule) {
  Reactor er;
  DocReactor dr;
  Monitor mon;
  Filter f;
  Context c;
  kyedEditor()->addReactor(&er);
  kyDocManagerPtr()->addReactor(&dr);
  KyEdInputPointManager* ipm = doc()->inputPointManager();
  ASSERT_EQ(ipm->addPointMonitor(&mon), Zelv::eOk);
  // A monitor is held once, which is why the first removal below succeeds and the second gives
  // eKeyNotFound.
  EXPECT_EQ(ipm->addPointMonitor(&mon), Zelv::eDuplicateKey);
  ipm->addSubSelectFilter(&f);
  ipm->addInputContextReactor(&c);
  kyedRegisterOnIdleWinMsg(idleOnce);
  struct Case {
    const void* at;
    std::wstring leak;
  };
  // The two commands were registered by SetUp; the other six entries are registered above.
  // Functions are found by their code address, objects by their own address.
  const Case cases[] = {
      {reinterpret_cast<const void*>(&outer), L"command T OUTER"},
      {reinterpret_cast<const void*>(&closeMe), L"host command CLOSEME"},
      {&er, L"editor reactor"},
      {&dr, L"document manager reactor"},
      {&mon, L"input-point monitor of Drawing1"},
      {&f, L"sub-select filter of Drawing1"},
      {&c, L"input-context reactor of Drawing1"},
      {reinterpret_cast<const void*>(&idleOnce), L"idle callback"},
  };
  // Compares the whole list, so a range that also matched some other registration would fail.
  for (const Case& k : cases)
    EXPECT_EQ(kyHostScanLeaks(rangeAt(k.at)), std::vector<std::wstring>{k.leak})
        << kyutToUtf8(k.leak);
  // Once removed, nothing is reported.
  kyedEditor()->removeReactor(&er);
  kyDocManagerPtr()->removeReactor(&dr);
  EXPECT_EQ(ipm->removePointMonitor(&mon), Zelv::eOk);
  EXPECT_EQ(ipm->removePointMonitor(&mon), Zelv::eKeyNotFound);
  ipm->removeSubSelectFilter(&f);
  ipm->removeInputContextReactor(&c);
  kyedRemoveOnIdleWinMsg(idleOnce);
  // Takes away what SetUp registered, so the loop below can expect empty results for the two
  // commands too.
  kyedRegCmds()->removeGroup(L"T");
  kyedHostRemoveBuiltin(L"CLOSEME");
  for (const Case& k : cases) EXPECT_TRUE(kyHostScanLeaks(rangeAt(k.at)).empty());
}

// Can remove another reactor while the host is still going through its list, the case in which a
// stale pointer would be called.
struct DragWatch : KyEdInputContextReactor {
  std::vector<std::wstring> seen;
  KyEdInputPointManager* ipm = nullptr;
  DragWatch* other = nullptr;
  void beginDragSequence(const wchar_t* p) override {
    seen.push_back(L"begin " + std::wstring(p));
    if (other) ipm->removeInputContextReactor(other);  // removal from inside a notification
  }
  void endDragSequence(int, const KyGePoint3d&) override { seen.push_back(L"end"); }
};

TEST_F(Lifecycle, DragNotificationsSkipReactorsRemovedMeanwhile) {
  DragWatch a, b;
  KyEdInputPointManager* ipm = doc()->inputPointManager();
  a.ipm = b.ipm = ipm;
  // Only a gets a target; b.other stays null and b would remove nothing.
  a.other = &b;
  // The order matters: a is told first and removes b before b's turn, so b sees neither the begin
  // nor the end.
  ipm->addInputContextReactor(&a);
  ipm->addInputContextReactor(&b);
  KyEdFire::beginDragSequence(*ipm, L"Pick");
  KyEdFire::endDragSequence(*ipm, 0, KyGePoint3d{});
  EXPECT_EQ(a.seen, (std::vector<std::wstring>{L"begin Pick", L"end"}));
  EXPECT_TRUE(b.seen.empty());
  EXPECT_EQ(ipm->inputContextReactors(), (std::vector<KyEdInputContextReactor*>{&a}));
  ipm->removeInputContextReactor(&a);
}

}  // namespace

namespace {

TEST_F(Lifecycle, LinkerMessagesGoToTheCommandLine) {
  size_t m = mark();
  // A failed load returns false and the session goes on. Only the module's name is looked for in
  // the output, not the exact wording.
  EXPECT_FALSE(kyrxLoadModule(L"NoSuchModule.kyx", true));
  EXPECT_NE(since(m).find(L"NoSuchModule"), std::wstring::npos) << kyutToUtf8(since(m));
}

}  // namespace

namespace {

TEST_F(Lifecycle, HostClassesAndRegistryEntriesAreThere) {
  KyRxDictionary* classes = kyrxClassDictionary();
  for (const wchar_t* name : {L"KyEdUIContext", L"KyApDocument", L"KyApDocManager",
                              L"KyEdCommandStack", L"KyEditor", L"KyRxVariablesDictionary"}) {
    // The dictionary hands out general objects, so the cast also checks that the entry is a class;
    // a missing name gives null as well.
    auto* cls = dynamic_cast<KyRxClass*>(classes->at(name));
    ASSERT_NE(cls, nullptr) << kyutToUtf8(name);
    EXPECT_TRUE(cls->isDerivedFrom(KyRxObject::desc())) << kyutToUtf8(name);
  }
  EXPECT_EQ(KyApDocument::cast(doc()), doc());
  EXPECT_TRUE(doc()->isKindOf(KyApDocument::desc()));
  // Casting to an unrelated class gives null, not a wrongly typed pointer.
  EXPECT_EQ(KyApDocument::cast(kyDocManagerPtr()), nullptr);
  // The registry holds the very objects the accessor functions return, not copies.
  EXPECT_EQ(kyrxSysRegistry()->at(L"ZELV_REGISTERED_COMMANDS"), kyedRegCmds());
  EXPECT_EQ(kyrxSysRegistry()->at(L"KyEditor"), kyedEditor());
  EXPECT_EQ(KyEdCommandStack::cast(kyrxSysRegistry()->at(L"ZELV_REGISTERED_COMMANDS")),
            kyedRegCmds());
}

}  // namespace

namespace {

struct QuitWatch : KyApDocManagerReactor {
  std::vector<std::wstring> seen;
  // The title can still be read here because the document is told about before it is destroyed.
  void documentToBeDestroyed(KyApDocument* d) override { seen.push_back(d->docTitle()); }
};

// Uses no fixture, since the test starts and quits the host itself.
TEST(EditorQuit, EveryDocumentIsClosedWithItsReactorsToldNewestFirst) {
  kyHostStart();
  QuitWatch w;
  kyDocManagerPtr()->newDocument(L"A");
  kyDocManagerPtr()->newDocument(L"B");
  // Still registered when the host quits. It must outlive kyHostQuit, and the empty diagnostics at
  // the end show that it is not reported as left behind.
  kyDocManagerPtr()->addReactor(&w);
  kyHostQuit();
  EXPECT_EQ(w.seen, (std::vector<std::wstring>{L"B", L"A"}));
  // After quitting, the accessors return null instead of a pointer to something destroyed. The
  // diagnostics can still be read at that point.
  EXPECT_EQ(kyDocManagerPtr(), nullptr);
  EXPECT_EQ(kyedRegCmds(), nullptr);
  EXPECT_TRUE(KyHostDiagnostics::get().empty()) << kyutToUtf8(KyHostDiagnostics::get().text());
}

}  // namespace
