// The expression engine: one table of texts, renames, limits, sets of named expressions and the
// host's %q conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cwctype>
#include <map>

#include "ky/kydbexpr.h"
#include "ky/kyformat.h"

namespace {

// Several tests here run rows of input and expected result through one loop. Expression rows pass
// through evaluation, the constant tests and the parser in turn, and the row's kind picks how the
// value is compared. Variables come from one shared lookup callback, which the set test combines
// with names defined by the set itself. The last test joins two parts: numbers printed by the
// formatter are read back by the expression engine.
enum Kind { kNum, kInt, kStr, kNone };

// The text is borrowed, so a string whose c_str() goes into a row must outlive the table. The
// names are compared only when the text parses, and the value is ignored for kStr and kNone.
struct ExprCase {
  const wchar_t* text;
  Zelv::ErrorStatus status;  // of the evaluation with the lookup below
  // Constant means that the text evaluates without a lookup, so 1/0 is not constant although it
  // uses no names. Negative also needs a value below zero, which -0 does not have.
  bool constant, negative;
  Kind kind;
  double value;
  std::vector<std::wstring> names;
};

// a = 2, b = 0.5, s = "x", case ignored; anything else is unknown.
bool lookup(const std::wstring& written, KyDbEvalVariant& v) {
  std::wstring name = written;
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  static const std::map<std::wstring, KyDbEvalVariant> vars = {
      {L"a", KyDbEvalVariant(std::int32_t{2})},
      {L"b", KyDbEvalVariant(0.5)},
      {L"s", KyDbEvalVariant(L"x")}};
  auto it = vars.find(name);
  // An unknown name leaves v alone; this false is what turns q9*2 into eCannotEvaluate.
  if (it == vars.end()) return false;
  v = it->second;
  return true;
}

TEST(Expr, Table) {
  // 257 nested brackets must be refused and 255 accepted, which brackets the limit without fixing
  // its exact value.
  const std::wstring deep = std::wstring(257, L'(') + L"1" + std::wstring(257, L')');
  const std::wstring allowed = std::wstring(255, L'(') + L"1" + std::wstring(255, L')');
  // These are 4097 characters: trailing blanks count towards the length.
  const std::wstring longText = L"1" + std::wstring(4096, L' ');
  const std::wstring minus = std::wstring(300, L'-') + L"1";
  // Powers group from the right, so each ^1 nests one level deeper; 300 levels are refused
  // although the text has only 601 characters.
  const std::wstring powers = L"1" + [] {
    std::wstring s;
    for (int i = 0; i < 300; ++i) s += L"^1";
    return s;
  }();
  // The longest text: a left-leaning chain of 2048 terms, evaluated without running out of stack.
  std::wstring chain = L"1";
  while (chain.size() + 2 <= kKyDbExprMaxLength) chain += L"+1";
  const auto S = Zelv::eOk, SYN = Zelv::eInvalidExpression, EV = Zelv::eCannotEvaluate;
  // The power binds tighter than the sign, so -2^2 is -(2^2) = -4. Division and powers give reals
  // even for whole operands, and angles are in degrees. Texts that break the grammar give
  // eInvalidExpression, those that parse but have no value eCannotEvaluate, and blank ones
  // eInvalidInput.
  const std::vector<ExprCase> cases = {
      {L"1+2", S, true, false, kInt, 3, {}},
      {L"1/2", S, true, false, kNum, 0.5, {}},
      {L"2^3^2", S, true, false, kNum, 512, {}},  // right-associative
      {L"-2^2", S, true, true, kNum, -4, {}},
      {L"2^-1", S, true, false, kNum, 0.5, {}},
      {L"-0", S, true, false, kInt, 0, {}},
      {L"- 5", S, true, true, kInt, -5, {}},
      {L"+-+3", S, true, true, kInt, -3, {}},
      {L"1.5e2", S, true, false, kNum, 150, {}},
      {L".5", S, true, false, kNum, 0.5, {}},
      {L"2147483647+1", S, true, false, kNum, 2147483648.0, {}},  // leaves 32 bits: a real
      {L"sin(30)", S, true, false, kNum, 0.5, {}},
      {L"ATAN2(1, 1)", S, true, false, kNum, 45, {}},
      {L"max(1, a, 3) - min(b, 4)", S, false, false, kNum, 2.5, {L"a", L"b"}},
      {L"2*PI", S, true, false, kNum, 2 * M_PI, {}},
      {L"a*A + b/a", S, false, false, kNum, 4.25, {L"a", L"b"}},  // case ignored, each once
      {L"\"abc\"", S, true, false, kStr, 0, {}},
      {L"q9*2", EV, false, false, kNone, 0, {L"q9"}},
      {L"s+1", EV, false, false, kNone, 0, {L"s"}},
      {L"1/0", EV, false, false, kNone, 0, {}},
      {L"sqrt(-1)", EV, false, false, kNone, 0, {}},
      {L"tan(90)", EV, false, false, kNone, 0, {}},
      {L"ln(0)", EV, false, false, kNone, 0, {}},
      {L"2*d2=3", SYN, false, false, kNone, 0, {}},
      {L"a<b", SYN, false, false, kNone, 0, {}},
      {L"a?1:2", SYN, false, false, kNone, 0, {}},
      {L"1,2", SYN, false, false, kNone, 0, {}},
      {L"foo(1)", SYN, false, false, kNone, 0, {}},  // unknown function
      {L"sin(1, 2)", SYN, false, false, kNone, 0, {}},
      {L"sin", SYN, false, false, kNone, 0, {}},  // a function is no variable
      {L"pi(1)", SYN, false, false, kNone, 0, {}},
      {L"2x", SYN, false, false, kNone, 0, {}},
      {L"1.", SYN, false, false, kNone, 0, {}},
      {L"1e", SYN, false, false, kNone, 0, {}},
      {L"(1", SYN, false, false, kNone, 0, {}},
      {L"\"a\"+1", SYN, false, false, kNone, 0, {}},
      {L"1e999", SYN, false, false, kNone, 0, {}},
      {L"", Zelv::eInvalidInput, false, false, kNone, 0, {}},
      {L"  ", Zelv::eInvalidInput, false, false, kNone, 0, {}},
      {deep.c_str(), SYN, false, false, kNone, 0, {}},
      {allowed.c_str(), S, true, false, kInt, 1, {}},
      {longText.c_str(), SYN, false, false, kNone, 0, {}},
      {chain.c_str(), S, true, false, kInt, 2048, {}},
      {minus.c_str(), SYN, false, false, kNone, 0, {}},
      {powers.c_str(), SYN, false, false, kNone, 0, {}},
  };
  for (const ExprCase& c : cases) {
    SCOPED_TRACE(std::wstring(c.text).substr(0, 40));
    // A new variant for each row starts as kNone, which the last case of the switch relies on.
    KyDbEvalVariant v;
    EXPECT_EQ(kydbEvaluateExpression(c.text, lookup, v), c.status);
    KyDbEvalVariant cv;
    EXPECT_EQ(kydbIsExpressionAConstant(c.text, cv), c.constant);
    EXPECT_EQ(kydbIsExpressionANegativeConstant(c.text), c.negative);
    std::vector<std::wstring> names;
    if (kydbParseExpression(c.text, &names) == Zelv::eOk) {
      EXPECT_EQ(names, c.names);
    }
    switch (c.kind) {
      case kInt:
        // A wrong type ends the whole test here, before the value is read as a type it does not
        // hold.
        ASSERT_EQ(v.type(), KyDbEvalVariant::kInt32);
        EXPECT_EQ(v.intValue(), static_cast<int>(c.value));
        break;
      case kNum:
        ASSERT_EQ(v.type(), KyDbEvalVariant::kReal);
        // The tolerance absorbs rounding in degree conversions such as sin(30).
        EXPECT_NEAR(v.realValue(), c.value, 1e-12);
        break;
      case kStr:
        EXPECT_EQ(v.stringValue(), L"abc");
        break;
      case kNone:
        EXPECT_EQ(v.type(), KyDbEvalVariant::kNone);  // untouched on failure
        break;
    }
  }
}

// An identifier is what could stand as a variable: no leading digit, no blanks or operators, and
// no function or constant name, whatever its case. The longest accepted name has 255 characters.
TEST(Expr, IdentifiersAndStringVariables) {
  struct {
    const wchar_t* name;
    bool ok;
  } const cases[] = {{L"d1", true},   {L"_w", true},  {L"Width_2", true}, {L"1x", false},
                     {L"", false},    {L"pi", false}, {L"SIN", false},    {L"a b", false},
                     {L"a+b", false}, {L" a", false}, {L"é", false}};
  for (const auto& c : cases) EXPECT_EQ(kydbIsIdentifier(c.name), c.ok) << c.name;
  EXPECT_TRUE(kydbIsIdentifier(std::wstring(255, L'a').c_str()));
  EXPECT_FALSE(kydbIsIdentifier(std::wstring(256, L'a').c_str()));

  EXPECT_TRUE(kydbExpressionReferencesStringVariable(L"a+s", lookup));
  EXPECT_FALSE(kydbExpressionReferencesStringVariable(L"a+b", lookup));
  // A text that does not parse gives false, not an error.
  EXPECT_FALSE(kydbExpressionReferencesStringVariable(L"a+", lookup));
}

TEST(Expr, RenameRewritesWholeNamesAndKeepsTheRestByteForByte) {
  // A null result means that the call must fail and leave the output alone. In the first row D1
  // matches d1 because case is ignored, while d10 and xd1 merely contain it and stay. A valid text
  // without the old name succeeds and comes back as it was.
  struct {
    const wchar_t *text, *from, *to;
    Zelv::ErrorStatus status;
    const wchar_t* result;
  } const cases[] = {
      {L"d1 + 2*D1/d10 - xd1", L"d1", L"width", Zelv::eOk, L"width + 2*width/d10 - xd1"},
      {L"  sin( d1 )^2", L"D1", L"w", Zelv::eOk, L"  sin( w )^2"},
      {L"max(max, 1)", L"max", L"m", Zelv::eInvalidExpression, nullptr},
      {L"d1+", L"d1", L"w", Zelv::eInvalidExpression, nullptr},
      {L"d1", L"d1", L"2w", Zelv::eNotAnIdentifier, nullptr},
      {L"d2*3", L"d1", L"w", Zelv::eOk, L"d2*3"},
  };
  for (const auto& c : cases) {
    // The marker tells an untouched output from one that was cleared or partly written.
    std::wstring out = L"unchanged";
    EXPECT_EQ(kydbRenameInExpression(c.text, c.from, c.to, out), c.status) << c.text;
    EXPECT_EQ(out, c.result ? c.result : L"unchanged") << c.text;
  }
}

TEST(Expr, SetsFindCyclesAndEvaluateInDependencyOrder) {
  // d3 stands before the d1 it needs, so evaluation cannot simply follow the order of the set. x
  // and y form a loop, z only depends on it, and o mixes the lookup's a with the set's d1.
  const std::vector<KyDbNamedExpression> set = {
      {L"d3", L"d1/3"},  {L"d1", L"15"}, {L"x", L"y+1"},       {L"y", L"X*2"}, {L"z", L"x"},
      {L"bad", L"q9+1"}, {L"u", L"bad"}, {L"self", L"self+1"}, {L"o", L"a*d1"}};
  std::vector<std::wstring> cycle;
  EXPECT_EQ(kydbCheckExpressionCycles(set, &cycle), Zelv::eCyclicExpression);
  // Only members of a loop are listed, in set order, so z is missing.
  EXPECT_EQ(cycle, (std::vector<std::wstring>{L"x", L"y", L"self"}));
  EXPECT_EQ(kydbCheckExpressionCycles({{L"a", L"b"}, {L"b", L"2"}}, nullptr), Zelv::eOk);

  std::vector<KyDbEvalVariant> values;
  std::vector<Zelv::ErrorStatus> st;
  kydbEvaluateExpressions(set, lookup, values, st);
  // Statuses line up with the set by index. A failure passes to its dependants with its own
  // status: z takes eCyclicExpression from x, and u takes eCannotEvaluate from bad.
  EXPECT_EQ(st, (std::vector<Zelv::ErrorStatus>{Zelv::eOk, Zelv::eOk, Zelv::eCyclicExpression,
                                                Zelv::eCyclicExpression, Zelv::eCyclicExpression,
                                                Zelv::eCannotEvaluate, Zelv::eCannotEvaluate,
                                                Zelv::eCyclicExpression, Zelv::eOk}));
  // The division makes 15/3 a real, while a*d1 = 2*15 below stays an integer.
  EXPECT_EQ(values[0], KyDbEvalVariant(5.0));
  EXPECT_EQ(values[1], KyDbEvalVariant(std::int32_t{15}));
  EXPECT_EQ(values[8], KyDbEvalVariant(std::int32_t{30}));
}

TEST(Expr, ValueTexts) {
  EXPECT_EQ(kydbEvalVariantToString(KyDbEvalVariant(0.1)), L"0.1");
  EXPECT_EQ(kydbEvalVariantToString(KyDbEvalVariant(1.0 / 3)), L"0.3333333333333333");
  EXPECT_EQ(kydbEvalVariantToString(KyDbEvalVariant(std::int32_t{-7})), L"-7");
  EXPECT_EQ(kydbEvalVariantToString(KyDbEvalVariant(L"t")), L"t");
  EXPECT_EQ(kydbEvalVariantToString(KyDbEvalVariant(KyGePoint3d(1, 2.5, 0))), L"1,2.5,0");
  EXPECT_EQ(kydbEvalVariantToString(KyDbEvalVariant()), L"");

  // Units 3 and 4 split into feet and inches: 15.5 is 12 + 3.5. With unit 3, 11.99999 rounds to
  // 12.00 inches and carries into a full foot. A negative value that rounds to zero loses its
  // sign.
  struct {
    double v;
    int unit, prec;
    const wchar_t* text;
  } const cases[] = {
      {15.5, 1, 4, L"1.5500E+01"}, {15.5, 2, 2, L"15.50"},      {-0.001, 2, 2, L"0.00"},
      {15.5, 3, 2, L"1'-3.50\""},  {15.5, 4, 2, L"1'-3 1/2\""}, {15.5, 5, 3, L"15 1/2"},
      {0.25, 5, 2, L"1/4"},        {-3, 5, 2, L"-3"},           {11.99999, 3, 2, L"1'-0.00\""},
  };
  for (const auto& c : cases) {
    std::wstring out;
    EXPECT_EQ(kydbRToS(c.v, c.unit, c.prec, out), Zelv::eOk);
    EXPECT_EQ(out, c.text) << c.v << " " << c.unit;
  }
  std::wstring out;
  EXPECT_EQ(kydbRToS(1, 6, 2, out), Zelv::eInvalidInput);
  EXPECT_EQ(kydbRToS(1, 2, 9, out), Zelv::eInvalidInput);
  EXPECT_EQ(kydbRToS(NAN, 2, 2, out), Zelv::eInvalidInput);
}

TEST(Expr, QuantityConversionsPrintExpressionsThatParseBack) {
  // The precision is an upper bound: trailing zeros go, so 40 prints without a point. q2 turns
  // radians into degrees, and 1e-7 is written out without an exponent.
  struct {
    const wchar_t* fmt;
    double v;
    const wchar_t* text;
  } const cases[] = {
      {L"%s=%.16q0", 40, L"d1=40"},
      {L"%s=%.16q0", 0.1, L"d1=0.1"},
      {L"%s=%.16q0", 12.3456789, L"d1=12.3456789"},
      {L"%s=%.16q2", M_PI / 2, L"d1=90"},
      {L"%s=%.16q2", M_PI / 6, L"d1=30"},
      {L"%s=%.2q0", 1.0 / 3, L"d1=0.33"},
      {L"%s=%q0", -0.0000001, L"d1=0"},
      {L"%s=%.16q0", 1e-7, L"d1=0.0000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(kyFormat(c.fmt, L"d1", c.v), c.text) << c.fmt << c.v;
  // A distance reads back as the same double.
  for (double v : {40.0, 0.1, 1.0 / 3, 12.3456789, 1234567.891, 15.000000000000002}) {
    // 15.000000000000002 is the double right after 15, so printing one digit less would lose it.
    std::wstring t = kyFormat(L"%.16q0", v);
    KyDbEvalVariant back;
    ASSERT_TRUE(kydbIsExpressionAConstant(t.c_str(), back)) << t;
    double d = 0;
    // getNumber bridges the two number types, as 40 reads back as an integer and 0.1 as a real.
    ASSERT_TRUE(back.getNumber(d));
    EXPECT_EQ(d, v) << t;
  }
  std::wstring out, err;
  const KyFmtArg a[] = {{KyFmtArg::kDouble, {}}};
  // A conversion must be known and fit its argument: q1 is refused for a double, q0 for an
  // integer.
  EXPECT_FALSE(kyFormatArgs(L"%q1", a, 1, out, &err));
  const KyFmtArg i[] = {{KyFmtArg::kInt, {}}};
  EXPECT_FALSE(kyFormatArgs(L"%q0", i, 1, out, &err));
}

}  // namespace
