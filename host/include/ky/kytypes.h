// Basic types shared by the host and every module: statuses, input codes, result buffers,
// strings and arrays.
#pragma once

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <variant>
#include <vector>

#include "ky/kyge.h"

// Symbols of libkyhost.so that modules call. The host library is built with default visibility;
// modules are built hidden and mark their exports with KY_EXPORT.
#define KY_HOST_API __attribute__((visibility("default")))
#define KY_EXPORT extern "C" __attribute__((visibility("default")))

namespace Zelv {
// The host's status codes. The numbers are the host's contract with its modules.
enum ErrorStatus : int {
  eOk = 0,
  eNotImplementedYet = 1,
  eNotApplicable = 2,
  eInvalidInput = 3,
  eAmbiguousInput = 4,
  eInvalidIndex = 6,
  eOutOfMemory = 9,
  eNullObjectId = 16,
  eNullObjectPointer = 18,
  eInvalidKey = 20,
  eKeyNotFound = 22,
  eDuplicateKey = 25,
  eInvalidAdsName = 28,
  eNullHandle = 30,
  eInvalidOpenState = 38,
  eWrongObjectType = 46,
  eCannotBeEdited = 47,
  eFilerError = 50,
  eWasErased = 80,
  eWasOpenForWrite = 83,
  eWasOpenForUndo = 84,
  eWasNotifying = 85,
  eWasOpenForRead = 86,
  eOnLockedLayer = 87,
  eHandleInUse = 95,
  eNoDatabase = 124,
  eFileNotFound = 130,
  eBadDwgFile = 131,
  eFileAccessErr = 132,
  eRegappIdNotFound = 150,
  eInvalidExpression = 151,  // a syntax error, or beyond the parser's limits
  eDuplicateRecordName = 153,
  eInvalidSymbolName = 160,
  eInvalidExtents = 312,  // the entity has no extents to give
  eNotInBlockEditor = 382,
  eCannotEvaluate = 402,  // unknown name, division by zero, domain error
  eLockViolation = 457,
  eNoEditorState = 506,
  eGraphNodeNotFound = 20054,  // an edge or activation query named no node of the graph
  eCyclicDependency = 20057,
  eNotAnEnhancedBlock = 20059,
  eCyclicExpression = 20080,
  eOverConstrained = 20082,  // a redundant or conflicting constraint
  eNotAnIdentifier = 20084,
  eReferencesStringVariable = 20089,
};
}  // namespace Zelv

// Input statuses of the command-line requests.
namespace KyRt {
constexpr int kNorm = 5100;
constexpr int kNone = 5000;
constexpr int kError = -5001;
constexpr int kCancel = -5002;
constexpr int kReject = -5003;
constexpr int kFail = -5004;
constexpr int kKeyword = -5005;
}  // namespace KyRt

// Result-buffer value types.
namespace KyRb {
constexpr short kNone = 5000;
constexpr short kReal = 5001;
constexpr short kPoint2d = 5002;
constexpr short kShort = 5003;
constexpr short kAngle = 5004;
constexpr short kString = 5005;
constexpr short kEntityName = 5006;
constexpr short kSelection = 5007;
constexpr short kOrient = 5008;
constexpr short kPoint3d = 5009;
constexpr short kLong = 5010;
}  // namespace KyRb

// An entity or selection-set name: two words, as the command line hands them out.
typedef std::intptr_t KyEName[2];
typedef std::intptr_t* KyENamePtr;

// A chain of typed values: system variables, extended data, keyword callbacks.
// Group codes (extended data) and KyRb types share the restype field. Strings are owned
// by the buffer and freed with kyutRelRb.
struct KyResBuf {
  KyResBuf* rbnext = nullptr;
  short restype = KyRb::kNone;
  union {
    double rreal;
    double rpoint[3];
    short rint;
    wchar_t* rstring;
    std::int32_t rlong;
    KyEName rlname;
  } resval{};
};

