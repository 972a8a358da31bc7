// The grammar: keyword lists and matching, numbers, points and picks.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "test_input_env.h"

namespace {

using KyEdInput::Match;

// A word that starts with "_" closes the local list and opens the global one, losing its
// underscore. Partners share a position, so Ja answers Yes, and double blanks make no empty words.
TEST(KeywordList, SplitsLocalAndGlobalAtTheUnderscoreWord) {
  auto kl = KyEdInput::parseKeywordList(L"Ja Nein  Vielleicht _Yes No Maybe");
  EXPECT_EQ(kl.local, (std::vector<std::wstring>{L"Ja", L"Nein", L"Vielleicht"}));
  EXPECT_EQ(kl.global, (std::vector<std::wstring>{L"Yes", L"No", L"Maybe"}));
  // Without an underscore word the one list serves as both, so each keyword answers itself.
  auto same = KyEdInput::parseKeywordList(L"Yes No");
  EXPECT_EQ(same.local, same.global);
  EXPECT_TRUE(KyEdInput::parseKeywordList(nullptr).empty());
  EXPECT_TRUE(KyEdInput::parseKeywordList(L"   ").empty());
}

struct MatchCase {
  const wchar_t* list;
  const wchar_t* typed;
  Match match;
  const wchar_t* global;  // the answer when found
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// MatchCase.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << caseName(std::wstring(c.list) + L"/" + c.typed);
}

class KeywordMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(KeywordMatch, AnswersTheGlobalKeywordInItsListedSpelling) {
  const MatchCase& c = GetParam();
  // The placeholder shows that the output is written only on kFound; after a miss or an ambiguous
  // word it holds no answer.
  std::wstring global = L"untouched";
  EXPECT_EQ(KyEdInput::matchKeyword(KyEdInput::parseKeywordList(c.list), c.typed, global), c.match)
      << c.typed;
  EXPECT_EQ(global, c.match == Match::kFound ? c.global : L"untouched");
}

// Case and outer blanks don't count. A prefix answers only if a single word has it: "Li" begins
// both Linear and List, "lin" only Linear. An empty token would be a prefix of every word, yet it
// answers kNone.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordMatch,
    ::testing::Values(
        // Local words answer their global partners.
        MatchCase{L"Ja Nein _Yes No", L"ja", Match::kFound, L"Yes"},
        MatchCase{L"Ja Nein _Yes No", L"N", Match::kFound, L"No"},
        MatchCase{L"Ja Nein _Yes No", L"NEIN", Match::kFound, L"No"},
        // "_" reaches the global words, by whole word or unique prefix.
        MatchCase{L"Ja Nein _Yes No", L"_no", Match::kFound, L"No"},
        MatchCase{L"Ja Nein _Yes No", L"_Y", Match::kFound, L"Yes"},
        // A global word typed without "_" is not a local one.
        MatchCase{L"Ja Nein _Yes No", L"Yes", Match::kNone, L""},
        // An exact local word wins over a longer word it prefixes.
        MatchCase{L"Base BasePoint", L"base", Match::kFound, L"Base"},
        MatchCase{L"Linear List Polar", L"L", Match::kAmbiguous, L""},
        MatchCase{L"Linear List Polar", L"Li", Match::kAmbiguous, L""},
        MatchCase{L"Linear List Polar", L"lin", Match::kFound, L"Linear"},
        MatchCase{L"Linear List Polar", L"  polar ", Match::kFound, L"Polar"},
        MatchCase{L"Linear List Polar", L"Polarity", Match::kNone, L""},
        MatchCase{L"Discard Save _Discard Save", L"d", Match::kFound, L"Discard"},
        MatchCase{L"Yes No", L"", Match::kNone, L""}, MatchCase{L"", L"Yes", Match::kNone, L""}));

// The flags are independent: 2.5 is a real but no int, and 99999999999 is too large for an int but
// fits a double. The values i and r count only where their flag is true.
struct NumberCase {
  const wchar_t* text;
  bool isInt;
  int i;
  bool isReal;
  double r;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << caseName(c.text);
}

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, TakeOnlyTheWholeTokenInTheCLocale) {
  const NumberCase& c = GetParam();
  int i = -99;
  double r = -99;
  EXPECT_EQ(KyEdInput::parseInt(c.text, i), c.isInt);
  if (c.isInt) {
    EXPECT_EQ(i, c.i);
  }
  EXPECT_EQ(KyEdInput::parseReal(c.text, r), c.isReal);
  if (c.isReal) {
    EXPECT_DOUBLE_EQ(r, c.r);
  }
}

