// Numbers of the strings and icons of KyAuthEnvironRes.dll, shared by the module and its
// resource module. The numbers are fixed; the texts behind them live in the resource module.
#pragma once

namespace KyAeRes {

// Local names of the commands, one per row of the command table.
constexpr unsigned kCmdBEdit = 201;
constexpr unsigned kCmdBClose = 202;
constexpr unsigned kCmdBSave = 204;
constexpr unsigned kCmdBParameter = 205;
constexpr unsigned kCmdBAction = 206;
constexpr unsigned kCmdBCParameter = 316;
constexpr unsigned kCmdBWBlockAs = 354;
constexpr unsigned kCmdBAttOrder = 356;
constexpr unsigned kCmdBSaveAs = 357;
constexpr unsigned kCmdBAssociate = 358;
constexpr unsigned kCmdBActionSet = 359;
constexpr unsigned kCmdBGripSet = 360;
constexpr unsigned kCmdBVState = 367;
constexpr unsigned kCmdDashBVState = 368;
constexpr unsigned kCmdBVHide = 369;
constexpr unsigned kCmdDashBVHide = 370;
constexpr unsigned kCmdBVShow = 371;
constexpr unsigned kCmdDashBVShow = 372;
constexpr unsigned kCmdBActionTool = 419;
constexpr unsigned kCmdDashBEdit = 420;
constexpr unsigned kCmdDashBCParameter = 439;
constexpr unsigned kCmdBTable = 450;
constexpr unsigned kCmdBConstruction = 460;
constexpr unsigned kCmdBCycleOrder = 1100;
constexpr unsigned kCmdBTestBlock = 2226;
constexpr unsigned kCmdBActionBar = 2228;

// One %s: the command's local name.
constexpr unsigned kStrNotInBlockEditor = 501;

// Block names: the display name under which the drawing's own model space is listed, the
// refusals of a block name (505 has one %s: the refused characters) and the tool tip of the
// edited block's name.
constexpr unsigned kStrDrawingDisplayName = 207;
constexpr unsigned kStrBlockNameInvalidCompatible = 502;
constexpr unsigned kStrBlockNameInvalid = 503;
constexpr unsigned kStrBlockNameEmpty = 504;
constexpr unsigned kStrBlockNameBadCharacters = 505;
constexpr unsigned kStrBlockNameTooltip = 2223;

// Two %s: the command's global name and the host's reason. Printed when the host refuses to
// register one of the module's commands.
constexpr unsigned kStrCommandNotRegistered = 9001;

// The action bars' image list: sixteen 16x16 icons, in this order.
constexpr unsigned kIconActionBarFirst = 814;
constexpr unsigned kIconActionBarLast = 829;
constexpr int kIconActionBarCount = static_cast<int>(kIconActionBarLast - kIconActionBarFirst + 1);

}  // namespace KyAeRes
