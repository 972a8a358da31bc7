// The undo history of a drawing: each command's group, copy on first write, marks and rollback
// inside a command, recording switched off, and the UNDO, U, REDO and MREDO commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawing.h"
#include "host_session.h"
#include "ky/kyap.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kyhostcmd.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

// Tests compare whole drawings by census and single lines by start point. The helpers change the
// drawing directly, without a command, so a test that wants those changes in one undo step opens
// and ends the group itself.
class DbUndo : public HostSession {
 protected:
  KyDbUndoController* undo() const { return kydbHostUndoController(db()); }
  std::wstring census() const { return kydbCensusOf(db()); }
  std::vector<KyDbObjectId> modelSpace(bool includeErased = false) const {
    return kytest::entitiesOf(db()->modelSpaceId(), includeErased);
  }
  KyDbObjectId appendLine(const KyGePoint3d& a, const KyGePoint3d& b) {
    return kytest::addLine(db()->modelSpaceId(), a, b);
  }
  // Opens and closes the line on each call, so every move is a separate write and gets its own
  // image in the open group.
  void moveStart(KyDbObjectId id, const KyGePoint3d& p) {
    KyDbLine* line = nullptr;
    ASSERT_EQ(kydbOpenObject(line, id, KyDb::kForWrite), Zelv::eOk);
    line->setStartPoint(p);
    line->close();
  }
  // Opens erased lines too. If the line cannot be opened, a default point comes back and no
  // failure is reported here.
  KyGePoint3d startOf(KyDbObjectId id) {
    KyDbLine* line = nullptr;
    if (kydbOpenObject(line, id, KyDb::kForRead, true) != Zelv::eOk) return {};
    KyGePoint3d p = line->startPoint();
    line->close();
    return p;
  }
};

// What each read-back of an object looks like to its reactor.
struct StartPointWatch : KyDbObjectReactor {
  std::vector<double> startX;
  // Reads the line at the moment of the call, so the list shows the state after each single image
  // and not just the last one.
  void modifyUndone(const KyDbObject* o) override {
    if (auto* line = KyDbLine::cast(o)) startX.push_back(line->startPoint().x);
  }
};

struct CommandCase {
  const char* what;
  const wchar_t* script;
};

class DbUndoCommands : public DbUndo, public ::testing::WithParamInterface<CommandCase> {};

// A drawing with a line and a circle; the command of the row runs, and U takes the drawing
// back to what it was, REDO forward to what the command made, and U back again.
TEST_P(DbUndoCommands, UTakesTheCommandBackAndRedoBringsItAgain) {
  type(L"LINE 0,0 5,0 \nCIRCLE 10,10 2\n");
  const std::wstring before = census();
  // Counted after the two commands that set the scene, so the check below sees the groups of the
  // row's command alone: exactly one.
  const int groups = undo()->undoCount();
  type(GetParam().script);
  const std::wstring after = census();
  // Without this check a command that did nothing would pass the comparisons below, since before
  // and after would be equal.
  ASSERT_NE(after, before) << "the command changed nothing";
  EXPECT_EQ(undo()->undoCount(), groups + 1);

  type(L"U\n");
  EXPECT_EQ(census(), before);
  EXPECT_EQ(undo()->redoCount(), 1);
  type(L"REDO\n");
  EXPECT_EQ(census(), after);
  EXPECT_EQ(undo()->redoCount(), 0);
  type(L"U\n");
  EXPECT_EQ(census(), before);
}

INSTANTIATE_TEST_SUITE_P(Each, DbUndoCommands,
                         ::testing::Values(CommandCase{"append", L"LINE 1,1 2,2 3,1 \n"},
                                           CommandCase{"erase", L"ERASE ALL \n"},
                                           CommandCase{"layer", L"-LAYER M Walls \n"},
                                           CommandCase{"block of entities",
                                                       L"-BLOCK Door 0,0 ALL \n"}),
                         [](const auto& info) {
                           // GoogleTest takes letters, digits and underscores in a test name, so
                           // "block of entities" becomes block_of_entities.
                           std::string s = info.param.what;
                           for (char& c : s)
                             if (c == ' ') c = '_';
                           return s;
                         });

