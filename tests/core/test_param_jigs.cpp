// The placement jigs of block parameters, dragged as the prompts drag them: scripted input on the
// document's command line ("~x,y" a cursor sample), the previews read from the event log's
// "jig drew" and "jig dimension" lines and the values from the authoring entity afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ky/kydbdynparam.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kyedstream.h"

#include "authoring/jig/KyAeJigSupport.h"
#include "authoring/jig/KyDbBlockParameterJig.h"
#include "kytestsysvars.h"
#include "prompt_test_support.h"

namespace {

using J = KyEdJig;
constexpr double kPi = std::numbers::pi;

// Compares coordinate by coordinate, so a failure shows which axis is off. The tolerance is
// absolute, and a miss does not stop the test.
void expectPoint(const KyGePoint3d& got, const KyGePoint3d& want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

class ParamJigs : public PromptSession {
 protected:
  // Queues the text on the document's one input stream. It has to be queued before the drag or
  // sample that reads it, and whatever that leaves unread goes to the next reader.
  void feed(const std::wstring& text) { kyedHostInputStream(doc())->typeText(text, true); }
  bool inputLeft() const { return kyedHostInputStream(doc())->peekAvailable(); }
  // Drags once with the input; the answer, and the "jig ..." lines the drag logged.
  J::DragStatus drag(KyEdJig& jig, const std::wstring& input, std::vector<std::wstring>* lines) {
    feed(input);
    // The mark is taken after the feeding and before the drag, so the lines collected below are
    // those logged during this drag alone.
    const size_t m = KyHostEventLog::get().mark();
    const J::DragStatus st = jig.drag();
    if (lines) {
      lines->clear();
      // With a start position of 0, rfind can match only at the beginning of the line, which makes
      // this a prefix test.
      for (const std::wstring& l : eventsSince(m))
        if (l.rfind(L"jig ", 0) == 0) lines->push_back(l);
    }
    return st;
  }
  J::DragStatus drag(KyEdJig& jig, const std::wstring& input) { return drag(jig, input, nullptr); }
  KyDbObjectId addLine(const KyGePoint3d& a, const KyGePoint3d& b) {
    return append(new KyDbLine(a, b));
  }
  // The digest is taken when this is called, so call it after the drag and before the entity
  // changes again, or it will not match the line that was logged.
  static std::wstring drew(const KyDbEntity* e) { return L"jig drew " + kydbEntityDigest(e); }
  // The default distance of a label from what it labels. It is asked of the host rather than
  // written as a number, so the expectations use the scale the host gives.
  static double labelScale() { return kydbGetParamScale(30.0); }
};

TEST_F(ParamJigs, EndPointStageTakesSamplesRefusesTheBaseAndDrawsOnlyChanges) {
  struct Row {
    const wchar_t* input;
    J::DragStatus status;
    KyGePoint3d end;  // of the entity afterwards
    size_t drawn;     // "jig drew" lines
  };
  const KyGePoint3d base(1, 1, 0), before(5, 5, 0);
  // In the first row the sample at (4,1) and the pick at (10,1) are two different points, hence
  // two drawings. In the fourth row (4,1) is accepted and drawn, then the sample on the base (1,1)
  // ends the drag, and the entity keeps (4,1), the last point accepted.
  const Row rows[] = {
      {L"~4,1 10,1\n", J::kNormal, {10, 1, 0}, 2},
      {L"~4,1 ~4,1 ~4,1 10,1\n", J::kNormal, {10, 1, 0}, 2},  // repeats draw nothing
      {L"1,1\n", J::kOther, before, 0},                       // onto the base: refused
      {L"~4,1 ~1,1\n", J::kOther, {4, 1, 0}, 1},              // a refused sample ends it too
      {L"\n10,1\n", J::kNormal, {10, 1, 0}, 1},               // Enter is not taken here
      {L"^C\n", J::kCancel, before, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.input));
    KyDbBlockLinearParameterEntity e;
    // The end starts at (5,5), a point no row types, so a refused or cancelled drag can be seen to
    // have left the entity alone.
    ASSERT_EQ(e.setEndPoint(before), Zelv::eOk);
    KyDbBlockLinearParameterJig jig(db(), &e);
    jig.setBasePoint(base);
    std::vector<std::wstring> lines;
    EXPECT_EQ(drag(jig, r.input, &lines), r.status);
    expectPoint(e.endPoint(), r.end);
    EXPECT_EQ(lines.size(), r.drawn);
    EXPECT_EQ(jig.userInputControls(), 129);
    // The base was given to the jig, not to the entity, so finding it in the entity shows that an
    // update wrote it. Rows that drew nothing are not checked for it.
    if (r.drawn) expectPoint(e.basePoint(), base);
    // The rows share the document's stream, so text left over here would be taken as the next
    // row's first answer.
    EXPECT_FALSE(inputLeft());
  }
}

TEST_F(ParamJigs, EnterAtTheLabelStageTakesTheDefaultLabelPoint) {
  KyDbBlockLinearParameterEntity e;
  KyDbBlockLinearParameterJig jig(db(), &e);
  ASSERT_EQ(drag(jig, L"10,0\n"), J::kNormal);
  // Stage 1 is the label stage. The jig keeps the end (10,0) from the drag before, and with the
  // base at the origin this gives the midpoint (5,0) that the default label starts from.
  jig.setStage(1);
  ASSERT_EQ(drag(jig, L"\n"), J::kNormal);
  EXPECT_EQ(jig.userInputControls(), 130);
  // The midpoint moved off the line along the host's perpendicular of (1, 0, 0).
  const KyGeVector3d n = KyGeVector3d(1, 0, 0).perpVector().normal();
  expectPoint(jig.labelPoint(), KyGePoint3d(5, 0, 0) + n * labelScale());
  EXPECT_NEAR(e.labelOffset(), labelScale(), 1e-9);
  // A label below the line gives a negative offset; the same point again changes nothing.
  ASSERT_EQ(drag(jig, L"~3,-2 ~3,-2 3,-2\n"), J::kNormal);
  // The offset is the signed distance from the line through base and end, here the x axis. The
  // label (3,-2) therefore gives -2, and its position along the line, 3, does not count.
  EXPECT_NEAR(e.labelOffset(), -2, 1e-12);
  // Stages past the label take a point without changing the entity.
  jig.setStage(2);
  ASSERT_EQ(drag(jig, L"7,7\n"), J::kNormal);
  expectPoint(e.endPoint(), {10, 0, 0});
  EXPECT_NEAR(e.labelOffset(), -2, 1e-12);
}

TEST_F(ParamJigs, TheLabelStageWritesWhatEachConstraintKindMeasures) {
  enum Kind { kLinear, kAligned, kHorizontal, kVertical, kRadial, kDiametric };
  struct Row {
    Kind kind;
    KyGePoint3d base, end, label;
    double offset;  // label offset or dimension offset
    KyGePoint3d wantBase, wantEnd;
  };
  // In the first row the label (4,3) lies 4 to the right of the upward line, so the offset is -4.
  // With base on end there is no direction, and the distance from the base counts: (5,6) from
  // (2,2) is 5. Horizontal takes the label's y less the base's, 7 - 1 = 6, and vertical the same
  // in x, -3 - 1 = -4. Radial and diametric take the distance from the centre less the radius, 5 -
  // 3 = 2.
  const Row rows[] = {
      {kLinear, {0, 0, 0}, {0, 10, 0}, {4, 3, 0}, -4, {0, 0, 0}, {0, 10, 0}},
      {kLinear, {2, 2, 0}, {2, 2, 0}, {5, 6, 0}, 5, {2, 2, 0}, {2, 2, 0}},  // base on end
      {kAligned, {0, 0, 0}, {10, 0, 0}, {3, 4, 0}, 4, {0, 0, 0}, {10, 0, 0}},
      {kHorizontal, {1, 1, 0}, {10, 5, 0}, {3, 7, 0}, 6, {1, 1, 0}, {10, 5, 0}},
      {kVertical, {1, 1, 0}, {10, 5, 0}, {-3, 7, 0}, -4, {1, 1, 0}, {10, 5, 0}},
      // A circle's dimension keeps the radius and turns towards the label.
      {kRadial, {0, 0, 0}, {3, 0, 0}, {0, 5, 0}, 2, {0, 0, 0}, {0, 3, 0}},
      {kRadial, {0, 0, 0}, {3, 0, 0}, {0, 0, 0}, -3, {0, 0, 0}, {3, 0, 0}},  // label on centre
      {kDiametric, {-3, 0, 0}, {3, 0, 0}, {0, 5, 0}, 2, {0, -3, 0}, {0, 3, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(&r - rows));
    // Held by the common two-point base class so that one jig class can drive all six kinds. The
    // entity is declared before the jig, which works on a plain pointer to it, and so outlives it.
    std::unique_ptr<KyDbBlock2PtParameterEntity> e;
    switch (r.kind) {
      case kLinear:
        e = std::make_unique<KyDbBlockLinearParameterEntity>();
        break;
      case kAligned:
        e = std::make_unique<KyDbBlockAlignedConstraintParameterEntity>();
        break;
      case kHorizontal:
        e = std::make_unique<KyDbBlockHorizontalConstraintParameterEntity>();
        break;
      case kVertical:
        e = std::make_unique<KyDbBlockVerticalConstraintParameterEntity>();
        break;
      case kRadial:
        e = std::make_unique<KyDbBlockRadialConstraintParameterEntity>();
        break;
      case kDiametric:
        e = std::make_unique<KyDbBlockDiametricConstraintParameterEntity>();
        break;
    }
    KyDbBlockLinearParameterJig jig(db(), e.get());
    jig.setBasePoint(r.base);
    jig.setDraggedPoint(r.end);
    jig.setStage(1);
    // This point differs from the label of each row, so the offsets checked below must come from
    // the point typed in the drag.
    jig.setLabelPoint({99, 99, 0});
    // to_wstring writes plain decimals without an exponent, a form the point prompt can read. The
    // z is left out, as the labels all lie at 0.
    const std::wstring at = std::to_wstring(r.label.x) + L"," + std::to_wstring(r.label.y) + L"\n";
    ASSERT_EQ(drag(jig, at), J::kNormal);
    // The plain linear parameter is measured by its label offset. The constraint kinds keep their
    // value as a dimension offset, reached through their own base class.
    if (r.kind == kLinear) {
      EXPECT_NEAR(e->labelOffset(), r.offset, 1e-9);
    } else {
      EXPECT_NEAR(KyDbBlockConstraintParameterEntity::cast(e.get())->dimensionOffset(), r.offset,
                  1e-9);
    }
    expectPoint(e->basePoint(), r.wantBase);
    expectPoint(e->endPoint(), r.wantEnd);
  }
}

// A linear constraint measures across the side its label is dragged to; a label on a bound of
// the span counts as inside it.
TEST_F(ParamJigs, ALinearConstraintSwitchesItsTypeBySideOfTheLabel) {
  struct Row {
    int typeBefore;
    KyGePoint3d label;
    int type;
    double offset;
  };
  // The span runs from the origin to (10,4). The label (12,2) is past it in x and within it in y,
  // so type 0 becomes 1 and the offset is the x, 12. The label (5,6) is the reverse: type 1
  // becomes 0 with the y, 6. Outside both ways, as (12,6), or inside both, as (5,2), the type
  // stays as it was. So it does at (12,4) and (10,6), which lie on an edge of the span in one
  // direction and outside it in the other.
  const Row rows[] = {
      {0, {12, 2, 0}, 1, 12}, {0, {12, 6, 0}, 0, 6},  {0, {12, 4, 0}, 0, 4},
      {0, {-1, 1, 0}, 1, -1}, {0, {5, 2, 0}, 0, 2},   {1, {5, 6, 0}, 0, 6},
      {1, {5, -1, 0}, 0, -1}, {1, {12, 2, 0}, 1, 12}, {1, {10, 6, 0}, 1, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(&r - rows));
    KyDbBlockLinearConstraintParameterEntity e;
    ASSERT_EQ(e.setLinearConstraintType(r.typeBefore), Zelv::eOk);
    KyDbBlockLinearParameterJig jig(db(), &e);
    // The base is left unset, and the expected offsets are measured from the origin, so each is
    // simply the label's own x or y.
    jig.setDraggedPoint({10, 4, 0});
    jig.setStage(1);
    jig.setLabelPoint(r.label);
    // Nothing is typed here: the setters supply the points and update() alone carries them to the
    // entity.
    ASSERT_TRUE(jig.update());
    EXPECT_EQ(e.linearConstraintType(), r.type);
    EXPECT_NEAR(e.dimensionOffset(), r.offset, 1e-12);
  }
}

TEST_F(ParamJigs, JigsWithoutTheirEntityWriteNothing) {
  KyDbBlockLinearParameterJig none(db(), nullptr);
  // With a null entity update() returns false instead of failing, so the result tells a caller
  // whether there is something to draw.
  EXPECT_FALSE(none.update());
  EXPECT_EQ(none.entity(), nullptr);
  // A one-point entity is no two-point one: the linear family leaves it and still draws.
  KyDbBlockPointParameterEntity point;
  ASSERT_EQ(point.setLocation({3, 3, 0}), Zelv::eOk);
  KyDbBlockLinearParameterJig linear(db(), &point);
  linear.setDraggedPoint({9, 9, 0});
  EXPECT_TRUE(linear.update());
  expectPoint(point.location(), {3, 3, 0});
  KyDbBlockPolarParameterJig polar(db(), &point);
  // The polar jig answers differently from the linear one above: given an entity of the wrong kind
  // it reports false, so there is nothing to draw.
  EXPECT_FALSE(polar.update());
  KyDbBlockRotationParameterJig rotation(db(), nullptr);
  EXPECT_FALSE(rotation.update());
}

TEST_F(ParamJigs, XYCornersOnTheBaseAxesAreRefused) {
  struct Row {
    const wchar_t* input;
    J::DragStatus status;
  };
  // The corner must differ from the base (1,1) in both x and y, since otherwise the rectangle has
  // no width or no height. An x of 1.0000005 is off by 5e-7 and still counts as on the axis, while
  // 1.00001, off by 1e-5, is accepted, so the tolerance lies between the two.
  const Row rows[] = {
      {L"1,5\n", J::kOther},        {L"5,1\n", J::kOther},  {L"1.0000005,5\n", J::kOther},
      {L"1.00001,5\n", J::kNormal}, {L"~5,1\n", J::kOther},  // a refused sample ends the drag
      {L"5,6\n", J::kNormal},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.input));
    KyDbBlockXYParameterEntity e;
    KyDbBlockXYParameterJig jig(db(), &e);
    EXPECT_EQ(jig.inputControls(), 128);
    jig.setBasePoint({1, 1, 0});
    EXPECT_EQ(drag(jig, r.input), r.status);
    if (r.status == J::kNormal) {
      EXPECT_NE(e.endPoint(), KyGePoint3d());
      expectPoint(e.basePoint(), {1, 1, 0});
    } else {
      // A new entity has its end at the origin, and a refused corner must leave it there.
      EXPECT_EQ(e.endPoint(), KyGePoint3d());
    }
    EXPECT_FALSE(inputLeft());
  }
}

