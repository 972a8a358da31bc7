// Failure injection: each hooked host step fails on the armed call only, answers its usual
// failure status and leaves the drawing as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db_fixture.h"
#include "ky/kydbclone.h"
#include "ky/kydbdyn.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbswap.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbfault.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

// Checks the hooks that make a chosen host operation fail on its nth call. A test arms a hook,
// runs the operation, and compares the returned status, and where needed a text snapshot of the
// drawing and the count of faults fired. The parameterised tests put each step through the same
// two scenarios; the plain ones cover which opens count and how hooks coexist. The fixture keeps
// ids, not open objects, so that the steps can open them afresh.
class FaultTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    makeObjects();
  }
  // Kept apart from SetUp so that the restart test can fill its new database and replace the ids
  // of the deleted one.
  void makeObjects() {
    line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
    blockA = addBlock(L"A");
    kytest::addCircle(blockA, {0, 0, 0}, 2);
    blockB = addBlock(L"B");
  }
  // Everything a failed step could have touched: content, objects made (erased ones count)
  // and handles handed out.
  std::wstring state() const {
    KyResBuf* xd = nullptr;
    std::wstring s = kydbCensusOf(db) + L"|" + std::to_wstring(db->numObjects()) + L"|" +
                     db->handseed().toString();
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForRead);
    xd = l->xData();
    s += xd ? L"|xdata" : L"|none";
    s += l->extensionDictionary().isNull() ? L"|nodict" : L"|dict";
    // The list is the caller's to free, once its presence has been noted.
    kyutRelRb(xd);
    return s;
  }
  KyDbObjectId line, blockA, blockB;
};

// Each success adds another line to model space, so the snapshot changes from call to call.
Zelv::ErrorStatus cloneLine(KyDbDatabase* db, KyDbObjectId line) {
  KyDbObjectIdArray ids;
  ids.append(line);
  KyDbIdMapping map;
  return db->deepCloneObjects(ids, db->modelSpaceId(), map);
}

// A failed open returns its own status, which is how an armed write open shows up; otherwise f
// decides. The line closes on return, so the next call can open it again.
Zelv::ErrorStatus withLine(KyDbObjectId line,
                           const std::function<Zelv::ErrorStatus(KyDbLine*)>& f) {
  KyDbObjectPointer<KyDbLine> l(line, KyDb::kForWrite);
  if (l.openStatus() != Zelv::eOk) return l.openStatus();
  return f(l.object());
}

struct FaultCase {
  const char* name;
  KyDbHostStep step;
  Zelv::ErrorStatus failure;
};

class FaultSteps : public FaultTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // One call of the step; eOk when it worked.
  Zelv::ErrorStatus call(KyDbHostStep step) {
    // Each case has to reach its hook exactly once, or the armed count would point at a different
    // call. It must also be repeatable on the same objects.
    switch (step) {
      case KyDbHostStep::kDeepCloneObjects:
        return cloneLine(db, line);
      case KyDbHostStep::kSwapBlockEntities:
        return kydbSwapBlockEntities(blockA, blockB);
      case KyDbHostStep::kOpenForWrite:
        return withLine(line, [](KyDbLine* l) { return l->setEndPoint({2, 0, 0}); });
      case KyDbHostStep::kCreateExtensionDictionary:
        return withLine(line, [](KyDbLine* l) {
          Zelv::ErrorStatus es = l->createExtensionDictionary();
          // Releasing the new dictionary lets the next call create one again.
          if (es == Zelv::eOk) es = l->releaseExtensionDictionary();
          return es;
        });
      case KyDbHostStep::kCreateGraph: {
        KyDbObjectId graph;
        Zelv::ErrorStatus es = KyDbEvalGraph::createGraph(blockB, L"G", &graph);
        // Removing the graph frees the name G for the next call.
        if (es == Zelv::eOk) es = KyDbEvalGraph::removeGraph(blockB, L"G");
        return es;
      }
      case KyDbHostStep::kSetXData:
        return withLine(line, [](KyDbLine* l) {
          KyResBuf* xd = kyutBuildList(1001, L"ZELV", 1000, L"note", 0);
          Zelv::ErrorStatus es = l->setXData(xd);
          kyutRelRb(xd);
          return es;
        });
      case KyDbHostStep::kElementEntityMgr:
        // This step reports failure by a null pointer, turned into a status here so that it fits
        // the table.
        return kydbGetBlockElementEntityMgr(db) ? Zelv::eOk : Zelv::eNullObjectPointer;
    }
    return Zelv::eNotApplicable;
  }
  void arm(KyDbHostStep step, int n) {
    // Write opens are armed for one object, the other steps for the host as a whole.
    if (step == KyDbHostStep::kOpenForWrite)
      kydbHostFailOpenForWrite(line, n);
    else
      kydbHostFailAt(step, n);
  }
};

TEST_P(FaultSteps, TheArmedCallFailsOnceAndChangesNothing) {
  const FaultCase& c = GetParam();
  // With 1 the very next call fails, with 3 two calls pass first. The second round also shows that
  // a spent hook can be armed again.
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    arm(c.step, n);
    for (int i = 1; i < n; ++i) ASSERT_EQ(call(c.step), Zelv::eOk) << "call " << i;
    // Taken after the passing calls, because those may change the drawing; the failing one may
    // not.
    const std::wstring before = state();
    EXPECT_EQ(call(c.step), c.failure);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(call(c.step), Zelv::eOk);  // once only
    EXPECT_EQ(call(c.step), Zelv::eOk);
  }
  // One fault for each n: arming again does not reset the count.
  EXPECT_EQ(kydbHostFaultsFired(c.step), 2);
}

