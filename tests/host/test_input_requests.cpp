// The requests over a scripted command line: one-shot setup, flags, keywords, values, strings,
// exhaustion.
#include <cmath>
#include <numbers>

#include "test_input_env.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

using Lines = std::vector<std::wstring>;

// The two typed lines feed one request each: "ja" answers the first through its partner Yes, and
// the blank line ends the second with kNone, which would have been refused if flag 1 were still
// set.
TEST_F(InputTest, InitGetHoldsForTheNextRequestOnly) {
  type(L"ja\n\n");
  kyedInitGet(1, L"Ja Nein _Yes No");
  KyString kw;
  ASSERT_EQ(kyedGetFullKword(L"Keep? ", kw), KyRt::kNorm);
  EXPECT_EQ(kw, L"Yes");
  // The second request has neither the keywords nor the refusal of Enter.
  EXPECT_EQ(kyedGetFullKword(L"Again? ", kw), KyRt::kNone);
  // The earlier "Yes" must be cleared, or a caller that ignores the status would take it for a new
  // answer.
  EXPECT_EQ(kw, L"");
  EXPECT_EQ(lines(), (Lines{L"P:Keep? ", L"E:ja", L"P:Again? ", L"E:"}));
}

// The string request has no use for the keyword list but still uses it up, so a setup can't leak
// past it into the integer request.
TEST_F(InputTest, InitGetIsTakenByAStringRequestToo) {
  type(L"x\n");
  kyedInitGet(1, L"Alpha");
  // Room for one character and the terminator, just enough for "x".
  wchar_t buf[2];
  EXPECT_EQ(kyedGetStringB(1, L"Name: ", buf, 2), KyRt::kNorm);
  type(L"alpha\n");
  int v = 0;
  // Without the list "alpha" is no keyword any more: refused, then input runs dry.
  EXPECT_EQ(kyedGetInt(L"Count: ", &v), KyRt::kCancel);
  EXPECT_EQ(count(L"M:Invalid input."), 1);
  EXPECT_EQ(takeExhausted(), (Lines{L"input exhausted while TESTCMD asked 'Count: '"}));
}

// Each refusal costs a message and a new prompt: two blank lines give two messages, and the third
// prompt gets the 5. A bare Enter is echoed as an empty "E:" line.
TEST_F(InputTest, FlagOneRefusesEnterAndAsksAgain) {
  type(L"\n\n5\n");
  kyedInitGet(1, nullptr);
  int v = 0;
  ASSERT_EQ(kyedGetInt(L"Count: ", &v), KyRt::kNorm);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(lines(), (Lines{L"P:Count: ", L"E:", L"M:A value is required.", L"P:Count: ", L"E:",
                            L"M:A value is required.", L"P:Count: ", L"E:5"}));
}

// In the row without flags, refusal is a text that no message has, so its expected count of 0
// holds.
struct FlagCase {
  int flags;
  const wchar_t* typed;  // refused values, then one accepted
  double accepted;
  int refusals;
  const wchar_t* refusal;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << caseName(std::to_wstring(c.flags) + L"/" + c.typed);
}

// InputTest already brings the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class InputFlags : public InputTest, public ::testing::WithParamInterface<FlagCase> {};

// The same input goes through a real and then a distance request, to show that both apply the
// flags alike.
TEST_P(InputFlags, RefuseZeroAndNegativesForRealsAndDistances) {
  const FlagCase& c = GetParam();
  type(c.typed);
  kyedInitGet(c.flags, nullptr);
  double v = -1;
  ASSERT_EQ(kyedGetReal(L"Value: ", &v), KyRt::kNorm);
  EXPECT_DOUBLE_EQ(v, c.accepted);
  EXPECT_EQ(count(std::wstring(L"M:") + c.refusal), c.refusals);
  type(c.typed);
  // The first request used up the flags, so they are set again.
  kyedInitGet(c.flags, nullptr);
  const double base[3] = {0, 0, 0};
  ASSERT_EQ(kyedGetDist(base, L"Distance: ", &v), KyRt::kNorm);
  EXPECT_DOUBLE_EQ(v, c.accepted);
  // The transcript keeps growing over the test, so the count covers both requests.
  EXPECT_EQ(count(std::wstring(L"M:") + c.refusal), 2 * c.refusals);
}

