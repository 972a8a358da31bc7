// The host's questions about symbol names (blocks, layers, linetypes): which names a database
// takes and why it refuses one.
#pragma once

#include <string>

#include "ky/kydb.h"

namespace KyDbSymbolUtilities {

constexpr int kMaxNameLength = 255;
constexpr int kMaxCompatibleNameLength = 31;

// A database in compatibility mode (header EXTNAMES 0) takes only the short names of older
// drawings: letters, digits, "$", "-" and "_", up to 31 characters.
KY_HOST_API bool compatibilityMode(const KyDbDatabase* db);
// Blanks around a name are not part of it: they are trimmed. Always eOk: the name is a reference.
KY_HOST_API Zelv::ErrorStatus preValidateSymbolName(std::wstring& name);
// eOk; eInvalidSymbolName (160) when it holds characters the mode refuses (see
// invalidCharacters); eInvalidInput when it is empty or too long. A new name may not begin with
// "*": such names are the host's own.
KY_HOST_API Zelv::ErrorStatus validateSymbolName(const wchar_t* name, bool asNewName,
                                                 bool allowVerticalBar, bool compatibility);
// The refused characters of the name, each once, in their first order.
KY_HOST_API std::wstring invalidCharacters(const wchar_t* name, bool asNewName,
                                           bool allowVerticalBar, bool compatibility);

}  // namespace KyDbSymbolUtilities