TEST_F(DbUndo, AnObjectOpenedTwiceInACommandComesBackThroughBothStates) {
  KyDbObjectId line = appendLine({0, 0, 0}, {9, 0, 0});
  StartPointWatch watch;
  {
    KyDbObject* o = nullptr;
    ASSERT_EQ(kydbOpenKyDbObject(o, line, KyDb::kForRead), Zelv::eOk);
    o->addReactor(&watch);
    o->close();
  }
  undo()->beginGroup(L"EDIT");
  moveStart(line, {1, 0, 0});
  moveStart(line, {2, 0, 0});
  undo()->endGroup();
  // The newest group stands first. It holds two images of the same line, one for each move: the
  // states with start X 0 and 1, which is why the undo passes through 1 on its way to 0.
  ASSERT_EQ(undo()->describeUndo().front(), L"EDIT: image KyDbLine " + line.handle().toString() +
                                                L", image KyDbLine " + line.handle().toString());

  size_t events = KyHostEventLog::get().mark();
  type(L"U\n");
  EXPECT_EQ(startOf(line).x, 0.0);
  // Each state read back is told at once, newest first.
  EXPECT_EQ(watch.startX, (std::vector<double>{1.0, 0.0}));
  int undone = 0;
  for (const std::wstring& e : eventsSince(events))
    if (e == L"modifyUndone KyDbLine " + line.handle().toString()) ++undone;
  EXPECT_EQ(undone, 2);

  watch.startX.clear();
  type(L"REDO\n");
  EXPECT_EQ(startOf(line).x, 2.0);
  EXPECT_EQ(watch.startX, (std::vector<double>{1.0, 2.0}));

  // watch is a local, so it must be detached before the test ends, or the line would keep a
  // reactor that is gone.
  KyDbObject* o = nullptr;
  ASSERT_EQ(kydbOpenKyDbObject(o, line, KyDb::kForRead), Zelv::eOk);
  o->removeReactor(&watch);
  o->close();
}

// A line that names its replays, as a module's object does; a plain line names none.
struct NamedReplayLine : KyDbLine {
  using KyDbLine::KyDbLine;
  // The cast to int keeps the text short: a start X of 1 gives "start 1" and not "start 1.000000".
  UndoReplay undoReplay() const override {
    return {L"line", L"start " + std::to_wstring(static_cast<int>(startPoint().x))};
  }
};

TEST_F(DbUndo, TheHostLogsEachReplayAnObjectNamesBeforeItsReactorsHearIt) {
  KyDbObjectId plain = appendLine({0, 0, 0}, {9, 0, 0});
  KyDbObjectId named;
  {
    // Appended by hand, because appendLine takes two points and cannot be given a line of this
    // class.
    KyDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(kydbOpenObject(ms, db()->modelSpaceId(), KyDb::kForWrite), Zelv::eOk);
    auto* line = new NamedReplayLine(KyGePoint3d{0, 0, 0}, KyGePoint3d{9, 0, 0});
    ASSERT_EQ(ms->appendKyDbEntity(named, line), Zelv::eOk);
    line->close();
    ms->close();
  }
  StartPointWatch watch;
  {
    KyDbObject* o = nullptr;
    ASSERT_EQ(kydbOpenKyDbObject(o, named, KyDb::kForRead), Zelv::eOk);
    o->addReactor(&watch);
    o->close();
  }
  undo()->beginGroup(L"EDIT");
  moveStart(named, {1, 0, 0});
  moveStart(named, {2, 0, 0});
  // This write is the last in the group and so the first undone, yet it leaves no entry in the
  // lists below: the plain line names no replay and has no reactor.
  moveStart(plain, {3, 0, 0});
  undo()->endGroup();

  const std::wstring h = named.handle().toString();
  // The log also holds the events of the command itself, so the filter keeps just the two kinds
  // compared here, each recognised by its prefix at position 0.
  auto replays = [&](size_t from) {
    std::vector<std::wstring> v;
    for (const std::wstring& e : eventsSince(from))
      if (e.rfind(L"undo ", 0) == 0 || e.rfind(L"modifyUndone ", 0) == 0) v.push_back(e);
    return v;
  };
  size_t events = KyHostEventLog::get().mark();
  type(L"U\n");
  // The pairs alternate, so each image is read back and told before the next one is read.
  EXPECT_EQ(replays(events), (std::vector<std::wstring>{
                                 L"undo line " + h + L" start 1", L"modifyUndone KyDbLine " + h,
                                 L"undo line " + h + L" start 0", L"modifyUndone KyDbLine " + h}));
  EXPECT_EQ(watch.startX, (std::vector<double>{1.0, 0.0}));
  events = KyHostEventLog::get().mark();
  type(L"REDO\n");
  EXPECT_EQ(replays(events), (std::vector<std::wstring>{
                                 L"undo line " + h + L" start 1", L"modifyUndone KyDbLine " + h,
                                 L"undo line " + h + L" start 2", L"modifyUndone KyDbLine " + h}));

  KyDbObject* o = nullptr;
  ASSERT_EQ(kydbOpenKyDbObject(o, named, KyDb::kForRead), Zelv::eOk);
  o->removeReactor(&watch);
  o->close();
}