// Flag 2 refuses zero; flag 4 refuses negatives but lets 0 through. With 6 both are refused, each
// with its own message: of -2 and 0 only the negative one counts as "must be positive", hence 1
// refusal there although two values are turned down.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputFlags,
    ::testing::Values(FlagCase{2, L"0\n0.0\n3\n", 3, 2, L"Value must be nonzero."},
                      FlagCase{4, L"-1\n-0.5\n0\n", 0, 2, L"Value must be positive."},
                      FlagCase{6, L"-2\n0\n7.5\n", 7.5, 1, L"Value must be positive."},
                      FlagCase{0, L"-2\n", -2, 0, L"-"}));

struct KwCase {
  const wchar_t* typed;
  int status;
  const wchar_t* answer;
  int ambiguities;
};

void PrintTo(const KwCase& c, std::ostream* os) {
  *os << caseName(c.typed);
}

class InputKeywords : public InputTest, public ::testing::WithParamInterface<KwCase> {};

TEST_P(InputKeywords, GetKwordAnswersTheGlobalKeyword) {
  type(GetParam().typed);
  // Capitals in a list word give no abbreviation: "Li" stays ambiguous between Linear and LIste.
  // Partners go by position, so Verwerfen, the fourth local word, answers Discard.
  kyedInitGet(0, L"Linear LIste Polar Verwerfen _Linear List Polar Discard");
  // The buffer starts filled so that the Enter row shows it being emptied along with kNone.
  wchar_t buf[32] = L"x";
  ASSERT_EQ(kyedGetKword(L"Type: ", buf, 32), GetParam().status);
  EXPECT_STREQ(buf, GetParam().answer);
  EXPECT_EQ(count(L"M:Ambiguous response."), GetParam().ambiguities);
}

// In the row with three lines, "L" and "Li" are each refused as ambiguous and asked again, and "p"
// then fits Polar alone, which makes two ambiguities and one answer.
INSTANTIATE_TEST_SUITE_P(Cases, InputKeywords,
                         ::testing::Values(KwCase{L"lin\n", KyRt::kNorm, L"Linear", 0},
                                           KwCase{L"LISTE\n", KyRt::kNorm, L"List", 0},
                                           KwCase{L"_list\n", KyRt::kNorm, L"List", 0},
                                           KwCase{L"v\n", KyRt::kNorm, L"Discard", 0},
                                           KwCase{L"_D\n", KyRt::kNorm, L"Discard", 0},
                                           KwCase{L"L\nLi\np\n", KyRt::kNorm, L"Polar", 2},
                                           KwCase{L"\n", KyRt::kNone, L"", 0}));

// A keyword request has its own refusal text, unlike the "Invalid input." of the value requests.
TEST_F(InputTest, GetKwordRefusesWordsOutsideTheList) {
  type(L"Circle\nP\n");
  kyedInitGet(0, L"Polar");
  KyString kw;
  ASSERT_EQ(kyedGetFullKword(L"Type: ", kw), KyRt::kNorm);
  EXPECT_EQ(kw, L"Polar");
  EXPECT_EQ(count(L"M:Invalid option keyword."), 1);
  EXPECT_EQ(count(L"P:Type: "), 2);
}

TEST_F(InputTest, GetKwordRefusesABufferTooSmallForTheKeyword) {
  type(L"d\n");
  kyedInitGet(0, L"Discard");
  // Discard needs eight characters with its terminator. The request fails and empties the buffer
  // instead of handing back a cut keyword that could be mistaken for another.
  wchar_t buf[4] = L"abc";
  EXPECT_EQ(kyedGetKword(L"Type: ", buf, 4), KyRt::kError);
  EXPECT_STREQ(buf, L"");
}

// On kKeyword the answer is not in pt; the caller has to fetch it with kyedGetInput.
TEST_F(InputTest, PointRequestTakesAKeywordThenGetInputGivesIt) {
  type(L"n\n");
  kyedInitGet(0, L"Name Base");
  double pt[3];
  ASSERT_EQ(kyedGetPoint(nullptr, L"Point or [Name/Base]: ", pt), KyRt::kKeyword);
  KyString in;
  ASSERT_EQ(kyedGetInput(in), KyRt::kNorm);
  EXPECT_EQ(in, L"Name");
  wchar_t small[4];
  // Four letters and a terminator don't fit in four characters. The failed read doesn't use up the
  // keyword, so the larger buffer below still gets it.
  EXPECT_EQ(kyedGetInput(small, 4), KyRt::kError);
  wchar_t big[8];
  ASSERT_EQ(kyedGetInput(big, 8), KyRt::kNorm);
  EXPECT_STREQ(big, L"Name");
}

