// The expression engine's lexer, parser and tree, shared by its translation units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ky/kydbexpr.h"

namespace kyexpr {

enum class Op { kNum, kStr, kRef, kCall, kNeg, kPos, kAdd, kSub, kMul, kDiv, kPow };

// Nodes live in one vector and refer to their operands by index, so a tree is freed without
// recursion and copied as plain data.
struct Node {
  Op op = Op::kNum;
  double num = 0;
  bool isInt = false;            // an integer literal that fits 32 bits
  std::wstring text;             // string value, name, or function name in lower case
  size_t start = 0, length = 0;  // the name's span in the text, for renames
  std::vector<int> args;
};

struct Tree {
  std::vector<Node> nodes;
  int root = -1;
};

// eOk, eInvalidInput (empty), eInvalidExpression (syntax, limits, unknown function or arity).
Zelv::ErrorStatus parse(const wchar_t* text, Tree& tree);

// The names a tree uses, in first-use order, each once without regard to case.
std::vector<std::wstring> usedNames(const Tree& tree);

Zelv::ErrorStatus evaluate(const Tree& tree, const KyDbExprLookup& lookup, KyDbEvalVariant& out);

std::wstring lower(const std::wstring& s);

}  // namespace kyexpr
