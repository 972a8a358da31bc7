/*
 * Keeps one module-wide interface pointer, handed out by reference so that callers can store into
 * it; no AddRef happens here.
 */
#include "presentation/KyAeBlockPropertyPalette.h"

namespace {
IUnknown* g_paletteInterface = nullptr;
}

IUnknown*& kyAePropertyPaletteInterface() {
  return g_paletteInterface;
}

void kyAeReleasePropertyPaletteInterface() {
  if (g_paletteInterface) g_paletteInterface->Release();
  g_paletteInterface = nullptr;
}
