// Shared helpers over the display: regeneration of the edited space, temporary linetypes, the
// current view and the extents of a block, and the checks of block names.
#pragma once

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kyedview.h"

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

}  // namespace KyAeUtil
