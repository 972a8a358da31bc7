// The supplemental cursor badge.
#include <optional>
#include <string>

#include "../win/KyWinInternal.h"
#include "ky/kyedcursor.h"
#include "kyhost/kyhost.h"

namespace {

// Keeps one cursor badge for the whole process, as a copy of the bitmap object last set, and
// reports changes as host events.
std::optional<KyWinBitmap>& badge() {
  static std::optional<KyWinBitmap> shown;
  return shown;
}

}  // namespace

bool kyedSetSupplementalCursorBitmap(HBITMAP bitmap) {
  if (!bitmap) {
    // Clearing when no badge is set succeeds without an event.
    if (badge()) kyHostEvent(L"cursor badge none");
    badge().reset();
    return true;
  }
  // Tested before the handle is dereferenced; a refused bitmap leaves the current badge.
  if (!kyWinBitmapIsLive(bitmap)) return false;
  badge() = *bitmap;
  kyHostEvent(L"cursor badge " + std::to_wstring(bitmap->width) + L"x" +
              std::to_wstring(bitmap->height));
  return true;
}

bool kyedSetSupplementalCursorOffset(int x, int y) {
  if (!badge()) return false;
  kyHostEvent(L"cursor badge offset " + std::to_wstring(x) + L"," + std::to_wstring(y));
  return true;
}
