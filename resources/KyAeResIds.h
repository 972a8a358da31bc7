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
// refusals of a block name (kStrBlockNameBadCharacters has one %s: the refused characters) and
// the tool tip of the edited block's name.
constexpr unsigned kStrDrawingDisplayName = 207;
constexpr unsigned kStrBlockNameInvalidCompatible = 502;
constexpr unsigned kStrBlockNameInvalid = 503;
constexpr unsigned kStrBlockNameEmpty = 504;
constexpr unsigned kStrBlockNameBadCharacters = 505;
constexpr unsigned kStrBlockNameTooltip = 2223;

// Two %s: the command's global name and the host's reason. Printed when the host refuses to
// register one of the module's commands.
constexpr unsigned kStrCommandNotRegistered = 9001;
// A drawing saved while a block is edited: the edit could not be committed for the file, or could
// not be taken up again after the write.
constexpr unsigned kStrDrawingSaveNotCommitted = 9120;
constexpr unsigned kStrDrawingSaveEditNotBack = 9121;

// Saving: a target that the edited content references (one %s: the block name), and a save
// that failed while leaving with save.
constexpr unsigned kStrBlockReferencedBySelf = 510;
constexpr unsigned kStrSaveFailedStaying = 9110;

// ---- Prompt framework and prompt state ----
// Printed when a point off the XY plane is given where a planar one is needed.
constexpr unsigned kStrPointNotPlanar = 269;
// The parameter pick and the action pick, and the message of a pick that is no action.
constexpr unsigned kStrPickParameter = 275;
constexpr unsigned kStrPickAction = 285;
constexpr unsigned kStrNotAnAction = 286;
// A pick that is not a parameter, and, per action kind, a parameter that does not suit it.
constexpr unsigned kStrNotAParameter = 294;
constexpr unsigned kStrWrongParameterMove = 566;
constexpr unsigned kStrWrongParameterScale = 567;
constexpr unsigned kStrWrongParameterStretch = 568;
constexpr unsigned kStrWrongParameterPolarStretch = 569;
constexpr unsigned kStrWrongParameterRotate = 570;
constexpr unsigned kStrWrongParameterFlip = 571;
constexpr unsigned kStrWrongParameterArray = 572;
constexpr unsigned kStrWrongParameterLookup = 573;
// Defaults of the visibility and construction prompts a prompt state starts with.
constexpr unsigned kStrDefaultShowHideOption = 317;
constexpr unsigned kStrYesDefault = 338;
constexpr unsigned kStrNoDefault = 339;
// Local names of key points.
constexpr unsigned kStrKeyPointBase = 342;
constexpr unsigned kStrKeyPointSecond = 343;
constexpr unsigned kStrKeyPointXCorner = 344;
constexpr unsigned kStrKeyPointYCorner = 345;
constexpr unsigned kStrKeyPointStart = 347;
// The key-point prompt (one %s: the default) and its keywords; the second pair for an XY
// parameter.
constexpr unsigned kStrKeyPointPrompt = 363;
constexpr unsigned kKwKeyPoint = 364;
constexpr unsigned kStrKeyPointPromptXY = 365;
constexpr unsigned kKwKeyPointXY = 366;
// The keyword list of every yes/no question.
constexpr unsigned kKwYesNo = 355;
// One %s, as every prompt that may show a default: the default in angle brackets, or nothing.
constexpr unsigned kStrSelectObjects = 403;
constexpr unsigned kStrDefaultConvertOption = 463;
constexpr unsigned kStrConstraintConvert = 467;
// Attribute definitions dropped from a selection: one, or %d of them.
constexpr unsigned kStrDroppedAttDef = 520;
constexpr unsigned kStrDroppedAttDefs = 521;
constexpr unsigned kStrDefaultVisStateOption = 581;
constexpr unsigned kStrDefaultNewStateVisibility = 582;
// BCONSTRUCTION's selection: its prompt and keywords; the counts of what it found, of
// duplicates and of entities on locked layers (each one %d).
constexpr unsigned kStrConstructionSelect = 1125;
constexpr unsigned kKwConstructionSelect = 1126;
constexpr unsigned kStrConstructionFound = 3382;
constexpr unsigned kStrConstructionDuplicates = 3384;
constexpr unsigned kStrConstructionLocked = 3385;
// Local names of parameter, action and constraint kinds.
constexpr unsigned kStrParamAlignment = 721;
constexpr unsigned kStrParamLinear = 722;
constexpr unsigned kStrParamPolar = 723;
constexpr unsigned kStrParamFlip = 724;
constexpr unsigned kStrParamPoint = 725;
constexpr unsigned kStrParamXY = 726;
constexpr unsigned kStrParamRotation = 727;
constexpr unsigned kStrParamVisibility = 728;
constexpr unsigned kStrParamLookup = 729;
constexpr unsigned kStrActionArray = 730;
constexpr unsigned kStrActionLookup = 731;
constexpr unsigned kStrActionFlip = 732;
constexpr unsigned kStrActionMove = 733;
constexpr unsigned kStrActionRotate = 734;
constexpr unsigned kStrActionScale = 735;
constexpr unsigned kStrActionStretch = 736;
constexpr unsigned kStrActionPolarStretch = 737;
constexpr unsigned kStrParamBase = 738;
constexpr unsigned kStrConstraintLinear = 792;
constexpr unsigned kStrConstraintHorizontal = 793;
constexpr unsigned kStrConstraintVertical = 794;
constexpr unsigned kStrConstraintAligned = 795;
constexpr unsigned kStrConstraintAngular = 796;
constexpr unsigned kStrConstraintRadius = 797;
constexpr unsigned kStrConstraintDiameter = 798;