TEST_F(ParamJigs, PointAlignmentAndPolarJigsWriteTheirEntities) {
  KyDbBlockPointParameterEntity point;
  KyDbBlockPointParameterJig pointJig(db(), &point);
  pointJig.setBasePoint({2, 2, 0});
  ASSERT_EQ(drag(pointJig, L"~4,4 6,3\n"), J::kNormal);
  // The drag places only the label. The location is the jig's base point, written to the entity
  // along with it.
  expectPoint(point.location(), {2, 2, 0});
  expectPoint(point.labelLocation(), {6, 3, 0});

  KyDbBlockAlignmentParameterEntity align;
  KyDbBlockAlignmentParameterJig alignJig(db(), &align);
  EXPECT_EQ(alignJig.alignmentType(), 1);
  alignJig.setKeywords(L"Type _Type");
  // The jig starts with type 1, so setting 0 lets the check on the entity below tell the chosen
  // type from the jig's default.
  alignJig.setAlignmentType(0);
  ASSERT_EQ(drag(alignJig, L"T\n"), J::kKW1);  // a keyword goes back to the prompt
  EXPECT_EQ(alignJig.userInputControls(), 131);
  // No base was set, so it is the origin. The point 0,0 falls on it and would give the alignment
  // no direction, hence the refusal.
  ASSERT_EQ(drag(alignJig, L"0,0\n"), J::kOther);
  ASSERT_EQ(drag(alignJig, L"0,4\n"), J::kNormal);
  expectPoint(align.endPoint(), {0, 4, 0});
  EXPECT_EQ(align.alignmentType(), 0);

  KyDbBlockPolarParameterEntity polar;
  KyDbBlockPolarParameterJig polarJig(db(), &polar);
  ASSERT_EQ(drag(polarJig, L"0,8\n"), J::kNormal);
  polarJig.setStage(1);
  ASSERT_EQ(drag(polarJig, L"3,2\n"), J::kNormal);
  expectPoint(polar.endPoint(), {0, 8, 0});
  EXPECT_NEAR(polar.labelOffset(), -3, 1e-12);  // left of the upward line is positive
}