TEST_F(DbUndo, AnUndoneAppendIsErasedAndItsReactorsAreTold) {
  undo()->beginGroup(L"ADD");
  KyDbObjectId line = appendLine({0, 0, 0}, {1, 1, 0});
  undo()->endGroup();
  type(L"U\n");
  // Undoing an append erases the line instead of deleting it, so its id stays usable and REDO
  // brings back the entity under the same id.
  EXPECT_TRUE(line.isErased());
  EXPECT_TRUE(modelSpace().empty());
  EXPECT_TRUE(KyHostEventLog::get().contains(L"commandEnded U"));
  type(L"REDO\n");
  EXPECT_FALSE(line.isErased());
  EXPECT_EQ(modelSpace(), std::vector<KyDbObjectId>{line});
}

// The block's filed state in the history keeps its erased member, so undoing the later
// command does not drop it from the block before the erase is undone.
TEST_F(DbUndo, AnErasedEntityComesBackAfterALaterChangeToItsBlockIsUndone) {
  type(L"LINE 0,0 1,0 \n");
  const std::wstring before = census();
  type(L"ERASE L \nCIRCLE 0,0 1\nUNDO 2\n");
  EXPECT_EQ(census(), before);
  ASSERT_EQ(modelSpace().size(), 1u);
}

TEST_F(DbUndo, UndoToTheMarkTakesBackOnlyWhatFollowsItAndLeavesNothingToRedo) {
  KyDbObjectId kept = appendLine({0, 0, 0}, {1, 0, 0});
  undo()->beginGroup(L"WORK");
  moveStart(kept, {5, 0, 0});
  // The start X is 5 at the mark. The appended line and the move to 7 follow it, so the rollback
  // ends with 5 and the group still open.
  ASSERT_EQ(undo()->control(KyDbUndo::kMark), Zelv::eOk);
  KyDbObjectId dropped = appendLine({0, 0, 0}, {2, 0, 0});
  moveStart(kept, {7, 0, 0});
  ASSERT_EQ(undo()->control(KyDbUndo::kUndoToMark), Zelv::eOk);
  EXPECT_TRUE(dropped.isErased());
  EXPECT_EQ(startOf(kept).x, 5.0);
  // The mark went with what followed it; a second rollback finds none and changes nothing.
  ASSERT_EQ(undo()->undoToMark(1), Zelv::eKeyNotFound);
  EXPECT_EQ(startOf(kept).x, 5.0);
  // The group goes on recording after a rollback. The later U takes back this move and the one to
  // 5 together and so reaches 0.
  moveStart(kept, {3, 0, 0});
  undo()->endGroup();

  EXPECT_EQ(undo()->redoCount(), 0);
  type(L"U\n");
  EXPECT_EQ(startOf(kept).x, 0.0);
  EXPECT_TRUE(dropped.isErased());
}

TEST_F(DbUndo, ANestedGroupRolledBackLeavesAGroupWithNothingAndIsDropped) {
  const int groups = undo()->undoCount();
  const std::wstring before = census();
  undo()->beginGroup(L"TEST");
  // Beginning a nested group also sets a bound that kUndoToMark can roll back to, even after the
  // nested group has ended, so no kMark is needed.
  ASSERT_EQ(undo()->control(KyDbUndo::kBeginGroup), Zelv::eOk);
  appendLine({0, 0, 0}, {1, 0, 0});
  appendLine({0, 0, 0}, {0, 1, 0});
  ASSERT_EQ(undo()->control(KyDbUndo::kEndGroup), Zelv::eOk);
  ASSERT_EQ(undo()->control(KyDbUndo::kUndoToMark), Zelv::eOk);
  // Both lines were rolled back, so the outer group ends empty: endGroup succeeds, but the count
  // of undo steps stays as it was.
  EXPECT_EQ(undo()->endGroup(), Zelv::eOk);
  EXPECT_FALSE(undo()->isGroupOpen());
  EXPECT_EQ(undo()->undoCount(), groups);
  EXPECT_EQ(census(), before);
}

