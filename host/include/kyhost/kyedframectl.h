// The drawing window as the tests drive and read it: failing settings, opening a drawing for
// block editing, floating viewports, the window-level recorders and the graphics views' and
// models' counts.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include "ky/kyap.h"
#include "ky/kyedframe.h"
#include "ky/kygi.h"

// The next application of child-frame settings fails.
KY_HOST_API void kyedHostFailChildFrameSettings();

struct KyEdHostWindowRecord {
  int metrics[4] = {0, 0, 0, 0};  // last kyedMDIMetricsChanged
  int metricsCalls = 0;
  bool highlightOverride = false;
  int suppressedViewRegens = 0;
};
KY_HOST_API const KyEdHostWindowRecord& kyedHostWindowRecord();
// Status-bar items are enabled until disabled.
KY_HOST_API bool kyedHostStatusBarItemEnabled(int item);

// Marks the document as opened for block editing (KyEdBlockEditMode::kCloseAfterEdit), as the
// host does before it runs the block editor on a drawing opened for that.
KY_HOST_API void kyedHostOpenForBlockEditing(KyApDocument* doc);

// Adds a floating viewport to the document's paper layout; its number (1..).
KY_HOST_API int kyedHostAddFloatingViewport(KyApDocument* doc);

// kygsSetViewParameters calls on the view; 0 for null.
KY_HOST_API int kygsHostViewParameterUpdates(const KyGsView* view);
// KyGsModel::invalidate calls on the model; 0 for null.
KY_HOST_API int kygsHostModelInvalidations(const KyGsModel* model);
