// The texts of the stretch-frame jig.
#include "KyAeResIdsJigs.h"
#include "KyAeResParts.h"

namespace {

using namespace KyAeRes;

// Undo appears in the next-point question only; its keyword list has one local word and its global
// twin.
constexpr KyResString kJigStrings[] = {
    {kKwFramePolygon, L"Undo _Undo"},
    {kStrFramePolygonFirst, L"\nSpecify first polygon point: "},
    {kStrFramePolygonNext, L"\nSpecify endpoint of line or [Undo]: "},
};
KY_AE_RES_STRINGS(kJigStrings);

}  // namespace
