// A block's entity list in the undo history: every state of the list comes back in order
// (erased members in place) through undo, redo, appends after an undo, the swap and a refiling;
// and a write session of a block tells `modified` exactly when its filed state changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drawing.h"
#include "host_session.h"
#include "ky/kydbents.h"
#include "ky/kydbfiler.h"
#include "ky/kydbswap.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbundoctl.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

class DbUndoLists : public HostSession {
 protected:
  KyDbUndoController* undo() const { return kydbHostUndoController(db()); }
  KyDbObjectId ms() const { return db()->modelSpaceId(); }
  // Model space as the undo history files it: every member in place, erased ones too.
  std::vector<KyDbObjectId> members() const { return kytest::entitiesOf(ms(), true); }
  std::vector<KyDbObjectId> live() const { return kytest::entitiesOf(ms()); }
  // A command of the host's own that appends one line, so that the steps below are groups.
  void line(int k) { type(L"LINE " + std::to_wstring(k) + L",0 @1,1 \n"); }
};

// Each step runs and leaves model space holding the list of the state it names: states are
// numbered as they are first reached, so a step back to an earlier state names it again.
struct ListStep {
  const wchar_t* typed;  // "" draws a new line
  int state;
};

struct ListCase {
  const char* name;
  std::vector<ListStep> steps;
};

class DbUndoListSteps : public DbUndoLists, public ::testing::WithParamInterface<ListCase> {};

