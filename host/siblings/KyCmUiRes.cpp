// "KyCmUiRes.dll": the constraint manager's resource module, built into the host and reached with
// LoadLibraryW. It holds the texts the constraint picking loads by number: its messages, the
// names of the dimension types, the prompts, the invalid-pick messages (formats taking the type's
// name) and the keyword lists, which offer every option keyword the picking compares; and the
// cursor badges by dimension type, bitmaps known by name.
#include <array>
#include <cstdint>

#include "KySiblingsImpl.h"
#include "ky/kyres.h"
#include "kyhost/kyhost.h"

namespace {

// Sorted by number, as a resource table must be.
constexpr KyResString kStrings[] = {
    {211, L"\nThat geometry is picked already."},
    {234, L"Select object"},
    {375, L"Specify first constraint point or [Object] <Object>"},
    {376, L"Specify second constraint point"},
    {377, L"Specify first constraint point or [Object/Point&line/Line/2Lines] <Object>"},
    {378, L"Specify first point"},
    {379, L"Specify point"},
    {380, L"Select first line"},
    {381, L"Select second line"},
    {382, L"Select second line"},
    {383, L"Select arc or circle"},
    {384, L"Select first line or arc or [3Point] <3Point>"},
    {385, L"Specify angle vertex"},
    {386, L"Specify first angle point"},
    {387, L"Specify second angle point"},
    {388, L"3Point"},
    {389, L"Object"},
    {390, L"\nSelect a line for the %s constraint."},
    {391, L"\nSelect a line or an arc for the %s constraint."},
    {392, L"\nSelect an arc or a circle for the %s constraint."},
    {393, L"\nSelect a point for the %s constraint."},
    {394, L"Object Point&line Line 2Lines"},
    {395, L"Line Point&line"},
    {396, L"Select line"},
    {397, L"Specify constraint point or [Line] <Line>"},
    {513, L"linear"},
    {514, L"horizontal"},
    {515, L"vertical"},
    {516, L"aligned"},
    {517, L"angular"},
    {519, L"diametric"},
    {520, L"radial"},
    {554, L"\nNo line, arc or circle there."},
    {555, L"\nNo point or object there."},
    {556, L"\nThe object is on a locked layer."},
    {10025, L"\nThe object lies in a reference that cannot be followed."},
};

// Cursor badges: 16 by 16, a dark mark on a transparent ground, one per dimension type; the
// number is 100 plus the type.
constexpr int kSide = 16;
using Badge = std::array<std::uint32_t, kSide * kSide>;

constexpr bool ring(int x, int y) {
  const int dx = 2 * x - 15, dy = 2 * y - 15, r2 = dx * dx + dy * dy;
  return r2 >= 144 && r2 <= 196;
}

constexpr bool inked(int type, int x, int y) {
  const bool hLine = (y == 7 || y == 8) && x >= 1 && x <= 14;
  const bool hEnds = (x == 1 || x == 14) && y >= 4 && y <= 11;
  const bool vLine = (x == 7 || x == 8) && y >= 1 && y <= 14;
  const bool vEnds = (y == 1 || y == 14) && x >= 4 && x <= 11;
  switch (type) {
    case 0:  // linear: a horizontal measure with a vertical one across it
      return hLine || hEnds || ((x == 7 || x == 8) && y >= 3 && y <= 12);
    case 1:  // horizontal
      return hLine || hEnds;
    case 2:  // vertical
      return vLine || vEnds;
    case 3:  // aligned: a slanted measure with its two ends
      return (x == y && x >= 2 && x <= 13) || (x + y == 5 && x <= 4) || (x + y == 25 && x >= 11);
    case 5:  // angular: two rays from one vertex
      return (y == 14 && x >= 1) || (x == 15 - y && x >= 1);
    case 6:  // radius: a circle and a line from its centre
      return ring(x, y) || ((y == 7 || y == 8) && x >= 8 && x <= 13);
    case 7:  // diameter: a circle and a line across it
      return ring(x, y) || (x == y && x >= 3 && x <= 12);
    default:
      return false;
  }
}

constexpr Badge makeBadge(int type) {
  Badge px{};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      px[static_cast<std::size_t>(y * kSide + x)] = inked(type, x, y) ? 0x202060FFu : 0u;
  return px;
}

constexpr Badge kLinear = makeBadge(0), kHorizontal = makeBadge(1), kVertical = makeBadge(2),
                kAligned = makeBadge(3), kAngular = makeBadge(5), kRadius = makeBadge(6),
                kDiameter = makeBadge(7);

const KyResBitmap kBitmaps[] = {
    {100, L"IDB_DIMLINEAR", kSide, kSide, kLinear.data()},
    {101, L"IDB_DIMHORIZONTAL", kSide, kSide, kHorizontal.data()},
    {102, L"IDB_DIMVERTICAL", kSide, kSide, kVertical.data()},
    {103, L"IDB_DIMALIGNED", kSide, kSide, kAligned.data()},
    {105, L"IDB_DIMANGULAR", kSide, kSide, kAngular.data()},
    {106, L"IDB_DIMRADIUS", kSide, kSide, kRadius.data()},
    {107, L"IDB_DIMDIAMETER", kSide, kSide, kDiameter.data()},
};

const KyResTable kTable = {kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0,
                           kBitmaps, sizeof kBitmaps / sizeof kBitmaps[0]};

extern "C" const KyResTable* table() {
  return &kTable;
}

int entry(int, void*) {
  return KyRx::kRetOK;
}

void init() {
  kysib::declare(
      {L"KyCmUiRes.dll", entry, {{KY_RESOURCE_TABLE_SYMBOL, reinterpret_cast<void*>(&table)}}});
}

KyHostSubsystemRegistrar reg({"siblings.constraint-resources", 50, init, nullptr, nullptr, nullptr,
                              nullptr});

}  // namespace
