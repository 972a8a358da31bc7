// Firing the editor's and the input-point manager's notifications: the host's own code (command
// dispatch, system variables, saves, clones, views, jigs) and the tests call these.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>
#include "ky/kyap.h"
#include "ky/kyed.h"

// Each writes one event line ("commandWillStart LINE") and calls every reactor of a snapshot
// that is still added, inside KyHostModuleCall.
namespace KyEdFire {
KY_HOST_API void commandWillStart(KyEditor& e, const wchar_t* cmd);
KY_HOST_API void commandEnded(KyEditor& e, const wchar_t* cmd);
KY_HOST_API void commandCancelled(KyEditor& e, const wchar_t* cmd);
KY_HOST_API void commandFailed(KyEditor& e, const wchar_t* cmd);
KY_HOST_API void sysVarWillChange(KyEditor& e, const wchar_t* name);
KY_HOST_API void sysVarChanged(KyEditor& e, const wchar_t* name, bool ok);
KY_HOST_API void pickfirstModified(KyEditor& e);
KY_HOST_API void viewChanged(KyEditor& e);
KY_HOST_API void beginSave(KyEditor& e, KyDbDatabase* db, const wchar_t* intendedName);
KY_HOST_API void saveComplete(KyEditor& e, KyDbDatabase* db, const wchar_t* actualName);
KY_HOST_API void abortSave(KyEditor& e, KyDbDatabase* db);
KY_HOST_API void beginDeepClone(KyEditor& e, KyDbDatabase* to, KyDbIdMapping& idMap);
KY_HOST_API void beginDeepCloneXlation(KyEditor& e, KyDbIdMapping& idMap,
                                       Zelv::ErrorStatus* status);
KY_HOST_API void abortDeepClone(KyEditor& e, KyDbIdMapping& idMap);
KY_HOST_API void endDeepClone(KyEditor& e, KyDbIdMapping& idMap);
KY_HOST_API void modelessOperationWillStart(KyEditor& e, const wchar_t* ctx);
KY_HOST_API void modelessOperationEnded(KyEditor& e, const wchar_t* ctx);
KY_HOST_API void beginDoubleClick(KyEditor& e, const KyGePoint3d& pt);

// The drag notifications of the jigs, to the manager's input-context reactors.
KY_HOST_API void beginDragSequence(KyEdInputPointManager& m, const wchar_t* prompt);
KY_HOST_API void endDragSequence(KyEdInputPointManager& m, int status,
                                 const KyGePoint3d& pickPoint);
}  // namespace KyEdFire
