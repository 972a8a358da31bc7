// The host's internal services, database globals, dynamic-input manager, parameters manager,
// the editor's system variables and a queued (command ...) that closes a drawing.
#include "host_session.h"
#include "ky/kydbclone.h"
#include "ky/kyedframe.h"
#include "ky/kyedsvc.h"
#include "ky/kyedview.h"
#include "ky/kyparam.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyedsvcctl.h"
#include "kyhost/kyparamctl.h"
#include "kytestsysvars.h"

namespace {

using Services = HostSession;

TEST_F(Services, InternalServicesAreReachedThroughTheApplicationServices) {
  // An explicit null gives null, while leaving the argument out gives the same object as passing
  // the current host application services.
  EXPECT_EQ(kyedInternalServices(nullptr), nullptr);
  KyEdInternalServices* s = kyedInternalServices();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, kyedInternalServices(kydbHostApplicationServices()));
  EXPECT_EQ(s->currentViewport(), kyedCurrentViewport());
  EXPECT_EQ(s->currentViewport(), &doc()->view());

  size_t e = KyHostEventLog::get().mark();
  s->afterModelSpaceSwap();
  KyDbIdMapping map;
  // A map of one pair is enough to tell the size from a default: the 1 must turn up both in the
  // record and in the event's text.
  map.assign(KyDbIdPair(db()->modelSpaceId(), db()->paperSpaceId(), true));
  s->takeIdMap(map);
  EXPECT_EQ(kyedHostInternalServicesRecord().afterSwapCalls, 1);
  EXPECT_EQ(kyedHostInternalServicesRecord().idMapCalls, 1);
  EXPECT_EQ(kyedHostInternalServicesRecord().lastIdMapSize, 1);
  EXPECT_EQ(eventsSince(e), (std::vector<std::wstring>{L"internalServices afterModelSpaceSwap",
                                                       L"internalServices idMap 1"}));
}

TEST_F(Services, ClearingTheViewportFieldUndoesWhatAViewChangeSet) {
  KyEdInternalServices* s = kyedInternalServices();
  EXPECT_FALSE(kyedHostViewportPendingUpdate(doc()));
  kyedHostSetView(doc(), 40);
  // The pending state comes from the view change alone, as the check before it shows. Without that
  // first check, a flag that was set from the start would pass too.
  EXPECT_TRUE(kyedHostViewportPendingUpdate(doc()));
  ASSERT_TRUE(s->clearCurrentViewportField());
  EXPECT_FALSE(kyedHostViewportPendingUpdate(doc()));
  // Closing the only document leaves no current viewport. The service object stays usable, but
  // clearing then reports false and the viewport is null.
  kyDocManagerPtr()->closeDocument(doc());
  EXPECT_FALSE(s->clearCurrentViewportField());
  EXPECT_EQ(s->currentViewport(), nullptr);
}

TEST_F(Services, FullRegenerationHoldsTheDisplayFlagOffAndPutsItBack) {
  KyEdInternalServices* s = kyedInternalServices();
  KyEdDatabaseGlobals* g = kyedDatabaseGlobals();
  ASSERT_TRUE(g);
  // Both starting values are needed: a regeneration that simply switched the flag on when done
  // would pass with true and fail with false.
  for (bool before : {true, false}) {
    g->setDisplayFlag(before);
    size_t e = KyHostEventLog::get().mark();
    ASSERT_TRUE(s->regenAll());
    // The event records the flag as it stood during the regeneration. That is the only view the
    // test has of the inside of the call, since the flag is back at its old value on return.
    EXPECT_EQ(eventsSince(e),
              (std::vector<std::wstring>{L"internalServices regenAll " +
                                         std::wstring(doc()->docTitle()) + L" displayFlag off"}));
    EXPECT_EQ(g->displayFlag(), before);
  }
  EXPECT_EQ(kyedHostInternalServicesRecord().regenCalls, 2);
  kyDocManagerPtr()->closeDocument(doc());
  EXPECT_FALSE(s->regenAll());
  // The count stays at 2, one for each pass of the loop, because a call refused for want of a
  // document is not counted.
  EXPECT_EQ(kyedHostInternalServicesRecord().regenCalls, 2);
}

