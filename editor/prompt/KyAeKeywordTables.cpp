/*
 * Turns keywords into the module's codes and into local names through four constant tables. Most
 * public functions pick a table and hand it to codeOf or localOf, which both search with findRow;
 * two others start from a code instead of a word. The tables hold only string numbers and the text
 * is loaded at each call, so this code keeps no state and needs no order of calls.
 */
#include "editor/prompt/KyAeKeywordTables.h"

#include <iterator>

#include "KyAeResIds.h"
#include "editor/frame/KyAeResourceScope.h"

using namespace KyAeRes;

namespace {

// A code has meaning only beside its table: 3 is Linear among parameters and Flip among actions.
struct Row {
  const wchar_t* keyword;
  std::uint32_t code;
  unsigned localId;
};

// Row order is the matching order: the first row that matches wins.
constexpr Row kParameterRows[] = {
    {L"Alignment", kKyAeParamAlignment, kStrParamAlignment},
    {L"Linear", kKyAeParamLinear, kStrParamLinear},
    {L"Polar", kKyAeParamPolar, kStrParamPolar},
    {L"Flip", kKyAeParamFlip, kStrParamFlip},
    {L"Point", kKyAeParamPoint, kStrParamPoint},
    {L"XY", kKyAeParamXY, kStrParamXY},
    {L"Rotation", kKyAeParamRotation, kStrParamRotation},
    {L"Visibility", kKyAeParamVisibility, kStrParamVisibility},
    {L"Lookup", kKyAeParamLookup, kStrParamLookup},
    {L"Base", kKyAeParamBase, kStrParamBase},
};

// Linear is here too, with code 12 against 3 in the parameter table, so the caller's choice of
// table settles which is meant.
constexpr Row kConstraintRows[] = {
    {L"Linear", kKyAeConstraintLinear, kStrConstraintLinear},
    {L"Horizontal", kKyAeConstraintHorizontal, kStrConstraintHorizontal},
    {L"Vertical", kKyAeConstraintVertical, kStrConstraintVertical},
    {L"Aligned", kKyAeConstraintAligned, kStrConstraintAligned},
    {L"Angular", kKyAeConstraintAngular, kStrConstraintAngular},
    {L"Radius", kKyAeConstraintRadius, kStrConstraintRadius},
    {L"Diameter", kKyAeConstraintDiameter, kStrConstraintDiameter},
    {L"Convert", kKyAeConstraintConvert, kStrConstraintConvert},
};

constexpr Row kActionRows[] = {
    {L"Array", kKyAeActionArray, kStrActionArray},
    {L"Lookup", kKyAeActionLookup, kStrActionLookup},
    {L"Flip", kKyAeActionFlip, kStrActionFlip},
    {L"Move", kKyAeActionMove, kStrActionMove},
    {L"Rotate", kKyAeActionRotate, kStrActionRotate},
    {L"Scale", kKyAeActionScale, kStrActionScale},
    {L"Stretch", kKyAeActionStretch, kStrActionStretch},
    {L"Polar", kKyAeActionPolarStretch, kStrActionPolarStretch},
};

// StartPoint and BasePoint share code 1, so the word used cannot be recovered from the code.
constexpr Row kKeyPointRows[] = {
    {L"StartPoint", kKyAeKeyPointStart, kStrKeyPointBase},
    {L"BasePoint", kKyAeKeyPointStart, kStrKeyPointBase},
    {L"EndPoint", kKyAeKeyPointEnd, kStrKeyPointSecond},
    {L"YCorner", kKyAeKeyPointYCorner, kStrKeyPointYCorner},
    {L"XCorner", kKyAeKeyPointXCorner, kStrKeyPointXCorner},
};

// Works on a trimmed copy, so the caller's text stays as it was: "  polar " finds the Polar row.
// Null finds nothing, like a word in no row.
template <std::size_t N>
const Row* findRow(const Row (&rows)[N], const wchar_t* keyword) {
  if (!keyword) return nullptr;
  CString word(keyword);
  word.Trim();
  for (const Row& r : rows)
    if (word.CompareNoCase(r.keyword) == 0) return &r;
  return nullptr;
}

template <std::size_t N>
std::uint32_t codeOf(const Row (&rows)[N], const wchar_t* keyword) {
  const Row* r = findRow(rows, keyword);
  return r ? r->code : 0;
}

// A word without a row still gives something to show: " Foo " comes back as "Foo", and null as an
// empty string.
template <std::size_t N>
CString localOf(const Row (&rows)[N], const wchar_t* keyword) {
  if (const Row* r = findRow(rows, keyword)) return kyAeLoadString(r->localId);
  CString word(keyword ? keyword : L"");
  word.Trim();
  return word;
}

}  // namespace

std::uint32_t kyAeParameterKindFromKeyword(const wchar_t* keyword) {
  return codeOf(kParameterRows, keyword);
}
std::uint32_t kyAeConstraintKindFromKeyword(const wchar_t* keyword) {
  return codeOf(kConstraintRows, keyword);
}
std::uint32_t kyAeActionKindFromKeyword(const wchar_t* keyword) {
  return codeOf(kActionRows, keyword);
}
std::uint32_t kyAeKeyPointFromKeyword(const wchar_t* keyword) {
  return codeOf(kKeyPointRows, keyword);
}

CString kyAeParameterKeywordToLocal(const wchar_t* keyword) {
  return localOf(kParameterRows, keyword);
}
CString kyAeConstraintKeywordToLocal(const wchar_t* keyword) {
  return localOf(kConstraintRows, keyword);
}
CString kyAeActionKeywordToLocal(const wchar_t* keyword) {
  return localOf(kActionRows, keyword);
}

CString kyAeParameterKindToLocal(std::uint32_t kind) {
  for (const Row& r : kParameterRows)
    if (r.code == kind) return kyAeLoadString(r.localId);
  return CString();
}

// A start point (1) on a linear parameter (3) gives the start name, and on an XY parameter (7) the
// base name. Codes without a case, such as 0 or the location point 3, also give the base name.
CString kyAeKeyPointLocalName(std::uint32_t keyPoint, std::uint32_t parameterKind) {
  unsigned id = kStrKeyPointBase;
  switch (keyPoint) {
    case kKyAeKeyPointStart:
      if (parameterKind == kKyAeParamLinear || parameterKind == kKyAeParamPolar)
        id = kStrKeyPointStart;
      break;
    case kKyAeKeyPointEnd:
      id = kStrKeyPointSecond;
      break;
    case kKyAeKeyPointYCorner:
      id = kStrKeyPointYCorner;
      break;
    case kKyAeKeyPointXCorner:
      id = kStrKeyPointXCorner;
      break;
    default:
      break;
  }
  return kyAeLoadString(id);
}
