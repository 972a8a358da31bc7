// A resource module: a string table, two icons and two bitmaps, one of them named.
#include "ky/kyres.h"
#include "ky/kyrx.h"

namespace {
// Each row pairs an id with its text; the number of rows is repeated by hand in kTable.
const KyResString kStrings[] = {
    {100, L"Hello"},
    {101, L"Value %d of %s"},
    {102, L"A longer text of thirty chars."},
};
const std::uint32_t kRed2[] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
// Four rows of four pixels, so each 2 by 2 corner has a value of its own.
const std::uint32_t kQuad4[] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
const KyResIcon kIcons[] = {{814, 2, 2, kRed2}, {815, 4, 4, kQuad4}};
const std::uint32_t kPixels2x1[] = {0x11223344, 0xAABBCCDD};
const KyResBitmap kBitmaps[] = {{900, L"IDB_PAIR", 2, 1, kPixels2x1}, {901, nullptr, 2, 2, kRed2}};
// The counts are literals: a row added above needs its count raised here too.
const KyResTable kTable = {kStrings, 3, kIcons, 2, kBitmaps, 2};
}  // namespace

KY_DECLARE_MODULE()

KY_EXPORT int kyrxEntryPoint(int msg, void* appId) {
  return KyRx::kRetOK;
}

KY_EXPORT const KyResTable* kyResourceTable() {
  return &kTable;
}
