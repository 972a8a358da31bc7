// A Pratt-style recursive-descent parser over a token list. Depth is counted on every level that
// recurses, so a hostile text ("((((...", "----...1", "2^2^2^...") is refused at the limit
// instead of exhausting the stack.
#include "db/expr/KyDbExprParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>
#include <limits>

namespace kyexpr {

namespace {

enum class Tok {
  kNum,
  kStr,
  kName,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kCaret,
  kLParen,
  kRParen,
  kComma,
  kEnd
};

// start and length cover the source text, quotes of a string included. text holds a name as
// written, or a string with its escapes resolved.
struct Token {
  Tok kind = Tok::kEnd;
  size_t start = 0, length = 0;
  double num = 0;
  bool isInt = false;
  std::wstring text;
};

bool isNameStart(wchar_t c) {
  // Plain Latin letters and the underscore only, whatever the locale; lex refuses other letters
  // outside strings.
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_';
}
bool isNameChar(wchar_t c) {
  return isNameStart(c) || (c >= L'0' && c <= L'9');
}
bool isDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

// Returns false at the first character or number it cannot take. Signs are tokens of their own, so
// "2-1" gives three tokens and the parser decides what the minus means.
bool lex(const std::wstring& s, std::vector<Token>& out) {
  size_t i = 0;
  while (i < s.size()) {
    wchar_t c = s[i];
    if (c == L' ' || c == L'\t') {
      ++i;
      continue;
    }
    Token t;
    t.start = i;
    // A number may begin with a dot if a digit follows: ".5" is accepted, while "5." is refused
    // further down.
    if (isDigit(c) || (c == L'.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
      size_t j = i;
      bool fraction = false, exponent = false;
      while (j < s.size() && isDigit(s[j])) ++j;
      if (j < s.size() && s[j] == L'.') {
        if (j + 1 >= s.size() || !isDigit(s[j + 1])) return false;
        fraction = true;
        ++j;
        while (j < s.size() && isDigit(s[j])) ++j;
      }
      if (j < s.size() && (s[j] == L'e' || s[j] == L'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == L'+' || s[k] == L'-')) ++k;
        // "1e" and "1e+" are errors, not the number 1 followed by a name.
        if (k >= s.size() || !isDigit(s[k])) return false;
        exponent = true;
        while (k < s.size() && isDigit(s[k])) ++k;
        j = k;
      }
      // A number running into a name ("2x") is no juxtaposition here.
      if (j < s.size() && isNameStart(s[j])) return false;
      // Holds only ASCII digits, dot, sign and e, so narrowing loses nothing. from_chars takes the
      // dot as decimal point in any locale.
      std::string narrow(s.begin() + static_cast<std::ptrdiff_t>(i),
                         s.begin() + static_cast<std::ptrdiff_t>(j));
      double v = 0;
      auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
      // A literal beyond the range of a double, such as 1e999, is refused here.
      if (r.ec != std::errc() || !std::isfinite(v)) return false;
      t.kind = Tok::kNum;
      t.num = v;
      // 10 is an integer, while 10.0 and 1e1 are reals, and so is 2147483648, being past 32 bits.
      // A literal has no sign, so no lower limit is needed.
      t.isInt = !fraction && !exponent && v <= std::numeric_limits<std::int32_t>::max();
      t.length = j - i;
      i = j;
    } else if (isNameStart(c)) {
      size_t j = i;
      while (j < s.size() && isNameChar(s[j])) ++j;
      t.kind = Tok::kName;
      t.text = s.substr(i, j - i);
      t.length = j - i;
      i = j;
    } else if (c == L'"') {
      size_t j = i + 1;
      std::wstring v;
      for (;; ++j) {
        if (j >= s.size()) return false;
        // A backslash escapes only a quote or another backslash; before any other character it
        // stays in the string as itself.
        if (s[j] == L'\\' && j + 1 < s.size() && (s[j + 1] == L'"' || s[j + 1] == L'\\')) {
          v += s[++j];
          continue;
        }
        if (s[j] == L'"') break;
        v += s[j];
      }
      t.kind = Tok::kStr;
      t.text = v;
      t.length = j + 1 - i;
      i = j + 1;
    } else {
      switch (c) {
        case L'+':
          t.kind = Tok::kPlus;
          break;
        case L'-':
          t.kind = Tok::kMinus;
          break;
        case L'*':
          t.kind = Tok::kStar;
          break;
        case L'/':
          t.kind = Tok::kSlash;
          break;
        case L'^':
          t.kind = Tok::kCaret;
          break;
        case L'(':
          t.kind = Tok::kLParen;
          break;
        case L')':
          t.kind = Tok::kRParen;
          break;
        case L',':
          t.kind = Tok::kComma;
          break;
        default:
          return false;  // '=', '<', '?', ... and everything else
      }
      t.length = 1;
      ++i;
    }
    out.push_back(std::move(t));
  }
  Token end;
  // The closing kEnd token gives peek() something to look at after the last real one.
  end.start = s.size();
  out.push_back(end);
  return true;
}

struct Function {
  const wchar_t* name;
  int minArgs, maxArgs;
};
// Names are in lower case and both limits are inclusive. The evaluator picks a function by the
// same names and treats whatever its branches do not match as pow, so a new entry here needs a
// branch there.
const Function kFunctions[] = {
    {L"sin", 1, 1},
    {L"cos", 1, 1},
    {L"tan", 1, 1},
    {L"asin", 1, 1},
    {L"acos", 1, 1},
    {L"atan", 1, 1},
    {L"atan2", 2, 2},
    {L"d2r", 1, 1},
    {L"r2d", 1, 1},
    {L"sqrt", 1, 1},
    {L"abs", 1, 1},
    {L"round", 1, 1},
    {L"trunc", 1, 1},
    {L"floor", 1, 1},
    {L"ceil", 1, 1},
    {L"min", 1, kKyDbExprMaxArgs},
    {L"max", 1, kKyDbExprMaxArgs},
    {L"exp", 1, 1},
    {L"ln", 1, 1},
    {L"log", 1, 1},
    {L"pow", 2, 2},
};

// Expects a name that is already in lower case.
const Function* findFunction(const std::wstring& lowerName) {
  for (const Function& f : kFunctions)
    if (lowerName == f.name) return &f;
  return nullptr;
}

// One method per level of precedence, loosest first: sum, product, unary, power, primary. Each
// consumes its tokens and returns the index of the node it built, or -1, which every caller passes
// on.
class Parser {
 public:
  Parser(std::vector<Token> toks, Tree& tree) : toks_(std::move(toks)), tree_(tree) {}

  bool run() {
    int root = sum(0);
    // Tokens left over are an error: "1 2" stops after the 1. The root is tested first, because a
    // failed parse may have taken kEnd, and peek() would then read past the list.
    if (root < 0 || peek().kind != Tok::kEnd) return false;
    tree_.root = root;
    return true;
  }

 private:
  const Token& peek() const { return toks_[pos_]; }
  const Token& take() { return toks_[pos_++]; }

  // Operands are added before the node that uses them. Indexes stay valid when the vector grows;
  // pointers would not.
  int add(Node n) {
    tree_.nodes.push_back(std::move(n));
    return static_cast<int>(tree_.nodes.size()) - 1;
  }
  int binary(Op op, int a, int b) {
    Node n;
    n.op = op;
    n.args = {a, b};
    return add(std::move(n));
  }

  int sum(int depth) {
    if (depth > kKyDbExprMaxDepth) return -1;
    int left = product(depth);
    // The loop groups from the left: 10 - 4 - 3 becomes (10 - 4) - 3, which is 3.
    while (left >= 0 && (peek().kind == Tok::kPlus || peek().kind == Tok::kMinus)) {
      Op op = take().kind == Tok::kPlus ? Op::kAdd : Op::kSub;
      int right = product(depth);
      if (right < 0) return -1;
      left = binary(op, left, right);
    }
    return left;
  }

  int product(int depth) {
    int left = unary(depth);
    while (left >= 0 && (peek().kind == Tok::kStar || peek().kind == Tok::kSlash)) {
      Op op = take().kind == Tok::kStar ? Op::kMul : Op::kDiv;
      int right = unary(depth);
      if (right < 0) return -1;
      left = binary(op, left, right);
    }
    return left;
  }

  int unary(int depth) {
    if (depth > kKyDbExprMaxDepth) return -1;
    if (peek().kind == Tok::kMinus || peek().kind == Tok::kPlus) {
      Node n;
      n.op = take().kind == Tok::kMinus ? Op::kNeg : Op::kPos;
      // The operand includes any power after the sign, so -2^2 is -(2^2), which is -4. Repeated
      // signs recurse, hence the raised depth.
      int operand = unary(depth + 1);
      if (operand < 0) return -1;
      n.args = {operand};
      return add(std::move(n));
    }
    return power(depth);
  }

  int power(int depth) {
    int base = primary(depth);
    if (base < 0 || peek().kind != Tok::kCaret) return base;
    take();
    // Going through unary permits 2^-1 and groups from the right: 2^3^2 is 2^9, which is 512.
    int exponent = unary(depth + 1);
    return exponent < 0 ? -1 : binary(Op::kPow, base, exponent);
  }

  int primary(int depth) {
    // The token list does not change during parsing, so this reference stays valid while later
    // tokens are taken.
    const Token& t = take();
    switch (t.kind) {
      case Tok::kNum: {
        Node n;
        n.num = t.num;
        n.isInt = t.isInt;
        return add(std::move(n));
      }
      case Tok::kStr: {
        // Only as the whole text: a string takes part in no arithmetic.
        if (pos_ != 1 || peek().kind != Tok::kEnd) return -1;
        Node n;
        n.op = Op::kStr;
        n.text = t.text;
        return add(std::move(n));
      }
      case Tok::kLParen: {
        int inner = sum(depth + 1);
        if (inner < 0 || take().kind != Tok::kRParen) return -1;
        // Parentheses leave no node of their own: "(a)" gives the same tree as "a", apart from the
        // span.
        return inner;
      }
      case Tok::kName:
        return name(t, depth);
      default:
        return -1;
    }
  }

  int name(const Token& t, int depth) {
    std::wstring low = lower(t.text);
    if (peek().kind != Tok::kLParen) {
      Node n;
      if (low == L"pi") {
        n.num = 3.14159265358979323846;
        return add(std::move(n));
      }
      if (findFunction(low)) return -1;  // a function name is no variable
      n.op = Op::kRef;
      // Keeps the spelling of the text; comparisons elsewhere go through lower().
      n.text = t.text;
      n.start = t.start;
      n.length = t.length;
      return add(std::move(n));
    }
    const Function* f = findFunction(low);
    // A name before a parenthesis must be a function; "a(2)" is not read as a product.
    if (!f) return -1;
    take();
    Node n;
    n.op = Op::kCall;
    n.text = low;
    if (peek().kind != Tok::kRParen) {
      for (;;) {
        // Tested before the next argument is parsed, so sin(1, 2) stops at the second one.
        if (static_cast<int>(n.args.size()) >= f->maxArgs) return -1;
        int a = sum(depth + 1);
        if (a < 0) return -1;
        n.args.push_back(a);
        if (peek().kind != Tok::kComma) break;
        take();
      }
    }
    if (take().kind != Tok::kRParen) return -1;
    // Also refuses empty parentheses, since every function in the table needs at least one
    // argument.
    if (static_cast<int>(n.args.size()) < f->minArgs) return -1;
    return add(std::move(n));
  }

  std::vector<Token> toks_;
  size_t pos_ = 0;
  Tree& tree_;
};

}  // namespace

std::wstring lower(const std::wstring& s) {
  std::wstring r = s;
  // Changes one character at a time by the rules of the C locale, so the length stays the same.
  for (wchar_t& c : r) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return r;
}

Zelv::ErrorStatus parse(const wchar_t* text, Tree& tree) {
  // Reset before any test, so every failure leaves a tree whose root is -1.
  tree = Tree{};
  if (!text) return Zelv::eInvalidInput;
  std::wstring s(text);
  if (s.size() > kKyDbExprMaxLength) return Zelv::eInvalidExpression;
  // Blank text counts as no input and not as a syntax error, so callers can tell the two apart.
  if (s.find_first_not_of(L" \t") == std::wstring::npos) return Zelv::eInvalidInput;
  std::vector<Token> toks;
  if (!lex(s, toks)) return Zelv::eInvalidExpression;
  Parser p(std::move(toks), tree);
  if (!p.run()) {
    // Drops the nodes of the parts that did parse before the error.
    tree = Tree{};
    return Zelv::eInvalidExpression;
  }
  return Zelv::eOk;
}

std::vector<std::wstring> usedNames(const Tree& tree) {
  // Nodes are stored operands first, so a walk in source order follows the spans.
  std::vector<const Node*> refs;
  for (const Node& n : tree.nodes)
    if (n.op == Op::kRef) refs.push_back(&n);
  std::sort(refs.begin(), refs.end(),
            [](const Node* a, const Node* b) { return a->start < b->start; });
  std::vector<std::wstring> names, seen;
  for (const Node* n : refs) {
    std::wstring low = lower(n->text);
    // The first spelling is kept: "b + A + a" gives b and A.
    if (std::find(seen.begin(), seen.end(), low) != seen.end()) continue;
    seen.push_back(low);
    names.push_back(n->text);
  }
  return names;
}

}  // namespace kyexpr
