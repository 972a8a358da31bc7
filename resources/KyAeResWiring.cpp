// The strings of element wiring.
#include "KyAeResIdsWiring.h"
#include "KyAeResParts.h"

namespace {

using namespace KyAeRes;

constexpr KyResString kStrings[] = {
    {kStrLookupUnmatched, L"Unmatched"},
};
KY_AE_RES_STRINGS(kStrings);

}  // namespace
