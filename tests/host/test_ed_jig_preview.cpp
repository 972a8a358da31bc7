// What a drag shows reaches the event log (the entity after each update, the dynamic dimensions
// while DYNMODE is on), and "=v" / "=N:v" type values into the editable dimensions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "host_session.h"
#include "ky/kydbdim.h"
#include "ky/kydbents.h"
#include "ky/kyedjig.h"
#include "kyhost/kyedstream.h"
#include "kytestsysvars.h"

namespace {

// Drags the end of a line from (0,0); the first dimension is the line's angle (editable), the
// second its length (editable), the third a hidden one (editable but invisible).
class LineJig : public KyEdJig {
 public:
  LineJig() { line_.setStartPoint(KyGePoint3d(0, 0, 0)); }
  ~LineJig() override { clearDims(); }
  DragStatus sampler() override {
    KyGePoint3d p;
    DragStatus st = acquirePoint(p, KyGePoint3d(0, 0, 0));
    if (st != kNormal) return st;
    if (p == end_) return kNoChange;
    end_ = p;
    return kNormal;
  }
  bool update() override {
    ++updates;
    line_.setEndPoint(end_);
    return true;
  }
  KyDbEntity* entity() const override { return const_cast<KyDbLine*>(&line_); }
  KyDbDimDataPtrArray* dimData(double) override {
    clearDims();
    dims_.append(new KyDbDimData(
        new KyDb3PointAngularDimension({0, 0, 0}, {1, 0, 0}, end_, {1, 0, 0}), 1, 0));
    dims_.append(new KyDbDimData(new KyDbAlignedDimension({0, 0, 0}, end_, end_), 1, 1));
    dims_.append(new KyDbDimData(new KyDbAlignedDimension({0, 0, 0}, end_, end_), 3, 2));
    return &dims_;
  }
  Zelv::ErrorStatus setDimValue(const KyDbDimData* dd, double v) override {
    if (v < 0) return Zelv::eInvalidInput;
    entered = static_cast<int>(dd->appData());
    value = v;
    double len = std::hypot(end_.x, end_.y), ang = std::atan2(end_.y, end_.x);
    if (entered == 0) ang = v;
    if (entered == 1) len = v;
    end_ = KyGePoint3d(len * std::cos(ang), len * std::sin(ang), 0);
    return Zelv::eOk;
  }
  int updates = 0;
  int entered = -1;
  double value = 0;

 private:
  void clearDims() {
    for (int i = 0; i < dims_.length(); ++i) delete dims_[i];
    dims_.setLogicalLength(0);
  }
  KyDbLine line_;
  KyGePoint3d end_{0, 1, 0};
  KyDbDimDataPtrArray dims_;
};

}  // namespace

class JigPreview : public HostSession {
 protected:
  void feed(const std::wstring& text) { kyedHostInputStream(doc())->typeText(text, true); }
  void setDynmode(short v) { setShortVar(L"DYNMODE", v); }
  std::vector<std::wstring> jigLines(size_t from) {
    std::vector<std::wstring> out;
    for (const std::wstring& l : eventsSince(from))
      if (l.rfind(L"jig ", 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(JigPreview, EachUpdateLogsTheEntityAndTheDimensionsWhileDynmodeIsOn) {
  setDynmode(0);
  LineJig off;
  feed(L"~3,4 ~3,4 6,8\n");
  size_t m = KyHostEventLog::get().mark();
  ASSERT_EQ(off.drag(), KyEdJig::kNormal);
  // The repeated sample changes nothing and draws nothing.
  EXPECT_EQ(jigLines(m),
            (std::vector<std::wstring>{L"jig drew KyDbLine layer=\"\" from (0,0,0) to (3,4,0)",
                                       L"jig drew KyDbLine layer=\"\" from (0,0,0) to (6,8,0)"}));

  setDynmode(3);
  LineJig on;
  feed(L"1,0\n");
  m = KyHostEventLog::get().mark();
  ASSERT_EQ(on.drag(), KyEdJig::kNormal);
  std::vector<std::wstring> lines = jigLines(m);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], L"jig drew KyDbLine layer=\"\" from (0,0,0) to (1,0,0)");
  EXPECT_EQ(lines[1].rfind(L"jig dimension 1 editable KyDb3PointAngularDimension", 0), 0u)
      << kyutToUtf8(lines[1]);
  EXPECT_EQ(lines[2].rfind(L"jig dimension 2 editable KyDbAlignedDimension", 0), 0u)
      << kyutToUtf8(lines[2]);
  EXPECT_EQ(lines[3].rfind(L"jig dimension 3 editable invisible KyDbAlignedDimension", 0), 0u)
      << kyutToUtf8(lines[3]);
}

TEST_F(JigPreview, DimensionEntriesSetTheValueUpdateAndEndTheDrag) {
  struct Row {
    const wchar_t* input;
    int entered;             // appData of the dimension that took the value; -1 none
    double value;            // the value it took
    const wchar_t* refusal;  // printed on the way, or null
  };
  const double pi = std::numbers::pi;
  const Row rows[] = {
      {L"=90\n", 0, pi / 2, nullptr},  // the first editable one is the angle, in degrees
      {L"=2:5\n", 1, 5, nullptr},      // the second one a length
      {L"=3:5 =2:4\n", 1, 4, L"There is no editable dynamic dimension 3."},  // 3 is hidden
      {L"=0:5 =2:4\n", 1, 4, L"A dimension entry is =value"},
      {L"=x:5 =2:4\n", 1, 4, L"A dimension entry is =value"},
      {L"= =2:4\n", 1, 4, L"A dimension entry is =value"},
      {L"=2:abc =2:4\n", 1, 4, L"\"abc\" is not a distance."},
      {L"=abc =45\n", 0, pi / 4, L"\"abc\" is not an angle."},
      {L"=2:-1 =2:4\n", 1, 4, L"The dimension does not take -1."},
  };
  setDynmode(3);
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.input));
    LineJig jig;
    feed(r.input);
    size_t m = mark();
    size_t events = KyHostEventLog::get().mark();
    ASSERT_EQ(jig.drag(), KyEdJig::kNormal);
    EXPECT_EQ(jig.entered, r.entered);
    EXPECT_NEAR(jig.value, r.value, 1e-12);
    EXPECT_EQ(jig.updates, 1);
    // The entry drew the entity that followed from it.
    std::vector<std::wstring> lines = jigLines(events);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind(L"jig drew KyDbLine", 0), 0u);
    if (r.refusal) {
      EXPECT_NE(since(m).find(r.refusal), std::wstring::npos) << kyutToUtf8(since(m));
    }
    EXPECT_FALSE(kyedHostInputStream(doc())->peekAvailable());
  }
  // The length entry moved the end along the line's direction (0,1).
  LineJig jig;
  feed(L"=2:5\n");
  size_t events = KyHostEventLog::get().mark();
  ASSERT_EQ(jig.drag(), KyEdJig::kNormal);
  EXPECT_EQ(jigLines(events).front(), L"jig drew KyDbLine layer=\"\" from (0,0,0) to (0,5,0)");
}

TEST_F(JigPreview, WithDynmodeOffNoDimensionTakesAValue) {
  setDynmode(0);
  LineJig jig;
  feed(L"=5 2,2\n");
  size_t m = mark();
  ASSERT_EQ(jig.drag(), KyEdJig::kNormal);
  EXPECT_EQ(jig.entered, -1);
  EXPECT_NE(since(m).find(L"No dynamic dimension takes a value here."), std::wstring::npos);
}
