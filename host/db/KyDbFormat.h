// Names of the drawing file's format, shared by its writer and its reader.
#pragma once

namespace kydbfmt {
constexpr const char* kFormatName = "zelv-drawing";
constexpr long long kFormatVersion = 2;
// Keys of a typed field: {"d": 1.5} is a real, {"h": "2F"} a reference, and so on.
constexpr const char* kBool = "b";
constexpr const char* kInt16 = "i";
constexpr const char* kInt32 = "l";
constexpr const char* kReal = "d";
constexpr const char* kString = "s";
constexpr const char* kPoint3d = "p";
constexpr const char* kPoint2d = "q";
constexpr const char* kVector3d = "v";
constexpr const char* kHandle = "h";
// Reals that JSON has no numbers for.
constexpr const char* kNaN = "NaN";
constexpr const char* kInf = "Infinity";
constexpr const char* kNegInf = "-Infinity";
}  // namespace kydbfmt