TEST_F(Services, DynamicInputHearsTheContextOfTheCurrentViewport) {
  KyEdDatabaseGlobals* g = kyedDatabaseGlobals();
  EXPECT_EQ(g->currentViewport(), &doc()->view());
  EXPECT_EQ(g->currentViewportContext(), 2);
  CKyDynInput* di = kyedGetCurDynInputManager();
  ASSERT_NE(di, nullptr);
  di->contextSwitched(2);
  di->contextSwitched(g->currentViewportContext());
  // Each notification counts, even when it repeats the context already set: two calls with context
  // 2 make two switches.
  EXPECT_EQ(kyedHostDynInputRecord(di).switches, 2);
  EXPECT_EQ(kyedHostDynInputRecord(di).lastContext, 2);
  kyDocManagerPtr()->newDocument();
  EXPECT_NE(kyedGetCurDynInputManager(), di);  // per document
  EXPECT_EQ(kyedHostDynInputRecord(kyedGetCurDynInputManager()).switches, 0);
  kyDocManagerPtr()->closeDocument(doc());
  // doc() is evaluated afresh on each line, so the second call closes the document that was left
  // after the first.
  kyDocManagerPtr()->closeDocument(doc());
  EXPECT_EQ(kyedGetCurDynInputManager(), nullptr);
  EXPECT_EQ(g->currentViewport(), nullptr);
  // With no document open the context is 0, against 2 for the viewport at the start of the test.
  EXPECT_EQ(g->currentViewportContext(), 0);
}

TEST_F(Services, ParametersManagerCountsItsLockAndRefreshes) {
  KyParameterManager::setQVTUpdateLock(true);
  // The lock is a depth and not a flag, so two locks need two releases before a refresh can go
  // through.
  KyParameterManager::setQVTUpdateLock(true);
  KyParameterManager::refreshQVT(true);
  EXPECT_EQ(kyedHostParameterManagerRecord().lockDepth, 2);
  // A refresh asked for under the lock is noted as deferred and does not run, so the count of
  // refreshes is still 0.
  EXPECT_EQ(kyedHostParameterManagerRecord().deferred, 1);
  EXPECT_EQ(kyedHostParameterManagerRecord().refreshes, 0);
  KyParameterManager::setQVTUpdateLock(false);
  KyParameterManager::setQVTUpdateLock(false);
  KyParameterManager::refreshQVT(false);
  // Two refreshes were asked for, one under the lock and one after it, yet the total is 1.
  EXPECT_EQ(kyedHostParameterManagerRecord().refreshes, 1);
  EXPECT_EQ(kyedHostParameterManagerRecord().lockDepth, 0);
  KyParameterManager::setQVTUpdateLock(false);  // a release without a lock
  // The depth stops at 0. If it fell to -1, the next lock would only bring it back to 0 and hold
  // nothing. The stray release is reported as one diagnostic instead.
  EXPECT_EQ(kyedHostParameterManagerRecord().lockDepth, 0);
  EXPECT_EQ(takeDiagnostics(KyDiag::kOther).size(), 1u);
}

TEST_F(Services, CommandContextsRegisterActivateAndLeave) {
  KyParameterCmdContextService* c = KyParameterCmdContextService::instance();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->activateContext(L"BLOCK"));  // not registered
  EXPECT_FALSE(c->registerContext(L""));
  EXPECT_FALSE(c->registerContext(nullptr));
  ASSERT_TRUE(c->registerContext(L"BLOCK"));
  EXPECT_FALSE(c->registerContext(L"block"));  // names without case
  ASSERT_TRUE(c->registerContext(L"OTHER"));
  // Active contexts nest: BLOCK is activated on top of OTHER, and OTHER becomes the active one
  // again once BLOCK is left.
  ASSERT_TRUE(c->activateContext(L"OTHER"));
  ASSERT_TRUE(c->activateContext(L"block"));
  EXPECT_FALSE(c->activateContext(L"BLOCK"));
  // The name comes back as it was registered, "BLOCK", although it was activated as "block".
  EXPECT_EQ(c->activeContext(), L"BLOCK");
  ASSERT_TRUE(c->deactivateContext(L"BLOCK"));
  EXPECT_FALSE(c->deactivateContext(L"BLOCK"));
  EXPECT_EQ(c->activeContext(), L"OTHER");
  // Unregistering an active context deactivates it first.
  ASSERT_TRUE(c->unregisterContext(L"OTHER"));
  EXPECT_EQ(c->activeContext(), L"");
  EXPECT_FALSE(c->unregisterContext(L"OTHER"));
  // The counts can still be read after the context is unregistered. The one deactivation of OTHER
  // came from unregisterContext, as the test never deactivates it itself.
  KyParameterContextCounts other = kyedHostParameterContextCounts(L"OTHER");
  EXPECT_EQ(other.registered, 1);
  EXPECT_EQ(other.activated, 1);
  EXPECT_EQ(other.deactivated, 1);
  EXPECT_EQ(other.unregistered, 1);
  KyParameterContextCounts block = kyedHostParameterContextCounts(L"BLOCK");
  // Of four attempts to activate BLOCK only one counts: the one before it was registered and the
  // one while it was already active were refused.
  EXPECT_EQ(block.activated, 1);
  EXPECT_EQ(block.deactivated, 1);
  // Leaving a context does not unregister it, so BLOCK can be activated again later.
  EXPECT_TRUE(c->isRegistered(L"Block"));
}

