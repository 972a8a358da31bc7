// The host's splitter of delimited lists, by its options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kyut.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

struct SplitCase {
  const char* name;
  const wchar_t* text;
  const wchar_t* delimiters;
  int options;
  std::vector<std::wstring> pieces;
};

const SplitCase kSplitCases[] = {
    {"ActionListAtSemicolonsAndCommas",
     L"Move:EndPoint; Stretch ,Scale",
     L";,",
     11,
     {L"Move:EndPoint", L"Stretch", L"Scale"}},
    {"EmptyPiecesGoWithTheUsualOptions", L";;a,,b;", L";,", 11, {L"a", L"b"}},
    {"EmptyPiecesStayWithoutThatOption", L"a,,b", L",", 1, {L"a", L"", L"b"}},
    {"BlanksStayWithoutTrimming", L" a , b", L",", 2, {L" a ", L" b"}},
    {"AQuotedPieceKeepsItsDelimiters",
     L"\"1,5\", 2,\"say \"\"hi\"\"\"",
     L",",
     11,
     {L"1,5", L"2", L"say \"hi\""}},
    {"QuotesAreTextWithoutThatOption", L"\"1,5\"", L",", 3, {L"\"1", L"5\""}},
    {"AnUnclosedQuoteRunsToTheEnd", L"a,\"b,c", L",", 11, {L"a", L"b,c"}},
    {"NoDelimitersMakeOnePiece", L" whole, text ", nullptr, 1, {L"whole, text"}},
    {"AnEmptyTextWithTheUsualOptionsIsNothing", L"", L",", 11, {}},
    {"AnEmptyTextWithoutSkippingIsOneEmptyPiece", L"", L",", 0, {L""}},
};

class Delimited : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Delimited, SplitsAsTheOptionsSay) {
  const SplitCase& c = GetParam();
  CStringArray pieces;
  pieces.Add(CString(L"kept"));  // the pieces are appended to what the array holds
  EXPECT_EQ(KyUt::ParseDelimitedString(c.text, c.delimiters, pieces, c.options),
            static_cast<int>(c.pieces.size()));
  ASSERT_EQ(pieces.GetSize(), static_cast<INT_PTR>(c.pieces.size()) + 1);
  EXPECT_EQ(std::wstring(pieces[0].GetString()), L"kept");
  for (size_t i = 0; i < c.pieces.size(); ++i)
    EXPECT_EQ(std::wstring(pieces[static_cast<INT_PTR>(i) + 1].GetString()), c.pieces[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Split, Delimited, ::testing::ValuesIn(kSplitCases), kytest::ByName());

TEST(DelimitedNull, ANullTextAppendsNothing) {
  CStringArray pieces;
  EXPECT_EQ(KyUt::ParseDelimitedString(nullptr, L",", pieces, 11), 0);
  EXPECT_EQ(pieces.GetSize(), 0);
}

}  // namespace
