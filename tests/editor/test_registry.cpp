// The editor-state registry seen from outside: documents registered through the environment
// request, their removal when a document goes, activation, and view changes turned into
// regenerations of block element entities, deferred while a command or a drag runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "ky/kydbdyn.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhostcmd.h"

#include "editor/events/KyAeEnvironment.h"
#include "module_test_support.h"

class Registry : public HostSession {};

TEST_F(Registry, DocumentsKeepTheirOwnRecordsUntilTheyAreClosed) {
  ASSERT_TRUE(loadModule());
  KyApDocument* d1 = doc();
  KyApDocument* d2 = kyDocManagerPtr()->newDocument(L"D2");
  KyApDocument* d3 = kyDocManagerPtr()->newDocument(L"D3");
  ASSERT_NE(d2, nullptr);
  ASSERT_NE(d3, nullptr);
  KyAeEnvironment* e1 = environmentOf(d1);
  KyAeEnvironment* e2 = environmentOf(d2);
  KyAeEnvironment* e3 = environmentOf(d3);
  ASSERT_NE(e1, nullptr);
  ASSERT_NE(e2, nullptr);
  ASSERT_NE(e3, nullptr);
  EXPECT_EQ(e1->document(), d1);
  EXPECT_EQ(e2->document(), d2);
  EXPECT_EQ(e3->document(), d3);
  // A null document gets no record, and the request does not fall back to the current document.
  EXPECT_EQ(environmentOf(nullptr), nullptr);

  // Asking again registers nothing new.
  EXPECT_EQ(environmentOf(d1), e1);
  // A repeated request must not attach a second reactor, which would deliver each input event
  // twice.
  EXPECT_EQ(d1->inputPointManager()->inputContextReactors().size(), 1u);

  // The middle document goes first. The records of the other two must keep their addresses, as
  // callers hold plain pointers to them.
  ASSERT_EQ(kyDocManagerPtr()->closeDocument(d2), Zelv::eOk);
  EXPECT_EQ(environmentOf(d1), e1);
  EXPECT_EQ(environmentOf(d3), e3);
  EXPECT_EQ(d3->inputPointManager()->inputContextReactors().size(), 1u);
  // A single document with editor state is enough to refuse the unload: it fails with d1 and d3
  // left, fails again with d3 alone, and succeeds once none is left.
  EXPECT_FALSE(kyrxUnloadModule(kModuleName));

  ASSERT_EQ(kyDocManagerPtr()->closeDocument(d1), Zelv::eOk);
  EXPECT_FALSE(kyrxUnloadModule(kModuleName));
  ASSERT_EQ(kyDocManagerPtr()->closeDocument(d3), Zelv::eOk);
  EXPECT_TRUE(kyrxUnloadModule(kModuleName));
  EXPECT_TRUE(takeDiagnostics(KyDiag::kModuleLeak).empty());
}

TEST_F(Registry, ActivationFollowsWhetherTheDocumentHasEditorState) {
  ASSERT_TRUE(loadModule());
  KyApDocument* edited = doc();
  ASSERT_NE(environmentOf(edited), nullptr);
  // This document is never passed to environmentOf, since asking would give it editor state and
  // spoil the comparison.
  KyApDocument* other = kyDocManagerPtr()->newDocument(L"Other");
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(other), Zelv::eOk);
  // The drag reactor setting belongs to the host and not to a document, so it has to be switched
  // on each activation, in both directions.
  EXPECT_FALSE(kyedHostConstraintParameterDragReactor());
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(edited), Zelv::eOk);
  EXPECT_TRUE(kyedHostConstraintParameterDragReactor());
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(other), Zelv::eOk);
  EXPECT_FALSE(kyedHostConstraintParameterDragReactor());
}

namespace {

// Built-in commands are plain functions without arguments, so the result leaves the command
// through a global.
std::vector<KyDbObjectId> g_queuedInsideCommand;
// Changes the view and flushes before the command returns, which captures what was queued while it
// was still running.
void zoomInsideCommand() {
  kyedHostSetView(kyDocManagerPtr()->curDocument(), 40.0);
  g_queuedInsideCommand = kydbHostFlushRegen();
}

bool holds(const std::vector<KyDbObjectId>& ids, KyDbObjectId id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A command whose only effect is that it starts and ends, for tests that need nothing but a
// command's end.
void doNothing() {}

}  // namespace

class RegistryViewChange : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    ASSERT_NE(environmentOf(doc()), nullptr);

    element_ = kytest::append(new KyDbBlockElementEntity, db()->modelSpaceId());
    ASSERT_FALSE(element_.isNull());
    // Appending the entity may queue a regeneration of its own. Emptying the queue here leaves
    // each test with only what its view change causes.
    kydbHostFlushRegen();
  }
  // Counts whole log entries after the mark. For a handle printed as 2A it counts "regen 2A" but
  // not "regen 2A0".
  int regensOf(KyDbObjectId id, size_t since) const {
    const auto events = eventsSince(since);
    return static_cast<int>(
        std::count(events.begin(), events.end(), L"regen " + id.handle().toString()));
  }
  KyDbObjectId element_;
};