// The buffer borrows the caller's pointer, so the text must outlive it and the buffer must not be
// released as a list that owns its string. The cast is there only because the field is not const.
KyResBuf text(const wchar_t* s) {
  KyResBuf rb;
  rb.restype = KyRb::kString;
  rb.resval.rstring = const_cast<wchar_t*>(s);
  return rb;
}

TEST_F(Services, CannoscaleAcceptsOnlyScalesOfTheDrawing) {
  struct Case {
    const wchar_t* asked;
    int status;
    const wchar_t* after;
  } cases[] = {
      {L"1:2", KyRt::kNorm, L"1:2"},
      {L"NO SUCH SCALE", KyRt::kError, L"1:2"},
      {L"", KyRt::kError, L"1:2"},
      {L"1:1", KyRt::kNorm, L"1:1"},
  };
  EXPECT_EQ(stringVar(L"CANNOSCALE"), L"1:1");
  // The order of the rows matters, as each starts from the value the one before it left. The two
  // refused rows expect 1:2 because the first row set it.
  for (const Case& c : cases) {
    KyResBuf rb = text(c.asked);
    EXPECT_EQ(kyedSetVar(L"CANNOSCALE", &rb), c.status) << testing::PrintToString(c.asked);
    EXPECT_EQ(stringVar(L"CANNOSCALE"), c.after);
  }
}

TEST_F(Services, EditorVariablesExistWithTheirDefaults) {
  struct Case {
    const wchar_t* name;
    short value;
  } cases[] = {{L"ANNOALLVISIBLE", 1},
               {L"BCONSTATUSMODE", 0},
               {L"BACTIONBARMODE", 1},
               {L"BLOCKEDITLOCK", 0},
               {L"VPMAXIMIZEDSTATE", 0}};
  for (const Case& c : cases) {
    KyResBuf rb;
    ASSERT_EQ(kyedGetVar(c.name, &rb), KyRt::kNorm) << testing::PrintToString(c.name);
    // The type says short, but the value is read from the rint field of the buffer.
    EXPECT_EQ(rb.restype, KyRb::kShort);
    EXPECT_EQ(rb.resval.rint, c.value) << testing::PrintToString(c.name);
  }
}

// SETVAR reads a string variable's value as a whole line: a name the list does not hold is
// refused whole, and no part of it runs as a command.
TEST_F(Services, SetvarRefusesAnUnknownScaleAsOneLine) {
  size_t m = mark();
  type(L"SETVAR CANNOSCALE 1:2 half\n^C\n");  // refused, asked again, cancelled
  std::wstring out = since(m);
  // Had the line been split at the space, 1:2 would have been accepted and "half" left over to run
  // as a command. The value still being 1:1 rules out the first, the missing "Unknown command" the
  // second.
  EXPECT_EQ(stringVar(L"CANNOSCALE"), L"1:1");
  EXPECT_NE(out.find(L"CANNOSCALE was not changed"), std::wstring::npos)
      << testing::PrintToString(out);
  EXPECT_EQ(out.find(L"Unknown command"), std::wstring::npos) << testing::PrintToString(out);
  type(L"SETVAR CANNOSCALE 1:4\n");
  EXPECT_EQ(stringVar(L"CANNOSCALE"), L"1:4");
}

// "_y" at CLOSE's question is "yes, discard the changes": the drawing closes unsaved.
TEST_F(Services, QueuedCloseExpressionDiscardsAndCloses) {
  KyApDocument* keep = doc();
  KyApDocument* edited = kyDocManagerPtr()->newDocument();
  // The new document is current, so the line is drawn there. It gives the drawing an unsaved
  // change, without which CLOSE would have no reason to ask about discarding.
  type(L"_line\n0,0\n5,5\n\n");
  ASSERT_EQ(kyDocManagerPtr()->documentCount(), 2);
  // Sending only queues the expression; it runs in kyedHostRunUntilIdle. That is why the mark can
  // be taken after this call and still catch the question.
  ASSERT_EQ(kyDocManagerPtr()->sendStringToExecute(edited, L"(command \"_close\" \"_y\")\n", false,
                                                   false, true),
            Zelv::eOk);
  size_t m = mark();
  kyedHostRunUntilIdle();
  EXPECT_NE(since(m).find(L"Discard changes?"), std::wstring::npos)
      << testing::PrintToString(since(m));
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 1);
  // With the edited drawing gone, the one opened first is current again.
  EXPECT_EQ(kyDocManagerPtr()->curDocument(), keep);
}

}  // namespace
