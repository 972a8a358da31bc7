// The drawing database as the host's editor area and the tests read it: queued regenerations,
// objects left open, flushes, the recorded annotation calls, and the state that the database's
// recorders keep (annotation auto-scaling held off, highlighting, element refreshes, evaluation
// callbacks, the dynamic-block clone reactor).
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>
#include <vector>
#include "ky/kydb.h"

class KyDbEntity;
class KyDbBlockElement;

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

// KyDbDisableAnnoAutoScale scopes alive now.
KY_HOST_API int kydbHostDisableAnnoAutoScaleCount();

// Whether the entity was highlighted (and not unhighlighted since); false for null.
KY_HOST_API bool kydbHostIsHighlighted(const KyDbEntity* ent);

// KyDbBlockElement::refresh calls on the element object since it was made (the count is not
// filed, so undo keeps it); 0 for null.
KY_HOST_API int kydbHostElementRefreshCount(const KyDbBlockElement* element);

// Callbacks added with KyDbAssocManager::addGlobalEvaluationCallback and not removed yet.
KY_HOST_API int kydbHostGlobalEvaluationCallbackCount();

// Whether kydbiRegDynaBlockCloneReactor was called and not undone by the unregistration.
KY_HOST_API bool kydbHostDynaBlockCloneReactorRegistered();

// Lets go of what the database keeps between operations for speed but need not hold while the
// host waits: the file reader's parser buffers grown for a drawing of more than a megabyte. The
// command loop calls it when it runs dry or waits for a line.
KY_HOST_API void kydbHostReleaseIdleMemory();
// The size of the largest document the reader's kept buffers take without growing; 0 for none.
KY_HOST_API size_t kydbHostReaderCapacity();
