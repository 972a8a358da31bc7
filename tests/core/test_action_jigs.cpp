// The action location jig and the stretch-frame jig, driven as the action prompts drive them:
// scripted input on the document's command line ("~x,y" a cursor sample), the preview read back
// from the jig's polyline and the event log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ky/kydbdynelem.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kyedstream.h"

#include "KyAeResIdsJigs.h"
#include "authoring/jig/KyDbBlockActionJig.h"
#include "authoring/jig/KyDbBlockParameterJig.h"
#include "prompt_test_support.h"

namespace {

using J = KyEdJig;
using Pts = std::vector<KyGePoint2d>;

Pts listOf(const KyArray<KyGePoint2d>& a) {
  return Pts(a.begin(), a.end());
}

Pts outlineOf(const KyDbPolyline* pl) {
  Pts out;
  for (int i = 0; pl && i < pl->numVerts(); ++i) {
    KyGePoint2d p;
    EXPECT_EQ(pl->getPointAt(i, p), Zelv::eOk);
    out.push_back(p);
  }
  return out;
}

std::string text(const Pts& pts) {
  std::string s;
  for (const KyGePoint2d& p : pts) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return s;
}

class ActionJigs : public PromptSession {
 protected:
  void feed(const std::wstring& input) { kyedHostInputStream(doc())->typeText(input, true); }
  bool inputLeft() const { return kyedHostInputStream(doc())->peekAvailable(); }
  size_t drawnSince(size_t m) const {
    size_t n = 0;
    for (const std::wstring& l : eventsSince(m)) n += l.rfind(L"jig drew ", 0) == 0;
    return n;
  }
};

TEST_F(ActionJigs, TheLocationFollowsTheCursorAndAnUnchangedOneIsNotRedrawn) {
  KyDbBlockMoveActionEntity action;
  KyDbBlockActionJig jig(db(), &action);
  EXPECT_EQ(jig.location(), KyGePoint3d(1, 1, 0));
  jig.setKeywords(L"Multiplier Offset _Multiplier Offset");
  struct Row {
    const wchar_t* input;
    J::DragStatus status;
    KyGePoint3d location;
    size_t drawn;
  };
  const Row rows[] = {
      {L"~1,1 ~1,1 1,1\n", J::kNormal, {1, 1, 0}, 0},  // on the start location: no redraw
      {L"~2,3 5,5\n", J::kNormal, {5, 5, 0}, 2},
      {L"~5,5 O\n", J::kKW2, {5, 5, 0}, 0},
      {L"^C\n", J::kCancel, {5, 5, 0}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.input));
    feed(r.input);
    const size_t m = KyHostEventLog::get().mark();
    EXPECT_EQ(jig.drag(), r.status);
    EXPECT_EQ(jig.location(), r.location);
    EXPECT_EQ(drawnSince(m), r.drawn);
    EXPECT_EQ(jig.userInputControls(), 129);
    EXPECT_FALSE(inputLeft());
  }
  EXPECT_EQ(action.location(), KyGePoint3d(5, 5, 0));
  EXPECT_EQ(jig.entity(), &action);
  KyDbBlockActionJig none(db(), nullptr);
  EXPECT_FALSE(none.update());
}

TEST_F(ActionJigs, AWindowFrameIsDrawnClosedFromItsTwoCorners) {
  KyDbBlockStretchPolygonJig jig(db());
  feed(L"~2,2 4,3\n");
  const size_t m = KyHostEventLog::get().mark();
  ASSERT_EQ(jig.dragWindow({0, 0}), KyRt::kNorm);
  EXPECT_TRUE(jig.windowMode());
  EXPECT_EQ(listOf(jig.vertices()), (Pts{{0, 0}, {4, 3}}));
  EXPECT_EQ(outlineOf(jig.polyline()), (Pts{{0, 0}, {0, 3}, {4, 3}, {4, 0}, {0, 0}}))
      << text(outlineOf(jig.polyline()));
  std::vector<std::wstring> drawn;
  for (const std::wstring& l : eventsSince(m))
    if (l.rfind(L"jig drew KyDbPolyline", 0) == 0) drawn.push_back(l);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NE(drawn[1].find(L"linetype=\"{f72375cc-4363-4d63-987e-ec82646fff03}\""),
            std::wstring::npos)
      << kyutToUtf8(drawn[1]);
  EXPECT_EQ(jig.userInputControls(), 131);

  KyDbBlockStretchPolygonJig cancelled(db());
  feed(L"~2,2 ^C\n");
  EXPECT_EQ(cancelled.dragWindow({1, 1}), KyRt::kCancel);
  EXPECT_EQ(listOf(cancelled.vertices()).front(), (KyGePoint2d{1, 1}));

  // After a polygon the jig still holds its keywords: a keyword ends a window as an error.
  KyDbBlockStretchPolygonJig reused(db());
  feed(L"3,3\n\nU\n");
  ASSERT_EQ(reused.dragPolygon(), KyRt::kNorm);
  EXPECT_EQ(reused.dragWindow({0, 0}), KyRt::kError);
  EXPECT_EQ(listOf(reused.vertices()).front(), (KyGePoint2d{0, 0}));
  EXPECT_FALSE(inputLeft());
}

