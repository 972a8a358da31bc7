// The formatter: the module's conventions (wide %s, narrow %S), flags, widths and precisions,
// and formats that do not fit their arguments, which are reported and never run.
#include <climits>

#include "ky/kyformat.h"
#include "fresh_host.h"

namespace {

using Format = FreshHost;

// The formatted text is made while the table is built, so every conversion has already run before
// the first comparison.
struct Ok {
  std::wstring expected;
  std::wstring got;
};

TEST_F(Format, ConversionsFollowTheModulesConventions) {
  const char* narrow = "narrow";
  std::wstring ws = L"std";
  KyString ks(L"ky");
  // Some rows turn on small rules. The sign counts towards a zero-padded width, so -42 under %05d
  // gives -0042. A null string prints as (null). A pointer fills 16 hex digits without a prefix.
  Ok rows[] = {
      {L"plain text", kyFormat(L"plain text")},
      {L"100%", kyFormat(L"100%%")},
      {L"wide", kyFormat(L"%s", L"wide")},
      {L"wide", kyFormat(L"%ls", L"wide")},
      {L"narrow", kyFormat(L"%S", narrow)},
      {L"narrow", kyFormat(L"%hs", narrow)},
      {L"std ky", kyFormat(L"%s %s", ws, ks)},
      {L"[  abc]", kyFormat(L"[%5s]", L"abc")},
      {L"[abc  ]", kyFormat(L"[%-5s]", L"abc")},
      {L"[ab]", kyFormat(L"[%.2s]", L"abc")},
      {L"(null)", kyFormat(L"%s", static_cast<const wchar_t*>(nullptr))},
      {L"-42 42 7", kyFormat(L"%d %i %u", -42, 42L, 7u)},
      {L"[  -42] [-42  ] [-0042] [+42]", kyFormat(L"[%5d] [%-5d] [%05d] [%+d]", -42, -42, -42, 42)},
      {L"ff FF 0xff 17", kyFormat(L"%x %X %#x %o", 255, 255, 255, 15)},
      {L"ffffffff", kyFormat(L"%x", -1)},  // 32 bits, as on the module's platform
      {L"-1 4294967295", kyFormat(L"%lld %u", -1LL, -1)},
      {L"123456789012", kyFormat(L"%I64d", 123456789012LL)},
      {L"A \x00e9", kyFormat(L"%c %c", L'A', 0xE9)},
      {L"3.14 3.141593 1.500000e+00 0.25",
       kyFormat(L"%.2f %f %e %g", 3.14159, 3.1415926, 1.5, 0.25f)},
      {L"[   2.5]", kyFormat(L"[%6.1f]", 2.5)},
      {L"0000000000001234", kyFormat(L"%p", reinterpret_cast<const void*>(0x1234))},
      {L"state 3 of BLOCK: on", kyFormat(L"state %d of %s: %s", short{3}, L"BLOCK", L"on")},
  };
  for (const Ok& r : rows) EXPECT_EQ(r.got, r.expected);
}

// The reason is only the start of the error text after its fixed prefix; what follows it is left
// open.
struct Bad {
  const wchar_t* format;
  std::wstring got;
  const wchar_t* why;
};

TEST_F(Format, MismatchesAreReportedNotRun) {
  const char* narrow = "n";
  // Arguments are never converted to suit the format: 3 is refused for %f and 2.0 for %d. An
  // argument left unused is a mismatch as well, as the row with the format "x" shows.
  Bad rows[] = {
      {L"%s%s", kyFormat(L"%s%s", L"one"), L"the format wants more than 1 argument"},
      {L"%s", kyFormat(L"%s"), L"the format wants more than 0 arguments"},
      {L"%n", kyFormat(L"%n", 1), L"%n is refused"},
      {L"%d", kyFormat(L"%d", L"text"), L"argument 1 is a wide string, %d wants an integer"},
      {L"%s", kyFormat(L"%s", 5), L"argument 1 is a signed integer, %s wants a wide string"},
      {L"%s", kyFormat(L"%s", narrow), L"argument 1 is a narrow string, %s wants a wide string"},
      {L"%S", kyFormat(L"%S", L"w"), L"argument 1 is a wide string, %S wants a narrow string"},
      {L"%f", kyFormat(L"%f", 3), L"argument 1 is a signed integer, %f wants a floating-point"},
      {L"%d", kyFormat(L"%d", 2.0), L"argument 1 is a floating-point number, %d wants an integer"},
      {L"x", kyFormat(L"x", 1), L"the format uses 0 of 1 arguments"},
      {L"%*d", kyFormat(L"%*d", 3, 4), L"'*' widths are not supported"},
      {L"%.*d", kyFormat(L"%.*d", 3, 4), L"'*' precisions are not supported"},
      {L"%99999d", kyFormat(L"%99999d", 1), L"a width or precision above 1024"},
      {L"%q", kyFormat(L"%q", 1), L"unknown conversion %q"},
      {L"%", kyFormat(L"%", 1), L"the format ends inside a conversion"},
      {L"%l", kyFormat(L"%l", 1), L"the format ends inside a conversion"},
  };
  for (const Bad& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.format));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The closing bracket is checked apart.
    EXPECT_EQ(r.got.rfind(L"<format error: " + std::wstring(r.why), 0), 0u) << kyutToUtf8(r.got);
    EXPECT_EQ(r.got.back(), L'>');
  }
  auto diags = KyHostDiagnostics::get().take(KyDiag::kFormatMismatch);
  // Each row leaves exactly one diagnostic, in the order the table was built, so the first belongs
  // to the first row.
  ASSERT_EQ(diags.size(), std::size(rows));
  EXPECT_EQ(diags[0].text, L"format \"%s%s\": the format wants more than 1 argument");
}

