// The integers in which the module speaks of element types, and the tables that turn the
// global keywords typed at the command line or stored in palette tools into them and into
// their local names.
#pragma once

#include <cstdint>

#include "ky/kymfc.h"

// One integer space for parameters (2 to 11) and constraint parameters (12 to 19).
enum KyAeParameterKind : std::uint32_t {
  kKyAeParamNone = 0,
  kKyAeParamAlignment = 2,
  kKyAeParamLinear = 3,
  kKyAeParamPolar = 4,
  kKyAeParamFlip = 5,
  kKyAeParamPoint = 6,
  kKyAeParamXY = 7,
  kKyAeParamRotation = 8,
  kKyAeParamVisibility = 9,
  kKyAeParamLookup = 10,
  kKyAeParamBase = 11,
};

enum KyAeConstraintKind : std::uint32_t {
  kKyAeConstraintNone = 0,
  kKyAeConstraintLinear = 12,
  kKyAeConstraintHorizontal = 13,
  kKyAeConstraintVertical = 14,
  kKyAeConstraintAligned = 15,
  kKyAeConstraintAngular = 16,
  kKyAeConstraintRadius = 17,
  kKyAeConstraintDiameter = 18,
  kKyAeConstraintConvert = 19,
};

enum KyAeActionKind : std::uint32_t {
  kKyAeActionNone = 0,
  kKyAeActionArray = 1,
  kKyAeActionLookup = 2,
  kKyAeActionFlip = 3,
  kKyAeActionMove = 4,
  kKyAeActionRotate = 5,
  kKyAeActionScale = 6,
  kKyAeActionStretch = 7,
  kKyAeActionPolarStretch = 8,
};

enum KyAeKeyPoint : std::uint32_t {
  kKyAeKeyPointNone = 0,
  kKyAeKeyPointStart = 1,  // also the base point
  kKyAeKeyPointEnd = 2,
  kKyAeKeyPointLocation = 3,  // of a one-point parameter
  kKyAeKeyPointYCorner = 4,
  kKyAeKeyPointXCorner = 5,
};

// Each keyword is trimmed and compared without case; the first matching row wins; 0 when no
// row matches.
std::uint32_t kyAeParameterKindFromKeyword(const wchar_t* keyword);
std::uint32_t kyAeConstraintKindFromKeyword(const wchar_t* keyword);
std::uint32_t kyAeActionKindFromKeyword(const wchar_t* keyword);
// The keywords of palette tools ("StartPoint", "EndPoint", ...), not those typed at the
// key-point prompt.
std::uint32_t kyAeKeyPointFromKeyword(const wchar_t* keyword);

// Local names from the resource module; a keyword in no row gives itself, trimmed.
CString kyAeParameterKeywordToLocal(const wchar_t* keyword);
CString kyAeConstraintKeywordToLocal(const wchar_t* keyword);
CString kyAeActionKeywordToLocal(const wchar_t* keyword);
// Empty for a code outside 2 to 11.
CString kyAeParameterKindToLocal(std::uint32_t kind);
// A start point is named "start" on a linear or polar parameter and "base" on the others.
CString kyAeKeyPointLocalName(std::uint32_t keyPoint, std::uint32_t parameterKind);
