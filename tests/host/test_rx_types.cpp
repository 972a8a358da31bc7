// Result buffers and their lists, owned strings, case folding and UTF-8.
#include "ky/kytypes.h"
#include "fresh_host.h"

namespace {

using Types = FreshHost;

// Checks the value types the host passes around: result-buffer lists, owned strings, case folding
// and the conversion between wide text and UTF-8. A list is built from type and value pairs,
// walked through rbnext, and released with one call that also frees its strings. The buffer tests
// run on a fresh host, because a bad type leaves a diagnostic, while the text tests start no host.
TEST_F(Types, BuildListCarriesEachValueAsItsTypeSays) {
  double pt[3] = {1.5, -2, 3};
  std::intptr_t name[2] = {7, 9};
  // The arguments are pairs of type code and value, ended by 0. The code alone says how the value
  // is read, so its C type must fit: an int for 1070, a double for 1040, an array for 1010.
  KyResBuf* list =
      kyutBuildList(1001, L"KYAUTHENVIRON", 1005, L"1F", 1070, 4, 1040, 2.5, 1010, pt,
                    KyRb::kString, L"text", KyRb::kShort, -3, 40, 0.5, 10, pt, KyRb::kPoint3d, pt,
                    KyRb::kLong, 123456, KyRb::kEntityName, name, 0);
  ASSERT_NE(list, nullptr);
  std::vector<short> types;
  for (KyResBuf* rb = list; rb; rb = rb->rbnext) types.push_back(rb->restype);
  EXPECT_EQ(types, (std::vector<short>{1001, 1005, 1070, 1040, 1010, KyRb::kString, KyRb::kShort,
                                       40, 10, KyRb::kPoint3d, KyRb::kLong, KyRb::kEntityName}));
  KyResBuf* rb = list;
  EXPECT_STREQ(rb->resval.rstring, L"KYAUTHENVIRON");
  rb = rb->rbnext;
  EXPECT_STREQ(rb->resval.rstring, L"1F");  // a handle travels as its hex text
  rb = rb->rbnext;
  EXPECT_EQ(rb->resval.rint, 4);
  rb = rb->rbnext;
  EXPECT_EQ(rb->resval.rreal, 2.5);
  rb = rb->rbnext;
  EXPECT_EQ(rb->resval.rpoint[0], 1.5);
  EXPECT_EQ(rb->resval.rpoint[1], -2);
  EXPECT_EQ(rb->resval.rpoint[2], 3);
  rb = rb->rbnext;
  EXPECT_STREQ(rb->resval.rstring, L"text");
  rb = rb->rbnext;
  EXPECT_EQ(rb->resval.rint, -3);
  rb = rb->rbnext;
  EXPECT_EQ(rb->resval.rreal, 0.5);
  // Three steps pass over types 10 and kPoint3d and land on kLong.
  rb = rb->rbnext->rbnext->rbnext;
  EXPECT_EQ(rb->resval.rlong, 123456);
  rb = rb->rbnext;
  EXPECT_EQ(rb->resval.rlname[0], 7);
  EXPECT_EQ(rb->resval.rlname[1], 9);
  EXPECT_EQ(kyutRelRb(list), KyRt::kNorm);  // strings and links freed: the leak check tells
}

TEST_F(Types, UnknownTypeBuildsNothing) {
  // The string buffer comes before the unknown type, so a partly built list has to be thrown away
  // and null returned.
  EXPECT_EQ(kyutBuildList(KyRb::kString, L"a", 4242, 1, 0), nullptr);
  EXPECT_EQ(take(KyDiag::kOther), L"kyutBuildList: type 4242 carries no known value\n");
  // A lone end mark is an empty list: null, but without a diagnostic.
  EXPECT_EQ(kyutBuildList(0), nullptr);
  EXPECT_EQ(kyutRelRb(nullptr), KyRt::kNorm);
}

TEST_F(Types, NewBuffersAndStrings) {
  KyResBuf* rb = kyutNewRb(KyRb::kString);
  EXPECT_EQ(rb->restype, KyRb::kString);
  EXPECT_EQ(rb->resval.rstring, nullptr);
  // Releasing the buffer frees its string, so the string has to come from kyutNewString and not be
  // a literal.
  rb->resval.rstring = kyutNewString(L"owned");
  EXPECT_STREQ(rb->resval.rstring, L"owned");
  rb->rbnext = kyutNewRb(KyRb::kShort);
  kyutRelRb(rb);
  EXPECT_EQ(kyutNewString(nullptr), nullptr);
}

TEST(TypesText, CaseFoldingIsAsciiOnly) {
  struct Row {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
  } rows[] = {{L"BEdit", L"bedit", 0},   {L"_BEDIT", L"_bEdIt", 0},
              {L"a", L"B", -1},          {L"b", L"A", 1},
              {L"abc", L"ab", 1},        {nullptr, L"", 0},
              {L"\x00e9", L"\x00c9", 1}, {L"KyCmMgr.kcx", L"kycmmgr.KCX", 0}};
  for (const Row& r : rows) {
    int got = kyutCompareNoCase(r.a, r.b);
    // Only the sign is compared, as the size of the result is left open. For "a" against "B" it is
    // -1, although the unfolded code 97 is greater than 66.
    EXPECT_EQ((got > 0) - (got < 0), r.sign) << kyutToUtf8(r.a ? r.a : L"(null)");
  }
  // The accented letter stays as it is, just as the comparison above keeps its two cases apart.
  EXPECT_EQ(kyutUpper(L"block\x00e9 -x_1"), L"BLOCK\x00e9 -X_1");
}

TEST(TypesText, Utf8RoundTripsAndRepairsBadInput) {
  // One character for each UTF-8 length, from one to four bytes. The last needs a wchar_t wider
  // than 16 bits.
  std::wstring all = L"A\x00e9\x20ac\x1F600";
  EXPECT_EQ(kyutToUtf8(all), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(kyutFromUtf8(kyutToUtf8(all)), all);
  struct Row {
    std::string in;
    std::wstring out;
  } rows[] = {
      {"\xC0\xAF", L"\xFFFD\xFFFD"},                      // overlong
      {"ab\xE2\x82", L"ab\xFFFD\xFFFD"},                  // cut short
      {"\x80x", L"\xFFFDx"},                              // a lone continuation byte
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},  // beyond U+10FFFF
      {"\xFF", L"\xFFFD"},
  };
  // Each rejected byte becomes its own U+FFFD, so the two bytes of a cut-off sequence give two
  // marks, and good characters around them are kept.
  for (const Row& r : rows) EXPECT_EQ(kyutFromUtf8(r.in), r.out);
  // A surrogate and a value past U+10FFFF have no UTF-8 form, so each is written as the three
  // bytes of U+FFFD.
  EXPECT_EQ(kyutToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(kyutToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

}  // namespace
