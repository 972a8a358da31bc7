// The angle request reads directions in the drawing's convention (ANGBASE, ANGDIR); the raw
// request (kyedGetOrient) from the X axis anticlockwise, whatever they say.
#include <gtest/gtest.h>

#include <numbers>

#include "host_session.h"
#include "ky/kyedinput.h"
#include "kytestsysvars.h"

class AngleRequests : public HostSession {};

TEST_F(AngleRequests, OnlyTheAngleRequestFollowsAngbaseAndAngdir) {
  struct Row {
    double angbase;  // degrees
    short angdir;
    const wchar_t* input;
    bool withBase;         // from (0,0), else the input names both points
    double angle, orient;  // degrees
  };
  const Row rows[] = {
      {90, 1, L"30\n", true, 30, 30},  // a typed number is the angle itself
      {90, 1, L"0,1\n", true, 0, 90},      {90, 1, L"1,0\n", true, 90, 0},
      {90, 1, L"-1,-1\n", true, 225, 225}, {90, 1, L"0,0 0,-1\n", false, 180, 270},
      {90, 0, L"1,0\n", true, 270, 0},     {0, 1, L"0,1\n", true, 270, 90},
      {0, 0, L"0,1\n", true, 90, 90},
  };
  const double deg = std::numbers::pi / 180;
  const double origin[3] = {0, 0, 0};
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.input) + " angbase " + std::to_string(r.angbase) + " angdir " +
                 std::to_string(r.angdir));
    setRealVar(L"ANGBASE", r.angbase * deg);
    setShortVar(L"ANGDIR", r.angdir);
    double angle = -1, orient = -1;
    kyedHostType(doc(), r.input, true);
    ASSERT_EQ(kyedGetAngle(r.withBase ? origin : nullptr, L"Angle: ", &angle), KyRt::kNorm);
    kyedHostType(doc(), r.input, true);
    ASSERT_EQ(kyedGetOrient(r.withBase ? origin : nullptr, L"Orient: ", &orient), KyRt::kNorm);
    EXPECT_NEAR(angle, r.angle * deg, 1e-12);
    EXPECT_NEAR(orient, r.orient * deg, 1e-12);
  }
}

TEST_F(AngleRequests, TheDynamicInputOverrideIsRecorded) {
  size_t m = KyHostEventLog::get().mark();
  EXPECT_TRUE(kyedSetDynInputOverrideType(4));
  EXPECT_TRUE(kyedSetDynInputOverrideType(0));
  EXPECT_EQ(eventsSince(m), (std::vector<std::wstring>{L"kyedSetDynInputOverrideType 4",
                                                       L"kyedSetDynInputOverrideType 0"}));
}
