// Evaluation, the tests on expressions, renames, and sets of named expressions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "db/expr/KyDbExprParser.h"

namespace kyexpr {

namespace {

// Angles in expressions are in degrees: multiplying by this gives radians for the library
// functions, dividing turns their results back.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Arithmetic runs in doubles throughout. isInt records that the value is whole and fits 32 bits,
// and at the end it decides whether the result is an integer or a real.
struct Value {
  double v = 0;
  bool isInt = false;
};

// Both limits are exact as doubles, so 2147483647 fits and 2147483648 does not.
bool fitsInt(double v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// Walks the tree from a node index, operands first, and stops at the first failure. It holds
// references to the tree and the lookup, so both must outlive it.
class Evaluator {
 public:
  Evaluator(const Tree& t, const KyDbExprLookup& lookup) : t_(t), lookup_(lookup) {}

  // Depth is bounded by the parser, so the recursion is too.
  Zelv::ErrorStatus eval(int i, Value& out) {
    const Node& n = t_.nodes[static_cast<size_t>(i)];
    Value a, b;
    switch (n.op) {
      case Op::kNum:
        out = {n.num, n.isInt};
        return Zelv::eOk;
      case Op::kStr:
        return Zelv::eCannotEvaluate;  // handled at the root
      case Op::kRef: {
        KyDbEvalVariant v;
        // With no lookup set, a name cannot be evaluated. A name whose value is a string, a point
        // or nothing fails below, since arithmetic takes numbers only.
        if (!lookup_ || !lookup_(n.text, v)) return Zelv::eCannotEvaluate;
        if (v.type() == KyDbEvalVariant::kInt32) {
          out = {static_cast<double>(v.intValue()), true};
        } else if (v.type() == KyDbEvalVariant::kReal) {
          out = {v.realValue(), false};
        } else {
          return Zelv::eCannotEvaluate;
        }
        return Zelv::eOk;
      }
      case Op::kNeg:
      case Op::kPos:
        // This form of test relies on eOk converting to false; any other status is passed straight
        // up.
        if (auto s = eval(n.args[0], a)) return s;
        // Negating the lowest 32-bit integer gives 2147483648, which no longer fits, so that
        // result becomes a real.
        out = {n.op == Op::kNeg ? -a.v : a.v, a.isInt && fitsInt(-a.v)};
        return Zelv::eOk;
      case Op::kCall:
        return call(n, out);
      default:
        break;
    }
    if (auto s = eval(n.args[0], a)) return s;
    if (auto s = eval(n.args[1], b)) return s;
    // The result can be an integer only if both operands are: 2 + 3 gives integer 5, 2 + 3.0 gives
    // real 5.
    bool ints = a.isInt && b.isInt;
    switch (n.op) {
      case Op::kAdd:
        out.v = a.v + b.v;
        break;
      case Op::kSub:
        out.v = a.v - b.v;
        break;
      case Op::kMul:
        out.v = a.v * b.v;
        break;
      case Op::kDiv:
        if (b.v == 0) return Zelv::eCannotEvaluate;
        out.v = a.v / b.v;
        // Division gives a real even between integers: 7 / 2 is 3.5, and 6 / 2 is real 3.
        ints = false;
        break;
      default:  // kPow
        out.v = std::pow(a.v, b.v);
        ints = false;
        break;
    }
    // A sum or product that leaves the 32-bit range goes on as a real instead of wrapping:
    // 2147483647 + 1 gives real 2147483648.
    out.isInt = ints && fitsInt(out.v);
    // Catches overflow and undefined powers, such as 10^400 or a negative base with a fractional
    // exponent.
    return std::isfinite(out.v) ? Zelv::eOk : Zelv::eCannotEvaluate;
  }

 private:
  Zelv::ErrorStatus call(const Node& n, Value& out) {
    // Arguments are kept as plain doubles, so their integer mark is lost and a call gives a real,
    // even round(2.5).
    std::vector<double> x;
    for (int arg : n.args) {
      Value v;
      if (auto s = eval(arg, v)) return s;
      x.push_back(v.v);
    }
    const std::wstring& f = n.text;
    double r = 0;
    auto inRange = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
    if (f == L"sin")
      r = std::sin(x[0] * kDegree);
    else if (f == L"cos")
      r = std::cos(x[0] * kDegree);
    else if (f == L"tan") {
      // An odd multiple of 90 degrees has no tangent.
      double q = std::fmod(std::fabs(x[0]), 180.0);
      // The finite test at the end would miss this: 90 degrees in radians is not exactly half of
      // pi, so std::tan returns a huge but finite number. fmod is exact, so 270 is caught as well.
      if (q == 90.0) return Zelv::eCannotEvaluate;
      r = std::tan(x[0] * kDegree);
    } else if (f == L"asin") {
      if (!inRange(x[0], -1, 1)) return Zelv::eCannotEvaluate;
      r = std::asin(x[0]) / kDegree;
    } else if (f == L"acos") {
      if (!inRange(x[0], -1, 1)) return Zelv::eCannotEvaluate;
      r = std::acos(x[0]) / kDegree;
    } else if (f == L"atan")
      r = std::atan(x[0]) / kDegree;
    else if (f == L"atan2") {
      // The library function returns a number for (0, 0), so the undefined direction is refused by
      // hand. The first argument is y: atan2(1, 0) gives 90.
      if (x[0] == 0 && x[1] == 0) return Zelv::eCannotEvaluate;
      r = std::atan2(x[0], x[1]) / kDegree;
    } else if (f == L"d2r")
      r = x[0] * kDegree;
    else if (f == L"r2d")
      r = x[0] / kDegree;
    else if (f == L"sqrt") {
      if (x[0] < 0) return Zelv::eCannotEvaluate;
      r = std::sqrt(x[0]);
    } else if (f == L"abs")
      r = std::fabs(x[0]);
    else if (f == L"round")
      r = std::round(x[0]);
    else if (f == L"trunc")
      r = std::trunc(x[0]);
    else if (f == L"floor")
      r = std::floor(x[0]);
    else if (f == L"ceil")
      r = std::ceil(x[0]);
    else if (f == L"min")
      r = *std::min_element(x.begin(), x.end());
    else if (f == L"max")
      r = *std::max_element(x.begin(), x.end());
    else if (f == L"exp")
      r = std::exp(x[0]);
    else if (f == L"ln" || f == L"log") {
      if (x[0] <= 0) return Zelv::eCannotEvaluate;
      // ln is the natural logarithm and log the decimal one, so log(100) gives 2.
      r = f == L"ln" ? std::log(x[0]) : std::log10(x[0]);
    } else {  // pow
      // The parser admits only names from its function table and checks the argument count, so
      // what reaches this branch is pow, and x[0] and x[1] exist.
      r = std::pow(x[0], x[1]);
    }
    out = {r, false};
    return std::isfinite(r) ? Zelv::eOk : Zelv::eCannotEvaluate;
  }

  const Tree& t_;
  const KyDbExprLookup& lookup_;
};

}  // namespace

Zelv::ErrorStatus evaluate(const Tree& tree, const KyDbExprLookup& lookup, KyDbEvalVariant& out) {
  // A root below 0 marks an empty tree, which is what a failed parse leaves behind.
  if (tree.root < 0) return Zelv::eInvalidExpression;
  const Node& root = tree.nodes[static_cast<size_t>(tree.root)];
  // The parser accepts a string only as the whole text, so testing the root is enough.
  if (root.op == Op::kStr) {
    out = KyDbEvalVariant(root.text.c_str());
    return Zelv::eOk;
  }
  Value v;
  if (auto s = Evaluator(tree, lookup).eval(tree.root, v)) return s;
  // The cast loses nothing, because isInt holds only for whole values within 32 bits.
  out = v.isInt ? KyDbEvalVariant(static_cast<std::int32_t>(v.v)) : KyDbEvalVariant(v.v);
  return Zelv::eOk;
}

}  // namespace kyexpr

using namespace kyexpr;

bool kydbIsIdentifier(const wchar_t* name) {
  if (!name || !*name) return false;
  std::wstring s(name);
  if (s.size() > kKyDbMaxIdentifierLength) return false;
  // An identifier is exactly a text that parses as one reference.
  Tree t;
  if (parse(name, t) != Zelv::eOk) return false;
  const Node& root = t.nodes[static_cast<size_t>(t.root)];
  // The span test refuses what the tree alone does not show: "(a)" and " a" also give a single
  // reference, but one that starts at 1. The word pi parses to a number, and a bare function name
  // does not parse.
  return t.nodes.size() == 1 && root.op == Op::kRef && root.start == 0 && root.length == s.size();
}

Zelv::ErrorStatus kydbParseExpression(const wchar_t* text, std::vector<std::wstring>* used) {
  Tree t;
  Zelv::ErrorStatus s = parse(text, t);
  // The list is replaced only on success; after an error it keeps its old content.
  if (s == Zelv::eOk && used) *used = usedNames(t);
  return s;
}

Zelv::ErrorStatus kydbEvaluateExpression(const wchar_t* text, const KyDbExprLookup& lookup,
                                         KyDbEvalVariant& value) {
  Tree t;
  if (auto s = parse(text, t)) return s;
  // Evaluated into a local, so a failure leaves the caller's value as it was.
  KyDbEvalVariant v;
  if (auto s = evaluate(t, lookup, v)) return s;
  value = v;
  return Zelv::eOk;
}

bool kydbIsExpressionAConstant(const wchar_t* text, KyDbEvalVariant& value) {
  Tree t;
  // No names are left at this point, so the null lookup below is not called. pi, sqrt(4) and a
  // quoted string count as constants.
  if (parse(text, t) != Zelv::eOk || !usedNames(t).empty()) return false;
  return evaluate(t, nullptr, value) == Zelv::eOk;
}

bool kydbIsExpressionANegativeConstant(const wchar_t* text) {
  KyDbEvalVariant v;
  double d = 0;
  // Judged by value, not by a leading minus: "2-7" is negative, "-0" is not, and a string fails in
  // getNumber.
  return kydbIsExpressionAConstant(text, v) && v.getNumber(d) && d < 0;
}

bool kydbExpressionReferencesStringVariable(const wchar_t* text, const KyDbExprLookup& lookup) {
  std::vector<std::wstring> names;
  // A text that does not parse, or a lookup that is not set, answers false, the same as no string
  // variable found.
  if (kydbParseExpression(text, &names) != Zelv::eOk || !lookup) return false;
  for (const std::wstring& n : names) {
    KyDbEvalVariant v;
    // Names the lookup does not know are passed over.
    if (lookup(n, v) && v.type() == KyDbEvalVariant::kString) return true;
  }
  return false;
}

Zelv::ErrorStatus kydbRenameInExpression(const wchar_t* text, const wchar_t* oldName,
                                         const wchar_t* newName, std::wstring& out) {
  if (!kydbIsIdentifier(newName)) return Zelv::eNotAnIdentifier;
  Tree t;
  if (parse(text, t) != Zelv::eOk) return Zelv::eInvalidExpression;
  // A null old name becomes empty and matches nothing, so the text comes back unchanged.
  const std::wstring old = lower(oldName ? oldName : L"");
  std::vector<const Node*> refs;
  for (const Node& n : t.nodes)
    if (n.op == Op::kRef && lower(n.text) == old) refs.push_back(&n);
  // The copy below only moves forward, so the references must come in text order; otherwise
  // n->start - at would wrap around.
  std::sort(refs.begin(), refs.end(),
            [](const Node* a, const Node* b) { return a->start < b->start; });
  std::wstring s(text), r;
  size_t at = 0;
  for (const Node* n : refs) {
    // Copies the text between references as written, spaces included. Renaming a to len in "a +
    // A*2" finds spans at 0 and 4 and gives "len + len*2".
    r.append(s, at, n->start - at);
    r += newName;
    at = n->start + n->length;
  }
  r.append(s, at, std::wstring::npos);
  // Stored last, so text and newName may point into out.
  out = r;
  return Zelv::eOk;
}

namespace {

// The graph of a set: for each entry, the entries whose names it uses.
std::vector<std::vector<size_t>> usesOf(const std::vector<KyDbNamedExpression>& set) {
  std::map<std::wstring, size_t> index;
  // emplace keeps the first entry when two names differ only in case or not at all.
  for (size_t i = 0; i < set.size(); ++i) index.emplace(lower(set[i].name), i);
  std::vector<std::vector<size_t>> uses(set.size());
  for (size_t i = 0; i < set.size(); ++i) {
    std::vector<std::wstring> names;
    // An entry that does not parse gets no edges, so it is still ordered and later reports its own
    // parse error.
    if (kydbParseExpression(set[i].expression.c_str(), &names) != Zelv::eOk) continue;
    for (const std::wstring& n : names) {
      auto it = index.find(lower(n));
      // Names not in the set make no edge; they are left to the outer lookup.
      if (it != index.end()) uses[i].push_back(it->second);
    }
  }
  return uses;
}

// Kahn's algorithm, ties in set order; what is left over lies on or behind a cycle.
std::vector<size_t> dependencyOrder(const std::vector<std::vector<size_t>>& uses,
                                    std::vector<bool>& ordered) {
  const size_t n = uses.size();
  std::vector<size_t> pending(n), order;
  std::vector<std::vector<size_t>> users(n);
  for (size_t i = 0; i < n; ++i) {
    // Counts the uses of an entry that are not ordered yet; the entry is ready at 0.
    pending[i] = uses[i].size();
    for (size_t u : uses[i]) users[u].push_back(i);
  }
  ordered.assign(n, false);
  // Passes repeat until one adds nothing. For a = b, b = c, c = 2 the first pass takes c, the
  // second b, the third a, and the fourth ends the loop.
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t i = 0; i < n; ++i) {
      if (ordered[i] || pending[i]) continue;
      ordered[i] = progress = true;
      order.push_back(i);
      for (size_t u : users[i]) --pending[u];
    }
  }
  return order;
}

