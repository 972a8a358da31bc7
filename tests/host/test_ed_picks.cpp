// Picks by point: a point typed at an entity pick, at a selection or at the command prompt picks
// the shown entity nearest to it within the aperture (PICKBOX pixels of the current viewport),
// the one drawn last when two are as near.
#include <gtest/gtest.h>

#include <numbers>

#include "drawing.h"
#include "host_session.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbsymtb.h"
#include "ky/kyedinput.h"
#include "kyhost/kyedctl.h"
#include "kytestsysvars.h"

using namespace kytest;

namespace {

constexpr double kAperture = 1.0;  // PICKBOX 5 at 0.2 drawing units a pixel

}  // namespace

class PointPicks : public HostSession {
 public:
  KyDbObjectId l1, tieFirst, tieLast, nearLine, farLine, offLine, behindOff, frozenLine,
      invisibleLine, circle, arc, pline;

 protected:
  void SetUp() override {
    HostSession::SetUp();
    kyedHostSetView(doc(), 0.2 * doc()->view().pixelsHigh);
    setShortVar(L"PICKBOX", 5);
    addLayer(db(), L"OFF", {.off = true});
    addLayer(db(), L"FROZEN", {.frozen = true});
    l1 = addLine({}, {0, 0, 0}, {10, 0, 0});
    tieFirst = addLine({}, {0, 20, 0}, {10, 20, 0});
    tieLast = addLine({}, {0, 20, 0}, {10, 20, 0});
    farLine = addLine({}, {0, 40, 0}, {10, 40, 0});
    nearLine = addLine({}, {0, 40.6, 0}, {10, 40.6, 0});
    offLine = addLine({}, {0, 60, 0}, {10, 60, 0}, L"OFF");
    behindOff = addLine({}, {0, 60.5, 0}, {10, 60.5, 0});
    frozenLine = addLine({}, {0, 80, 0}, {10, 80, 0}, L"FROZEN");
    invisibleLine = addLine({}, {0, 100, 0}, {10, 100, 0});
    {
      KyDbObjectPointer<KyDbEntity> e(invisibleLine, KyDb::kForWrite);
      ASSERT_EQ(e->setVisibility(false), Zelv::eOk);
    }
    circle = addCircle({}, {50, 0, 0}, 5);
    arc = append(new KyDbArc({80, 0, 0}, 5, 0, std::numbers::pi / 2));
    // A half circle below its chord (bulge 1 turns anticlockwise from the first vertex), then a
    // straight segment up.
    auto* p = new KyDbPolyline;
    ASSERT_EQ(p->addVertexAt(0, {0, 120}, 1), Zelv::eOk);
    ASSERT_EQ(p->addVertexAt(1, {10, 120}), Zelv::eOk);
    ASSERT_EQ(p->addVertexAt(2, {10, 130}), Zelv::eOk);
    pline = append(p);
  }

  std::vector<KyDbObjectId> pickfirst() {
    KyResBuf* rb = nullptr;
    EXPECT_EQ(kyedSSGetFirst(nullptr, &rb), KyRt::kNorm);
    std::vector<KyDbObjectId> ids;
    if (!rb) return ids;
    int n = 0;
    kyedSSLength(rb->resval.rlname, &n);
    for (int i = 0; i < n; ++i) {
      KyEName e;
      KyDbObjectId id;
      kyedSSName(rb->resval.rlname, i, e);
      kydbGetObjectId(id, e);
      ids.push_back(id);
    }
    kyedSSFree(rb->resval.rlname);
    kyutRelRb(rb);
    return ids;
  }
};