TEST_F(ParamJigs, TheFlipJigPreviewsItsLineThroughTheBase) {
  KyDbBlockFlipParameterEntity e;
  KyDbBlockFlipParameterJig jig(db(), &e);
  ASSERT_NE(jig.previewLine(), nullptr);
  // At the first stage the jig hands out its own preview line as the entity to draw. The flip
  // parameter itself is still updated, as the end point checked below shows.
  EXPECT_EQ(jig.entity(), jig.previewLine());
  EXPECT_EQ(jig.previewLine()->linetypeId(), jig.tempLinetypeId());
  EXPECT_EQ(jig.previewLine()->colorIndex(), kydbGetAuthoringEntityColor(0));
  std::vector<std::wstring> lines;
  ASSERT_EQ(drag(jig, L"3,0\n", &lines), J::kNormal);
  ASSERT_EQ(lines.size(), 1u);
  // Only the start of the line is compared with the digest. The end points and the linetype are
  // then looked for anywhere in the same line.
  EXPECT_EQ(lines[0].rfind(drew(jig.previewLine()), 0), 0u) << kyutToUtf8(lines[0]);
  // The base is the origin, and the line runs as far beyond it as the cursor is in front: a cursor
  // at (3,0,0) gives a line from (-3,0,0).
  EXPECT_NE(lines[0].find(L"from (-3,0,0) to (3,0,0)"), std::wstring::npos);
  EXPECT_NE(lines[0].find(L"linetype=\"{f72375cc-4363-4d63-987e-ec82646fff03}\""),
            std::wstring::npos);
  expectPoint(e.endPoint(), {3, 0, 0});
  // The label stage draws the entity; Enter there is the prompt's to answer.
  jig.setStage(1);
  EXPECT_EQ(jig.entity(), &e);
  ASSERT_EQ(drag(jig, L"1,2\n", &lines), J::kNormal);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], drew(&e));
  expectPoint(e.labelLocation(), {1, 2, 0});
  // The linear jig answers Enter at its label stage with a default point and kNormal. This one
  // returns kNull, so a prompt that uses it has to handle the case.
  EXPECT_EQ(drag(jig, L"\n"), J::kNull);
}