// Entries that reach themselves, found by walking from each one.
std::vector<bool> onCycle(const std::vector<std::vector<size_t>>& uses) {
  const size_t n = uses.size();
  std::vector<bool> result(n, false);
  for (size_t start = 0; start < n; ++start) {
    // A fresh set for each start, because the question is whether this start can be reached again,
    // not whether some cycle exists.
    std::vector<bool> seen(n, false);
    // Begins with the uses of the start and not the start itself, so meeting it means a real way
    // back. An entry that names itself is found at once.
    std::vector<size_t> stack(uses[start].begin(), uses[start].end());
    while (!stack.empty() && !result[start]) {
      size_t i = stack.back();
      stack.pop_back();
      if (i == start) result[start] = true;
      // Stops the walk from circling in a cycle that does not contain the start.
      if (seen[i]) continue;
      seen[i] = true;
      stack.insert(stack.end(), uses[i].begin(), uses[i].end());
    }
  }
  return result;
}

}  // namespace

Zelv::ErrorStatus kydbCheckExpressionCycles(const std::vector<KyDbNamedExpression>& set,
                                            std::vector<std::wstring>* cycle) {
  std::vector<bool> cyclic = onCycle(usesOf(set));
  if (cycle) cycle->clear();
  bool any = false;
  for (size_t i = 0; i < set.size(); ++i) {
    if (!cyclic[i]) continue;
    any = true;
    // Lists members of cycles in set order. An entry that merely uses one is not named here,
    // though kydbEvaluateExpressions fails it too.
    if (cycle) cycle->push_back(set[i].name);
  }
  return any ? Zelv::eCyclicExpression : Zelv::eOk;
}