// The host's own re-ask keeps the request's setup: after a refusal, keywords still answer
// and Enter is still refused.
TEST_F(InputTest, ReaskInsideARequestKeepsItsSetup) {
  // One line for each prompt: a malformed point, an Enter that flag 1 refuses, then a prefix of
  // Name.
  type(L"0,0,x\n\nn\n");
  kyedInitGet(1, L"Name");
  double pt[3];
  ASSERT_EQ(kyedGetPoint(nullptr, L"Point or [Name]: ", pt), KyRt::kKeyword);
  KyString in;
  kyedGetInput(in);
  EXPECT_EQ(in, L"Name");
  EXPECT_EQ(lines(L"M"), (Lines{L"M:Invalid input.", L"M:A value is required."}));
  EXPECT_EQ(count(L"P:Point or [Name]: "), 3);
}

// Flag 128 turns text that is neither a point nor a keyword into an answer with status kKeyword,
// so the caller must compare the text to tell the two apart. Keywords are matched first, which is
// why "base" comes back as "Base" and not as typed.
TEST_F(InputTest, FlagArbitraryInputHandsTheTextBack) {
  type(L"hello\nbase\n");
  kyedInitGet(128, L"Base");
  double pt[3];
  ASSERT_EQ(kyedGetPoint(nullptr, L"Point: ", pt), KyRt::kKeyword);
  KyString in;
  kyedGetInput(in);
  EXPECT_EQ(in, L"hello");
  // A keyword still answers in its global form under flag 128.
  kyedInitGet(128, L"Base");
  ASSERT_EQ(kyedGetPoint(nullptr, L"Point: ", pt), KyRt::kKeyword);
  kyedGetInput(in);
  EXPECT_EQ(in, L"Base");
  EXPECT_EQ(count(L"M:Invalid input."), 0);
}

// Five lines serve four requests, because the first "@" is refused. Then 1,2 becomes the last
// point, "@3,4" moves it to (4, 6), a lone "@" repeats it, and "@0,0,5" raises z from 0 to 5. Each
// accepted point is the base of the next relative one.
TEST_F(InputTest, RelativePointsFollowAndSetTheLastPoint) {
  type(L"@\n1,2\n@3,4\n@\n@0,0,5\n");
  double pt[3];
  // No last point yet: "@" is no point.
  ASSERT_EQ(kyedGetPoint(nullptr, L"P1: ", pt), KyRt::kNorm);
  EXPECT_EQ(count(L"M:Invalid input."), 1);
  EXPECT_DOUBLE_EQ(pt[0], 1);
  EXPECT_DOUBLE_EQ(pt[1], 2);
  ASSERT_EQ(kyedGetPoint(nullptr, L"P2: ", pt), KyRt::kNorm);
  EXPECT_DOUBLE_EQ(pt[0], 4);
  EXPECT_DOUBLE_EQ(pt[1], 6);
  // The same array is the base and the result here, so the request must work when the two overlap.
  ASSERT_EQ(kyedGetCorner(pt, L"P3: ", pt), KyRt::kNorm);
  EXPECT_DOUBLE_EQ(pt[0], 4);
  EXPECT_DOUBLE_EQ(pt[1], 6);
  ASSERT_EQ(kyedGetPoint(nullptr, L"P4: ", pt), KyRt::kNorm);
  EXPECT_DOUBLE_EQ(pt[2], 5);
  EXPECT_TRUE(env.haveLast);
  EXPECT_DOUBLE_EQ(env.last[0], 4);
  EXPECT_DOUBLE_EQ(env.last[1], 6);
  EXPECT_DOUBLE_EQ(env.last[2], 5);
}