TEST_P(FaultSteps, DisarmingAndARestartOfTheHostClearTheHook) {
  const FaultCase& c = GetParam();
  arm(c.step, 1);
  kydbHostDisarmFaults();
  EXPECT_EQ(call(c.step), Zelv::eOk);
  arm(c.step, 1);
  // The database is deleted while its host still runs. The new one must be filled before the step
  // is called, since the old ids died with the old database.
  delete db;
  kyHostQuit();
  kyHostStart();
  db = new KyDbDatabase();
  kydbHostApplicationServices()->setWorkingDatabase(db);
  makeObjects();
  EXPECT_EQ(call(c.step), Zelv::eOk);
  // Neither arming led to a failure: the first was disarmed, the second ended with the host.
  EXPECT_EQ(kydbHostFaultsFired(c.step), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FaultSteps,
    ::testing::Values(
        FaultCase{"deepCloneObjects", KyDbHostStep::kDeepCloneObjects, Zelv::eOutOfMemory},
        FaultCase{"swap", KyDbHostStep::kSwapBlockEntities, Zelv::eWasOpenForWrite},
        FaultCase{"openForWrite", KyDbHostStep::kOpenForWrite, Zelv::eWasOpenForWrite},
        FaultCase{"createExtensionDictionary", KyDbHostStep::kCreateExtensionDictionary,
                  Zelv::eOutOfMemory},
        FaultCase{"createGraph", KyDbHostStep::kCreateGraph, Zelv::eOutOfMemory},
        FaultCase{"setXData", KyDbHostStep::kSetXData, Zelv::eOutOfMemory},
        FaultCase{"elementEntityMgr", KyDbHostStep::kElementEntityMgr, Zelv::eNullObjectPointer}),
    kytest::ByName());

TEST_F(FaultTest, AnArmedWriteOpenCountsOnlyWritesOfThatObject) {
  kydbHostFailOpenForWrite(line, 1);
  {
    KyDbObjectPointer<KyDbLine> r(line, KyDb::kForRead);  // reads do not count
    EXPECT_EQ(r.openStatus(), Zelv::eOk);
  }
  {
    KyDbObjectPointer<KyDbBlockTableRecord> other(blockA, KyDb::kForWrite);
    EXPECT_EQ(other.openStatus(), Zelv::eOk);
  }
  KyDbEntity* e = nullptr;
  EXPECT_EQ(kydbOpenKyDbEntity(e, line, KyDb::kForWrite), Zelv::eWasOpenForWrite);
  EXPECT_EQ(e, nullptr);
  // The hook is spent, so the same open now works. The entity is closed right after, or the read
  // open below would fail.
  ASSERT_EQ(kydbOpenKyDbEntity(e, line, KyDb::kForWrite), Zelv::eOk);
  e->close();

  // Upgrading a read counts as an open for write; the object stays open for read.
  kydbHostFailOpenForWrite(line, 1);
  {
    KyDbObjectPointer<KyDbLine> r(line, KyDb::kForRead);
    // A failed upgrade answers eWasOpenForRead, where a fresh open gives eWasOpenForWrite.
    EXPECT_EQ(r->upgradeOpen(), Zelv::eWasOpenForRead);
    EXPECT_TRUE(r->isReadEnabled());
    EXPECT_FALSE(r->isWriteEnabled());
    EXPECT_EQ(r->upgradeOpen(), Zelv::eOk);
  }
  // One fault came from the plain open, one from the upgrade.
  EXPECT_EQ(kydbHostFaultsFired(KyDbHostStep::kOpenForWrite), 2);
}

TEST_F(FaultTest, StepsAreArmedIndependently) {
  kydbHostFailAt(KyDbHostStep::kSetXData, 1);
  kydbHostFailAt(KyDbHostStep::kSwapBlockEntities, 2);
  // This is the first of two counted swaps, so it passes; the waiting xdata hook does not react to
  // it.
  EXPECT_EQ(kydbSwapBlockEntities(blockA, blockB), Zelv::eOk);
  EXPECT_EQ(cloneLine(db, line), Zelv::eOk);  // not armed
  EXPECT_EQ(kydbSwapBlockEntities(blockA, blockB), Zelv::eWasOpenForWrite);
  EXPECT_EQ(kydbHostFaultsFired(KyDbHostStep::kSetXData), 0);
  EXPECT_EQ(kydbHostFaultsFired(KyDbHostStep::kSwapBlockEntities), 1);
  // Arming with 0 disarms.
  kydbHostFailAt(KyDbHostStep::kSetXData, 0);
  KyDbObjectPointer<KyDbLine> l(line, KyDb::kForWrite);
  KyResBuf* xd = kyutBuildList(1001, L"ZELV", 1000, L"note", 0);
  // Had the hook stayed armed, this first counted call would fail.
  EXPECT_EQ(l->setXData(xd), Zelv::eOk);
  kyutRelRb(xd);
}

}  // namespace
