// Shared helpers of the module.
#pragma once

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kymfc.h"

#include "editor/util/KyAeSiblingBridges.h"
#include "editor/util/KyAeUtilHost.h"

class KyElementSetMgrImp;

// The edit state of a registered document, null otherwise.
KyElementSetMgrImp* kyAeElementSetMgr(KyApDocument* doc);

namespace KyAeUtil {
// Queues for regeneration, in one request, every entity of the current document's model space
// whose class derives from cls, and all construction geometry. Nothing for a null class,
// without a current document or database, or during a drag. Answers how many were queued.
int regenEntitiesOfClass(const KyRxClass* cls);

// Queues the current document's model space for regeneration, unless a drag is under way (the
// host's, or one the document's input-context reactor reports). Answers how many were queued.
int regenAllEntities();
// The block-name check with its message loaded (see validateBlockName of KyAeUtilView.h).
bool validateBlockName(CString& name, CString& message);
// 0 when the name is the drawing's display name (without regard to case); 1 otherwise and when
// that string cannot be loaded.
int compareWithDrawingName(const wchar_t* name);
// Exported with C++ linkage, as the palette bridges are: a sibling module looks them up by their
// mangled names.
// The edited block's name, the drawing's display name for its own model space; empty without
// an edit state.
KYAE_EXPORT_CPP CString getBlockName();
KYAE_EXPORT_CPP CString getBlockNameTooltip();
}  // namespace KyAeUtil
