#include "KyAeResIds.h"
#include "editor/frame/KyAeCommands.h"

using namespace KyAeRes;

const KyAeCommandRow kKyAeCommandTable[] = {
    {L"BEDIT", kCmdBEdit, 2, &kyAeCmdBEdit},
    {L"-BEDIT", kCmdDashBEdit, 2, &kyAeCmdDashBEdit},
    {L"BCLOSE", kCmdBClose, 0, &kyAeCmdBClose},
    {L"BSAVE", kCmdBSave, 0, &kyAeCmdBSave},
    {L"BSAVEAS", kCmdBSaveAs, 0, &kyAeCmdBSaveAs},
    {L"BWBLOCKAS", kCmdBWBlockAs, 0, &kyAeCmdBWBlockAs},
    {L"BPARAMETER", kCmdBParameter, 0, &kyAeCmdBParameter},
    {L"BCPARAMETER", kCmdBCParameter, 0, &kyAeCmdBCParameter},
    {L"-BCPARAMETER", kCmdDashBCParameter, 0, &kyAeCmdDashBCParameter},
    {L"BTABLE", kCmdBTable, 0, &kyAeCmdBTable},
    {L"BACTIONTOOL", kCmdBActionTool, 0, &kyAeCmdBActionTool},
    {L"BACTION", kCmdBAction, 6, &kyAeCmdBAction},
    {L"BATTORDER", kCmdBAttOrder, 0, &kyAeCmdBAttOrder},
    {L"BASSOCIATE", kCmdBAssociate, 6, &kyAeCmdBAssociate},
    {L"BACTIONSET", kCmdBActionSet, 6, &kyAeCmdBActionSet},
    {L"BGRIPSET", kCmdBGripSet, 6, &kyAeCmdBGripSet},
    {L"BVSTATE", kCmdBVState, 2, &kyAeCmdBVState},
    {L"-BVSTATE", kCmdDashBVState, 2, &kyAeCmdDashBVState},
    {L"BVHIDE", kCmdBVHide, 2, &kyAeCmdBVHide},
    {L"-BVHIDE", kCmdDashBVHide, 2, &kyAeCmdDashBVHide},
    {L"BVSHOW", kCmdBVShow, 2, &kyAeCmdBVShow},
    {L"-BVSHOW", kCmdDashBVShow, 2, &kyAeCmdDashBVShow},
    {L"BCYCLEORDER", kCmdBCycleOrder, 0, &kyAeCmdBCycleOrder},
    {L"BTESTBLOCK", kCmdBTestBlock, 0, &kyAeCmdBTestBlock},
    {L"BACTIONBAR", kCmdBActionBar, 6, &kyAeCmdBActionBar},
    {L"BCONSTRUCTION", kCmdBConstruction, 2, &kyAeCmdBConstruction},
    {nullptr, 0, 0, nullptr},
};