TEST_F(Format, OutsideTextUsedAsAFormatIsSafe) {
  // Text another module supplied, formatted with one argument: it is either run in full or
  // refused, and nothing is read past the argument or written through it.
  struct Row {
    const wchar_t* format;
    const wchar_t* out;  // null: refused
  } rows[] = {
      {L"%s%s%s%s", nullptr},
      {L"%n%n", nullptr},
      {L"%99999999999999999999d", nullptr},
      {L"%.9999s", nullptr},
      {L"%-+ #0-+ #0", nullptr},
      {L"%%%", nullptr},
      {L"%ls%hs%S", nullptr},
      {L"\x1F600 %s", L"\x1F600 BEDIT"},
      {L"%.3s!", L"BED!"},
  };
  // One wide string is the whole argument list for every row, so a format with a second
  // conversion, or one that wants a narrow string, has nothing to fit it.
  KyFmtArg arg = kyfmt_detail::make(L"BEDIT");
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.format));
    std::wstring out, error;
    // This form returns false and puts the reason in error, where kyFormat puts it in the returned
    // text. A precision of 9999 is refused for being above 1024, and "%%%" because a lone percent
    // sign is left after the pair.
    bool ok = kyFormatArgs(r.format, &arg, 1, out, &error);
    EXPECT_EQ(ok, r.out != nullptr) << kyutToUtf8(error);
    if (r.out)
      EXPECT_EQ(out, r.out);
    else
      EXPECT_FALSE(error.empty());
  }
  std::wstring out, error;
  EXPECT_FALSE(kyFormatArgs(nullptr, nullptr, 0, out, &error));
  EXPECT_EQ(error, L"no format");
  EXPECT_EQ(kyFormat(static_cast<const wchar_t*>(nullptr)), L"<format error: no format>");
  // Only the kyFormat call just above reports a diagnostic. The refusals through kyFormatArgs
  // leave it to the caller to do so, or the count would be higher.
  EXPECT_EQ(KyHostDiagnostics::get().take(KyDiag::kFormatMismatch).size(), 1u);
}

TEST_F(Format, IntegerSizesFollowTheirModifiers) {
  // The value is cut to the size the modifier names: 70000 - 65536 = 4464 in 16 bits, and 300 -
  // 256 = 44 in 8 bits.
  EXPECT_EQ(kyFormat(L"%hd %hhu", 70000, 300), L"4464 44");
  EXPECT_EQ(kyFormat(L"%d", INT_MIN), L"-2147483648");
  // The z modifier keeps 64 bits, so a value above 4294967295 comes through whole.
  EXPECT_EQ(kyFormat(L"%zu", static_cast<size_t>(5000000000ULL)), L"5000000000");
  EXPECT_EQ(kyFormat(L"%lu", 4294967296ULL), L"0");  // long is 32 bits on the module's platform
}

}  // namespace

namespace {

// Formats made at random from the pieces of conversions, with arguments of every kind: each is
// either run in full or refused with a reason, and the sanitizers watch every run.
TEST_F(Format, RandomFormatsNeverMisbehave) {
  // The percent sign is repeated to make it likelier that a random string contains conversions at
  // all.
  const wchar_t pieces[] = L"%%%%%-+ #0123456789.*hlLwIjzt6432diuoxXcCsSfFeEgGaApnq!\x00e9";
  // The array's closing zero is left out, since picking it would cut the format short where
  // c_str() is read.
  const size_t nPieces = std::size(pieces) - 1;
  // The seed is fixed, so each run makes the same formats and a failure can be repeated. The state
  // is unsigned because its overflow must wrap.
  unsigned state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    // The upper bits are used, as the low bits of such a generator repeat after short periods. The
    // result lies in 0 to 32767.
    return (state >> 16) & 0x7FFF;
  };
  const char* narrow = "n";
  // The last entry is the address of the array itself, which may be taken inside its own
  // initializer; it serves as a pointer that is never read through.
  const KyFmtArg pool[] = {
      kyfmt_detail::make(-7),     kyfmt_detail::make(7u),
      kyfmt_detail::make(2.5),    kyfmt_detail::make(L"w"),
      kyfmt_detail::make(narrow), kyfmt_detail::make(static_cast<const void*>(pool))};
  int ran = 0, refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::wstring f;
    // The length, 0 to 11, is drawn once when the loop starts, so empty formats are tried too.
    for (unsigned len = next() % 12; len > 0; --len) f += pieces[next() % nPieces];
    KyFmtArg args[4];
    // The count runs from 0 to 4 and so fits the array of four. It is drawn without regard to the
    // format, which makes mismatches common.
    size_t n = next() % 5;
    for (size_t i = 0; i < n; ++i) args[i] = pool[next() % std::size(pool)];
    std::wstring out, error;
    if (kyFormatArgs(f.c_str(), args, n, out, &error)) {
      ++ran;
      EXPECT_TRUE(error.empty());
    } else {
      ++refused;
      EXPECT_FALSE(error.empty()) << kyutToUtf8(f);
    }
  }
  // Without these two lower bounds the test would also pass if every format were refused, or every
  // one accepted.
  EXPECT_GT(ran, 100);  // the generator reaches both outcomes
  EXPECT_GT(refused, 100);
}

}  // namespace
