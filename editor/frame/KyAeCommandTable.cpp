/*
 * Lists the block editor's commands as constant rows, each tying a global name to the resource id
 * of its local name, its flags and the handler to run. registerCommands in KyAeApp.cpp walks the
 * rows in order and adds each to the host's command stack under one group, so a new row needs no
 * further code there. The table is only read and keeps no state.
 */
#include "ky/kyed.h"

#include "KyAeResIds.h"
#include "editor/frame/KyAeCommands.h"

using namespace KyAeRes;

// The reading loop has no count and stops at the first null handler, so the closing row must stay
// last. A name with a leading dash is a command of its own: -BEDIT runs kyAeCmdDashBEdit, not
// kyAeCmdBEdit.
const KyAeCommandRow kKyAeCommandTable[] = {
    {L"BEDIT", kCmdBEdit, KyEdCmd::kUsePickSet, &kyAeCmdBEdit},
    {L"-BEDIT", kCmdDashBEdit, KyEdCmd::kUsePickSet, &kyAeCmdDashBEdit},
    {L"BCLOSE", kCmdBClose, KyEdCmd::kModal, &kyAeCmdBClose},
    {L"BSAVE", kCmdBSave, KyEdCmd::kModal, &kyAeCmdBSave},
    {L"BSAVEAS", kCmdBSaveAs, KyEdCmd::kModal, &kyAeCmdBSaveAs},
    {L"BWBLOCKAS", kCmdBWBlockAs, KyEdCmd::kModal, &kyAeCmdBWBlockAs},
    {L"BPARAMETER", kCmdBParameter, KyEdCmd::kModal, &kyAeCmdBParameter},
    {L"BCPARAMETER", kCmdBCParameter, KyEdCmd::kModal, &kyAeCmdBCParameter},
    {L"-BCPARAMETER", kCmdDashBCParameter, KyEdCmd::kModal, &kyAeCmdDashBCParameter},
    {L"BTABLE", kCmdBTable, KyEdCmd::kModal, &kyAeCmdBTable},
    {L"BACTIONTOOL", kCmdBActionTool, KyEdCmd::kModal, &kyAeCmdBActionTool},
    {L"BACTION", kCmdBAction, KyEdCmd::kUsePickSet | KyEdCmd::kRedraw, &kyAeCmdBAction},
    {L"BATTORDER", kCmdBAttOrder, KyEdCmd::kModal, &kyAeCmdBAttOrder},
    {L"BASSOCIATE", kCmdBAssociate, KyEdCmd::kUsePickSet | KyEdCmd::kRedraw, &kyAeCmdBAssociate},
    {L"BACTIONSET", kCmdBActionSet, KyEdCmd::kUsePickSet | KyEdCmd::kRedraw, &kyAeCmdBActionSet},
    {L"BGRIPSET", kCmdBGripSet, KyEdCmd::kUsePickSet | KyEdCmd::kRedraw, &kyAeCmdBGripSet},
    {L"BVSTATE", kCmdBVState, KyEdCmd::kUsePickSet, &kyAeCmdBVState},
    {L"-BVSTATE", kCmdDashBVState, KyEdCmd::kUsePickSet, &kyAeCmdDashBVState},
    {L"BVHIDE", kCmdBVHide, KyEdCmd::kUsePickSet, &kyAeCmdBVHide},
    {L"-BVHIDE", kCmdDashBVHide, KyEdCmd::kUsePickSet, &kyAeCmdDashBVHide},
    {L"BVSHOW", kCmdBVShow, KyEdCmd::kUsePickSet, &kyAeCmdBVShow},
    {L"-BVSHOW", kCmdDashBVShow, KyEdCmd::kUsePickSet, &kyAeCmdDashBVShow},
    {L"BCYCLEORDER", kCmdBCycleOrder, KyEdCmd::kModal, &kyAeCmdBCycleOrder},
    {L"BTESTBLOCK", kCmdBTestBlock, KyEdCmd::kModal, &kyAeCmdBTestBlock},
    {L"BACTIONBAR", kCmdBActionBar, KyEdCmd::kUsePickSet | KyEdCmd::kRedraw, &kyAeCmdBActionBar},
    {L"BCONSTRUCTION", kCmdBConstruction, KyEdCmd::kUsePickSet, &kyAeCmdBConstruction},
    {nullptr, 0, 0, nullptr},
};