// The C library's strtod would take "nan", "inf" and "0x10" and would stop quietly before a
// trailing blank, so these rows pin a stricter rule. "1e999" is well formed but exceeds a double,
// and is refused rather than turned into infinity.
INSTANTIATE_TEST_SUITE_P(
    Cases, Numbers,
    ::testing::Values(
        NumberCase{L"42", true, 42, true, 42}, NumberCase{L"+7", true, 7, true, 7},
        NumberCase{L"-3", true, -3, true, -3}, NumberCase{L"2.5", false, 0, true, 2.5},
        NumberCase{L".5", false, 0, true, 0.5}, NumberCase{L"1e3", false, 0, true, 1000},
        NumberCase{L"2,5", false, 0, false, 0}, NumberCase{L"+-1", false, 0, false, 0},
        NumberCase{L"1 ", false, 0, false, 0}, NumberCase{L"nan", false, 0, false, 0},
        NumberCase{L"inf", false, 0, false, 0}, NumberCase{L"0x10", false, 0, false, 0},
        NumberCase{L"1e999", false, 0, false, 0},
        NumberCase{L"99999999999", false, 0, true, 99999999999.0},
        NumberCase{L"", false, 0, false, 0}, NumberCase{L"-", false, 0, false, 0}));

TEST(Numbers, IgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the string that old points to, so the name is copied
  // before the locale changes.
  std::string saved = old ? old : "C";
  // A failed setlocale changes nothing, so the skip has no locale to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  double r = 0;
  bool dot = KyEdInput::parseReal(L"2.5", r);
  double r2 = 0;
  bool comma = KyEdInput::parseReal(L"2,5", r2);
  // The locale belongs to the whole process, so it goes back before the checks and later tests
  // don't inherit it.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(dot);
  EXPECT_DOUBLE_EQ(r, 2.5);
  EXPECT_FALSE(comma);
}

struct PointCase {
  const wchar_t* text;
  bool withLast;
  bool ok;
  double x, y, z;
};

void PrintTo(const PointCase& c, std::ostream* os) {
  *os << caseName(c.text);
}

class Points : public ::testing::TestWithParam<PointCase> {};

TEST_P(Points, AbsoluteAndRelativeToTheLastPoint) {
  const PointCase& c = GetParam();
  const double last[3] = {10, 20, 30};
  double out[3] = {-1, -1, -1};
  ASSERT_EQ(KyEdInput::parsePoint(c.text, c.withLast ? last : nullptr, out), c.ok);
  if (!c.ok) return;
  EXPECT_DOUBLE_EQ(out[0], c.x);
  EXPECT_DOUBLE_EQ(out[1], c.y);
  EXPECT_DOUBLE_EQ(out[2], c.z);
}

// A missing z is 0 in an absolute point but keeps the last z in a relative one: with (10, 20, 30)
// as last point, "@1,2" gives (11, 22, 30), and "@1,2,-30" brings z to 30 - 30 = 0. Without a last
// point every "@" form fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, Points,
    ::testing::Values(
        PointCase{L"1,2", false, true, 1, 2, 0}, PointCase{L"1.5,-2,3", false, true, 1.5, -2, 3},
        PointCase{L"@", true, true, 10, 20, 30}, PointCase{L"@1,2", true, true, 11, 22, 30},
        PointCase{L"@1,2,-30", true, true, 11, 22, 0}, PointCase{L"@", false, false, 0, 0, 0},
        PointCase{L"@1,2", false, false, 0, 0, 0}, PointCase{L"1", false, false, 0, 0, 0},
        PointCase{L"1,2,3,4", false, false, 0, 0, 0}, PointCase{L"1,,2", false, false, 0, 0, 0},
        PointCase{L"1,2,", false, false, 0, 0, 0}, PointCase{L"a,b", false, false, 0, 0, 0}));

TEST(Picks, HandleAndOptionalPickPoint) {
  std::uint64_t h = 0;
  // Starts true so that the first parse has to clear it.
  bool hasPoint = true;
  double pt[3] = {0, 0, 0};
  ASSERT_TRUE(KyEdInput::parsePick(L"#1aF", h, hasPoint, pt));
  EXPECT_EQ(h, 0x1afu);
  EXPECT_FALSE(hasPoint);
  ASSERT_TRUE(KyEdInput::parsePick(L"#2B@3,4", h, hasPoint, pt));
  EXPECT_EQ(h, 0x2bu);
  EXPECT_TRUE(hasPoint);
  EXPECT_DOUBLE_EQ(pt[0], 3);
  EXPECT_DOUBLE_EQ(pt[1], 4);
  // Parsing checks only the form; whether a handle names an entity is a separate question, so 0
  // passes here.
  ASSERT_TRUE(KyEdInput::parsePick(L"#0", h, hasPoint, pt));
  EXPECT_EQ(h, 0u);
  // A "#" needs hex digits and an "@" needs a full point after it. The last text has more digits
  // than the sixteen that fit in 64 bits.
  for (const wchar_t* bad : {L"#", L"#XYZ", L"12", L"#1@", L"#1@x,y", L"#11111111111111111"})
    EXPECT_FALSE(KyEdInput::parsePick(bad, h, hasPoint, pt)) << bad;
}

}  // namespace