// An integer request takes neither a real nor a point, so three lines are refused before 7 fits on
// the fourth prompt. The later count of 4 includes these three.
TEST_F(InputTest, InvalidValuesAreAskedAgain) {
  type(L"abc\n1.5\n1,2\n7\n");
  int v = 0;
  ASSERT_EQ(kyedGetInt(L"Count: ", &v), KyRt::kNorm);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(count(L"M:Invalid input."), 3);
  EXPECT_EQ(count(L"P:Count: "), 4);
  type(L"x\n2.25\n");
  double r = 0;
  ASSERT_EQ(kyedGetReal(L"Real: ", &r), KyRt::kNorm);
  EXPECT_DOUBLE_EQ(r, 2.25);
  EXPECT_EQ(count(L"M:Invalid input."), 4);
}

// 'ZOOM is run by the environment and the prompt returns without a message. The environment
// declines 'NOPE, so it is judged as a point and refused.
TEST_F(InputTest, TransparentCommandRunsInsideTheRequest) {
  type(L"'ZOOM\n'NOPE\n1,2\n");
  double pt[3];
  ASSERT_EQ(kyedGetPoint(nullptr, L"Point: ", pt), KyRt::kNorm);
  EXPECT_EQ(env.transparentRuns, (Lines{L"'ZOOM"}));
  EXPECT_EQ(lines(), (Lines{L"P:Point: ", L"E:'ZOOM", L"P:Point: ", L"E:'NOPE", L"M:Invalid input.",
                            L"P:Point: ", L"E:1,2"}));
}

// Cancel works both as the two typed characters ^C and as the control character 3 in a queued
// string, which needs no Enter after it. Neither a cancel nor an Enter sets the last point.
TEST_F(InputTest, CancelAndEnterAnswerTheirStatuses) {
  type(L"^C\n\n");
  double pt[3];
  EXPECT_EQ(kyedGetPoint(nullptr, L"Point: ", pt), KyRt::kCancel);
  EXPECT_EQ(kyedGetPoint(nullptr, L"Point: ", pt), KyRt::kNone);
  env.in.queueString(L"\x03");
  int v;
  EXPECT_EQ(kyedGetInt(L"Count: ", &v), KyRt::kCancel);
  EXPECT_FALSE(env.haveLast);
}

struct MeasureCase {
  bool withBase;
  const wchar_t* typed;
  bool angle;
  double expected;
};

void PrintTo(const MeasureCase& c, std::ostream* os) {
  *os << caseName(std::wstring(c.angle ? L"angle/" : L"dist/") + c.typed);
}

class InputMeasures : public InputTest, public ::testing::WithParamInterface<MeasureCase> {};

// A distance or an angle can be typed as a number or shown by a point measured from the base;
// without a base, the first point typed becomes the base.
TEST_P(InputMeasures, DistancesAndAnglesFromNumbersOrPoints) {
  const MeasureCase& c = GetParam();
  type(c.typed);
  const double base[3] = {1, 1, 0};
  double v = -1;
  int st = c.angle ? kyedGetAngle(c.withBase ? base : nullptr, L"Angle: ", &v)
                   : kyedGetDist(c.withBase ? base : nullptr, L"Distance: ", &v);
  ASSERT_EQ(st, KyRt::kNorm);
  EXPECT_NEAR(v, c.expected, 1e-12);
}

constexpr double kPi = std::numbers::pi;
// With the base at (1, 1), the point 4,5 is 3 and 4 away, so the distance is 5. Angles are typed
// in degrees and answered in radians within one turn: -90 becomes 270 degrees, 450 becomes 90. The
// point 0,2 lies at (-1, 1) from the base, which is 135 degrees or 3π/4.
INSTANTIATE_TEST_SUITE_P(Cases, InputMeasures,
                         ::testing::Values(MeasureCase{true, L"2.5\n", false, 2.5},
                                           MeasureCase{true, L"4,5\n", false, 5},
                                           MeasureCase{false, L"0,0\n3,4\n", false, 5},
                                           MeasureCase{true, L"90\n", true, kPi / 2},
                                           MeasureCase{true, L"-90\n", true, 3 * kPi / 2},
                                           MeasureCase{true, L"450\n", true, kPi / 2},
                                           MeasureCase{true, L"0,2\n", true, 3 * kPi / 4},
                                           MeasureCase{false, L"0,0\n0,-1\n", true, 3 * kPi / 2}));