TEST_F(ParamJigs, PreviewsScaleTheirDotsWithTheViewAndTheDrawing) {
  struct Row {
    double ltscale;
    double want;  // over 30 pixels
  };
  const double pixel = kyAeViewportScaleValue();
  ASSERT_GT(pixel, 0);
  // The scale is 30 pixels in drawing units divided by LTSCALE, so a value of 2 halves it to 15
  // pixels. An LTSCALE of 0 cannot be divided by, and the scale is then 1.
  const Row rows[] = {{1.0, 30.0 * pixel}, {2.0, 15.0 * pixel}, {0.0, 1.0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ltscale);
    // Set before the jig is made, because the line's scale is read straight after construction,
    // with no drag between to bring it up to date.
    db()->setHeaderVar(L"LTSCALE", r.ltscale);
    KyDbBlockFlipParameterEntity e;
    KyDbBlockFlipParameterJig jig(db(), &e);
    EXPECT_NEAR(jig.previewLine()->linetypeScale(), r.want, 1e-12);
  }
}

// Every jig that makes the temporary linetype shares the one record; the first deleted erases
// it, and neither its making nor its erasing is in the undo history.
TEST_F(ParamJigs, TheSharedTemporaryLinetypeGoesWithTheFirstJigAndLeavesNoUndo) {
  KyDbObjectId shared;
  bool erasedBetween = false, erasedAfter = false;
  runPrompt(
      [&] {
        KyDbBlockFlipParameterEntity e1;
        KyDbBlockRotationParameterEntity e2;
        // Both jigs are alive before either is deleted, so that the deletion of the first can be
        // observed while the second still refers to the record.
        auto first = std::make_unique<KyDbBlockFlipParameterJig>(db(), &e1);
        auto second = std::make_unique<KyDbBlockRotationParameterJig>(db(), &e2);
        shared = first->tempLinetypeId();
        EXPECT_FALSE(shared.isNull());
        EXPECT_EQ(second->tempLinetypeId(), shared);
        EXPECT_EQ(first->tempLinetypeName(), CString(kyAeTempJigLinetypeName));
        first.reset();
        // Noted in a flag at this moment, because the second deletion follows at once and the
        // state between the two could not be read afterwards.
        erasedBetween = shared.isErased();
        second.reset();
        erasedAfter = shared.isErased();
      },
      L"");
  EXPECT_TRUE(erasedBetween);
  EXPECT_TRUE(erasedAfter);
  KyDbUndoController* undo = kydbHostUndoController(db());
  ASSERT_NE(undo, nullptr);
  for (const std::wstring& group : undo->describeUndo())
    EXPECT_EQ(group.find(L"Linetype"), std::wstring::npos) << kyutToUtf8(group);
  // The next jig brings the record back rather than drawing with an erased one.
  KyDbBlockFlipParameterEntity e;
  KyDbBlockFlipParameterJig again(db(), &e);
  // The same id comes back and is no longer erased, so the old record was revived and not replaced
  // by a new one.
  EXPECT_EQ(again.tempLinetypeId(), shared);
  EXPECT_FALSE(shared.isErased());
}