KY_HOST_API KyResBuf* kyutNewRb(int type);             // string members start null
KY_HOST_API int kyutRelRb(KyResBuf* rb);               // frees the whole chain; answers 5100
KY_HOST_API KyResBuf* kyutBuildList(int type, ...);    // values per type, ends with 0
KY_HOST_API wchar_t* kyutNewString(const wchar_t* s);  // owned copy for rstring

// A typed value outside a result buffer: system variables and drawing header fields.
using KyHostValue =
    std::variant<std::monostate, short, std::int32_t, double, std::wstring, KyGePoint3d>;

// The host's string type.
class KyString : public std::wstring {
 public:
  KyString() = default;
  KyString(const wchar_t* s) : std::wstring(s ? s : L"") {}
  KyString(const std::wstring& s) : std::wstring(s) {}
  const wchar_t* kwszPtr() const { return c_str(); }
  const wchar_t* constPtr() const { return c_str(); }
  operator const wchar_t*() const { return c_str(); }
  bool isEmpty() const { return empty(); }
  unsigned length() const { return static_cast<unsigned>(size()); }
};

// Growable array with a grow length, as the host's containers are.
template <class T>
class KyArray {
 public:
  explicit KyArray(int initPhysicalLength = 0, int growLength = 8) : grow_(growLength) {
    if (initPhysicalLength > 0) v_.reserve(static_cast<size_t>(initPhysicalLength));
  }
  int length() const { return static_cast<int>(v_.size()); }
  int logicalLength() const { return length(); }
  bool isEmpty() const { return v_.empty(); }
  int growLength() const { return grow_; }
  void setGrowLength(int g) { grow_ = g; }
  int append(const T& x) {
    v_.push_back(x);
    return length() - 1;
  }
  KyArray& append(const KyArray& o) {
    v_.insert(v_.end(), o.v_.begin(), o.v_.end());
    return *this;
  }
  T& operator[](int i) { return v_[static_cast<size_t>(i)]; }
  const T& operator[](int i) const { return v_[static_cast<size_t>(i)]; }
  T& at(int i) { return v_.at(static_cast<size_t>(i)); }
  const T& at(int i) const { return v_.at(static_cast<size_t>(i)); }
  T& first() { return v_.front(); }
  T& last() { return v_.back(); }
  bool find(const T& x, int& index, int start = 0) const {
    for (int i = start; i < length(); ++i)
      if (v_[static_cast<size_t>(i)] == x) {
        index = i;
        return true;
      }
    return false;
  }
  int find(const T& x) const {
    int i = -1;
    return find(x, i) ? i : -1;
  }
  bool contains(const T& x) const { return find(x) >= 0; }
  KyArray& removeAt(int i) {
    v_.erase(v_.begin() + i);
    return *this;
  }
  bool remove(const T& x) {
    int i = find(x);
    if (i < 0) return false;
    removeAt(i);
    return true;
  }
  KyArray& insertAt(int i, const T& x) {
    v_.insert(v_.begin() + i, x);
    return *this;
  }
  KyArray& setLogicalLength(int n) {
    v_.resize(static_cast<size_t>(n));
    return *this;
  }
  KyArray& removeAll() {
    v_.clear();
    return *this;
  }
  T* asArrayPtr() { return v_.data(); }
  const T* asArrayPtr() const { return v_.data(); }
  typename std::vector<T>::iterator begin() { return v_.begin(); }
  typename std::vector<T>::iterator end() { return v_.end(); }
  typename std::vector<T>::const_iterator begin() const { return v_.begin(); }
  typename std::vector<T>::const_iterator end() const { return v_.end(); }
  bool operator==(const KyArray& o) const { return v_ == o.v_; }

 private:
  std::vector<T> v_;
  int grow_;
};

// ASCII-only case folding; names of commands, variables and symbols are compared this way.
KY_HOST_API int kyutCompareNoCase(const wchar_t* a, const wchar_t* b);
KY_HOST_API std::wstring kyutUpper(const std::wstring& s);
KY_HOST_API std::string kyutToUtf8(const std::wstring& s);
KY_HOST_API void kyutAppendUtf8(std::string& out, const std::wstring& s);  // onto the end of out
KY_HOST_API std::wstring kyutFromUtf8(const std::string& s);