void kydbEvaluateExpressions(const std::vector<KyDbNamedExpression>& set,
                             const KyDbExprLookup& outer, std::vector<KyDbEvalVariant>& values,
                             std::vector<Zelv::ErrorStatus>& statuses) {
  const auto uses = usesOf(set);
  std::vector<bool> ordered;
  const std::vector<size_t> order = dependencyOrder(uses, ordered);
  values.assign(set.size(), KyDbEvalVariant());
  // Entries that dependencyOrder leaves out keep this status; the loop below overwrites the
  // others.
  statuses.assign(set.size(), Zelv::eCyclicExpression);
  std::map<std::wstring, size_t> index;
  // Must keep the same entry for a repeated name as usesOf does, or a value could be read before
  // it is computed.
  for (size_t i = 0; i < set.size(); ++i) index.emplace(lower(set[i].name), i);
  for (size_t i : order) {
    Zelv::ErrorStatus failedUse = Zelv::eOk;
    for (size_t u : uses[i])
      if (statuses[u] != Zelv::eOk && failedUse == Zelv::eOk) failedUse = statuses[u];
    if (failedUse != Zelv::eOk) {
      // Takes over the status of the first failed use, so an error travels along the chain; the
      // value stays empty.
      statuses[i] = failedUse;
      continue;
    }
    KyDbExprLookup lookup = [&](const std::wstring& name, KyDbEvalVariant& v) {
      auto it = index.find(lower(name));
      if (it != index.end()) {
        // Already computed, because the order puts every used entry before its users.
        v = values[it->second];
        return true;
      }
      // Entries of the set hide outer names; outer is asked only for the rest.
      return outer && outer(name, v);
    };
    statuses[i] = kydbEvaluateExpression(set[i].expression.c_str(), lookup, values[i]);
  }
  // Users of a cycle that is not theirs wait on it: they fail with it.
  for (size_t i = 0; i < set.size(); ++i)
    if (!ordered[i]) statuses[i] = Zelv::eCyclicExpression;
}