TEST_F(DbUndo, WritesWithRecordingOffLeaveNoTrace) {
  type(L"LINE 0,0 1,0 \n");
  const std::vector<std::wstring> history = undo()->describeUndo();
  const std::wstring before = census();
  // A temporary record, made and erased with recording off, as the editor makes its own.
  undo()->beginGroup(L"TEMP");
  KyDbObjectId temp;
  {
    // The guard turns recording on again when this scope ends, so everything done to the temporary
    // line must happen inside it.
    KyDbUndoRecordingOff off(db());
    EXPECT_FALSE(undo()->isRecording());
    temp = appendLine({0, 0, 0}, {0, 3, 0});
    moveStart(temp, {0, 1, 0});
    KyDbObject* o = nullptr;
    ASSERT_EQ(kydbOpenKyDbObject(o, temp, KyDb::kForWrite), Zelv::eOk);
    // The line is erased before recording resumes; erased later, it would leave an entry in the
    // group.
    o->erase();
    o->close();
  }
  EXPECT_TRUE(undo()->isRecording());
  undo()->endGroup();
  // TEMP recorded nothing and was dropped, so the history still ends with the LINE command.
  EXPECT_EQ(undo()->describeUndo(), history);
  EXPECT_EQ(census(), before);
  // U takes back the LINE command; the temporary line stays erased.
  type(L"U\nREDO\nU\n");
  EXPECT_TRUE(temp.isErased());
  EXPECT_TRUE(modelSpace().empty());
  EXPECT_EQ(undo()->undoCount(), 0);
}

TEST_F(DbUndo, UndoCountMarkBackAndMredo) {
  type(L"LINE 0,0 1,0 \nUNDO Mark\nLINE 0,0 2,0 \nLINE 0,0 3,0 \nLINE 0,0 4,0 \n");
  ASSERT_EQ(modelSpace().size(), 4u);

  size_t from = mark();
  type(L"UNDO 2\n");
  EXPECT_EQ(modelSpace().size(), 2u);
  EXPECT_NE(since(from).find(L"Undone: LINE\nUndone: LINE"), std::wstring::npos) << since(from);
  type(L"MREDO All\n");
  EXPECT_EQ(modelSpace().size(), 4u);

  type(L"UNDO Back\n");
  EXPECT_EQ(modelSpace().size(), 1u);  // back to the mark, which is used up
  type(L"MREDO 1\n");
  EXPECT_EQ(modelSpace().size(), 2u);
  type(L"MREDO Last\n");
  EXPECT_EQ(modelSpace().size(), 3u);

  type(L"UNDO Back Yes\n");  // no mark left: everything goes, once the user agrees
  EXPECT_TRUE(modelSpace().empty());
  EXPECT_EQ(undo()->undoCount(), 0);
  from = mark();
  type(L"U\n");
  EXPECT_NE(since(from).find(L"There is nothing to undo."), std::wstring::npos);
}

// Four lines, one command each; the row's replay runs on them. REDO gives back all that the
// last UNDO or U took, MREDO one group at a time; UNDO Back without a mark asks first.
struct ReplayCase {
  const char* name;
  const wchar_t* typed;
  size_t lines;  // left in model space
  bool asked;    // whether the question of undoing everything was put
};
class DbUndoReplay : public DbUndo, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(DbUndoReplay, LeavesTheLinesOfTheRow) {
  type(L"LINE 0,0 1,0 \nLINE 0,0 2,0 \nLINE 0,0 3,0 \nLINE 0,0 4,0 \n");
  ASSERT_EQ(modelSpace().size(), 4u);
  size_t from = mark();
  type(GetParam().typed);
  EXPECT_EQ(modelSpace().size(), GetParam().lines) << since(from);
  // The question is looked for in the output since the row began, so a row also fails when it is
  // put without need.
  EXPECT_EQ(
      since(from).find(L"This will undo everything. OK? [Yes/No] <Yes>: ") != std::wstring::npos,
      GetParam().asked)
      << since(from);
}