TEST_F(RegistryViewChange, TheElementFamilyAndConstructionGeometryAreRegeneratedAndNothingElse) {
  // An entity of a more specific class, to show that the selection covers the family and not just
  // the base class.
  const KyDbObjectId derived =
      kytest::append(new KyDbBlockLinearParameterEntity, db()->modelSpaceId());
  const KyDbObjectId plain = kytest::addLine(db()->modelSpaceId(), {0, 0, 0}, {1, 0, 0});
  const KyDbObjectId construction = kytest::addLine(db()->modelSpaceId(), {0, 1, 0}, {1, 1, 0});
  ASSERT_EQ(kydbRegAppIn(db(), L"ZELV_BCONSTRUCTION"), Zelv::eOk);
  {
    // The inner scope closes the line again before the view changes, so the module does not meet
    // an object still open for write.
    KyDbObjectPointer<KyDbEntity> ent(construction, KyDb::kForWrite);
    ASSERT_EQ(ent->setConstruction(true), Zelv::eOk);
  }
  kydbHostFlushRegen();
  kyedHostSetView(doc(), 20.0);
  const std::vector<KyDbObjectId> queued = kydbHostFlushRegen();
  EXPECT_TRUE(holds(queued, element_));
  EXPECT_TRUE(holds(queued, derived));
  EXPECT_TRUE(holds(queued, construction));
  EXPECT_FALSE(holds(queued, plain));
  // The element, the derived parameter and the construction line make three. The exact count also
  // rules out duplicates and objects not listed above.
  EXPECT_EQ(queued.size(), 3u);
  // The module has to open entities to choose among them, and none of them may stay open
  // afterwards.
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

// The regeneration deferred by a drag does not run at a command's end while the host still
// drags.
TEST_F(RegistryViewChange, NothingIsRegeneratedWhileTheHostDrags) {
  kyedHostAddBuiltin(L"NOOPTEST", &doNothing);
  kyedHostSetDragging(true);
  kyedHostSetView(doc(), 30.0);
  // Taken after the view change, so the log covers the command and the end of the drag. The log
  // shows regenerations already carried out, the flush below those still waiting; both must be
  // empty.
  const size_t before = KyHostEventLog::get().mark();
  type(L"NOOPTEST\n");
  kyedHostSetDragging(false);
  EXPECT_EQ(regensOf(element_, before), 0);
  EXPECT_TRUE(kydbHostFlushRegen().empty());
  kyedHostRemoveBuiltin(L"NOOPTEST");
}

TEST_F(RegistryViewChange, OutsideACommandRegeneratesAtOnceAndOnlyWhenThePixelSizeChanges) {
  kyedHostSetView(doc(), 20.0);
  EXPECT_TRUE(holds(kydbHostFlushRegen(), element_));
  // The same height again leaves the pixel size as it was: the first change to 20 queues the
  // element, the second queues nothing.
  kyedHostSetView(doc(), 20.0);
  EXPECT_TRUE(kydbHostFlushRegen().empty());
}

TEST_F(RegistryViewChange, DuringACommandTheRegenerationWaitsForItsEnd) {
  kyedHostAddBuiltin(L"ZOOMTEST", &zoomInsideCommand);
  const size_t before = KyHostEventLog::get().mark();
  type(L"ZOOMTEST\n");
  // The flush inside the command must not contain the element yet. The event log then shows
  // exactly one regeneration, carried out by the time type() returns.
  EXPECT_FALSE(holds(g_queuedInsideCommand, element_));
  const std::wstring regen = L"regen " + element_.handle().toString();
  const auto events = eventsSince(before);
  EXPECT_EQ(std::count(events.begin(), events.end(), regen), 1) << regen;
  kyedHostRemoveBuiltin(L"ZOOMTEST");
}

TEST_F(RegistryViewChange, DuringADragTheRegenerationWaitsForTheNextCommandEnd) {
  kyedHostSetDragging(true);
  kyedHostSetView(doc(), 30.0);
  kyedHostSetDragging(false);
  // The end of the drag alone does not release the deferred regeneration.
  EXPECT_TRUE(kydbHostFlushRegen().empty());
  const size_t before = KyHostEventLog::get().mark();
  // What matters is that a command ends with no drag running. The deferred work is then done once,
  // where a command ending during the drag would have left it undone.
  type(L"BCLOSE\n");
  const auto events = eventsSince(before);
  EXPECT_EQ(std::count(events.begin(), events.end(), L"regen " + element_.handle().toString()), 1);
}