// The caller's prompt asks only for the first point. A refusal at the second stage repeats the
// second prompt and keeps the first point, so 6,8 still measures 10 from the origin.
TEST_F(InputTest, DistanceWithoutBaseAsksForTheSecondPoint) {
  type(L"0,0\nx\n6,8\n");
  double v = 0;
  ASSERT_EQ(kyedGetDist(nullptr, L"Distance: ", &v), KyRt::kNorm);
  EXPECT_DOUBLE_EQ(v, 10);
  EXPECT_EQ(lines(L"PM"), (Lines{L"P:Distance: ", L"P:Specify second point: ", L"M:Invalid input.",
                                 L"P:Specify second point: "}));
}

// Each request that runs dry leaves one diagnostic with the command name of that moment, hence
// BEDIT only in the last. A null prompt is reported as an empty one, and a refused value first
// uses up its line.
TEST_F(InputTest, ExhaustedInputAnswersCancelWithADiagnostic) {
  double pt[3];
  EXPECT_EQ(kyedGetPoint(nullptr, L"Base point: ", pt), KyRt::kCancel);
  KyString s;
  EXPECT_EQ(kyedGetFullKword(nullptr, s), KyRt::kCancel);
  env.command = L"BEDIT";
  type(L"bad\n");
  int v;
  EXPECT_EQ(kyedGetInt(L"Count: ", &v), KyRt::kCancel);
  EXPECT_EQ(takeExhausted(), (Lines{L"input exhausted while TESTCMD asked 'Base point: '",
                                    L"input exhausted while TESTCMD asked ''",
                                    L"input exhausted while BEDIT asked 'Count: '"}));
}

// The sources are filled in the reverse of the order in which they are read: the expression goes
// in last and comes out first, the two queued strings keep their own order, and typed text waits
// until both are empty.
TEST_F(InputTest, ExpressionThenQueuedStringsAreReadBeforeTypedTextInsideARequest) {
  type(L"typed\n");
  env.in.queueString(L"queued\n");
  env.in.queueString(L"hidden\n", false);
  env.in.pushExpression({L"expr"});
  wchar_t buf[16];
  ASSERT_EQ(kyedGetStringB(0, L"E: ", buf, 16), KyRt::kNorm);
  EXPECT_STREQ(buf, L"expr");
  ASSERT_EQ(kyedGetStringB(0, L"A: ", buf, 16), KyRt::kNorm);
  EXPECT_STREQ(buf, L"queued");
  ASSERT_EQ(kyedGetStringB(0, L"B: ", buf, 16), KyRt::kNorm);
  EXPECT_STREQ(buf, L"hidden");
  ASSERT_EQ(kyedGetStringB(0, L"C: ", buf, 16), KyRt::kNorm);
  EXPECT_STREQ(buf, L"typed");
  // A string queued without echo does not appear after its prompt.
  EXPECT_EQ(lines(),
            (Lines{L"P:E: ", L"E:expr", L"P:A: ", L"E:queued", L"P:B: ", L"P:C: ", L"E:typed"}));
}

// The size n includes the terminator, so at most n - 1 characters fit.
struct StringCase {
  int cronly;
  int n;
  const wchar_t* typed;
  int status;
  const wchar_t* result;
};

void PrintTo(const StringCase& c, std::ostream* os) {
  *os << caseName(std::to_wstring(c.cronly) + L"/" + std::to_wstring(c.n) + L"/" + c.typed);
}

class InputStrings : public InputTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(InputStrings, LineModeAndTheLengthLimit) {
  const StringCase& c = GetParam();
  type(c.typed);
  // A sentinel after the buffer shows that nothing is written past n.
  std::vector<wchar_t> buf(static_cast<size_t>(c.n) + 4, L'#');
  ASSERT_EQ(kyedGetStringB(c.cronly, L"Text: ", buf.data(), c.n), c.status);
  EXPECT_STREQ(buf.data(), c.result);
  for (size_t i = static_cast<size_t>(c.n); i < buf.size(); ++i) EXPECT_EQ(buf[i], L'#');
  if (c.status == KyRt::kError) {
    EXPECT_EQ(lines(L"M").size(), 1u);
  }
}