// Every row starts from 4 lines. In redo_gives_back_only_the_last_undo, UNDO 2 leaves 2, MREDO 1
// gives 3, UNDO 2 leaves 1, the first REDO gives those two back for 3, and the other two find
// nothing. The fourth line, taken by the first UNDO, stays out.
INSTANTIATE_TEST_SUITE_P(
    Table, DbUndoReplay,
    ::testing::Values(ReplayCase{"redo_after_undo_3", L"UNDO 3\nREDO\n", 4, false},
                      ReplayCase{"redo_after_u", L"U\nREDO\n", 4, false},
                      ReplayCase{"redo_gives_back_only_the_last_u", L"UNDO 2\nU\nREDO\n", 2, false},
                      ReplayCase{"second_redo_finds_nothing", L"UNDO 3\nREDO\nREDO\n", 4, false},
                      ReplayCase{"mredo_after_undo_3", L"UNDO 3\nMREDO 1\n", 2, false},
                      ReplayCase{"redo_after_mredo_gives_the_rest", L"UNDO 3\nMREDO 1\nREDO\n", 4,
                                 false},
                      ReplayCase{"redo_gives_back_only_the_last_undo",
                                 L"UNDO 2\nMREDO 1\nUNDO 2\nREDO\nREDO\nREDO\n", 3, false},
                      ReplayCase{"redo_after_undo_back", L"UNDO Back Yes\nREDO\n", 4, true},
                      ReplayCase{"undo_back_no_changes_nothing", L"UNDO Back No\n", 4, true},
                      ReplayCase{"undo_back_enter_agrees", L"UNDO Back\n\n", 0, true},
                      ReplayCase{"undo_back_to_a_mark_does_not_ask",
                                 L"UNDO Mark\nLINE 0,0 5,0 \nUNDO Back\n", 4, false}),
    kytest::ByName());

TEST_F(DbUndo, ACommandThatRecordsClearsWhatCouldBeRedone) {
  type(L"LINE 0,0 1,0 \nU\n");
  EXPECT_EQ(undo()->redoCount(), 1);
  type(L"SETVAR BACTIONBARMODE 0\n");  // a session variable: nothing in the drawing
  EXPECT_EQ(undo()->redoCount(), 1);
  // A command that records closes the way forward: the undone line can no longer be redone, so the
  // circle is the one entity left.
  type(L"CIRCLE 0,0 1\n");
  EXPECT_EQ(undo()->redoCount(), 0);
  size_t from = mark();
  type(L"REDO\n");
  EXPECT_NE(since(from).find(L"There is nothing to redo."), std::wstring::npos);
  EXPECT_EQ(modelSpace().size(), 1u);
}

// Steps inside one command's group on a line whose start X tells what was taken back: a
// roll-back to a numbered mark takes back only what came after that mark, whatever marks were
// set after it, and a mark that does not stand in the open group changes nothing.
struct MarkStep {
  // kMark and kBack work with numbered marks kept in the case's slots, while kBackLast gives no
  // number and rolls back to the latest bound. kNextGroup ends the group and starts another at
  // once.
  enum Op { kMove, kMark, kBack, kBackLast, kBegin, kEnd, kRecordingOff, kRecordingOn, kNextGroup };
  Op op;
  double x = 0;  // kMove: the new start X
  int slot = 0;  // kMark, kBack: which of the case's marks
  // What the step must return. The kMove and recording steps yield no status of their own and
  // count as eOk.
  Zelv::ErrorStatus status = Zelv::eOk;
};

struct MarkCase {
  const char* name;
  std::vector<MarkStep> steps;
  double endX;
};

