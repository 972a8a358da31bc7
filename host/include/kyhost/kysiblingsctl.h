// The sibling modules' state and test switches: which siblings a load finds, what their entry
// points were called with, the palette tool being executed, previews and the bridge's switches.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>
#include <vector>
#include "ky/kydb.h"
#include "ky/kysiblings.h"

// Strings allocated and not freed yet, so that a test can see a leak at once.
KY_HOST_API int kyHostLiveBstrCount();

namespace KySiblings {

// Removes a sibling from the host's name table, or puts it back. A module already loaded stays
// loaded; the switch decides what the next load finds.
KY_HOST_API void setAvailable(const wchar_t* module, bool available);
// Drops one exported symbol of a sibling for its next load.
KY_HOST_API void removeSymbol(const wchar_t* module, const char* symbol);
// One line per call of an entry point: "KyTpShowScheme AuthorPaletteScheme 1 -> 1".
KY_HOST_API const std::vector<std::wstring>& log();

// The palette tool that starts the next command; cleared when that command ends.
struct ToolData {
  std::wstring parameterType, actionType, actionList;
  long gripCount = 0;
};
KY_HOST_API void setExecutingTool(const ToolData& tool);
KY_HOST_API void clearExecutingTool();
// Palette tool objects handed out and not yet released to 0, and their references in total.
KY_HOST_API int liveToolObjects();
KY_HOST_API int toolReferences();

// Whether the authoring palette is shown: what APSTATE reads.
KY_HOST_API bool authorPaletteShown();

// The preview kydbMakeDrawingPreview made for a database, dropped with the database.
struct DrawingPreview {
  int width = 256, height = 256;
  int entities = 0;  // model-space entities drawn
  KyDbExtents extents;
};
KY_HOST_API bool drawingPreview(const KyDbDatabase* db, DrawingPreview& out);

KY_HOST_API void setRibbonVisible(bool visible);
// Calls of the managed bridge's visibility-parameter event.
KY_HOST_API int visibilityEventCount();
KY_HOST_API void setQuickStartHost(bool present);

}  // namespace KySiblings
