// Numbers of the strings of the action commands: the action-type questions, the location drag
// and its option editors, the stretch frame, the array offsets and the lookup check.
#pragma once

namespace KyAeRes {

// BACTIONTOOL: the action type, with its keyword list.
constexpr unsigned kStrActionToolType = 270;
constexpr unsigned kKwActionToolType = 271;
// The first corner of a stretch frame, or the polygon keyword.
constexpr unsigned kStrStretchFrameFirst = 272;
constexpr unsigned kKwStretchFrameFirst = 273;
// The location of an action without option keywords.
constexpr unsigned kStrActionLocation = 276;
// The opposite corner of a window or of an array's cell.
constexpr unsigned kStrOtherCorner = 278;
// The array's row offset (or unit cell) and column offset.
constexpr unsigned kStrArrayRowOffset = 279;
constexpr unsigned kStrArrayColumnOffset = 280;
// The location drags with their option keyword lists.
constexpr unsigned kStrLocationMoveStretch = 380;
constexpr unsigned kKwLocationMoveStretch = 381;
constexpr unsigned kStrLocationMoveStretchXY = 382;
constexpr unsigned kKwLocationMoveStretchXY = 383;
constexpr unsigned kStrLocationBase = 384;
constexpr unsigned kKwLocationBase = 385;
constexpr unsigned kStrLocationBaseXY = 388;
constexpr unsigned kKwLocationBaseXY = 389;
// The base-point type and its two point questions.
constexpr unsigned kStrBaseType = 392;
constexpr unsigned kKwBaseType = 393;
constexpr unsigned kStrDependentBasePoint = 394;
constexpr unsigned kStrIndependentBasePoint = 395;
// The option editors of move and stretch actions.
constexpr unsigned kStrDistanceMultiplier = 396;
constexpr unsigned kStrAngleOffset = 399;
constexpr unsigned kStrXYType = 400;
constexpr unsigned kKwXYType = 401;
// Object selection of stretch actions.
constexpr unsigned kStrSelectStretchObjects = 404;
constexpr unsigned kStrSelectRotateOnlyObjects = 405;
constexpr unsigned kStrLookupParameterTaken = 407;
// BACTION: the action type by the parameter's kind, with the keyword lists.
constexpr unsigned kStrActionTypePoint = 413;
constexpr unsigned kStrActionTypeLinear = 414;
constexpr unsigned kStrActionTypePolar = 415;
constexpr unsigned kKwActionTypePoint = 416;
constexpr unsigned kKwActionTypeLinear = 417;
constexpr unsigned kKwActionTypePolar = 418;
constexpr unsigned kStrOtherArrayObjects = 524;
constexpr unsigned kStrArrayOffsetZero = 747;

}  // namespace KyAeRes