using S = MarkStep;
// Each step reads as operation, x, slot, status. In the first case the line goes to 1, mark 0 is
// set, then 2, mark 1, then 3. Rolling back to mark 0 gives 1 and takes mark 1 with it, so the
// second roll-back finds no such mark. In the last case the inner roll-back undoes the move to 2
// but keeps the nested group open; after the move to 3 and the end, the last one goes back to its
// begin and leaves 1.
const MarkCase kMarkCases[] = {
    {"OwnMarkPastAnInnerMarkLeftStanding",
     {{S::kMove, 1},
      {S::kMark, 0, 0},
      {S::kMove, 2},
      {S::kMark, 0, 1},
      {S::kMove, 3},
      {S::kBack, 0, 0},
      {S::kBack, 0, 1, Zelv::eKeyNotFound}},
     1},
    {"InnerMarkThenOuterMark",
     {{S::kMark, 0, 0},
      {S::kMove, 2},
      {S::kMark, 0, 1},
      {S::kMove, 3},
      {S::kBack, 0, 1},
      {S::kMove, 4},
      {S::kBack, 0, 0}},
     0},
    {"AMarkTakenBackOnceIsGone",
     {{S::kMove, 1},
      {S::kMark, 0, 0},
      {S::kMove, 2},
      {S::kBack, 0, 0},
      {S::kMove, 3},
      {S::kBack, 0, 0, Zelv::eKeyNotFound}},
     3},
    {"AMarkNeverSetChangesNothing",
     {{S::kMove, 1}, {S::kMark, 0, 0}, {S::kMove, 2}, {S::kBack, 0, 1, Zelv::eKeyNotFound}},
     2},
    {"AMarkOfAnEarlierCommandChangesNothing",
     {{S::kMark, 0, 0},
      {S::kMove, 2},
      {S::kNextGroup},
      {S::kMove, 3},
      {S::kBack, 0, 0, Zelv::eKeyNotFound}},
     3},
    {"AMarkSetWhileRecordingIsOffStillBoundsTheRollBack",
     {{S::kMove, 1},
      {S::kRecordingOff},
      {S::kMark, 0, 0},
      {S::kRecordingOn},
      {S::kMove, 2},
      {S::kBack, 0, 0}},
     1},
    {"NoMarkAtAllChangesNothing", {{S::kMove, 1}, {S::kBackLast, 0, 0, Zelv::eKeyNotFound}}, 1},
    {"ANestedGroupOpenedAfterTheMarkBlocksItUntilItEnds",
     {{S::kMark, 0, 0},
      {S::kBegin},
      {S::kMove, 2},
      {S::kBack, 0, 0, Zelv::eInvalidOpenState},
      {S::kEnd},
      {S::kBack, 0, 0}},
     0},
    {"TheLastBoundInsideAnOpenNestedGroupKeepsItsBegin",
     {{S::kMove, 1},
      {S::kBegin},
      {S::kMove, 2},
      {S::kBackLast},
      {S::kMove, 3},
      {S::kEnd},
      {S::kBackLast}},
     1},
};

class DbUndoMarks : public DbUndo, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(DbUndoMarks, ARollBackTakesBackOnlyWhatFollowsItsOwnMark) {
  KyDbObjectId kept = appendLine({0, 0, 0}, {10, 0, 0});
  KyDbUndoController* ctl = db()->undoController();
  ASSERT_EQ(ctl, undo());
  ASSERT_EQ(ctl->beginGroup(L"WORK"), Zelv::eOk);
  // 0 is no mark's number, so a slot that was not set makes undoToMark answer eKeyNotFound.
  unsigned marks[2] = {0, 0};
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const MarkStep& st = GetParam().steps[i];
    Zelv::ErrorStatus es = Zelv::eOk;
    switch (st.op) {
      case S::kMove:
        moveStart(kept, {st.x, 0, 0});
        break;
      case S::kMark:
        // The number goes into the step's slot, so a later step can name this mark even after
        // others have been set.
        es = ctl->setMark(KyDbUndo::kMark, 0, &marks[st.slot]);
        EXPECT_NE(marks[st.slot], 0u);
        break;
      case S::kBack:
        es = ctl->undoToMark(KyDbUndo::kUndoToMark, marks[st.slot]);
        break;
      case S::kBackLast:
        es = ctl->control(KyDbUndo::kUndoToMark);
        break;
      case S::kBegin:
        es = ctl->control(KyDbUndo::kBeginGroup);
        break;
      case S::kEnd:
        es = ctl->control(KyDbUndo::kEndGroup);
        break;
      case S::kRecordingOff:
      case S::kRecordingOn:
        ctl->setRecording(st.op == S::kRecordingOn);
        break;
      case S::kNextGroup:
        // The slots keep their numbers across the change of group, so a later kBack can name a
        // mark of the group that has ended.
        es = ctl->endGroup();
        if (es == Zelv::eOk) es = ctl->beginGroup(L"NEXT");
        break;
    }
    EXPECT_EQ(es, st.status) << "step " << i;
  }
  EXPECT_EQ(startOf(kept).x, GetParam().endX);
  // Depth 1 means that the nested groups of the case are all closed and that no roll-back has
  // closed the outer one.
  EXPECT_EQ(ctl->groupDepth(), 1);
  EXPECT_EQ(ctl->endGroup(), Zelv::eOk);
}