// With cronly 0 a blank ends the string, with 1 only Enter does. An empty line is a valid empty
// string here, not kNone as in the value requests. In six characters "hello" just fits and
// "hello!" fails with an empty result, never a cut one; a size of 1 has room for the terminator
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputStrings,
    ::testing::Values(StringCase{1, 1024, L"hello big world\n", KyRt::kNorm, L"hello big world"},
                      StringCase{0, 1024, L"hello big world\n", KyRt::kNorm, L"hello"},
                      StringCase{1, 1024, L"\n", KyRt::kNorm, L""},
                      StringCase{1, 6, L"hello\n", KyRt::kNorm, L"hello"},
                      StringCase{1, 6, L"hello!\n", KyRt::kError, L""},
                      StringCase{1, 1, L"a\n", KyRt::kError, L""}));

// Five characters don't fit in a buffer of four. The other two calls fail on their arguments: no
// buffer at all, and no room even for a terminator.
TEST_F(InputTest, GetStringTakesTheSameLimit) {
  type(L"a b c\n");
  wchar_t buf[4];
  EXPECT_EQ(kyedGetString(1, L"Text: ", buf, 4), KyRt::kError);
  EXPECT_EQ(kyedGetStringB(1, L"Text: ", nullptr, 4), KyRt::kError);
  EXPECT_EQ(kyedGetStringB(1, L"Text: ", buf, 0), KyRt::kError);
}

// Uses no fixture, because the fixture would bind an input environment; the test therefore starts
// and quits the host itself.
TEST(InputWithoutDocument, RequestsRefuseAndSayWhy) {
  kyHostStart();
  double pt[3];
  EXPECT_EQ(kyedGetPoint(nullptr, L"Point: ", pt), KyRt::kError);
  // Taking the diagnostic also removes it, which the check for an empty list after the quit relies
  // on.
  auto d = KyHostDiagnostics::get().take(KyDiag::kOther);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, L"input requested with no document to read from");
  kyHostQuit();
  EXPECT_TRUE(KyHostDiagnostics::get().empty());
}

}  // namespace

namespace {

// Tokens no value request takes; each is refused with a message, and the request ends only
// when input runs dry.
const wchar_t* const kGarbage[] = {
    L"#",    L",",      L"@@",    L"1,", L"_", L"__", L"1e400", L"--2",   L"0x1p", L"1,2,3,4",
    L"#1@2", L"\u00e9", L"1.2.3", L"@,", L"+", L".",  L"e5",    L"NaN,1", L"1;2",  L"\t"};

// Only the status is returned; the values are dropped, since no token in the table may produce
// one.
struct Request {
  const char* name;
  int (*ask)();
};

int askPoint() {
  double p[3];
  return kyedGetPoint(nullptr, L"?", p);
}
int askInt() {
  int v;
  return kyedGetInt(L"?", &v);
}
int askReal() {
  double v;
  return kyedGetReal(L"?", &v);
}
int askDist() {
  double v;
  return kyedGetDist(nullptr, L"?", &v);
}
int askAngle() {
  double v;
  return kyedGetAngle(nullptr, L"?", &v);
}
// The keywords must be set inside the function, as they hold for one request; they last through
// all its re-asks.
int askKword() {
  kyedInitGet(0, L"Alpha Beta");
  KyString s;
  return kyedGetFullKword(L"?", s);
}
int askPick() {
  KyEName e;
  double p[3];
  return kyedEntSel(L"?", e, p);
}

class InputGarbage : public InputTest, public ::testing::WithParamInterface<Request> {};

// All the tokens go to a single request, which must survive each refusal and ask again. One
// message per token shows that none was accepted, skipped or split, and kCancel comes only from
// the input running dry. A token added to the table has to be refused by all the requests listed
// below, or ask() returns early.
TEST_P(InputGarbage, EveryOddTokenIsRefusedAndNothingChanges) {
  std::wstring text;
  for (const wchar_t* g : kGarbage) text += std::wstring(g) + L"\n";
  type(text);
  EXPECT_EQ(GetParam().ask(), KyRt::kCancel);
  EXPECT_EQ(lines(L"M").size(), std::size(kGarbage));
  EXPECT_FALSE(env.haveLast);
  EXPECT_EQ(takeExhausted().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputGarbage,
                         ::testing::Values(Request{"point", askPoint}, Request{"int", askInt},
                                           Request{"real", askReal}, Request{"dist", askDist},
                                           Request{"angle", askAngle}, Request{"kword", askKword},
                                           Request{"pick", askPick}));

}  // namespace