// ---- Rotation -----------------------------------------------------------------------------------

class RotationJig : public ParamJigs {
 protected:
  KyDbBlockRotationParameterEntity e;
  // Made in SetUp and not as a plain member, because it needs the database, which is there only
  // once the session has been set up. It points at e, which is declared first and so outlives it.
  std::unique_ptr<KyDbBlockRotationParameterJig> jig;
  void SetUp() override {
    ParamJigs::SetUp();
    jig = std::make_unique<KyDbBlockRotationParameterJig>(db(), &e);
    jig->setBasePoint({1, 1, 0});
  }
  void TearDown() override {
    // Deleting the jig erases its temporary linetype from the database, so this must come before
    // the session is taken down.
    jig.reset();
    // The option belongs to the host and not to this fixture, so a value set by one test would
    // otherwise carry over into the next.
    kyHostOptions().commandVersion = 1;
    ParamJigs::TearDown();
  }
};

TEST_F(RotationJig, TheRadiusStageTakesEnterAndRefusesZero) {
  struct Row {
    const wchar_t* input;
    J::DragStatus status;
    double radius;
    double radiusBeforeLast;  // the label distance is set from it before the last sample
  };
  // Radii are distances from the base (1,1). In the fifth row the sample (3,1) makes the radius 2
  // and the pick (4,1) makes it 3, but the label distance was set from the 2 that held before the
  // pick. Zero and 1e-7 are refused and leave the radius at 1. Enter accepts the radius as it
  // stands.
  const Row rows[] = {
      {L"\n", J::kNormal, 1.0, 1.0},
      {L"0\n", J::kOther, 1.0, 1.0},
      {L"0.0000001\n", J::kOther, 1.0, 1.0},
      {L"5\n", J::kNormal, 5.0, 1.0},
      {L"~3,1 4,1\n", J::kNormal, 3.0, 2.0},
      {L"-2\n1,3\n", J::kNormal, 2.0, 1.0},  // negatives are asked again
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.input));
    jig->setStage(0);
    jig->setRadius(1.0);
    EXPECT_EQ(drag(*jig, r.input), r.status);
    EXPECT_DOUBLE_EQ(jig->radius(), r.radius);
    EXPECT_EQ(jig->userInputControls(), 195);
    EXPECT_NEAR(jig->labelDistance(), labelScale() + r.radiusBeforeLast, 1e-12);
    EXPECT_FALSE(inputLeft());
  }
  // The circle shows the radius around the base.
  jig->setStage(0);
  std::vector<std::wstring> lines;
  ASSERT_EQ(drag(*jig, L"4\n", &lines), J::kNormal);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(drew(jig->previewCircle()), 0), 0u);
  EXPECT_EQ(jig->previewCircle()->center(), KyGePoint3d(1, 1, 0));
  EXPECT_DOUBLE_EQ(jig->previewCircle()->radius(), 4.0);
}

