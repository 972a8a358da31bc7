// Shared helpers over the display: regeneration of the edited space, temporary linetypes, the
// current view and the extents of a block, and the checks of block names.
#pragma once

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kyedview.h"
#include "ky/kymfc.h"

namespace KyAeUtil {

// Queues every live entity of the database's model space for regeneration in one request;
// nothing while a drag is under way. Answers how many were queued.
int regenAllEntities(KyDbDatabase* db, bool dragging);

// The linetype record of that name, made when missing (dashed: 0.2 with a dash and a gap,
// otherwise 0.25 with a dot and a gap). An erased record of the name is brought back rather
// than handed out. eNoDatabase without a working database.
Zelv::ErrorStatus getOrCreateLinetypeRecord(const wchar_t* name, KyDbObjectId& id, bool dashed);
// The same with undo recording off, so that the record never enters the undo stream.
Zelv::ErrorStatus getOrCreateLinetype(const wchar_t* name, KyDbObjectId& id, bool dashed);

// The current document's viewport, handed back to host operations only; null without one.
const KyApDocument::View* currentViewport();

bool getCurrentView(KyGePoint2d& centre, double& width, double& height, KyGeVector3d& direction,
                    double& twist, KyGePoint3d& target);
bool setCurrentView(const KyGePoint2d& centre, double width, double height,
                    const KyGeVector3d& direction, double twist, const KyGePoint3d& target);
// With useExtents the view takes the drawing extents (EXTMIN, EXTMAX) times the factor, when
// they are set and not a single point; otherwise it is only centred on the display origin.
bool zoomToExtents(bool useExtents, double factor);

// The extents of the named block's entities relative to its origin; false when it is missing
// or has none. hasAttributeDefinitions tells whether it holds any.
bool blockExtents(const wchar_t* name, KyDbExtents& ext, bool& hasAttributeDefinitions);
bool blockExists(const wchar_t* name, KyDbDatabase* db = nullptr);
// A name that BEDIT may take: no block of it yet, or an ordinary block (not an external
// reference, anonymous, dependent or a layout). "*Model_Space" is the drawing itself.
bool isEditableBlockName(const wchar_t* name);
bool isDxfPath(const wchar_t* path);

// Checks a name for a new or existing block of the working database. The host's trimming may
// rewrite the name, and the caller's name takes the rewritten one. On refusal messageId is the
// message to show: empty name, characters refused (badCharacters holds them), or an invalid name
// (the compatibility-mode message or the general one). "*Model_Space", in any case, passes as it
// is: it is the drawing itself.
bool validateBlockName(CString& name, unsigned& messageId, CString& badCharacters);

// Stretch frames. The remembered form shows the frame of one stretch or polar stretch action
// and remembers it (hiding the one remembered before), or hides the remembered one whatever
// id is given; the other shows or hides one frame without remembering. Each locks the document
// of the action it changes; changed tells whether a frame flag was written. An action on a
// locked layer is written with the layer unlocked for the open only.
void showRememberedStretchFrame(KyDbObjectId& remembered, KyDbObjectId actionId, bool show,
                                bool& changed);
void setShowStretchFrame(KyDbObjectId actionId, bool show, bool& changed);

// Whether the named block holds a proxy entity, or its evaluation graph a proxy node; a graph
// or node that cannot be read counts as one. False for a block that is missing or cannot be
// iterated.
bool hasProxyObjects(const wchar_t* blockName);
// 1 when the graph holds a block parameter other than a properties table or user parameter;
// 0 otherwise, for a null id and for a graph that does not open: a check that cannot run never
// blocks a save.
int graphHasParameters(KyDbObjectId graphId);

// The object's annotative state as its annotative protocol extension tells it; false for a
// null object and for one without the extension.
bool isAnnotative(const KyDbObject* obj);

// Ascending without regard to case, by a Shell sort (gaps from half the count halving to 1)
// that swaps only when the later string sorts strictly before the earlier. Strings that
// compare equal may change places when a wider gap moves one past the other: the order among
// them is not kept.
void sortNoCase(CStringArray& strings);

}  // namespace KyAeUtil
