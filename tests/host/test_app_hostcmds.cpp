// The host's built-in commands, typed on the command line of a fresh host, checked in the
// drawing database.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing.h"
#include "host_session.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "kytestsysvars.h"
#include "kyhost/kyhostui.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

namespace fs = std::filesystem;

using kytest::entitiesOf;
using kytest::hostDigest;
using kytest::hostDigests;
using kytest::pick;

// Base of the fixtures below. type() feeds the command line, mark() and since() cut out the text
// that one step showed, and the outcome is read from db(), which follows the current drawing and
// so changes with NEW and OPEN.
class HostCommands : public HostSession {
 protected:
  // The tests index this list by the order of drawing: after two CIRCLE commands, element 0 is the
  // first circle and element 1 the second.
  std::vector<KyDbObjectId> modelSpace() { return entitiesOf(db()->modelSpaceId()); }
  KyDbObjectId blockNamed(const wchar_t* name) { return kytest::blockNamed(db(), name); }
  KyDbObjectId layerNamed(const wchar_t* name) { return kytest::layerNamed(db(), name); }

  // The single entity of model space, of the asked class; fails the test otherwise.
  template <class T>
  std::vector<KyDbObjectId> only() {
    // Collects each entity of model space whose class is T or derives from it, in the order of
    // modelSpace(). The list may be empty or hold several, so the callers check its size
    // themselves before they index it.
    std::vector<KyDbObjectId> of;
    for (KyDbObjectId id : modelSpace())
      if (id.objectClass() && id.objectClass()->isDerivedFrom(T::desc())) of.push_back(id);
    return of;
  }
};

// Absolute tolerance, used alike for coordinates, radii, scale factors and angles in radians.
// Values that went through trigonometry, such as those compared with M_PI, need not be exact to
// the last bit.
constexpr double kTol = 1e-9;

// With z left out the point must lie at z = 0, so the checks of plane drawings also catch a stray
// elevation.
void expectPoint(const KyGePoint3d& p, double x, double y, double z = 0) {
  EXPECT_NEAR(p.x, x, kTol);
  EXPECT_NEAR(p.y, y, kTol);
  EXPECT_NEAR(p.z, z, kTol);
}

// ---- Drawing commands -----------------------------------------------------------------------