INSTANTIATE_TEST_SUITE_P(Marks, DbUndoMarks, ::testing::ValuesIn(kMarkCases), kytest::ByName());

TEST_F(DbUndo, AMarkRefusedOutsideAGroupGivesNoNumberAndRollsNothingBack) {
  KyDbObjectId kept = appendLine({0, 0, 0}, {10, 0, 0});
  // 7 is there to be overwritten: a refusal must set the number to 0, so that a stale value cannot
  // be taken for a mark.
  unsigned mark = 7;
  EXPECT_EQ(undo()->setMark(KyDbUndo::kMark, 0, &mark), Zelv::eNotApplicable);
  EXPECT_EQ(mark, 0u);
  // The kind is checked before the group: kBeginGroup is invalid input even here, outside a group,
  // where kMark gives eNotApplicable.
  EXPECT_EQ(undo()->setMark(KyDbUndo::kBeginGroup, 0, &mark), Zelv::eInvalidInput);
  undo()->beginGroup(L"WORK");
  moveStart(kept, {4, 0, 0});
  EXPECT_EQ(undo()->undoToMark(KyDbUndo::kUndoToMark, mark), Zelv::eKeyNotFound);
  EXPECT_EQ(undo()->undoToMark(KyDbUndo::kMark, mark), Zelv::eInvalidInput);
  EXPECT_EQ(startOf(kept).x, 4.0);
  undo()->endGroup();
  EXPECT_EQ(undo()->undoToMark(KyDbUndo::kUndoToMark, 1u), Zelv::eNotApplicable);
}

TEST_F(DbUndo, WrongControlCallsAreRefusedAndChangeNothing) {
  EXPECT_EQ(undo()->control(2), Zelv::eInvalidInput);
  EXPECT_EQ(undo()->setMark(), Zelv::eNotApplicable);  // outside a group
  EXPECT_EQ(undo()->undoToMark(), Zelv::eNotApplicable);
  EXPECT_EQ(undo()->endGroup(), Zelv::eNotApplicable);
  EXPECT_EQ(undo()->setMark(8), Zelv::eInvalidInput);
  EXPECT_FALSE(undo()->isGroupOpen());
  EXPECT_EQ(undo()->undoCount(), 0);

  // Groups are not replayed from inside a group.
  undo()->beginGroup(L"OUTER");
  // undoGroups answers with the number of groups it took back, so a refusal shows as 0 and not as
  // an error status.
  EXPECT_EQ(undo()->undoGroups(1), 0);
  EXPECT_EQ(undo()->placeMark(), Zelv::eInvalidOpenState);
  undo()->endGroup();
}

// A drawing read over the database's content drops a history that names objects now gone.
TEST_F(DbUndo, ReplacedContentLeavesNothingToUndo) {
  type(L"LINE 0,0 1,0 \nCIRCLE 0,0 1\nU\n");
  // One group to undo and one to redo, so that the reading below has something to drop on both
  // sides.
  ASSERT_EQ(undo()->undoCount(), 1);
  ASSERT_EQ(undo()->redoCount(), 1);
  std::string text;
  ASSERT_EQ(db()->writeDwgBuffer(text), Zelv::eOk);
  undo()->beginGroup(L"READ");
  // The reading drops the recorded steps but keeps READ open, so the line appended next is
  // recorded in it and makes the single group counted below.
  ASSERT_EQ(db()->readDwgBuffer(text.data(), text.size()), Zelv::eOk);
  EXPECT_TRUE(undo()->isGroupOpen());
  appendLine({0, 0, 0}, {0, 5, 0});
  undo()->endGroup();
  EXPECT_EQ(undo()->redoCount(), 0);
  ASSERT_EQ(undo()->undoCount(), 1);  // the line appended after the reading
  type(L"U\n");
  // The line that came from the file stays, because the reading itself is no undo step.
  EXPECT_EQ(modelSpace().size(), 1u);
  size_t from = mark();
  type(L"U\n");
  EXPECT_NE(since(from).find(L"There is nothing to undo."), std::wstring::npos);
  EXPECT_EQ(modelSpace().size(), 1u);
}

