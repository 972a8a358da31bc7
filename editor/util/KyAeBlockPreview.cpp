/*
 * Keeps one library handle for all callers, handed out by reference and nulled once freed.
 */
#include "editor/util/KyAeBlockPreview.h"

namespace {
HINSTANCE g_previewLibrary = nullptr;
}

HINSTANCE& kyAePreviewLibrary() {
  return g_previewLibrary;
}

void kyAeFreePreviewLibrary() {
  if (g_previewLibrary) FreeLibrary(g_previewLibrary);
  g_previewLibrary = nullptr;
}
