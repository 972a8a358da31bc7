// The dynamic-block services: text to distances and angles in the drawing's units, angles as
// text, the editor's drawing scale, the authoring colour, ANGDIR and LTSCALE of a drawing, and
// the usage recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "drawing.h"
#include "host_session.h"
#include "kyhost/kydbdynctl.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhost.h"
#include "kytestsysvars.h"
#include "ky/kydbdynsvc.h"

namespace {

using DbDynServices = HostSession;
// The services give angles in radians whatever unit the text is in, so expected angles are
// fractions of pi: 90 degrees and 100 grads are both kPi / 2.
constexpr double kPi = std::numbers::pi;

TEST_F(DbDynServices, TextBecomesADistanceOrAnAngleOnlyWhenItIsWhollyANumber) {
  struct Case {
    const wchar_t* text;
    bool angle;
    int unit;
    int status;
    double value;
  };
  // Unit -1 leaves the choice to the drawing, here decimal for distances and degrees for angles,
  // so "90" becomes kPi / 2. Unit numbers outside the known range, 9 for a distance and 7 for an
  // angle, are refused even though the text itself is a good number.
  const Case cases[] = {
      {L"2.5", false, -1, KyRt::kNorm, 2.5}, {L" 1e2 ", false, 2, KyRt::kNorm, 100},
      {L"-3", false, 1, KyRt::kNorm, -3},    {L"x", false, -1, KyRt::kError, 0},
      {L"1,5", false, -1, KyRt::kError, 0},  {L"2x", false, -1, KyRt::kError, 0},
      {L"", false, -1, KyRt::kError, 0},     {L"inf", false, -1, KyRt::kError, 0},
      {L"1", false, 9, KyRt::kError, 0},     {L"90", true, -1, KyRt::kNorm, kPi / 2},
      {L"180d", true, 0, KyRt::kNorm, kPi},  {L"100g", true, 2, KyRt::kNorm, kPi / 2},
      {L"1.5", true, 3, KyRt::kNorm, 1.5},   {L"90x", true, 0, KyRt::kError, 0},
      {L"45", true, 7, KyRt::kError, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kytest::narrow(c.text));
    // No case expects -99, so finding it unchanged after a refusal shows that the output was left
    // alone.
    double v = -99;
    const int status = c.angle ? kydbAngToF(c.text, c.unit, &v) : kydbDisToF(c.text, c.unit, &v);
    EXPECT_EQ(status, c.status);
    if (c.status == KyRt::kNorm)
      EXPECT_NEAR(v, c.value, 1e-12);
    else
      EXPECT_EQ(v, -99);  // nothing written
  }
  EXPECT_EQ(kydbDisToF(L"1", -1, nullptr), KyRt::kError);
}

TEST_F(DbDynServices, AnglesAreShownInTheDrawingsUnitsAndPrecision) {
  // A precision of -1 takes AUPREC, so the first text below has two decimals. The later calls pass
  // their own unit and precision, which override the drawing's.
  setShortVar(L"AUPREC", 2);
  wchar_t text[32];
  ASSERT_EQ(kydbAngToS(kPi / 4, -1, -1, text, 32), KyRt::kNorm);
  EXPECT_STREQ(text, L"45.00");
  ASSERT_EQ(kydbAngToS(kPi / 2, 2, 0, text, 32), KyRt::kNorm);
  EXPECT_STREQ(text, L"100g");
  ASSERT_EQ(kydbAngToS(1.25, 3, 3, text, 32), KyRt::kNorm);
  EXPECT_STREQ(text, L"1.250r");
  // One radian in degrees with two decimals is "57.30", five characters and a terminator, which
  // three places cannot hold.
  EXPECT_EQ(kydbAngToS(1.0, 0, 2, text, 3), KyRt::kError);  // too short
  EXPECT_EQ(kydbAngToS(std::nan(""), 0, 2, text, 32), KyRt::kError);
  EXPECT_EQ(kydbAngToS(1.0, 0, 2, nullptr, 32), KyRt::kError);
}

TEST_F(DbDynServices, TheParameterScaleIsTheCurrentViewportsPixelSize) {
  kyedHostSetView(doc(), 500.0);  // 1000 pixels high: half a unit each
  EXPECT_DOUBLE_EQ(kydbGetParamScale(30.0), 15.0);
  // The scale is linear in its argument: 12 gives 6, three times that is 18, and so does 36 at
  // half a unit per pixel.
  EXPECT_DOUBLE_EQ(kydbGetParamScale(12.0) * 3, kydbGetParamScale(36.0));
  EXPECT_EQ(kydbGetAuthoringEntityColor(0), 150);
  EXPECT_EQ(kydbGetAuthoringEntityColor(99), 7);
}

TEST_F(DbDynServices, AngdirAndLtscaleAreTheDrawingsHeaderVariables) {
  EXPECT_EQ(db()->angdir(), 0);
  EXPECT_EQ(db()->ltscale(), 1.0);
  setShortVar(L"ANGDIR", 1);
  KyResBuf rb;
  // The buffer's type tells which member of the union holds the value, so it is set along with the
  // real number.
  rb.restype = KyRb::kReal;
  rb.resval.rreal = 2.5;
  ASSERT_EQ(kyedSetVar(L"LTSCALE", &rb), KyRt::kNorm);
  EXPECT_EQ(db()->angdir(), 1);
  EXPECT_EQ(db()->ltscale(), 2.5);
}

TEST_F(DbDynServices, TheUsageRecorderLogsOnlyWhileOperational) {
  KyTuvUtil* u = kytuvUtil();
  ASSERT_NE(u, nullptr);
  auto run = [&] {
    // Events logged before this call lie ahead of the mark and stay out of the answer, so the two
    // runs can be compared separately.
    const size_t m = KyHostEventLog::get().mark();
    u->beginWaypointTransaction(L"WBParameter");
    u->beginStateTransaction(L"SBParameterCreate");
    u->addStringAttToStateTrans(L"ABParameterType", L"LINEAR");
    u->endStateTransaction(0);
    u->endWaypointTransaction(0);
    return KyHostEventLog::get().since(m);
  };
  EXPECT_FALSE(u->isOperational());
  EXPECT_TRUE(run().empty());
  kyHostSetUsageRecorderOperational(true);
  EXPECT_TRUE(u->isOperational());
  EXPECT_EQ(run(), (std::vector<std::wstring>{
                       L"KyTuvUtil beginWaypointTransaction WBParameter",
                       L"KyTuvUtil beginStateTransaction SBParameterCreate",
                       L"KyTuvUtil addStringAttToStateTrans ABParameterType=LINEAR",
                       L"KyTuvUtil endStateTransaction 0", L"KyTuvUtil endWaypointTransaction 0"}));
  // The switch belongs to no session, so it is turned off again for tests that expect the recorder
  // to start out idle.
  kyHostSetUsageRecorderOperational(false);
}

}  // namespace
