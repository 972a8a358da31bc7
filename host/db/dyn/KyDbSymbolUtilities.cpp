/*
 * Trims symbol names and checks their length and characters. Validation and the list of bad
 * characters rest on one per-character test, so the two agree.
 */
#include <cwctype>

#include "ky/kydbsymutil.h"

namespace {

bool refused(wchar_t c, size_t pos, bool asNewName, bool allowVerticalBar, bool compatibility) {
  // Compatibility mode replaces the rules below: a vertical bar or a leading asterisk is refused
  // here whatever the other flags say.
  if (compatibility) return !(std::iswalnum(c) || c == L'$' || c == L'-' || c == L'_');
  if (c < 0x20 || c == 0x7f) return true;
  if (c == L'|') return !allowVerticalBar;
  // An asterisk passes only at the front of a name that is not new: *A1 can pass, A*1 cannot.
  if (c == L'*') return asNewName || pos != 0;
  return std::wstring_view(L"<>/\\\":;?,=`").find(c) != std::wstring_view::npos;
}

}  // namespace

bool KyDbSymbolUtilities::compatibilityMode(const KyDbDatabase* db) {
  KyHostValue v;
  if (!db || !db->getHeaderVar(L"EXTNAMES", v)) return false;
  // Only a stored short of 0 turns the mode on; a missing variable or another type leaves it off.
  const short* s = std::get_if<short>(&v);
  return s && *s == 0;
}

Zelv::ErrorStatus KyDbSymbolUtilities::preValidateSymbolName(std::wstring& name) {
  size_t first = name.find_first_not_of(L" \t");
  if (first == std::wstring::npos) {
    // A blank name becomes empty and still gives eOk; validateSymbolName refuses it.
    name.clear();
    return Zelv::eOk;
  }
  size_t last = name.find_last_not_of(L" \t");
  name = name.substr(first, last - first + 1);
  return Zelv::eOk;
}

std::wstring KyDbSymbolUtilities::invalidCharacters(const wchar_t* name, bool asNewName,
                                                    bool allowVerticalBar, bool compatibility) {
  std::wstring bad;
  if (!name) return bad;
  // Each bad character is listed once, in order of first appearance.
  for (size_t i = 0; name[i]; ++i)
    if (refused(name[i], i, asNewName, allowVerticalBar, compatibility) &&
        bad.find(name[i]) == std::wstring::npos)
      bad += name[i];
  return bad;
}

Zelv::ErrorStatus KyDbSymbolUtilities::validateSymbolName(const wchar_t* name, bool asNewName,
                                                          bool allowVerticalBar,
                                                          bool compatibility) {
  if (!name || !*name) return Zelv::eInvalidInput;
  size_t n = std::wstring_view(name).size();
  if (n > static_cast<size_t>(compatibility ? kMaxCompatibleNameLength : kMaxNameLength))
    return Zelv::eInvalidInput;
  if (!invalidCharacters(name, asNewName, allowVerticalBar, compatibility).empty())
    return Zelv::eInvalidSymbolName;
  return Zelv::eOk;
}