TEST_F(RotationJig, TheAngleStagesPlaceTheEndAndTheBaseAnglePoint) {
  // With DYNMODE at 0 there is no dynamic dimension to type into, so plain angles go to the
  // command line.
  setShortVar(L"DYNMODE", 0);
  jig->setRadius(2.0);
  // Stage 2 asks the base angle and stage 1 the rotation. The base angle is taken first here,
  // because the rotation is added to it to place the end.
  jig->setStage(2);
  ASSERT_EQ(drag(*jig, L"90\n"), J::kNormal);
  EXPECT_DOUBLE_EQ(jig->baseAngle(), kPi / 2);
  jig->setStage(1);
  jig->setKeywords(L"Base _Base");
  ASSERT_EQ(drag(*jig, L"-270\n"), J::kNormal);
  EXPECT_NEAR(jig->rotationAngle(), kPi / 2, 1e-12);  // normalised
  expectPoint(e.basePoint(), {1, 1, 0});
  // From the base (1,1) with radius 2, the base angle of 90 degrees gives (1,3). The rotation adds
  // another 90, and 180 degrees gives the end (-1,1).
  expectPoint(e.baseAnglePoint(), {1, 3, 0});
  expectPoint(e.endPoint(), {-1, 1, 0});
  EXPECT_NEAR(e.labelOffset(), labelScale(), 1e-12);
  EXPECT_EQ(drag(*jig, L"B\n"), J::kKW1);
  ASSERT_EQ(drag(*jig, L"\n"), J::kNormal);  // Enter: no rotation
  EXPECT_EQ(jig->rotationAngle(), 0.0);
  // The base angle's stage has no keywords.
  jig->setStage(2);
  // The list set for the rotation stage does not apply here, so B is no valid answer. It is passed
  // over, and 90 is taken in the same drag.
  EXPECT_EQ(drag(*jig, L"B\n90\n"), J::kNormal);
  EXPECT_EQ(std::wstring(jig->keywordList()), L"");
}

