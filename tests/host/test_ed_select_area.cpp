// Selections by an area: a window takes what lies wholly inside, a crossing also what crosses the
// boundary; typed at "Select objects:" ("W", "C", "WP", "CP") or given to kyedSSGet at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawing.h"
#include "host_session.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyedinput.h"
#include "kyhost/kyedctl.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;
using Ids = std::vector<KyDbObjectId>;

// Inside the frame (0,0)-(10,10): a line and a circle; across its right edge: a polyline and a
// text's extents; outside: a line; around the whole frame: a circle that never meets it.
class SelectArea : public HostSession {
 protected:
  KyDbObjectId inLine, inCircle, acrossPline, acrossText, outLine, aroundCircle;
  void SetUp() override {
    HostSession::SetUp();
    inLine = kytest::addLine({}, {1, 1, 0}, {3, 3, 0});
    inCircle = kytest::addCircle({}, {6, 6, 0}, 1);
    auto* p = new KyDbPolyline;
    ASSERT_EQ(p->addVertexAt(0, {8, 2}), Zelv::eOk);
    ASSERT_EQ(p->addVertexAt(1, {12, 2}), Zelv::eOk);
    ASSERT_EQ(p->addVertexAt(2, {12, 4}), Zelv::eOk);
    acrossPline = append(p);
    acrossText = append(new KyDbText({9, 8, 0}, L"across the edge", 1));
    outLine = kytest::addLine({}, {20, 20, 0}, {25, 20, 0});
    aroundCircle = kytest::addCircle({}, {5, 5, 0}, 50);
  }
  KyDbObjectId append(KyDbEntity* e) {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
    KyDbObjectId id;
    EXPECT_EQ(ms->appendKyDbEntity(id, e), Zelv::eOk);
    e->close();
    return id;
  }
  Ids take(KyEName ss) {
    int n = 0;
    Ids v;
    EXPECT_EQ(kyedSSLength(ss, &n), KyRt::kNorm);
    for (int i = 0; i < n; ++i) {
      KyEName e;
      EXPECT_EQ(kyedSSName(ss, i, e), KyRt::kNorm);
      KyDbObjectId id;
      EXPECT_EQ(kydbGetObjectId(id, e), Zelv::eOk);
      v.push_back(id);
    }
    EXPECT_EQ(kyedSSFree(ss), KyRt::kNorm);
    std::sort(v.begin(), v.end());
    return v;
  }
  Ids sorted(Ids v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  Ids all() const { return {inLine, inCircle, acrossPline, acrossText, outLine, aroundCircle}; }
};

struct AreaCase {
  const char* name;
  const wchar_t* typed;    // after the selection's prompt
  std::vector<int> taken;  // indices into all()
};

const AreaCase kAreaCases[] = {
    {"Window", L"W 0,0 10,10\n\n", {0, 1}},
    {"WindowFromTheOtherCorner", L"w 10,10 0,0\n\n", {0, 1}},
    {"Crossing", L"C 0,0 10,10\n\n", {0, 1, 2, 3}},
    {"WindowPolygon", L"WP 0,0 10,0 10,10 0,10\n\n\n", {0, 1}},
    {"CrossingPolygon", L"cp 0,0 10,0 10,10 0,10\n\n\n", {0, 1, 2, 3}},
    // A triangle leaving the circle at (6,6) outside but still crossing the line's end.
    {"CrossingTriangle", L"CP 0,0 4,0 0,4\n\n\n", {0}},
    {"UndoTakesThePolygonsLastPointBack", L"WP 0,0 10,0 30,30 U 10,10 0,10\n\n\n", {0, 1}},
    {"ABadPointIsAskedAgain", L"W 0,0 nonsense 10,10\n\n", {0, 1}},
    {"APolygonOfTwoPointsIsAskedAgain", L"WP 0,0 10,10\n\n0,0 10,0 10,10 0,10\n\n\n", {0, 1}},
    {"AreasAddUp", L"W 0,0 4,4 C 11,1 13,5\n\n", {0, 2}},
};

class SelectAreaTyped : public SelectArea, public ::testing::WithParamInterface<AreaCase> {};

// Typed at ERASE's selection: what the area took is what was erased.
TEST_P(SelectAreaTyped, TheAreaTakesWhatTheRuleSays) {
  type(std::wstring(L"ERASE ") + GetParam().typed);
  Ids expected, erased;
  for (int i : GetParam().taken) expected.push_back(all()[static_cast<size_t>(i)]);
  for (const KyDbObjectId& id : all())
    if (id.isErased()) erased.push_back(id);
  EXPECT_EQ(sorted(erased), sorted(expected));
}

INSTANTIATE_TEST_SUITE_P(Typed, SelectAreaTyped, ::testing::ValuesIn(kAreaCases), kytest::ByName());

TEST_F(SelectArea, TheAreaPromptsAreAskedAndACancelEndsTheSelection) {
  const size_t from = mark();
  type(L"ERASE WP 0,0 ^C\n");
  const std::wstring said = since(from);
  EXPECT_NE(said.find(L"First polygon point:"), std::wstring::npos) << kytest::narrow(said);
  EXPECT_NE(said.find(L"Specify endpoint of line or [Undo]:"), std::wstring::npos);
  EXPECT_FALSE(inLine.isErased());
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);

  const size_t next = mark();
  type(L"ERASE C 0,0 10,10\n\n");
  EXPECT_NE(since(next).find(L"Specify first corner:"), std::wstring::npos);
  EXPECT_NE(since(next).find(L"Specify opposite corner:"), std::wstring::npos);
  EXPECT_NE(since(next).find(L"4 found"), std::wstring::npos) << kytest::narrow(since(next));
}

TEST_F(SelectArea, AModeOfAnAreaSelectsAtOnce) {
  const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 0};
  KyEName ss;
  ASSERT_EQ(kyedSSGet(L"_W", lo, hi, nullptr, ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), sorted({inLine, inCircle}));
  ASSERT_EQ(kyedSSGet(L"C", lo, hi, nullptr, ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), sorted({inLine, inCircle, acrossPline, acrossText}));

  KyResBuf* pts = kyutBuildList(KyRb::kPoint3d, lo, KyRb::kPoint2d, hi, 0);
  // A polygon of two points is no area.
  EXPECT_EQ(kyedSSGet(L"_CP", pts, nullptr, nullptr, ss), KyRt::kError);
  kyutRelRb(pts);
  const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {0, 4, 0};
  pts = kyutBuildList(KyRb::kPoint3d, a, KyRb::kPoint3d, b, KyRb::kPoint3d, c, 0);
  ASSERT_EQ(kyedSSGet(L"_CP", pts, nullptr, nullptr, ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), Ids{inLine});
  ASSERT_EQ(kyedSSGet(L"_WP", pts, nullptr, nullptr, ss), KyRt::kError);  // nothing wholly in
  kyutRelRb(pts);

  EXPECT_EQ(kyedSSGet(L"_W", lo, nullptr, nullptr, ss), KyRt::kError);  // a corner missing
  const double far[3] = {100, 100, 0}, farther[3] = {200, 200, 0};
  EXPECT_EQ(kyedSSGet(L"_C", far, farther, nullptr, ss), KyRt::kError);  // nothing there
  const double bad[3] = {NAN, 0, 0};
  EXPECT_EQ(kyedSSGet(L"_C", bad, hi, nullptr, ss), KyRt::kError);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
  EXPECT_EQ(transcript().find(L"Select objects"), std::wstring::npos);  // nothing was asked
}

}  // namespace
