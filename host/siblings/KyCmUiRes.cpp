// "KyCmUiRes.dll": the constraint manager's resource module, built into the host and reached with
// LoadLibraryW. It holds the texts the constraint picking loads by number: its messages, the
// names of the dimension types, the prompts, the invalid-pick messages (formats taking the type's
// name) and the keyword lists, which offer every option keyword the picking compares. The host
// draws no cursor, so the module has no bitmaps: a badge asked of it is missing.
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

const KyResTable kTable = {kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0};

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
