// The texts of the action commands.
#include "KyAeResIdsActions.h"
#include "KyAeResParts.h"

namespace {

using namespace KyAeRes;

// Keyword lists hold the local words, then an underscore and the global words in the same order:
// in "X Y XY _X Y XY" the third local word pairs with the third global one. Keep both halves equal
// in length and order when translating. Blanks separate keywords, so the option shown as "Base
// type" is answered by the single word Base. The %s before a colon takes the whole default,
// brackets included, or nothing; texts such as "<%g,%g>" and "<%s>" carry their own brackets and
// take bare values. Placeholders must keep their type and order, because callers format by them.
constexpr KyResString kActionStrings[] = {
    {kStrActionToolType,
     L"\nSelect action type [Array/Lookup/Flip/Move/Rotate/Scale/sTretch/Polar stretch]%s: "},
    {kKwActionToolType,
     L"Array Lookup Flip Move Rotate Scale Stretch Polar "
     L"_Array Lookup Flip Move Rotate Scale Stretch Polar"},
    {kStrStretchFrameFirst, L"\nSpecify first corner of stretch frame or [CPolygon]%s: "},
    {kKwStretchFrameFirst, L"CPolygon _CPolygon"},
    {kStrActionLocation, L"\nSpecify action location%s: "},
    {kStrOtherCorner, L"\nSpecify opposite corner%s: "},
    {kStrArrayRowOffset, L"\nEnter the distance between rows or specify unit cell (---)%s: "},
    {kStrArrayColumnOffset, L"\nEnter the distance between columns (|||)%s: "},
    {kStrLocationMoveStretch, L"\nSpecify action location or [Multiplier/Offset]%s: "},
    {kKwLocationMoveStretch, L"Multiplier Offset _Multiplier Offset"},
    {kStrLocationMoveStretchXY, L"\nSpecify action location or [Multiplier/Offset/XY]%s: "},
    {kKwLocationMoveStretchXY, L"Multiplier Offset XY _Multiplier Offset XY"},
    {kStrLocationBase, L"\nSpecify action location or [Base type]%s: "},
    {kKwLocationBase, L"Base _Base"},
    {kStrLocationBaseXY, L"\nSpecify action location or [Base type/XY]%s: "},
    {kKwLocationBaseXY, L"Base XY _Base XY"},
    {kStrBaseType, L"\nSpecify base point type [Dependent/Independent]%s: "},
    {kKwBaseType, L"Dependent Independent _Dependent Independent"},
    {kStrDependentBasePoint, L"\nSpecify dependent base point <%g,%g>: "},
    {kStrIndependentBasePoint, L"\nSpecify fixed base point <%g,%g>: "},
    {kStrDistanceMultiplier, L"\nEnter distance multiplier <%g>: "},
    {kStrAngleOffset, L"\nEnter angle offset <%s>: "},
    {kStrXYType, L"\nEnter XY distance type [X/Y/XY]%s: "},
    {kKwXYType, L"X Y XY _X Y XY"},
    {kStrSelectStretchObjects, L"\nSelect objects to stretch%s: "},
    {kStrSelectRotateOnlyObjects, L"\nSelect objects to rotate only%s: "},
    {kStrLookupParameterTaken, L"\n** That lookup parameter cannot take a lookup action. **"},
    {kStrActionTypePoint, L"\nEnter action type [Move/Stretch]%s: "},
    {kStrActionTypeLinear, L"\nEnter action type [Array/Move/Scale/Stretch]%s: "},
    {kStrActionTypePolar, L"\nEnter action type [Array/Move/Scale/Stretch/Polar stretch]%s: "},
    {kKwActionTypePoint, L"Move Stretch _Move Stretch"},
    {kKwActionTypeLinear, L"Array Move Scale Stretch _Array Move Scale Stretch"},
    {kKwActionTypePolar, L"Array Move Scale Stretch Polar _Array Move Scale Stretch Polar"},
    {kStrOtherArrayObjects, L"\n%d objects already belong to another array action."},
    {kStrArrayOffsetZero, L"\n** The offset cannot be 0. **"},
};
// Runs during static initialization, before the exported table merges the parts. The row count
// comes from sizeof, so a new row needs no other change here, but the argument must be the array
// itself, not a pointer.
KY_AE_RES_STRINGS(kActionStrings);

}  // namespace
