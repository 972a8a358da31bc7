// Expressions of associative variables and their values: the host's own small calculator.
//
// Grammar (the whole text, C locale, names and functions without regard to case):
//   sum     := product (('+' | '-') product)*
//   product := unary (('*' | '/') unary)*
//   unary   := ('-' | '+') unary | power
//   power   := primary ('^' unary)?                  right-associative
//   primary := NUMBER | NAME | NAME '(' [sum (',' sum)*] ')' | '(' sum ')'
//   NUMBER  := digits ['.' digits] | '.' digits, then optionally (e|E) [+|-] digits
//   NAME    := (letter | '_') (letter | digit | '_')*
// A text may instead be one STRING: '"' ... '"' with \" and \\ escaped. There is no assignment,
// comparison, ternary or list: "d2=3", "a<b", "1,2" are syntax errors.
// Functions, angles in degrees (so that an angular variable agrees with the constraint's angle
// multiplier of pi/180): sin cos tan asin acos atan atan2 d2r r2d sqrt abs round trunc floor ceil
// min max exp ln log (base 10) pow; the constant pi.
// Integer literals combined by + - * and unary signs stay 32-bit integers while they fit;
// division, functions and everything else give reals.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ky/kyge.h"
#include "ky/kytypes.h"

// Limits: beyond them a text is refused with eInvalidExpression, never parsed.
constexpr int kKyDbExprMaxDepth = 256;
constexpr size_t kKyDbExprMaxLength = 4096;
constexpr int kKyDbExprMaxArgs = 16;
constexpr size_t kKyDbMaxIdentifierLength = 255;

class KY_HOST_API KyDbEvalVariant {
 public:
  enum Type { kNone, kInt32, kReal, kString, kPoint3d };
  KyDbEvalVariant() = default;
  explicit KyDbEvalVariant(double v) : type_(kReal), real_(v) {}
  explicit KyDbEvalVariant(std::int32_t v) : type_(kInt32), int_(v) {}
  explicit KyDbEvalVariant(const wchar_t* s) : type_(kString), text_(s ? s : L"") {}
  explicit KyDbEvalVariant(const KyGePoint3d& p) : type_(kPoint3d), point_(p) {}
  Type type() const { return type_; }
  bool isNumber() const { return type_ == kReal || type_ == kInt32; }
  double realValue() const { return real_; }
  std::int32_t intValue() const { return int_; }
  const std::wstring& stringValue() const { return text_; }
  const KyGePoint3d& pointValue() const { return point_; }
  // A real, or an integer taken as a real; false for other types.
  bool getNumber(double& v) const;
  bool operator==(const KyDbEvalVariant& o) const;
  bool operator!=(const KyDbEvalVariant& o) const { return !(*this == o); }

 private:
  Type type_ = kNone;
  double real_ = 0;
  std::int32_t int_ = 0;
  std::wstring text_;
  KyGePoint3d point_;
};

// A real in the shortest decimal that reads back as the same double; an integer in decimal; a
// string as it is; a point as "x,y,z"; nothing as "".
KY_HOST_API std::wstring kydbEvalVariantToString(const KyDbEvalVariant& v);

// A name as the grammar has it, at most 255 characters, and neither a function nor pi.
KY_HOST_API bool kydbIsIdentifier(const wchar_t* name);

// Answers a name's value; false when the name is unknown. The name comes as the text writes
// it; names are resolved without regard to case. The variables of a network plug in here.
using KyDbExprLookup = std::function<bool(const std::wstring& name, KyDbEvalVariant& value)>;

// Parses only: eOk, eInvalidInput for an empty text, eInvalidExpression for a syntax error or a
// text beyond the limits. The names used come in first-use order, each once (case ignored, the
// first spelling kept); function names are not among them.
KY_HOST_API Zelv::ErrorStatus kydbParseExpression(const wchar_t* text,
                                                  std::vector<std::wstring>* usedNames = nullptr);
// Parses and evaluates; eCannotEvaluate for an unknown name, a division by zero, a domain error,
// a string in arithmetic or a result that is not finite. `value` is set only on success.
KY_HOST_API Zelv::ErrorStatus kydbEvaluateExpression(const wchar_t* text,
                                                     const KyDbExprLookup& lookup,
                                                     KyDbEvalVariant& value);
// Parses, uses no name, and evaluates; `value` takes the result.
KY_HOST_API bool kydbIsExpressionAConstant(const wchar_t* text, KyDbEvalVariant& value);
// A numeric constant below 0 ("-0" is not).
KY_HOST_API bool kydbIsExpressionANegativeConstant(const wchar_t* text);
// Some name of the expression resolves to a string value.
KY_HOST_API bool kydbExpressionReferencesStringVariable(const wchar_t* text,
                                                        const KyDbExprLookup& lookup);
// Rewrites each use of oldName (case ignored) as newName, whole names only, leaving every other
// character of the text as it was; function names are not uses. eInvalidExpression when the text
// does not parse, eNotAnIdentifier when newName is no identifier; `out` is set only on success.
KY_HOST_API Zelv::ErrorStatus kydbRenameInExpression(const wchar_t* text, const wchar_t* oldName,
                                                     const wchar_t* newName, std::wstring& out);

// A set of named expressions, the variables of a scope.
struct KyDbNamedExpression {
  std::wstring name, expression;
};
// eCyclicExpression when some names depend on themselves through the set (those names go to
// `cycle`, in set order); eOk otherwise. Texts that do not parse use no names here.
KY_HOST_API Zelv::ErrorStatus kydbCheckExpressionCycles(const std::vector<KyDbNamedExpression>& set,
                                                        std::vector<std::wstring>* cycle = nullptr);
// Evaluates a set in dependency order (ties in set order); a name may use the others and, after
// them, `outer`. Each entry gets its status and, on eOk, its value: members of a cycle get
// eCyclicExpression, users of a failed entry the failed entry's status. Nothing recurses, so a
// stored cycle from a file ends like any other error.
KY_HOST_API void kydbEvaluateExpressions(const std::vector<KyDbNamedExpression>& set,
                                         const KyDbExprLookup& outer,
                                         std::vector<KyDbEvalVariant>& values,
                                         std::vector<Zelv::ErrorStatus>& statuses);

// A distance in the given linear units (1 scientific, 2 decimal, 3 engineering, 4 architectural,
// 5 fractional) and precision (0 to 8 decimals, or for 4 and 5 the denominator 2^prec).
// eInvalidInput for other units or precisions, or a value that is not finite.
KY_HOST_API Zelv::ErrorStatus kydbRToS(double value, int unit, int prec, std::wstring& out);