TEST_P(DbUndoListSteps, EveryStateOfTheListComesBackInOrder) {
  std::vector<std::vector<KyDbObjectId>> states{members()};
  int k = 0;
  for (const ListStep& step : GetParam().steps) {
    if (*step.typed)
      type(step.typed);
    else
      line(++k);
    if (step.state == static_cast<int>(states.size())) {
      states.push_back(members());
      continue;
    }
    ASSERT_LT(step.state, static_cast<int>(states.size()));
    EXPECT_EQ(members(), states[static_cast<size_t>(step.state)])
        << "after step " << kytest::narrow(*step.typed ? step.typed : L"LINE");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DbUndoListSteps,
                         ::testing::Values(ListCase{"undo_and_redo_of_appends",
                                                    {{L"", 1},
                                                     {L"", 2},
                                                     {L"", 3},
                                                     {L"U\n", 2},
                                                     {L"U\n", 1},
                                                     {L"REDO\n", 2},
                                                     {L"UNDO 2\n", 0},
                                                     {L"MREDO 1\n", 1}}},
                                           // The undone line's place is taken by the next one.
                                           ListCase{"an_append_after_an_undo",
                                                    {{L"", 1},
                                                     {L"", 2},
                                                     {L"U\n", 1},
                                                     {L"", 3},
                                                     {L"", 4},
                                                     {L"U\n", 3},
                                                     {L"UNDO 2\n", 0},
                                                     {L"REDO\n", 3},
                                                     {L"REDO\n", 3},
                                                     {L"MREDO 1\n", 4}}},
                                           ListCase{"undone_twice_then_appended",
                                                    {{L"", 1},
                                                     {L"", 2},
                                                     {L"", 3},
                                                     {L"UNDO 2\n", 1},
                                                     {L"", 4},
                                                     {L"U\n", 1},
                                                     {L"REDO\n", 4},
                                                     {L"UNDO 2\n", 0},
                                                     {L"MREDO 1\n", 1}}},
                                           // An erased member keeps its place through every replay.
                                           ListCase{"erased_members_keep_their_place",
                                                    {{L"", 1},
                                                     {L"", 2},
                                                     {L"ERASE L \n", 2},
                                                     {L"", 3},
                                                     {L"U\n", 2},
                                                     {L"U\n", 2},
                                                     {L"", 4},
                                                     {L"UNDO 3\n", 0},
                                                     {L"REDO\n", 4}}}),
                         kytest::ByName());

TEST_F(DbUndoLists, AnErasedMemberDroppedByACopyRefilingComesBackWithTheUndo) {
  line(1);
  line(2);
  line(3);
  const KyDbObjectId middle = live()[1];
  kytest::erase(middle);
  const std::vector<KyDbObjectId> before = members();
  ASSERT_EQ(before.size(), 3u);

  // A copy filer files live members only: reading its state back drops the erased one.
  ASSERT_EQ(undo()->beginGroup(L"REFILE"), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(ms(), KyDb::kForWrite);
    ASSERT_EQ(rec.openStatus(), Zelv::eOk);
    KyDbMemoryFiler f(db());
    ASSERT_EQ(rec->dwgOutFields(&f), Zelv::eOk);
    f.rewind();
    ASSERT_EQ(rec->dwgInFields(&f), Zelv::eOk);
  }
  ASSERT_EQ(undo()->endGroup(), Zelv::eOk);
  const std::vector<KyDbObjectId> refiled = members();
  EXPECT_EQ(refiled, (std::vector<KyDbObjectId>{before[0], before[2]}));

  // Appending to the refiled list, then undoing both.
  line(4);
  ASSERT_EQ(members().size(), 3u);
  type(L"U\n");
  EXPECT_EQ(members(), refiled);
  type(L"U\n");
  EXPECT_EQ(members(), before);
  type(L"REDO\n");
  EXPECT_EQ(members(), refiled);
}

TEST_F(DbUndoLists, AppendsToSwappedBlocksAreUndoneAndRedoneWithTheSwap) {
  const KyDbObjectId x = kytest::addBlock(db(), L"X", 2);
  line(1);
  const std::vector<KyDbObjectId> m0 = members(), x0 = kytest::entitiesOf(x, true);
  ASSERT_EQ(undo()->beginGroup(L"SWAP"), Zelv::eOk);
  ASSERT_EQ(kydbSwapBlockEntities(ms(), x), Zelv::eOk);
  ASSERT_EQ(undo()->endGroup(), Zelv::eOk);
  line(2);
  const std::vector<KyDbObjectId> m2 = members(), x2 = kytest::entitiesOf(x, true);
  ASSERT_EQ(m2.size(), x0.size() + 1);

  auto expectOwned = [&] {
    for (KyDbObjectId block : {ms(), x})
      for (KyDbObjectId e : kytest::entitiesOf(block, true)) {
        KyDbObjectPointer<KyDbEntity> ent(e, KyDb::kForRead, true);
        ASSERT_EQ(ent.openStatus(), Zelv::eOk);
        EXPECT_EQ(ent->ownerId(), block);
      }
  };
  type(L"UNDO 2\n");
  EXPECT_EQ(members(), m0);
  EXPECT_EQ(kytest::entitiesOf(x, true), x0);
  expectOwned();
  type(L"REDO\n");
  EXPECT_EQ(members(), m2);
  EXPECT_EQ(kytest::entitiesOf(x, true), x2);
  expectOwned();
  type(L"U\n");  // the line only: the blocks stay swapped
  EXPECT_EQ(members(), x0);
  EXPECT_EQ(kytest::entitiesOf(x, true), m0);
  expectOwned();
}

struct ModifiedCount : KyDbObjectReactor {
  int told = 0;
  void modified(const KyDbObject*) override { ++told; }
};

// What a write session of model space does, and whether closing it tells `modified`.
struct SessionCase {
  const char* name;
  std::function<void(KyDbBlockTableRecord*, KyDbObjectId member)> work;
  bool modified;
};

class DbUndoListSessions : public DbUndoLists, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(DbUndoListSessions, CloseTellsModifiedOnlyForARealChange) {
  kytest::setXData(ms(), {{1001, L"ZELV"}, {1000, L"kept"}});
  line(1);
  const KyDbObjectId member = live().front();
  ModifiedCount watch;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(ms(), KyDb::kForRead);
    rec->addReactor(&watch);
  }
  undo()->beginGroup(L"SESSION");
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(ms(), KyDb::kForWrite);
    ASSERT_EQ(rec.openStatus(), Zelv::eOk);
    GetParam().work(rec, member);
  }
  undo()->endGroup();
  EXPECT_EQ(watch.told, GetParam().modified ? 1 : 0);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(ms(), KyDb::kForRead);
    rec->removeReactor(&watch);
  }
}

void setKept(KyDbBlockTableRecord* rec, const wchar_t* text) {
  KyResBuf* rb = kytest::chain({{1001, L"ZELV"}, {1000, text}});
  EXPECT_EQ(rec->setXData(rb), Zelv::eOk);
  kyutRelRb(rb);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DbUndoListSessions,
    ::testing::Values(
        SessionCase{"the_same_data_again", [](auto* rec, auto) { setKept(rec, L"kept"); }, false},
        SessionCase{"other_data", [](auto* rec, auto) { setKept(rec, L"other"); }, true},
        SessionCase{"an_appended_entity",
                    [](auto* rec, auto) {
                      auto* c = new KyDbCircle({0, 0, 0}, 1);
                      EXPECT_EQ(rec->appendKyDbEntity(c), Zelv::eOk);
                      c->close();
                    },
                    true},
        // The member leaves the block's filed state as a copy filer files it.
        SessionCase{"a_member_erased_meanwhile",
                    [](auto* rec, KyDbObjectId member) {
                      setKept(rec, L"kept");
                      kytest::erase(member);
                    },
                    true},
        SessionCase{"a_member_erased_and_the_data_changed_back",
                    [](auto* rec, KyDbObjectId member) {
                      setKept(rec, L"other");
                      kytest::erase(member);
                      setKept(rec, L"kept");
                    },
                    true}),
    kytest::ByName());

}  // namespace