TEST_F(DbUndo, TheWindowConfigurationIsUndoneAndRedoneWithItsCommand) {
  undo()->beginGroup(L"EDIT");
  kyedSetWindowConfiguration(doc(), true);
  kyedSetWindowConfiguration(doc(), true);  // no change, nothing recorded
  undo()->endGroup();
  ASSERT_EQ(undo()->describeUndo().front(), L"EDIT: window configuration");
  EXPECT_TRUE(kyedGetWindowConfiguration(doc()));
  type(L"U\n");
  EXPECT_FALSE(kyedGetWindowConfiguration(doc()));
  type(L"REDO\n");
  EXPECT_TRUE(kyedGetWindowConfiguration(doc()));
  type(L"U\n");
  EXPECT_FALSE(kyedGetWindowConfiguration(doc()));
}

// Runs as the body of a command and takes no arguments, so it finds the drawing as the working
// database. It returns with the group it began still open, which is the state the test below
// needs.
void leaveAGroupOpen() {
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  kydbHostUndoController(db)->beginGroup();
  KyDbCircle* c = new KyDbCircle({0, 0, 0}, 1);
  KyDbBlockTableRecord* ms = nullptr;
  ASSERT_EQ(kydbOpenObject(ms, db->modelSpaceId(), KyDb::kForWrite), Zelv::eOk);
  ms->appendKyDbEntity(c);
  c->close();
  ms->close();
}

// A command that leaves a nested group open has it closed with its own group, and U takes the
// whole command back.
TEST_F(DbUndo, AGroupLeftOpenByACommandIsClosedWithIt) {
  kyedHostAddBuiltin(L"LEAKGROUP", &leaveAGroupOpen);
  type(L"LEAKGROUP\n");
  EXPECT_FALSE(undo()->isGroupOpen());
  auto diags = takeDiagnostics(KyDiag::kOther);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].text, L"command LEAKGROUP left an undo group open");
  ASSERT_EQ(modelSpace().size(), 1u);
  type(L"U\n");
  EXPECT_TRUE(modelSpace().empty());
  // The command is registered with the host and not with the fixture, so it is removed here to
  // keep it out of later tests.
  kyedHostRemoveBuiltin(L"LEAKGROUP");
}

short tileMode() {
  KyResBuf rb{};
  EXPECT_EQ(kyedGetVar(L"TILEMODE", &rb), KyRt::kNorm);
  return rb.resval.rint;
}

// Drawing variables go back and forth with their command, telling the reactors each time.
TEST_F(DbUndo, DrawingVariablesAreUndoneAndRedoneWithTheirCommand) {
  ASSERT_EQ(tileMode(), 1);
  // TILEMODE belongs to the drawing, so SETVAR records an undo step here, which it does not do for
  // a session variable such as BACTIONBARMODE.
  type(L"SETVAR TILEMODE 0\n");
  ASSERT_EQ(tileMode(), 0);
  size_t events = KyHostEventLog::get().mark();
  type(L"U\n");
  EXPECT_EQ(tileMode(), 1);
  auto after = eventsSince(events);
  // The search starts at the mark taken after SETVAR, so the entry can come from U alone, and its
  // value 1 is the restored one.
  EXPECT_NE(std::find(after.begin(), after.end(), L"sysVarChanged TILEMODE 1"), after.end());
  type(L"REDO\n");
  EXPECT_EQ(tileMode(), 0);
  type(L"U\n");
  EXPECT_EQ(tileMode(), 1);
}

TEST_F(DbUndo, AnObjectOpenElsewhereIsNotOverwrittenByTheReplay) {
  KyDbObjectId line = appendLine({0, 0, 0}, {1, 0, 0});
  undo()->beginGroup(L"EDIT");
  moveStart(line, {4, 0, 0});
  undo()->endGroup();
  // This read-open is held while U runs. The replay cannot write to the line then, so it leaves
  // the move in place and reports that instead.
  KyDbObject* reader = nullptr;
  ASSERT_EQ(kydbOpenKyDbObject(reader, line, KyDb::kForRead), Zelv::eOk);
  type(L"U\n");
  reader->close();
  EXPECT_EQ(startOf(line).x, 4.0);
  auto diags = takeDiagnostics(KyDiag::kOther);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_NE(diags[0].text.find(L"it is open"), std::wstring::npos);
}

}  // namespace
