// Shared helpers of the module.
#pragma once

#include "ky/kyap.h"
#include "ky/kydb.h"

class KyElementSetMgrImp;

// Reads a 16-bit system variable. Answers false, leaving value as it was, when the host does
// not answer 5100 with a 16-bit value: callers keep their default then.
bool kyAeGetShortVar(const wchar_t* name, short& value);

// The current document of the host's document manager, null when there is none.
KyApDocument* kyAeCurrentDocument();

// The edit state of a registered document, null otherwise.
KyElementSetMgrImp* kyAeElementSetMgr(KyApDocument* doc);

namespace KyAeUtil {
// Queues every entity of the database's model space whose class is, or derives from, the class
// of that name for regeneration; nothing when the host has no such class.
int regenEntitiesOfClass(KyDbDatabase* db, const wchar_t* className);
}  // namespace KyAeUtil