TEST_F(RotationJig, TheLabelStageAsksUnlessADialogCommandPlacesNoRotation) {
  struct Row {
    int version;
    double rotation;
    const wchar_t* input;
    double labelDistance;  // minus the default, which is scale + r
    bool asked;
  };
  const Row rows[] = {
      {1, 0.0, L"1,8\n", 7.0 - 2.0, true}, {1, 0.0, L"\n", 0.0, true},
      {2, 0.5, L"8,1\n", 7.0 - 2.0, true}, {2, 0.0, L"8,1\n", 0.0, false},
      {2, 1e-7, L"8,1\n", 0.0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(&r - rows));
    kyHostOptions().commandVersion = r.version;
    jig->setRadius(2.0);
    jig->setRotationAngle(r.rotation);
    jig->setStage(3);
    // Neither the default nor a typed distance comes to 0.5, so the sample must have replaced it,
    // even in the rows where nothing is asked.
    jig->setLabelDistance(0.5);
    feed(r.input);
    // The sampler is called directly and takes a single sample, so input it did not ask for is
    // still in the stream to be checked.
    const J::DragStatus st = jig->sampler();
    EXPECT_EQ(st, J::kNormal);
    // The row's figure serves only to tell a typed point from a default. The points (1,8) and
    // (8,1) both lie 7 from the base (1,1), and otherwise the distance is the scale plus the
    // radius 2.
    const double want = r.asked && r.labelDistance != 0 ? 7.0 : labelScale() + 2.0;
    EXPECT_NEAR(jig->labelDistance(), want, 1e-12);
    EXPECT_EQ(inputLeft(), !r.asked);
    if (r.asked) {
      EXPECT_EQ(jig->userInputControls(), 194);
    }
    if (inputLeft()) {
      KyGePoint3d unused;
      // Where nothing was asked the answer is still waiting. It is read off here so that the next
      // row does not take it as its own.
      EXPECT_EQ(jig->acquirePoint(unused), J::kNormal);
    }
    ASSERT_TRUE(jig->update());
    // The jig measures the label from the base, the entity from the circle. A distance of 7 with
    // radius 2 is therefore an offset of 5.
    EXPECT_NEAR(e.labelOffset(), want - 2.0, 1e-12);
  }
  // The same distance again is no change.
  kyHostOptions().commandVersion = 1;
  feed(L"1,8\n1,8\n");
  EXPECT_EQ(jig->sampler(), J::kNormal);
  EXPECT_EQ(jig->sampler(), J::kNoChange);
}

TEST_F(RotationJig, DynamicDimensionsFollowDynmodeAndTakeTypedAngles) {
  setShortVar(L"DYNMODE", 0);
  jig->setStage(1);
  EXPECT_EQ(jig->dimData(1.0), nullptr);
  std::vector<std::wstring> lines;
  ASSERT_EQ(drag(*jig, L"45\n", &lines), J::kNormal);
  ASSERT_EQ(lines.size(), 1u);  // the entity only
  EXPECT_EQ(jig->dimensions(), nullptr);

  setShortVar(L"DYNMODE", 1);
  jig->setRadius(2.0);
  jig->setStage(2);
  KyDbDimDataPtrArray* dims = jig->dimData(1.0);
  ASSERT_NE(dims, nullptr);
  ASSERT_EQ(dims->length(), 1);
  const KyDbDimData* base = (*dims)[0];
  EXPECT_EQ(base->bitFlags(), 5);
  // The application data says which angle the dimension stands for: 0 here for the base angle, 1
  // at the rotation stage below.
  EXPECT_EQ(base->appData(), 0);
  auto* dim = KyDb3PointAngularDimension::cast(base->dimension());
  ASSERT_NE(dim, nullptr);
  EXPECT_TRUE(dim->isDynamicDimension());
  expectPoint(dim->centerPoint(), {1, 1, 0});
  // The base angle is measured from the x direction, so its first leg ends at (3,1), which is the
  // base (1,1) plus the radius 2 in x.
  expectPoint(dim->xLine1Point(), {3, 1, 0});

  // A typed base angle moves the base-angle point and ends the drag.
  ASSERT_EQ(drag(*jig, L"=90\n", &lines), J::kNormal);
  EXPECT_NEAR(jig->baseAngle(), kPi / 2, 1e-12);
  expectPoint(e.baseAnglePoint(), {1, 3, 0});
  ASSERT_GE(lines.size(), 2u);
  // The first line is the entity's own drawing, and the dimension is logged after it.
  EXPECT_EQ(lines[1].rfind(L"jig dimension 1 editable focal KyDb3PointAngularDimension", 0), 0u)
      << kyutToUtf8(lines[1]);

  // The rotation stage shows the rotation from the base angle; its arc point halves it.
  jig->setStage(1);
  ASSERT_EQ(drag(*jig, L"=90\n"), J::kNormal);
  dims = jig->dimData(1.0);
  ASSERT_NE(dims, nullptr);
  const KyDbDimData* rot = (*dims)[0];
  EXPECT_EQ(rot->appData(), 1);
  dim = KyDb3PointAngularDimension::cast(rot->dimension());
  ASSERT_NE(dim, nullptr);
  EXPECT_FALSE(dim->isDynamicDimension());
  expectPoint(dim->xLine1Point(), {1, 3, 0});
  expectPoint(dim->xLine2Point(), {-1, 1, 0});
  const double h = std::sqrt(2.0);
  // The arc point lies at the radius 2, halfway through the rotation: 90 + 45 = 135 degrees. Its x
  // is 1 - 2 cos 45 = 1 - h and its y is 1 + h.
  expectPoint(dim->arcPoint(), {1 - h, 1 + h, 0});
  expectPoint(e.endPoint(), {-1, 1, 0});

  // The label stage hides the dimension however often it samples.
  jig->setStage(3);
  dims = jig->dimData(1.0);
  // Three samples are taken so that the flags are shown not to depend on how many there were, as
  // they would if each sample switched the hiding over.
  ASSERT_EQ(drag(*jig, L"~1,9 ~1,10 1,11\n", &lines), J::kNormal);
  dims = jig->dimData(1.0);
  ASSERT_NE(dims, nullptr);
  EXPECT_EQ((*dims)[0]->bitFlags(), 7);

  EXPECT_EQ(jig->setDimValue(nullptr, 1.0), Zelv::eInvalidInput);
}