// The action bars' image list: sixteen 16x16 icons, in this order.
constexpr unsigned kIconActionBarFirst = 814;
constexpr unsigned kIconActionBarLast = 829;
constexpr int kIconActionBarCount = static_cast<int>(kIconActionBarLast - kIconActionBarFirst + 1);

// ---- Editor commands and the block-name prompt ----
// The block-name prompt (one %s: the default) and its "?" keyword; the listing's pattern
// prompt (one %s) and its keyword; a name is required; no block matched the pattern.
constexpr unsigned kStrBlockNamePrompt = 421;
constexpr unsigned kKwBlockNamePrompt = 422;
constexpr unsigned kStrBlockListPrompt = 423;
constexpr unsigned kKwBlockListPrompt = 424;
constexpr unsigned kStrBlockNameRequired = 426;
constexpr unsigned kStrNoMatchingBlocks = 427;
// The save question when leaving a modified block: its prompt and its local keywords, to which
// the global ones are appended (so the list ends with a blank).
constexpr unsigned kStrAskSaveChanges = 431;
constexpr unsigned kKwAskSaveChangesLocal = 432;
// BSAVEAS onto an existing block: redefine it? (keyword list kKwYesNo).
constexpr unsigned kStrRedefineBlock = 375;
// The block cannot be edited; block editing is locked (BLOCKEDITLOCK).
constexpr unsigned kStrBlockNotEditable = 507;
constexpr unsigned kStrBlockEditLocked = 522;
// A block holding proxy objects cannot be edited; the name is asked again.
constexpr unsigned kStrProxyObjectsFound = 523;
// Failures the commands report: the edit could not be left and stays open; the editor could
// not be opened (one %s: the block name); a save refused by a listener; a save that failed;
// a name that cannot be a save target (one %s: the name).
constexpr unsigned kStrEditNotLeft = 9101;
constexpr unsigned kStrEditNotBegun = 9102;
constexpr unsigned kStrSaveRefused = 9103;
constexpr unsigned kStrSaveFailed = 9104;
constexpr unsigned kStrNotASaveTarget = 9105;
// TILEMODE stays 1 while a block is edited.
constexpr unsigned kStrTileModeInEditor = 9140;

}  // namespace KyAeRes
