// The drawing database as the host's editor area and the tests read it: queued regenerations,
// objects left open, flushes and the recorded annotation calls.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>
#include <vector>
#include "ky/kydb.h"

// Answers the queued ids not erased by then, in handle order, and logs "regen <handle>" for
// each as an event; the set is empty afterwards.
KY_HOST_API std::vector<KyDbObjectId> kydbHostFlushRegen();
// KyDbTransactionManager::flushGraphics calls since host start.
KY_HOST_API int kydbHostFlushCount();

// Objects open now in any database; the editor reports those left open after a command.
KY_HOST_API int kydbHostOpenObjectCount();
KY_HOST_API std::vector<std::wstring> kydbHostOpenObjects();  // "KyDbLine 2F open for write"

// Calls of the recorded block-record operations since host start, one line each:
// "postProcessAnnotativeBTR <name> <ignorePolicy> <addAnnoScales>" and
// "addAnnoScalestoBlkRefs <name> <scale>", booleans as 0 or 1.
KY_HOST_API std::vector<std::wstring> kydbHostAnnoCalls();
KY_HOST_API void kydbHostClearAnnoCalls();