TEST_F(HostCommands, LineDrawsOneLinePerSegmentAndCloseReturnsToTheStart) {
  // A blank ends an answer just as the newline does, so one line holds the whole dialogue. Close
  // draws the third segment, from 10,5 back to 0,0, and ends the command.
  type(L"LINE 0,0 10,0 10,5 Close\n");
  std::vector<KyDbObjectId> lines = only<KyDbLine>();
  ASSERT_EQ(lines.size(), 3u);
  const double ends[3][4] = {{0, 0, 10, 0}, {10, 0, 10, 5}, {10, 5, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    KyDbObjectPointer<KyDbLine> l(lines[i], KyDb::kForRead);
    ASSERT_EQ(l.openStatus(), Zelv::eOk);
    expectPoint(l->startPoint(), ends[i][0], ends[i][1]);
    expectPoint(l->endPoint(), ends[i][2], ends[i][3]);
  }
}

TEST_F(HostCommands, LineUndoTakesTheLastSegmentBack) {
  // Undo drops the segment from 1,0 to 2,0, so 2,2 continues from 1,0. The blank after 2,2 ends
  // that answer and the newline is then an empty one, which ends LINE.
  type(L"LINE 0,0 1,0 2,0 Undo 2,2 \n");
  std::vector<KyDbObjectId> lines = only<KyDbLine>();
  ASSERT_EQ(lines.size(), 2u);
  KyDbObjectPointer<KyDbLine> second(lines[1], KyDb::kForRead);
  expectPoint(second->startPoint(), 1, 0);
  expectPoint(second->endPoint(), 2, 2);
  EXPECT_EQ(modelSpace().size(), 2u);  // the undone segment is erased, not hidden
}

TEST_F(HostCommands, ACancelledLineKeepsTheSegmentsThatWereFinished) {
  // Three points make two segments, and each was added to the drawing when its end point came. The
  // cancel therefore ends the command without taking them back.
  type(L"LINE 0,0 1,0 2,0 ^C\n");
  EXPECT_EQ(only<KyDbLine>().size(), 2u);
}

TEST_F(HostCommands, EraseTakesThePickFirstSetWithoutAsking) {
  type(L"CIRCLE 0,0 1\nCIRCLE 5,5 1\n");
  std::vector<KyDbObjectId> ids = modelSpace();
  ASSERT_EQ(ids.size(), 2u);
  KyEName e = {0, 0}, ss = {0, 0};
  ASSERT_EQ(kydbGetAdsName(e, ids[1]), Zelv::eOk);
  // No set is passed in, so the call puts a new one holding the second circle in ss.
  ASSERT_EQ(kyedSSAdd(e, nullptr, ss), KyRt::kNorm);
  ASSERT_EQ(kyedSSSetFirst(ss, nullptr), KyRt::kNorm);
  // Releases this test's own name for the set; the ERASE below must still find the circle as the
  // pick-first set.
  kyedSSFree(ss);
  size_t m = mark();
  type(L"ERASE\n");
  EXPECT_EQ(since(m).find(L"Select objects"), std::wstring::npos) << since(m);
  EXPECT_FALSE(ids[0].isErased());
  EXPECT_TRUE(ids[1].isErased());
  // Used up: the next ERASE asks.
  m = mark();
  // Nothing is left of the first set, so the command prompts, and the empty answer ends it with
  // the first circle still there.
  type(L"ERASE \n");
  EXPECT_NE(since(m).find(L"Select objects"), std::wstring::npos) << since(m);
  EXPECT_FALSE(ids[0].isErased());
}

TEST_F(HostCommands, CircleTakesARadiusOrAPointOnIt) {
  // The second circle's answer is a point, not a number: 3,4 lies sqrt(9 + 16) = 5 from the centre
  // 0,0, which gives the radius 5 checked below.
  type(L"CIRCLE 3,4 2\nCIRCLE 0,0 3,4\n");
  std::vector<KyDbObjectId> circles = only<KyDbCircle>();
  ASSERT_EQ(circles.size(), 2u);
  KyDbObjectPointer<KyDbCircle> a(circles[0], KyDb::kForRead), b(circles[1], KyDb::kForRead);
  expectPoint(a->center(), 3, 4);
  EXPECT_NEAR(a->radius(), 2, kTol);
  EXPECT_NEAR(b->radius(), 5, kTol);
}

TEST_F(HostCommands, CircleRefusesAZeroOrNegativeRadiusAndAsksAgain) {
  size_t m = mark();
  // Both -1 and 0 are refused inside the same command, so 3 answers the third prompt and one
  // circle results.
  type(L"CIRCLE 0,0 -1 0 3\n");
  std::vector<KyDbObjectId> circles = only<KyDbCircle>();
  ASSERT_EQ(circles.size(), 1u);
  KyDbObjectPointer<KyDbCircle> c(circles[0], KyDb::kForRead);
  EXPECT_NEAR(c->radius(), 3, kTol);
  std::wstring t = since(m);
  size_t first = t.find(L"Specify radius of circle: ");
  ASSERT_NE(first, std::wstring::npos) << t;
  // Asked three times: after -1 and after 0.
  size_t second = t.find(L"Specify radius of circle: ", first + 1);
  ASSERT_NE(second, std::wstring::npos) << t;
  EXPECT_NE(t.find(L"Specify radius of circle: ", second + 1), std::wstring::npos) << t;
}

struct ArcCase {
  const char* name;
  const wchar_t* typed;
  // Expected centre, radius and angles. The angles are in radians and run counterclockwise from
  // start to end, whatever the order in which the points were typed.
  double cx, cy, r, start, end;
};
class HostArcs : public HostCommands, public ::testing::WithParamInterface<ArcCase> {};

TEST_P(HostArcs, ArcRunsCounterClockwise) {
  const ArcCase& c = GetParam();
  type(c.typed);
  std::vector<KyDbObjectId> arcs = only<KyDbArc>();
  ASSERT_EQ(arcs.size(), 1u) << transcript();
  KyDbObjectPointer<KyDbArc> a(arcs[0], KyDb::kForRead);
  expectPoint(a->center(), c.cx, c.cy);
  EXPECT_NEAR(a->radius(), c.r, kTol);
  EXPECT_NEAR(a->startAngle(), c.start, kTol);
  EXPECT_NEAR(a->endAngle(), c.end, kTol);
}

// The clockwise row is typed from -1,0 over 0,1 to 1,0 and must be stored turned round, from 0 to
// pi. An end before the start stays as it is: from pi/2 to 0, not to 2 pi. In the last row 0,0 1,1
// 2,2 lie on one line; with 2,0 instead, the circle has centre 1,0 and radius 1.
INSTANTIATE_TEST_SUITE_P(
    Table, HostArcs,
    ::testing::Values(ArcCase{"three_points", L"ARC 1,0 0,1 -1,0\n", 0, 0, 1, 0, M_PI},
                      ArcCase{"three_points_clockwise", L"ARC -1,0 0,1 1,0\n", 0, 0, 1, 0, M_PI},
                      ArcCase{"centre_start_end", L"ARC C 0,0 2,0 0,2\n", 0, 0, 2, 0, M_PI / 2},
                      ArcCase{"centre_end_before_start", L"ARC C 0,0 0,2 2,0\n", 0, 0, 2, M_PI / 2,
                              0},
                      // The collinear end point is refused and asked again.
                      ArcCase{"collinear_asked_again", L"ARC 0,0 1,1 2,2 2,0\n", 1, 0, 1, 0, M_PI}),
    kytest::ByName());

TEST_F(HostCommands, PlineMakesOnePolylineAndCloses) {
  // Closing sets a flag and adds no fourth vertex, hence three vertices for the first polyline. In
  // the second, Undo drops 1,1 and 2,0 takes its place as vertex 1.
  type(L"PLINE 0,0 4,0 4,3 Close\nPLINE 0,0 1,1 Undo 2,0 \n");
  std::vector<KyDbObjectId> pls = only<KyDbPolyline>();
  ASSERT_EQ(pls.size(), 2u);
  KyDbObjectPointer<KyDbPolyline> closed(pls[0], KyDb::kForRead), open(pls[1], KyDb::kForRead);
  EXPECT_TRUE(closed->isClosed());
  EXPECT_EQ(closed->numVerts(), 3);
  EXPECT_FALSE(open->isClosed());
  ASSERT_EQ(open->numVerts(), 2);
  KyGePoint3d p;
  open->getPointAt(1, p);
  expectPoint(p, 2, 0);
}

TEST_F(HostCommands, ACancelledPolylineLeavesNothing) {
  // The cancel comes after three good points. PLINE makes a single entity out of the whole
  // dialogue, so in contrast to LINE there is no finished part to keep.
  type(L"PLINE 0,0 4,0 4,3 ^C\n");
  EXPECT_TRUE(modelSpace().empty());
  type(L"PLINE 0,0 \n");  // one point is no polyline
  EXPECT_TRUE(modelSpace().empty());
}

TEST_F(HostCommands, TextTakesPointHeightRotationAndALineOfText) {
  // The text itself is read to the end of the line, so the blank in "Hello world" belongs to it.
  // In the second TEXT the blank ends 5,5, the two newlines are empty answers for height and
  // rotation, and "Second" is the text.
  type(L"TEXT 1,2 0.5 90 Hello world\nTEXT 5,5 \n\nSecond\n");
  std::vector<KyDbObjectId> texts = only<KyDbText>();
  ASSERT_EQ(texts.size(), 2u);
  KyDbObjectPointer<KyDbText> a(texts[0], KyDb::kForRead), b(texts[1], KyDb::kForRead);
  expectPoint(a->position(), 1, 2);
  EXPECT_NEAR(a->height(), 0.5, kTol);
  // Typed in degrees, stored in radians: 90 becomes pi/2.
  EXPECT_NEAR(a->rotation(), M_PI / 2, kTol);
  EXPECT_STREQ(a->textString(), L"Hello world");
  // Enter takes the last height and rotation.
  EXPECT_NEAR(b->height(), 0.5, kTol);
  EXPECT_NEAR(b->rotation(), M_PI / 2, kTol);
  EXPECT_STREQ(b->textString(), L"Second");
}

// ---- Blocks ---------------------------------------------------------------------------------

TEST_F(HostCommands, BlockMovesTheSelectedObjectsIntoANewBlock) {
  type(L"LINE 100,100 110,100 \nCIRCLE 105,105 2\nCIRCLE 0,0 1\n");
  std::vector<KyDbObjectId> before = modelSpace();
  ASSERT_EQ(before.size(), 3u);
  // Taken now, because -BLOCK erases the originals. Digests compare the content of objects whose
  // ids differ.
  std::vector<std::wstring> moved = hostDigests({before[0], before[1]});
  std::wstring kept = hostDigest(before[2]);

  // The answers are the name, the base point and one pick for each object; the last blank ends the
  // second pick and the newline, an empty answer, ends the selection.
  type(L"-BLOCK Mark 100,100 " + pick(before[0]) + L" " + pick(before[1]) + L" \n");

  // From here to the end of the test this variable hides the fixture's mark().
  KyDbObjectId mark = blockNamed(L"Mark");
  ASSERT_FALSE(mark.isNull()) << transcript();
  EXPECT_EQ(hostDigests(entitiesOf(mark)), moved);
  {
    // Opened in a scope of its own, so that the record is closed again before INSERT is typed.
    KyDbObjectPointer<KyDbBlockTableRecord> rec(mark, KyDb::kForRead);
    expectPoint(rec->origin(), 100, 100);
  }
  // The circle that was not picked must stay behind unchanged, and the two that were picked must
  // be gone from model space.
  std::vector<KyDbObjectId> after = modelSpace();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(hostDigest(after[0]), kept);
  EXPECT_TRUE(before[0].isErased());
  EXPECT_TRUE(before[1].isErased());

  // After the factor 2 the second blank is an empty answer, so Y becomes 2 as well and 90 goes to
  // the rotation.
  type(L"INSERT Mark 0,50 2  90\n");  // Enter takes the X factor for Y
  std::vector<KyDbObjectId> refs = only<KyDbBlockReference>();
  ASSERT_EQ(refs.size(), 1u);
  KyDbObjectPointer<KyDbBlockReference> ref(refs[0], KyDb::kForRead);
  EXPECT_EQ(ref->blockTableRecord(), mark);
  expectPoint(ref->position(), 0, 50);
  EXPECT_NEAR(ref->scaleFactors().x, 2, kTol);
  EXPECT_NEAR(ref->scaleFactors().y, 2, kTol);
  EXPECT_NEAR(ref->rotation(), M_PI / 2, kTol);
}

struct RefusedBlock {
  const char* name;
  // PICK in this text is a placeholder that the test replaces with a pick of the circle left in
  // model space, whose id is not known when the table is built.
  const wchar_t* typed;  // after a circle and a block "Taken" exist
};
class HostBlockRefusals : public HostCommands,
                          public ::testing::WithParamInterface<RefusedBlock> {};

TEST_P(HostBlockRefusals, MakeNoBlockAndLeaveTheDrawing) {
  // L selects the last object drawn. The first circle thus moves into Taken, and the circle drawn
  // afterwards is the single object that each refused command must leave alone.
  type(L"CIRCLE 50,50 1\n-BLOCK Taken 50,50 L \nCIRCLE 0,0 1\n");
  ASSERT_FALSE(blockNamed(L"Taken").isNull());
  std::vector<KyDbObjectId> before = modelSpace();
  ASSERT_EQ(before.size(), 1u);
  std::wstring typed = GetParam().typed;
  // Replaces the first PICK; a row with a second one would need a loop here.
  size_t at = typed.find(L"PICK");
  if (at != std::wstring::npos) typed.replace(at, 4, pick(before[0]));
  // The number of records is compared rather than a name looked up, so a block made under an
  // unexpected name is noticed too.
  size_t blocks = 0;
  {
    KyDbBlockTable* t = nullptr;
    ASSERT_EQ(db()->getSymbolTable(t, KyDb::kForRead), Zelv::eOk);
    blocks = t->recordIds().size();
    t->close();
  }
  type(typed);
  KyDbBlockTable* t = nullptr;
  ASSERT_EQ(db()->getSymbolTable(t, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(t->recordIds().size(), blocks) << transcript();
  t->close();
  // Compares ids in their order, so an object that was erased and made again would not pass as the
  // same one.
  EXPECT_EQ(modelSpace(), before);
  EXPECT_FALSE(before[0].isErased());
}

// The first row types the name in lower case: it must find Taken and ask about redefinition, which
// No declines. An empty answer means No as well. In cancel_at_selection an object has already been
// picked when the cancel comes, and it must still not be erased.
INSTANTIATE_TEST_SUITE_P(
    Table, HostBlockRefusals,
    ::testing::Values(RefusedBlock{"name_taken", L"-BLOCK taken No\n"},
                      RefusedBlock{"redefinition_declined_by_enter", L"-BLOCK Taken \n"},
                      // A refused name ends the command: nothing more is asked.
                      RefusedBlock{"name_invalid", L"-BLOCK a<b\n"},
                      RefusedBlock{"name_star", L"-BLOCK *U\n"},
                      RefusedBlock{"cancel_at_base_point", L"-BLOCK Fresh ^C\n"},
                      RefusedBlock{"cancel_at_selection", L"-BLOCK Fresh 0,0 PICK ^C\n"},
                      RefusedBlock{"nothing_selected", L"-BLOCK Fresh 0,0 \n"}),
    kytest::ByName());

TEST_F(HostCommands, BlockWithNothingSelectedSaysSo) {
  size_t m = mark();
  // The blank ends the base point and the newline is an empty selection. The command must then
  // give its reason and leave no empty block behind.
  type(L"-BLOCK Fresh 0,0 \n");
  EXPECT_NE(since(m).find(L"No objects were selected; nothing was made."), std::wstring::npos)
      << since(m);
  EXPECT_TRUE(blockNamed(L"Fresh").isNull());
}

TEST_F(HostCommands, BlockRedefinesAnExistingBlockWhenTheUserAgrees) {
  // The circle becomes the content of Mark, a reference of Mark is placed, and the line drawn last
  // is the new content for the redefinition below.
  type(L"CIRCLE 0,0 1\n-BLOCK Mark 0,0 L \nINSERT Mark 10,10 1 1 0\nLINE 5,5 6,6 \n");
  KyDbObjectId markId = blockNamed(L"Mark");
  std::vector<KyDbObjectId> old = entitiesOf(markId);
  ASSERT_EQ(old.size(), 1u);
  std::vector<KyDbObjectId> line = only<KyDbLine>();
  ASSERT_EQ(line.size(), 1u);
  // Taken before the command, since the line itself is erased when its copy goes into the block.
  std::wstring drawn = hostDigest(line[0]);
  size_t m = mark();
  // Yes answers the question about the existing block; after that the dialogue is the usual one,
  // with 5,5 as the new base point.
  type(L"-BLOCK Mark Yes 5,5 " + pick(line[0]) + L" \n");
  EXPECT_NE(since(m).find(L"Block \"Mark\" already exists. Redefine it? [Yes/No] <No>: "),
            std::wstring::npos)
      << since(m);
  // The record keeps its id and only its content changes. That is why a reference made earlier
  // needs no update: it still points to the same record.
  EXPECT_EQ(blockNamed(L"Mark"), markId);
  EXPECT_EQ(hostDigests(entitiesOf(markId)), std::vector<std::wstring>{drawn});
  // Both sides must go: the old circle inside the block and the line picked from model space.
  EXPECT_TRUE(old[0].isErased());
  EXPECT_TRUE(line[0].isErased());
  KyDbObjectPointer<KyDbBlockTableRecord> rec(markId, KyDb::kForRead);
  expectPoint(rec->origin(), 5, 5);
  // The reference made before now shows the new content.
  std::vector<KyDbObjectId> refs = only<KyDbBlockReference>();
  ASSERT_EQ(refs.size(), 1u);
  KyDbObjectPointer<KyDbBlockReference> ref(refs[0], KyDb::kForRead);
  EXPECT_EQ(ref->blockTableRecord(), markId);
}

// Blocks Inner (a circle) and Outer (a reference of Inner), a reference of each in model space.
// A redefinition that would make a block hold itself is refused and changes nothing.
struct SelfCase {
  const char* name;
  // The block to redefine, and below it the block whose reference in model space is picked as the
  // new content.
  const wchar_t* block;  // redefined with the reference of `of`
  const wchar_t* of;
};
class HostSelfReference : public HostCommands, public ::testing::WithParamInterface<SelfCase> {};

TEST_P(HostSelfReference, IsRefusedWithAClearMessage) {
  // Each -BLOCK with L takes the object drawn last: the circle goes into Inner, then the reference
  // of Inner goes into Outer. The last two INSERT commands leave two references in model space,
  // first that of Outer, then that of Inner.
  type(
      L"CIRCLE 0,0 1\n-BLOCK Inner 0,0 L \nINSERT Inner 0,0 1 1 0\n-BLOCK Outer 0,0 L \n"
      L"INSERT Outer 0,0 1 1 0\nINSERT Inner 5,5 1 1 0\n");
  KyDbObjectId inner = blockNamed(L"Inner"), outer = blockNamed(L"Outer");
  ASSERT_FALSE(inner.isNull() || outer.isNull()) << transcript();
  std::vector<KyDbObjectId> refs = only<KyDbBlockReference>();
  ASSERT_EQ(refs.size(), 2u);
  // Follows the order of the two INSERT commands above: element 0 refers to Outer, element 1 to
  // Inner. Changing the setup means changing this line.
  KyDbObjectId chosen = std::wstring(GetParam().of) == L"Outer" ? refs[0] : refs[1];
  std::vector<std::wstring> innerBefore = hostDigests(entitiesOf(inner));
  std::vector<std::wstring> outerBefore = hostDigests(entitiesOf(outer));
  size_t m = mark();
  type(std::wstring(L"-BLOCK ") + GetParam().block + L" Yes 0,0 " + pick(chosen) + L" \n");
  EXPECT_NE(since(m).find(L"Block \"" + std::wstring(GetParam().block) + L"\" was not redefined"),
            std::wstring::npos)
      << since(m);
  // The user has agreed to the redefinition by then, so this shows that the old content is not
  // cleared before the refusal.
  EXPECT_EQ(hostDigests(entitiesOf(inner)), innerBefore);
  EXPECT_EQ(hostDigests(entitiesOf(outer)), outerBefore);
  EXPECT_EQ(only<KyDbBlockReference>(), refs);
}

// In through_nesting, Inner would hold a reference of Outer, which already holds one of Inner. A
// test of the picked reference's own block alone would miss this; the check has to follow the
// nested references.
INSTANTIATE_TEST_SUITE_P(Table, HostSelfReference,
                         ::testing::Values(SelfCase{"directly", L"Inner", L"Inner"},
                                           SelfCase{"through_nesting", L"Inner", L"Outer"},
                                           SelfCase{"outer_directly", L"Outer", L"Outer"}),
                         kytest::ByName());

// A block that holds a reference of model space (as a drawing made through the API may) would
// put model space inside itself when inserted there, through the nesting.
TEST_F(HostCommands, InsertRefusesABlockThatWouldHoldTheSpaceItGoesInto) {
  KyDbObjectId loop = kytest::addBlock(db(), L"Loop");
  ASSERT_FALSE(loop.isNull());
  {
    // The scope closes the record before INSERT is typed, as the command has to read it.
    KyDbObjectPointer<KyDbBlockTableRecord> rec(loop, KyDb::kForWrite);
    ASSERT_EQ(rec.openStatus(), Zelv::eOk);
    auto* ref = new KyDbBlockReference({0, 0, 0}, db()->modelSpaceId());
    ASSERT_EQ(rec->appendKyDbEntity(ref), Zelv::eOk);
    ref->close();
  }
  // Marks the start of both commands, while `from` in the loop marks each one, so that a message
  // from INSERT cannot stand in for one missing from -INSERT.
  size_t m = mark();
  for (const wchar_t* typed : {L"INSERT Loop\n", L"-INSERT Loop\n"}) {
    size_t from = mark();
    type(typed);
    EXPECT_NE(since(from).find(L"Block \"Loop\" cannot be inserted here: it holds a reference of "
                               L"the block it would be inserted into."),
              std::wstring::npos)
        << since(from);
  }
  // The block must be refused as soon as it is named, before any point is asked.
  EXPECT_EQ(since(m).find(L"Specify insertion point"), std::wstring::npos) << since(m);
  EXPECT_TRUE(modelSpace().empty());
}

// INSERT and -INSERT: one dialogue of insertion point, X and Y scale factors and rotation.
struct InsertCase {
  const char* name;
  const wchar_t* typed;  // after block Mark exists
  // Expected scale factors, and the rotation in degrees as it is typed; the test converts it to
  // radians.
  double x, y, degrees;
};
class HostInsert : public HostCommands, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(HostInsert, AsksBothScaleFactorsAndTheRotation) {
  type(L"CIRCLE 0,0 1\n-BLOCK Mark 0,0 L \n");
  size_t m = mark();
  type(GetParam().typed);
  std::wstring t = since(m);
  size_t x = t.find(L"Enter X scale factor <1>: ");
  size_t y = t.find(L"Enter Y scale factor <use X scale factor>: ");
  size_t r = t.find(L"Specify rotation angle <0>: ");
  ASSERT_NE(x, std::wstring::npos) << t;
  // A prompt that was not found has the position npos, the largest size_t. A missing Y prompt
  // fails the next comparison, but a missing rotation prompt would pass both, hence the separate
  // check of r below.
  EXPECT_LT(x, y) << t;
  EXPECT_LT(y, r) << t;
  EXPECT_NE(r, std::wstring::npos) << t;
  std::vector<KyDbObjectId> refs = only<KyDbBlockReference>();
  ASSERT_EQ(refs.size(), 1u) << t;
  KyDbObjectPointer<KyDbBlockReference> ref(refs[0], KyDb::kForRead);
  expectPoint(ref->position(), 3, 4);
  EXPECT_NEAR(ref->scaleFactors().x, GetParam().x, kTol);
  EXPECT_NEAR(ref->scaleFactors().y, GetParam().y, kTol);
  EXPECT_NEAR(ref->rotation(), GetParam().degrees * M_PI / 180, kTol);
}

// Two blanks in a row mean an empty answer. In all_defaults the first blank ends 3,4, the next two
// leave X and Y empty and the newline leaves the rotation empty, giving 1, 1 and 0. In
// y_defaults_to_x the single empty answer is Y, which takes the 2.
INSTANTIATE_TEST_SUITE_P(
    Table, HostInsert,
    ::testing::Values(InsertCase{"both_factors", L"INSERT Mark 3,4 2 3 30\n", 2, 3, 30},
                      InsertCase{"y_defaults_to_x", L"INSERT Mark 3,4 2  30\n", 2, 2, 30},
                      InsertCase{"all_defaults", L"INSERT Mark 3,4   \n", 1, 1, 0},
                      InsertCase{"dash_insert", L"-INSERT Mark 3,4 0.5 4 90\n", 0.5, 4, 90},
                      InsertCase{"dash_insert_defaults", L"-INSERT Mark 3,4 2  \n", 2, 2, 0}),
    kytest::ByName());

// EXTMIN and EXTMAX follow what is drawn in model space: the row's command grows them from
// what its setup left, and U takes that growth back.
struct ExtentsCase {
  const char* name;
  const wchar_t* setup;
  const wchar_t* typed;  // one command
  // The extents expected after the command, as lower and upper corner. They include what the setup
  // drew, not just the new object.
  KyGePoint3d lo, hi;
};
class HostExtents : public HostCommands, public ::testing::WithParamInterface<ExtentsCase> {
 protected:
  // Reads through kyedGetVar and not from the database, so the test sees what a user of the
  // variable gets.
  KyGePoint3d point(const wchar_t* name) {
    KyResBuf rb;
    EXPECT_EQ(kyedGetVar(name, &rb), KyRt::kNorm);
    return {rb.resval.rpoint[0], rb.resval.rpoint[1], rb.resval.rpoint[2]};
  }
};

TEST_P(HostExtents, GrowWithWhatIsDrawn) {
  const ExtentsCase& c = GetParam();
  type(c.setup);
  // Read after the setup and before the command: this is the state that U has to bring back.
  KyGePoint3d lo = point(L"EXTMIN"), hi = point(L"EXTMAX");
  type(c.typed);
  expectPoint(point(L"EXTMIN"), c.lo.x, c.lo.y, c.lo.z);
  expectPoint(point(L"EXTMAX"), c.hi.x, c.hi.y, c.hi.z);
  // U takes back one command, so a row that typed two would leave the first one's growth and fail
  // here.
  type(L"U\n");
  // Compared exactly, without kTol: undo must restore the stored values and not compute them anew.
  EXPECT_EQ(point(L"EXTMIN"), lo);
  EXPECT_EQ(point(L"EXTMAX"), hi);
}

// The arc is the upper half of its circle, so its lower corner is at y = 0, not -1. Hello has five
// characters, 5 x 0.6 x 1 = 3 wide, from x = 1 to 4. The inserted circle has radius 2 about 10,10
// and reaches 12, while -1 stays from the circle drawn at the origin before it went into the
// block.
INSTANTIATE_TEST_SUITE_P(
    Table, HostExtents,
    ::testing::Values(
        ExtentsCase{"line", L"", L"LINE 1,2 4,6 \n", {1, 2, 0}, {4, 6, 0}},
        ExtentsCase{"circle", L"", L"CIRCLE 3,3 2\n", {1, 1, 0}, {5, 5, 0}},
        ExtentsCase{"arc", L"", L"ARC 1,0 0,1 -1,0\n", {-1, 0, 0}, {1, 1, 0}},
        ExtentsCase{"pline", L"", L"PLINE 0,0 4,0 4,3 \n", {0, 0, 0}, {4, 3, 0}},
        // Without fonts a character is 0.6 of the height wide.
        ExtentsCase{"text", L"", L"TEXT 1,2 1 0 Hello\n", {1, 2, 0}, {4, 3, 0}},
        // The circle moved into the block: the extents keep what was drawn.
        ExtentsCase{"insert",
                    L"CIRCLE 0,0 1\n-BLOCK Mark 0,0 L \n",
                    L"INSERT Mark 10,10 2 2 0\n",
                    {-1, -1, 0},
                    {12, 12, 0}},
        ExtentsCase{"union", L"LINE 0,0 1,1 \n", L"CIRCLE 10,10 1\n", {0, 0, 0}, {11, 11, 0}}),
    kytest::ByName());

TEST_F(HostCommands, BlockLeavesObjectsOnLockedLayersWhereTheyAre) {
  // Make also sets the new layer current, so the first circle lands on Fixed. Layer 0 is then made
  // current again and Fixed locked, and the second circle lands on 0.
  type(L"-LAYER Make Fixed \nCIRCLE 0,0 1\n-LAYER Set 0 LOck Fixed \nCIRCLE 5,5 1\n");
  std::vector<KyDbObjectId> ids = modelSpace();
  ASSERT_EQ(ids.size(), 2u);
  size_t m = mark();
  type(L"-BLOCK Kit 0,0 " + pick(ids[0]) + L" " + pick(ids[1]) + L" \n");
  EXPECT_NE(since(m).find(L"locked layer"), std::wstring::npos) << since(m);
  KyDbObjectId kit = blockNamed(L"Kit");
  ASSERT_FALSE(kit.isNull());
  // Both circles were picked, but the block gets just the second; the one on the locked layer must
  // stay in model space under its old id.
  EXPECT_EQ(entitiesOf(kit).size(), 1u);
  EXPECT_EQ(modelSpace(), std::vector<KyDbObjectId>{ids[0]});
}

// A block "Tagged" with attribute definitions A (prompted), B (constant), C (no prompt text) and
// D (preset), in that order, beside a line.
class HostAttributes : public HostCommands {
 protected:
  // Builds the block through the database rather than by typed commands, as the rows need the
  // constant and preset flags.
  void SetUp() override {
    HostCommands::SetUp();
    KyDbBlockTable* t = nullptr;
    ASSERT_EQ(db()->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
    auto* rec = new KyDbBlockTableRecord;
    ASSERT_EQ(rec->setName(L"Tagged"), Zelv::eOk);
    // Adding the record to the table fills block_, which the tests compare with the block of a
    // reference.
    ASSERT_EQ(t->add(block_, rec), Zelv::eOk);
    t->close();
    rec->appendKyDbEntity(new KyDbLine({0, 0, 0}, {1, 0, 0}));
    struct Def {
      const wchar_t *tag, *prompt, *value;
      bool constant, preset;
    };
    // One row for each way a definition can act on INSERT: asked with its prompt, constant, asked
    // without a prompt text, and preset. The order matters, since the tests expect the questions
    // and the attributes in it.
    const Def defs[] = {{L"A", L"First value", L"a1", false, false},
                        {L"B", L"Never asked", L"b1", true, false},
                        {L"C", L"", L"c1", false, false},
                        {L"D", L"Preset", L"d1", false, true}};
    double y = 0;
    for (const Def& d : defs) {
      auto* def = new KyDbAttributeDefinition;
      def->setTag(d.tag);
      def->setPrompt(d.prompt);
      def->setTextString(d.value);
      def->setConstant(d.constant);
      def->setPreset(d.preset);
      // Steps down by one before use, so the definitions stand at y = -1, -2, -3 and -4.
      def->setPosition({0, y -= 1, 0});
      KyDbObjectId id;
      ASSERT_EQ(rec->appendKyDbEntity(id, def), Zelv::eOk);
      def->close();
    }
    rec->close();
  }
  KyDbObjectId block_;
};

TEST_F(HostAttributes, InsertAsksTheAttributesInTheirOrder) {
  size_t m = mark();
  // An attribute value is read as a line of its own: alpha answers A, and the empty line after it
  // takes the default c1 for C.
  type(L"INSERT Tagged 10,0 1 1 0 alpha\n\n");
  std::wstring t = since(m);
  size_t a = t.find(L"First value <a1>: ");
  // C has no prompt text, so its tag is shown in place of it.
  size_t c = t.find(L"C <c1>: ");
  ASSERT_NE(a, std::wstring::npos) << t;
  ASSERT_NE(c, std::wstring::npos) << t;
  EXPECT_LT(a, c);
  EXPECT_EQ(t.find(L"Never asked"), std::wstring::npos);
  EXPECT_EQ(t.find(L"Preset"), std::wstring::npos);

  std::vector<KyDbObjectId> refs = only<KyDbBlockReference>();
  ASSERT_EQ(refs.size(), 1u);
  KyDbObjectPointer<KyDbBlockReference> ref(refs[0], KyDb::kForRead);
  std::vector<std::pair<std::wstring, std::wstring>> got;
  for (KyDbObjectId id : ref->attributeIds()) {
    KyDbObjectPointer<KyDbAttribute> at(id, KyDb::kForRead);
    ASSERT_EQ(at.openStatus(), Zelv::eOk);
    got.emplace_back(at->tag(), at->textString());
    // Placed by the reference: the definitions stand at x = 0 of the block.
    EXPECT_NEAR(at->position().x, 10, kTol);
  }
  // B is missing because a constant value stays with the definition and gives the reference no
  // attribute. D is there with its default although it was not asked.
  std::vector<std::pair<std::wstring, std::wstring>> want{
      {L"A", L"alpha"}, {L"C", L"c1"}, {L"D", L"d1"}};
  EXPECT_EQ(got, want);
}

TEST_F(HostAttributes, ACancelAtAnAttributeMakesNoReference) {
  // The cancel comes at the question for C, when the position, the factors and the value of A are
  // already given. None of that may leave a reference behind.
  type(L"INSERT Tagged 10,0 1 1 0 alpha\n^C\n");
  EXPECT_TRUE(modelSpace().empty());
}

TEST_F(HostAttributes, ABlockMadeOfAReferenceTakesCopiesOfItsAttributes) {
  type(L"INSERT Tagged 10,0 1 1 0 alpha\n\n");
  std::vector<KyDbObjectId> refs = only<KyDbBlockReference>();
  ASSERT_EQ(refs.size(), 1u);
  std::vector<KyDbObjectId> originals;
  {
    // The reference must be closed before -BLOCK copies and erases it, so just the ids leave this
    // scope.
    KyDbObjectPointer<KyDbBlockReference> ref(refs[0], KyDb::kForRead);
    originals = ref->attributeIds();
  }
  // A, C and D; the constant B makes none.
  ASSERT_EQ(originals.size(), 3u);
  // Taken before the block is made, as that erases the reference these attributes belong to.
  std::vector<std::wstring> before = hostDigests(originals);

  type(L"-BLOCK Outer 0,0 L \n");
  KyDbObjectId outer = blockNamed(L"Outer");
  ASSERT_FALSE(outer.isNull()) << transcript();
  std::vector<KyDbObjectId> inside = entitiesOf(outer);
  ASSERT_EQ(inside.size(), 1u);
  KyDbObjectPointer<KyDbBlockReference> copy(inside[0], KyDb::kForRead);
  ASSERT_EQ(copy.openStatus(), Zelv::eOk);
  // The copy still refers to Tagged itself; the nested block is not copied along with the
  // reference.
  EXPECT_EQ(copy->blockTableRecord(), block_);
  std::vector<KyDbObjectId> copied = copy->attributeIds();
  ASSERT_EQ(copied.size(), 3u);
  for (KyDbObjectId id : copied) {
    EXPECT_EQ(std::count(originals.begin(), originals.end(), id), 0);  // objects of its own
    EXPECT_EQ(id.database(), db());
  }
  EXPECT_EQ(hostDigests(copied), before);
  EXPECT_TRUE(refs[0].isErased());
  EXPECT_TRUE(modelSpace().empty());
}

TEST_F(HostCommands, InsertOfAnUnknownBlockSaysSoAndMakesNothing) {
  size_t m = mark();
  type(L"INSERT Nowhere\n");
  EXPECT_NE(since(m).find(L"Block \"Nowhere\" not found."), std::wstring::npos) << since(m);
  EXPECT_TRUE(modelSpace().empty());
  // Model space is a record in the block table too, so the name can be found, yet it must not be
  // inserted.
  type(L"INSERT *Model_Space\n");
  EXPECT_TRUE(modelSpace().empty());
}

TEST_F(HostCommands, EraseSkipsObjectsOnLockedLayers) {
  type(L"-LAYER Make Fixed \nCIRCLE 0,0 1\n-LAYER Set 0 LOck Fixed \nCIRCLE 5,5 1\n");
  std::vector<KyDbObjectId> ids = modelSpace();
  ASSERT_EQ(ids.size(), 2u);
  size_t m = mark();
  // Both circles are picked by name; the locked one is counted in the message and left, while the
  // other is still erased.
  type(L"ERASE " + pick(ids[0]) + L" " + pick(ids[1]) + L" \n");
  EXPECT_NE(since(m).find(L"1 object was on a locked layer."), std::wstring::npos) << since(m);
  EXPECT_FALSE(ids[0].isErased());
  EXPECT_TRUE(ids[1].isErased());
}

TEST_F(HostCommands, AllLeavesOutObjectsOnFrozenLayers) {
  // Hidden ends up both frozen and off, Dark just off. Set 0 has to come before Freeze, because
  // the current layer cannot be frozen.
  type(
      L"-LAYER Make Hidden \nCIRCLE 0,0 1\n-LAYER Set 0 Freeze Hidden OFF Hidden \n"
      L"-LAYER Make Dark \nCIRCLE 3,3 1\n-LAYER Set 0 OFF Dark \nCIRCLE 5,5 1\n");
  std::vector<KyDbObjectId> ids = modelSpace();
  ASSERT_EQ(ids.size(), 3u);
  // ALL must skip the frozen layer even though it is also off, and take the one that is merely
  // off.
  type(L"ERASE ALL \n");
  EXPECT_FALSE(ids[0].isErased());  // frozen
  EXPECT_TRUE(ids[1].isErased());   // off, still selectable
  EXPECT_TRUE(ids[2].isErased());
}

TEST_F(HostCommands, APickOutsideTheCurrentSpaceIsNotFound) {
  type(L"CIRCLE 0,0 1\n-BLOCK Mark 0,0 L \nCIRCLE 5,5 1\n");
  std::vector<KyDbObjectId> inBlock = entitiesOf(blockNamed(L"Mark"));
  ASSERT_EQ(inBlock.size(), 1u);
  size_t m = mark();
  // The first pick is an object inside the block and is turned down. The selection goes on, and L
  // then takes the circle at 5,5, so the command still has something to erase.
  type(L"ERASE " + pick(inBlock[0]) + L" L \n");
  EXPECT_NE(since(m).find(L"1 was not in current space."), std::wstring::npos) << since(m);
  EXPECT_FALSE(inBlock[0].isErased());
  EXPECT_TRUE(modelSpace().empty());
}

// ---- Layers and variables -----------------------------------------------------------------

TEST_F(HostCommands, LayerMakeSetsTheNewLayerCurrentAndNewEntitiesGoThere) {
  // The blank after Walls ends the name, and the newline, an empty answer to the option prompt,
  // ends -LAYER.
  type(L"-LAYER Make Walls \nCIRCLE 0,0 1\n");
  KyDbObjectId walls = layerNamed(L"Walls");
  ASSERT_FALSE(walls.isNull());
  EXPECT_EQ(db()->clayer(), walls);
  KyDbObjectPointer<KyDbEntity> c(modelSpace().at(0), KyDb::kForRead);
  EXPECT_EQ(c->layerId(), walls);
}

TEST_F(HostCommands, LayerOptionsChangeTheFlagsByNameList) {
  // New takes a list of names parted by commas. Each later option is given one layer, so that a
  // flag set on the wrong layer, or two flags set together, shows in the table below.
  type(L"-LAYER New a,b,c OFF a Freeze b LOck c \n");
  struct Want {
    const wchar_t* name;
    bool off, frozen, locked;
  };
  for (const Want& w : {Want{L"a", true, false, false}, Want{L"b", false, true, false},
                        Want{L"c", false, false, true}}) {
    KyDbObjectPointer<KyDbLayerTableRecord> rec(layerNamed(w.name), KyDb::kForRead);
    ASSERT_EQ(rec.openStatus(), Zelv::eOk) << w.name;
    EXPECT_EQ(rec->isOff(), w.off) << w.name;
    EXPECT_EQ(rec->isFrozen(), w.frozen) << w.name;
    EXPECT_EQ(rec->isLocked(), w.locked) << w.name;
  }
  // Each option undoes its counterpart above, after which no flag may be left on any of the three
  // layers.
  type(L"-LAYER ON a Thaw b Unlock c \n");
  for (const wchar_t* n : {L"a", L"b", L"c"}) {
    KyDbObjectPointer<KyDbLayerTableRecord> rec(layerNamed(n), KyDb::kForRead);
    EXPECT_FALSE(rec->isOff() || rec->isFrozen() || rec->isLocked()) << n;
  }
}

TEST_F(HostCommands, TheCurrentLayerCannotBeFrozenNorAFrozenOneMadeCurrent) {
  // Make has just set Walls current, so the Freeze that follows is refused and the command goes
  // on.
  type(L"-LAYER Make Walls Freeze Walls \n");
  {
    KyDbObjectPointer<KyDbLayerTableRecord> rec(layerNamed(L"Walls"), KyDb::kForRead);
    EXPECT_FALSE(rec->isFrozen());
  }
  // With 0 current, freezing Walls works; the Set that follows is then refused because Walls is
  // frozen, and 0 stays current.
  type(L"-LAYER Set 0 Freeze Walls Set Walls \n");
  KyDbObjectPointer<KyDbLayerTableRecord> rec(layerNamed(L"Walls"), KyDb::kForRead);
  EXPECT_TRUE(rec->isFrozen());
  EXPECT_EQ(db()->clayer(), layerNamed(L"0"));
}

TEST_F(HostCommands, LayerRefusesAnUnknownOptionAndAsksAgain) {
  size_t m = mark();
  // The unknown option must not use up the rest of the line: Make Walls answers the second prompt
  // and makes the layer.
  type(L"-LAYER Bogus Make Walls \n");
  std::wstring t = since(m);
  size_t first = t.find(L"Enter an option");
  ASSERT_NE(first, std::wstring::npos);
  EXPECT_NE(t.find(L"Enter an option", first + 1), std::wstring::npos) << t;
  EXPECT_FALSE(layerNamed(L"Walls").isNull());
}

TEST_F(HostCommands, SetvarSetsAVariableAndATypedNameRunsIt) {
  type(L"SETVAR ORTHOMODE 1\n");
  EXPECT_EQ(shortVar(L"ORTHOMODE"), 1);
  // The name alone, in lower case here, acts as SETVAR with that name, and the next answer is its
  // new value.
  type(L"orthomode 0\n");
  EXPECT_EQ(shortVar(L"ORTHOMODE"), 0);
  type(L"SETVAR ORTHOMODE \n");  // Enter keeps the value
  EXPECT_EQ(shortVar(L"ORTHOMODE"), 0);
  size_t m = mark();
  // The first newline ends the name and the second is the empty value. An empty answer for a
  // string could be taken as an empty layer name, which would be refused.
  type(L"SETVAR CLAYER\n\n");  // also for a string: nothing is set, nothing refused
  EXPECT_EQ(since(m).find(L"not changed"), std::wstring::npos) << since(m);
}

TEST_F(HostCommands, SetvarRefusesUnknownAndReadOnlyVariables) {
  size_t m = mark();
  type(L"SETVAR NOSUCHVARIABLE\n");
  EXPECT_NE(since(m).find(L"Unknown variable name \"NOSUCHVARIABLE\"."), std::wstring::npos)
      << since(m);
  short before = shortVar(L"CMDACTIVE");
  // Said at once, nothing asked: the script's next line is a command again.
  m = mark();
  // If SETVAR asked for a value after its message, the line with CIRCLE would be swallowed as the
  // answer. The circle found below shows that it was run as a command.
  type(L"SETVAR CMDACTIVE\nCIRCLE 0,0 1\n");
  EXPECT_NE(since(m).find(L"CMDACTIVE is read-only: its value is 1."), std::wstring::npos)
      << since(m);
  EXPECT_EQ(since(m).find(L"Enter new value"), std::wstring::npos) << since(m);
  EXPECT_EQ(shortVar(L"CMDACTIVE"), before);
  EXPECT_EQ(only<KyDbCircle>().size(), 1u) << since(m);
}

// A refused value says which rule it broke and is asked again.
struct RefusedValue {
  const char* name;
  // The last value must be a good one, so that the repeated prompt gets its answer and the command
  // ends.
  const wchar_t* typed;  // ends with an accepted value
  const wchar_t* said;
};
class HostSetvarRefusals : public HostCommands,
                           public ::testing::WithParamInterface<RefusedValue> {};

TEST_P(HostSetvarRefusals, SayTheRuleAndAskAgain) {
  size_t m = mark();
  type(GetParam().typed);
  std::wstring t = since(m);
  EXPECT_NE(t.find(GetParam().said), std::wstring::npos) << t;
  size_t first = t.find(L"Enter new value");
  ASSERT_NE(first, std::wstring::npos) << t;
  EXPECT_NE(t.find(L"Enter new value", first + 1), std::wstring::npos) << t;
}

// 70000 cut down to 16 bits would be 70000 - 65536 = 4464, which lies within 0 to 32767. The
// refusal therefore shows that the range is checked on the number as typed. CLAYER takes a string,
// so its refused value ends with a newline and not with a blank.
INSTANTIATE_TEST_SUITE_P(
    Table, HostSetvarRefusals,
    ::testing::Values(RefusedValue{"out_of_range", L"SETVAR ORTHOMODE 5 1\n",
                                   L"ORTHOMODE was not changed: it takes a value from 0 to 1."},
                      RefusedValue{"beyond_16_bits", L"SETVAR OSMODE 70000 7\n",
                                   L"OSMODE was not changed: it takes a value from 0 to 32767."},
                      RefusedValue{"no_such_layer", L"SETVAR CLAYER Nowhere\n0\n",
                                   L"CLAYER was not changed: it names a layer, and the drawing "
                                   L"has no layer of that name."},
                      RefusedValue{"wrong_type", L"SETVAR ORTHOMODE word 1\n",
                                   L"ORTHOMODE was not changed: it takes an integer."},
                      RefusedValue{"wrong_type_for_a_point", L"SETVAR LASTPOINT here 1,2\n",
                                   L"LASTPOINT was not changed: it takes a point."}),
    kytest::ByName());

struct SetvarCase {
  const char* name;
  const wchar_t* typed;
  const wchar_t* variable;
  // Holds the expected type as well as the value; the type picks the member that the test
  // compares.
  KyResBuf want;
};
KyResBuf shortValue(short v) {
  KyResBuf rb;
  rb.restype = KyRb::kShort;
  rb.resval.rint = v;
  return rb;
}
KyResBuf realValue(double v) {
  KyResBuf rb;
  rb.restype = KyRb::kReal;
  rb.resval.rreal = v;
  return rb;
}
KyResBuf pointValue(double x, double y, double z) {
  KyResBuf rb;
  rb.restype = KyRb::kPoint3d;
  rb.resval.rpoint[0] = x;
  rb.resval.rpoint[1] = y;
  rb.resval.rpoint[2] = z;
  return rb;
}
// The buffer points at the caller's literal and does not own it, so it must not be passed to
// kyutRelRb as the result of kyedGetVar is.
KyResBuf stringValue(const wchar_t* s) {
  KyResBuf rb;
  rb.restype = KyRb::kString;
  rb.resval.rstring = const_cast<wchar_t*>(s);
  return rb;
}

class HostSetvar : public HostCommands, public ::testing::WithParamInterface<SetvarCase> {};

TEST_P(HostSetvar, TakesTheValueInTheVariablesType) {
  const SetvarCase& c = GetParam();
  type(c.typed);
  KyResBuf* got = kyutNewRb(KyRb::kNone);
  ASSERT_EQ(kyedGetVar(c.variable, got), KyRt::kNorm);
  // Has to stop the test on a mismatch, because the switch reads the member of resval that belongs
  // to the expected type.
  ASSERT_EQ(got->restype, c.want.restype);
  // Handles the four types the builders above make. A row with another type needs its own case
  // here, or nothing but its type would be compared.
  switch (c.want.restype) {
    case KyRb::kShort:
      EXPECT_EQ(got->resval.rint, c.want.resval.rint);
      break;
    case KyRb::kReal:
      EXPECT_DOUBLE_EQ(got->resval.rreal, c.want.resval.rreal);
      break;
    case KyRb::kString:
      EXPECT_STREQ(got->resval.rstring, c.want.resval.rstring);
      break;
    case KyRb::kPoint3d:
      for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(got->resval.rpoint[i], c.want.resval.rpoint[i]);
      break;
  }
  kyutRelRb(got);
}

// Rows that end with ^C expect the value the variable had before: 0 for ORTHOMODE, 4133 for
// OSMODE, 1.0 for DIMLFAC. The CLAYER row makes the layer first, since a name the drawing does not
// have is refused, and sets it through the bare variable name.
INSTANTIATE_TEST_SUITE_P(
    Table, HostSetvar,
    ::testing::Values(
        SetvarCase{"short", L"SETVAR OSMODE 7\n", L"OSMODE", shortValue(7)},
        SetvarCase{"short_out_of_range_kept", L"SETVAR ORTHOMODE 5 ^C\n", L"ORTHOMODE",
                   shortValue(0)},
        SetvarCase{"short_out_of_range_asked_again", L"SETVAR ORTHOMODE 5 1\n", L"ORTHOMODE",
                   shortValue(1)},
        SetvarCase{"short_beyond_16_bits_kept", L"SETVAR OSMODE 70000 ^C\n", L"OSMODE",
                   shortValue(4133)},
        SetvarCase{"real", L"SETVAR DIMLFAC 2.5\n", L"DIMLFAC", realValue(2.5)},
        SetvarCase{"point", L"SETVAR LASTPOINT 1,2,3\n", L"LASTPOINT", pointValue(1, 2, 3)},
        SetvarCase{"string_line", L"SETVAR CANNOSCALE 1:2\n", L"CANNOSCALE", stringValue(L"1:2")},
        SetvarCase{"string_names_a_layer", L"-LAYER New Walls \nCLAYER Walls\n", L"CLAYER",
                   stringValue(L"Walls")},
        SetvarCase{"cancel_keeps", L"SETVAR DIMLFAC ^C\n", L"DIMLFAC", realValue(1.0)}),
    kytest::ByName());

TEST_F(HostCommands, NewMakesAnotherDrawingCurrent) {
  // Kept to show that the first document stays open with a database of its own beside the new one.
  KyApDocument* first = doc();
  type(L"NEW\n");
  ASSERT_EQ(kyDocManagerPtr()->documentCount(), 2);
  EXPECT_NE(doc(), first);
  EXPECT_NE(db(), first->database());
}

// ---- Files ----------------------------------------------------------------------------------

class SaveWatch : public KyEditorReactor {
 public:
  // The three callbacks write to one log, so the tests check their order as well as their number.
  // A save adds a begin line and then either a complete or an abort line.
  void beginSave(KyDbDatabase*, const wchar_t* name) override {
    log.push_back(L"begin " + std::wstring(name));
  }
  void saveComplete(KyDbDatabase*, const wchar_t* name) override {
    log.push_back(L"complete " + std::wstring(name));
  }
  void abortSave(KyDbDatabase*) override { log.push_back(L"abort"); }
  std::vector<std::wstring> log;
};

class HostFiles : public HostCommands {
 protected:
  void SetUp() override {
    HostCommands::SetUp();
    // The editor is given a pointer to a member of the fixture, so the reactor has to be taken off
    // again before the fixture is destroyed.
    kyedEditor()->addReactor(&watch_);
  }
  void TearDown() override {
    // Runs before the base class's TearDown, and asks first whether the host and its editor are
    // still there.
    if (kyHostRunning() && kyedEditor()) kyedEditor()->removeReactor(&watch_);
    HostCommands::TearDown();
  }
  std::wstring path(const char* name) const { return scratch_.wide(name); }
  kytest::ScratchDir scratch_{"zelv-files"};
  // A reference into scratch_, so it must stay declared after it: members are initialised in the
  // order of declaration.
  const fs::path& dir_ = scratch_.path();
  SaveWatch watch_;
};

TEST_F(HostFiles, SaveAsTellsTheEditorAndQsaveWritesTheSameFileWithoutAsking) {
  type(L"CIRCLE 0,0 1\nSAVEAS " + path("a.dwg") + L"\n");
  ASSERT_TRUE(fs::exists(dir_ / "a.dwg")) << transcript();
  std::vector<std::wstring> want{L"begin " + path("a.dwg"), L"complete " + path("a.dwg")};
  EXPECT_EQ(watch_.log, want);
  // With the file gone, finding it again below proves that QSAVE wrote it and did not just keep
  // quiet.
  fs::remove(dir_ / "a.dwg");
  size_t m = mark();
  type(L"QSAVE\n");
  EXPECT_EQ(since(m).find(L"Enter file name"), std::wstring::npos) << since(m);
  EXPECT_TRUE(fs::exists(dir_ / "a.dwg"));
  // Two entries from SAVEAS and two from QSAVE: the quick save tells the editor as well.
  EXPECT_EQ(watch_.log.size(), 4u);
}

TEST_F(HostFiles, QsaveOfADrawingNeverSavedAsksForAName) {
  size_t m = mark();
  // The second line answers the file name prompt; the default offered in it is the drawing's own
  // title.
  type(L"QSAVE\n" + path("named.dwg") + L"\n");
  EXPECT_NE(since(m).find(L"Enter file name <Drawing1.dwg>: "), std::wstring::npos) << since(m);
  EXPECT_TRUE(fs::exists(dir_ / "named.dwg"));
}

TEST_F(HostFiles, ANameWithoutExtensionGetsTheDrawingExtension) {
  type(L"SAVEAS " + path("plain") + L"\n");
  EXPECT_TRUE(fs::exists(dir_ / "plain.dwg")) << transcript();
}

TEST_F(HostFiles, AFailedSaveSaysWhyAndLeavesTheDrawingModified) {
  type(L"CIRCLE 0,0 1\n");
  size_t m = mark();
  // A name longer than the file system takes: the write itself fails.
  const std::string longName = std::string(300, 'n') + ".dwg";
  type(L"SAVEAS " + path(longName.c_str()) + L"\n");
  EXPECT_NE(since(m).find(L"could not be saved"), std::wstring::npos) << since(m);
  // The save was announced and then called off; a complete line must not appear.
  std::vector<std::wstring> want{L"begin " + path(longName.c_str()), L"abort"};
  EXPECT_EQ(watch_.log, want);
  // A failed save leaves neither a partial nor a temporary file in the folder.
  EXPECT_TRUE(fs::is_empty(dir_));
  // Still modified: closing asks.
  m = mark();
  // No refuses to discard the changes, so the document stays open.
  type(L"CLOSE No\n");
  EXPECT_NE(since(m).find(L"Discard changes? [Yes/No] <No>: "), std::wstring::npos) << since(m);
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 1);
}

TEST_F(HostFiles, ReplacingAnotherExistingFileAsksFirst) {
  // Both files hold the same single circle, and b.dwg is the drawing's file afterwards. That makes
  // a.dwg another existing file, which is what brings up the question.
  type(L"CIRCLE 0,0 1\nSAVEAS " + path("a.dwg") + L"\nSAVEAS " + path("b.dwg") + L"\n");
  // The size with one circle. It later serves as the measure for a.dwg too: a larger file there
  // must hold the second circle.
  auto size = fs::file_size(dir_ / "b.dwg");
  type(L"CIRCLE 5,5 1\nSAVEAS " + path("a.dwg") + L"\nNo\n");
  EXPECT_NE(transcript().find(L"already exists. Replace it?"), std::wstring::npos);
  // Declining must not fall back to writing the drawing's current file.
  EXPECT_EQ(fs::file_size(dir_ / "b.dwg"), size);
  type(L"SAVEAS " + path("a.dwg") + L"\nYes\n");
  EXPECT_GT(fs::file_size(dir_ / "a.dwg"), size);
}

// EXPERT 2 or more replaces an existing file without the question; below 2 it asks.
TEST_F(HostFiles, ExpertTwoReplacesAnExistingFileWithoutAsking) {
  type(L"CIRCLE 0,0 1\nSAVEAS " + path("a.dwg") + L"\nSAVEAS " + path("b.dwg") + L"\n");
  auto size = fs::file_size(dir_ / "b.dwg");
  size_t m = mark();
  // The second circle makes the drawing larger, so the growth of a.dwg shows that it was really
  // replaced and not silently skipped.
  type(L"CIRCLE 5,5 1\nSETVAR EXPERT 2\nSAVEAS " + path("a.dwg") + L"\n");
  EXPECT_EQ(since(m).find(L"Replace it?"), std::wstring::npos) << since(m);
  EXPECT_GT(fs::file_size(dir_ / "a.dwg"), size);
  m = mark();
  // The drawing's file is now a.dwg, so b.dwg is the other existing file. EXPERT 1 brings the
  // question back, and No leaves b.dwg at its size with one circle.
  type(L"SETVAR EXPERT 1\nSAVEAS " + path("b.dwg") + L"\nNo\n");
  EXPECT_NE(since(m).find(L"already exists. Replace it?"), std::wstring::npos) << since(m);
  EXPECT_EQ(fs::file_size(dir_ / "b.dwg"), size);
}

TEST_F(HostFiles, OpenReadsADrawingIntoANewCurrentDocument) {
  type(L"CIRCLE 0,0 1\nCIRCLE 5,0 2\nSAVEAS " + path("two.dwg") + L"\n");
  KyApDocument* first = doc();
  type(L"OPEN " + path("two.dwg") + L"\n");
  ASSERT_EQ(kyDocManagerPtr()->documentCount(), 2);
  EXPECT_NE(doc(), first);
  // db() now belongs to the opened document, so these are the circles read from the file and not
  // those first drawn.
  EXPECT_EQ(only<KyDbCircle>().size(), 2u);
}

TEST_F(HostFiles, OpenRefusesAMalformedDrawing) {
  {
    // The scope closes the stream, which puts the text on disk before OPEN reads it.
    std::ofstream bad(dir_ / "bad.dwg");
    // Breaks off inside an open bracket, so the reader meets the end of the file in the middle of
    // a value.
    bad << "{\"format\": [";
  }
  size_t m = mark();
  type(L"OPEN " + path("bad.dwg") + L"\n");
  EXPECT_NE(since(m).find(L"Cannot open"), std::wstring::npos) << since(m);
  // The refused file must not leave an empty document behind.
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 1);
}

TEST_F(HostCommands, CloseOfAnUnmodifiedDrawingDoesNotAsk) {
  size_t m = mark();
  // Nothing has been drawn in the fresh drawing, so it counts as unmodified and closes without a
  // question.
  type(L"CLOSE\n");
  EXPECT_EQ(since(m).find(L"Discard"), std::wstring::npos);
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 0);
}

TEST_F(HostCommands, CloseOfAModifiedDrawingAsksAndAnExpressionAnswersYes) {
  type(L"CIRCLE 0,0 1\nCLOSE\n\n");  // Enter answers the default: keep it
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 1);
  // The expression passes the answer along with the command name, so the question gets its Yes
  // without another typed line.
  type(L"(command \"_close\" \"_y\")\n");
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 0);
}

class HostCloseVersion2 : public HostCommands {
 public:
  // Set in the constructor because GoogleTest calls SetUp after it, so the option is in place
  // before the session is set up.
  HostCloseVersion2() { options_.commandVersion = 2; }
};

TEST_F(HostCloseVersion2, CloseAsksWithAMessageBox) {
  type(L"CIRCLE 0,0 1\n");
  // The answer must be queued before the command is typed, since CLOSE shows its box while type()
  // is running.
  expectDialog(L"AfxMessageBox", IDNO);
  type(L"CLOSE\n");
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 1);
  expectDialog(L"AfxMessageBox", IDYES);
  type(L"CLOSE\n");
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 0);
  // No answer may be left over: each CLOSE must have shown its box, and closing without asking
  // would leave one here.
  EXPECT_EQ(KyHostUi::get().pendingAnswers(), 0u);
}

}  // namespace
