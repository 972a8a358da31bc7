// The small questions every room of the module asks the host: the current document, the
// working database, whether two names are the same under the host's case rule, and system
// variables read by type.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyed.h"
#include "ky/kytypes.h"

// The current document of the host's document manager, null when there is none.
inline KyApDocument* kyAeCurrentDocument() {
  KyApDocManager* mgr = kyDocManagerPtr();
  return mgr ? mgr->curDocument() : nullptr;
}

namespace KyAeUtil {

inline KyDbDatabase* workingDb() {
  return kydbHostApplicationServices()->workingDatabase();
}

// Names of blocks, keys and applications compare as the host compares them (ASCII folding);
// a null name equals nothing.
inline bool sameNoCase(const wchar_t* a, const wchar_t* b) {
  return a && b && kyutCompareNoCase(a, b) == 0;
}

// A system variable as the host answers it; monostate for an unknown name and for a type the
// module never reads. A string the host hands over is owned by the answer.
inline KyHostValue readVar(const wchar_t* name) {
  KyResBuf rb;
  if (kyedGetVar(name, &rb) != KyRt::kNorm) return {};
  switch (rb.restype) {
    case KyRb::kShort:
      return rb.resval.rint;
    case KyRb::kLong:
      return rb.resval.rlong;
    case KyRb::kReal:
      return rb.resval.rreal;
    case KyRb::kPoint3d:
      return KyGePoint3d(rb.resval.rpoint[0], rb.resval.rpoint[1], rb.resval.rpoint[2]);
    case KyRb::kString: {
      const std::unique_ptr<wchar_t[]> owned(rb.resval.rstring);
      return std::wstring(owned ? owned.get() : L"");
    }
    default:
      return {};
  }
}

// The variable's value when the host answers it with that type; none otherwise.
template <class T>
std::optional<T> readVarAs(const wchar_t* name) {
  const KyHostValue value = readVar(name);
  if (const T* typed = std::get_if<T>(&value)) return *typed;
  return std::nullopt;
}

}  // namespace KyAeUtil