TEST_F(PointPicks, APointPicksTheNearestShownEntityWithinTheAperture) {
  struct Row {
    const wchar_t* point;
    KyDbObjectId PointPicks::*expected;  // null: nothing picked
  };
  const Row rows[] = {
      {L"5,0.3", &PointPicks::l1},
      {L"5,-0.99", &PointPicks::l1},       // just inside
      {L"5,1.5", nullptr},                 // outside the aperture
      {L"5,20", &PointPicks::tieLast},     // as near: the last drawn
      {L"5,40.4", &PointPicks::nearLine},  // 0.2 against 0.4
      {L"5,60", &PointPicks::behindOff},   // the nearer one is on an off layer
      {L"5,80", nullptr},                  // frozen layer
      {L"5,100", nullptr},                 // invisible
      {L"55.2,0", &PointPicks::circle},    // along the circle, not its centre
      {L"50,0", nullptr},
      {L"80,5.1", &PointPicks::arc},
      {L"75,0", nullptr},             // on the arc's circle, off the arc
      {L"5,0.3,7", &PointPicks::l1},  // picks are made in plan
  };
  ASSERT_DOUBLE_EQ(kydbGetParamScale(5), kAperture);
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.point));
    const KyDbObjectId want = r.expected ? this->*r.expected : KyDbObjectId::kNull;

    // At an entity pick: the entity, with the typed point as the pick point.
    kyedHostType(doc(), (std::wstring(r.point) + L"\n").c_str(), true);
    KyEName e;
    double pt[3];
    int st = kyedNEntSelP(L"Select: ", e, pt, 0, nullptr, nullptr, nullptr);
    if (want.isNull()) {
      EXPECT_EQ(st, KyRt::kError);
      KyResBuf rb;
      ASSERT_EQ(kyedGetVar(L"ERRNO", &rb), KyRt::kNorm);
      EXPECT_EQ(rb.resval.rint, 7);
    } else {
      ASSERT_EQ(st, KyRt::kNorm);
      KyDbObjectId id;
      ASSERT_EQ(kydbGetObjectId(id, e), Zelv::eOk);
      EXPECT_EQ(id, want);
      double typed[3];
      ASSERT_TRUE(KyEdInput::parsePoint(r.point, nullptr, typed));
      for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(pt[i], typed[i]);
    }

    // At a selection: the entity joins the set; a miss finds 0 and the selection goes on.
    kyedHostType(doc(), (std::wstring(r.point) + L"\n\n").c_str(), true);
    KyEName ss;
    size_t m = mark();
    st = kyedSSGet(nullptr, nullptr, nullptr, nullptr, ss);
    if (want.isNull()) {
      EXPECT_EQ(st, KyRt::kError);
      EXPECT_NE(since(m).find(L"0 found"), std::wstring::npos);
    } else {
      ASSERT_EQ(st, KyRt::kNorm);
      int n = 0;
      ASSERT_EQ(kyedSSLength(ss, &n), KyRt::kNorm);
      ASSERT_EQ(n, 1);
      ASSERT_EQ(kyedSSName(ss, 0, e), KyRt::kNorm);
      KyDbObjectId id;
      ASSERT_EQ(kydbGetObjectId(id, e), Zelv::eOk);
      EXPECT_EQ(id, want);
      EXPECT_EQ(kyedSSFree(ss), KyRt::kNorm);
    }

    // At the command prompt: into the pick-first set, or a message and nothing changed.
    m = mark();
    type(std::wstring(r.point) + L"\n");
    if (want.isNull()) {
      EXPECT_TRUE(pickfirst().empty());
      EXPECT_NE(since(m).find(std::wstring(L"No object found at ") + r.point + L"."),
                std::wstring::npos)
          << kyutToUtf8(since(m));
    } else {
      EXPECT_EQ(pickfirst(), std::vector<KyDbObjectId>{want});
    }
    EXPECT_EQ(since(m).find(L"Unknown command"), std::wstring::npos);
    type(L"^C\n");
    EXPECT_TRUE(pickfirst().empty());
  }
}

TEST_F(PointPicks, PicksAtTheCommandPromptGatherThePickFirstSetUntilACancel) {
  size_t events = KyHostEventLog::get().mark();
  type(L"5,0 " + pick(circle) + L" 5,0 #FFFF\n");
  // Each entity once, in the order picked; a handle that names nothing is said so.
  EXPECT_EQ(pickfirst(), (std::vector<KyDbObjectId>{l1, circle}));
  EXPECT_NE(transcript().find(L"No entity has the handle FFFF."), std::wstring::npos);
  int fired = 0;
  for (const std::wstring& l : eventsSince(events)) fired += l == L"pickfirstModified";
  EXPECT_EQ(fired, 2);
  // A command that uses the pick-first set takes it without asking.
  type(L"ERASE\n");
  EXPECT_EQ(entitiesOf(db()->currentSpaceId()).size(), 10u);
  EXPECT_TRUE(pickfirst().empty());
  type(L"5,20\n^C\n");
  EXPECT_TRUE(pickfirst().empty());
}