TEST_F(ActionJigs, ThePreviewIsDashedInTheAuthoringColourAndTheLinetypeLeavesNoTrace) {
  KyDbObjectId lt;
  runPrompt(
      [&] {
        auto jig = std::make_unique<KyDbBlockStretchPolygonJig>(db());
        lt = jig->tempLinetypeId();
        ASSERT_FALSE(lt.isNull());
        EXPECT_EQ(jig->polyline()->linetypeId(), lt);
        EXPECT_EQ(jig->polyline()->colorIndex(), kydbGetAuthoringEntityColor(0));
        {
          KyDbObjectPointer<KyDbLinetypeTableRecord> rec(lt, KyDb::kForRead);
          ASSERT_EQ(rec.openStatus(), Zelv::eOk);
          EXPECT_DOUBLE_EQ(rec->patternLength(), 0.2);  // dashed
        }
        // A polyline the prompt took over outlives the jig.
        std::unique_ptr<KyDbPolyline> taken(jig->releasePolyline());
        EXPECT_EQ(jig->entity(), nullptr);
        jig.reset();
        EXPECT_TRUE(lt.isErased());
        EXPECT_EQ(taken->linetypeId(), lt);
      },
      L"");
  for (const std::wstring& group : kydbHostUndoController(db())->describeUndo())
    EXPECT_EQ(group.find(L"Linetype"), std::wstring::npos) << kyutToUtf8(group);
}

TEST_F(ActionJigs, APolygonFrameTakesVerticesUntilEnter) {
  struct Row {
    const wchar_t* name;
    const wchar_t* input;
    int status;
    Pts vertices;
  };
  const Row rows[] = {
      {L"three corners", L"0,0\n~2,0 4,0\n~4,2 4,3\n\n", KyRt::kNorm, {{0, 0}, {4, 0}, {4, 3}}},
      {L"Enter after the first point", L"0,0\n\n", KyRt::kNorm, {{0, 0}}},
      // Undo lets the vertex placed before follow the cursor again.
      {L"undo", L"0,0\n4,0\nU\n~5,1 6,1\n\n", KyRt::kNorm, {{0, 0}, {6, 1}}},
      {L"undo back to nothing", L"0,0\nU\n1,1\n2,2\n\n", KyRt::kNorm, {{1, 1}, {2, 2}}},
      // A vertex on the one before would make an edge of no length.
      {L"same point twice", L"0,0\n4,0\n4,0\n4,4\n\n", KyRt::kNorm, {{0, 0}, {4, 0}, {4, 4}}},
      {L"cancelled", L"0,0\n4,0\n^C\n", KyRt::kCancel, {{0, 0}, {4, 0}, {0, 0}}},
      {L"no first point", L"^C\n", KyRt::kCancel, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.name));
    KyDbBlockStretchPolygonJig jig(db());
    feed(r.input);
    const size_t m = mark();
    EXPECT_EQ(jig.dragPolygon(), r.status);
    EXPECT_FALSE(jig.windowMode());
    EXPECT_EQ(listOf(jig.vertices()), r.vertices) << text(listOf(jig.vertices()));
    EXPECT_FALSE(inputLeft());
    const std::wstring shown = since(m);
    EXPECT_NE(shown.find(res(KyAeRes::kStrFramePolygonFirst).substr(1)), std::wstring::npos)
        << kyutToUtf8(shown);
  }
}

TEST_F(ActionJigs, APolygonFrameStaysSimple) {
  struct Row {
    const wchar_t* fourth;
    Pts vertices;  // after the fourth and then (1, 3)
  };
  const Pts square{{0, 0}, {4, 0}, {4, 4}};
  auto with = [&](std::initializer_list<KyGePoint2d> more) {
    Pts v = square;
    v.insert(v.end(), more);
    return v;
  };
  // A refused vertex is not taken: the cursor keeps dragging it and the next one is placed.
  const Row rows[] = {
      {L"2,3", with({{2, 3}, {1, 3}})},
      {L"6,2", with({{1, 3}})},    // its closing edge would cross the second edge
      {L"2,-2", with({{1, 3}})},   // its edge would cross the first edge
      {L"4,2", with({{1, 3}})},    // its edge would run back along the last one
      {L"-1,2", with({{-1, 2}})},  // taken; then (1, 3) closes across its edge
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.fourth));
    KyDbBlockStretchPolygonJig jig(db());
    feed(L"0,0\n4,0\n4,4\n" + std::wstring(r.fourth) + L"\n1,3\n\n");
    const size_t m = mark();
    ASSERT_EQ(jig.dragPolygon(), KyRt::kNorm);
    EXPECT_EQ(listOf(jig.vertices()), r.vertices) << text(listOf(jig.vertices()));
    EXPECT_NE(since(m).find(res(KyAeRes::kStrFramePolygonNext).substr(1)), std::wstring::npos);
    EXPECT_FALSE(inputLeft());
  }
}

TEST_F(ActionJigs, ThePolygonPreviewFollowsTheCursorAndIsAlwaysClosed) {
  KyDbBlockStretchPolygonJig jig(db());
  feed(L"0,0\n4,0\n~4,3 ^C\n");
  ASSERT_EQ(jig.dragPolygon(), KyRt::kCancel);
  EXPECT_EQ(outlineOf(jig.polyline()), (Pts{{0, 0}, {4, 0}, {4, 3}, {0, 0}}))
      << text(outlineOf(jig.polyline()));
  EXPECT_EQ(jig.currentPoint(), KyGePoint3d(4, 3, 0));
}

}  // namespace