TEST_F(RotationJig, ClockwiseValueSetsPutTheArcOnTheOtherSide) {
  setShortVar(L"DYNMODE", 1);
  KyDbBlockParamValueSet set;
  set.setAngular(true);
  set.setAngDir(1);
  // The direction is read from the entity's value set, so it has to be in place before the
  // dimension is asked for.
  ASSERT_EQ(e.setValueSet(set), Zelv::eOk);
  jig->setRadius(2.0);
  jig->setBaseAngle(kPi / 2);
  jig->setStage(2);
  const KyDbDimDataPtrArray* dims = jig->dimData(1.0);
  ASSERT_NE(dims, nullptr);
  auto* dim = KyDb3PointAngularDimension::cast((*dims)[0]->dimension());
  ASSERT_NE(dim, nullptr);
  // (2 pi - 90 deg) / 2 = 135 deg clockwise from (3, 1) around (1, 1).
  const double h = std::sqrt(2.0);
  expectPoint(dim->arcPoint(), {1 - h, 1 - h, 0});
}

// ---- Angular constraint -------------------------------------------------------------------------

TEST_F(ParamJigs, TheAngularConstraintFindsTheCornerOfTwoLines) {
  const KyDbObjectId h1 = addLine({0, 0, 0}, {10, 0, 0});
  const KyDbObjectId v1 = addLine({0, 0, 0}, {0, 10, 0});
  const KyDbObjectId h2 = addLine({0, 5, 0}, {10, 5, 0});
  auto edge = [](KyDbObjectId id) { return KyDbFullSubentPath(id, KyDb::kEdgeSubentType, 1); };
  struct Row {
    std::vector<KyDbFullSubentPath> paths;
    KyGePoint3d label;
    bool updated;
    bool twoLines;
    KyGePoint3d vertex, base, end;
  };
  const KyGePoint3d third(7, 7, 0);
  // The legs are as long as the label is far from the corner: (3,4) is 5 from the origin, giving
  // (5,0) and (0,5), and (-3,-4) gives the same lengths on the negative sides.
  const Row rows[] = {
      {{edge(h1), edge(v1)}, {3, 4, 0}, true, true, {0, 0, 0}, {5, 0, 0}, {0, 5, 0}},
      // The label in another quadrant picks the legs on its side.
      {{edge(h1), edge(v1)}, {-3, -4, 0}, true, true, {0, 0, 0}, {-5, 0, 0}, {0, -5, 0}},
      {{edge(h1), edge(h2)}, {3, 4, 0}, false, true, {}, {}, {}},  // parallel
      {{edge(h1), edge(v1)}, {0, 0, 0}, false, true, {}, {}, {}},  // label on the corner
      {{edge(h1)}, {3, 4, 0}, true, false, third, {}, {}},         // an arc
      {{KyDbFullSubentPath(h1, KyDb::kVertexSubentType, 1), edge(v1)},
       {3, 4, 0},
       true,
       false,
       {},
       {},
       {}},  // not two edges: nothing more
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(&r - rows));
    KyArray<KyDbFullSubentPath> paths;
    for (const KyDbFullSubentPath& p : r.paths) paths.append(p);
    KyDbBlockAngularConstraintParameterEntity e;
    KyDbBlockAngularConstraintParameterJig jig(db(), &e, paths);
    EXPECT_EQ(jig.paths().length(), paths.length());
    jig.setThirdPoint(third);
    jig.setDraggedPoint({1, 1, 0});
    jig.setStage(1);
    jig.setLabelPoint(r.label);
    EXPECT_EQ(jig.update(), r.updated);
    // Whether there are two lines is recorded even when the update fails: the parallel pair has no
    // corner, yet it still counts as two lines.
    EXPECT_EQ(e.twoLines(), r.twoLines);
    if (!r.updated) continue;
    if (r.paths.size() == 2 && r.twoLines) {
      expectPoint(e.vertex(), r.vertex);
      expectPoint(e.basePoint(), r.base);
      expectPoint(e.endPoint(), r.end);
    }
    // With a single path there is no corner to compute, so the vertex is the third point given to
    // the jig.
    if (r.paths.size() == 1) expectPoint(e.vertex(), r.vertex);
    if (r.twoLines || r.paths.size() == 1) expectPoint(e.arcPoint(), r.label);
  }
}

}  // namespace
