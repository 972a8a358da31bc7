// The host's wildcard language, one table of strings, patterns and answers.
#include "host_session.h"

#include "ky/kyut.h"

namespace {

using Wildcard = HostSession;

struct Case {
  const wchar_t* str;
  const wchar_t* pattern;
  bool ignoreCase;
  bool match;
};

const Case kCases[] = {
    // Literal text, with and without regard to case.
    {L"DOOR", L"DOOR", false, true},
    {L"door", L"DOOR", false, false},
    {L"door", L"DOOR", true, true},
    {L"DOORS", L"DOOR", true, false},
    {L"", L"", false, true},
    {L"A", L"", false, false},
    // '*' any run, also empty; '?' exactly one character.
    {L"DOOR", L"D*", false, true},
    {L"D", L"D*", false, true},
    {L"WINDOW", L"D*", false, false},
    {L"DOOR-2", L"*-#", false, true},
    {L"ABCABD", L"*AB?", false, true},
    {L"ABCABD", L"*A*B*D", false, true},
    {L"ABCABE", L"*AB?D", false, false},
    {L"DOR", L"D?R", false, true},
    {L"DR", L"D?R", false, false},
    // '#' digit, '@' letter, '.' neither.
    {L"A7", L"@#", false, true},
    {L"77", L"@#", false, false},
    {L"A-B", L"@.@", false, true},
    {L"A1B", L"@.@", false, false},
    // Brackets: members, ranges, negated sets, case.
    {L"B1", L"[ABC]#", false, true},
    {L"D1", L"[ABC]#", false, false},
    {L"m", L"[a-z]", false, true},
    {L"M", L"[a-z]", false, false},
    {L"M", L"[a-z]", true, true},
    {L"X", L"[~ABC]", false, true},
    {L"A", L"[~ABC]", false, false},
    {L"]", L"[]]", false, true},
    {L"[A", L"[A", false, true},  // an unclosed bracket is a character
    // '~' at the start negates the pattern; elsewhere it is a character.
    {L"WINDOW", L"~D*", false, true},
    {L"DOOR", L"~D*", false, false},
    {L"A~B", L"A~B", false, true},
    // Back-quote takes the next character literally.
    {L"*U1", L"`*U#", false, true},
    {L"XU1", L"`*U#", false, false},
    {L"A,B", L"A`,B", false, true},
    {L"A#", L"A`#", false, true},
    {L"A1", L"A`#", false, false},
    // Comma-separated alternatives, each with its own negation.
    {L"WINDOW", L"DOOR,WIN*", false, true},
    {L"WALL", L"DOOR,WIN*", false, false},
    {L"WALL", L"DOOR,~W*", false, false},
    {L"TABLE", L"DOOR,~W*", false, true},
    {L"B", L"[A,B]", false, true},  // a comma inside brackets is a member
    {L"", L"A,", false, true},      // an empty alternative matches the empty string
};

TEST_F(Wildcard, Table) {
  for (const Case& c : kCases)
    EXPECT_EQ(kyutWcMatchEx(c.str, c.pattern, c.ignoreCase), c.match)
        << "\"" << testing::PrintToString(std::wstring(c.str)) << "\" against "
        << testing::PrintToString(std::wstring(c.pattern)) << (c.ignoreCase ? " (no case)" : "");
}

TEST_F(Wildcard, NullStringOrPatternNeverMatches) {
  EXPECT_FALSE(kyutWcMatchEx(nullptr, L"*", true));
  EXPECT_FALSE(kyutWcMatchEx(L"A", nullptr, true));
}

}  // namespace
