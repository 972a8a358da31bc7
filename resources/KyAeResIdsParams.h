// Numbers of the strings of the parameter prompts, of parameter creation and of the default
// names of block elements.
#pragma once

namespace KyAeRes {
// The parameter-type question of BPARAMETER (one %s: the default) and its keywords.
constexpr unsigned kStrParameterType = 210;
constexpr unsigned kKwParameterType = 211;
// Point questions, each one %s (the default); their option keyword lists.
constexpr unsigned kStrParamBasePoint = 212;
constexpr unsigned kStrParamPointLocation = 218;
constexpr unsigned kStrParamAlignmentBase = 230;
constexpr unsigned kStrParamFlipBase = 253;
constexpr unsigned kStrParamOnePointLocation = 281;
constexpr unsigned kStrParamBasepointLocation = 320;
constexpr unsigned kStrParamStartPoint = 410;
constexpr unsigned kStrParamTableLocation = 451;
constexpr unsigned kKwParamAlignmentOptions = 231;
constexpr unsigned kKwParamTwoPointOptions = 259;
constexpr unsigned kKwParamPointOptions = 260;
constexpr unsigned kKwParamFlipOptions = 262;
constexpr unsigned kKwParamOnePointOptions = 319;
constexpr unsigned kKwParamLinearOptions = 411;
constexpr unsigned kKwParamTableOptions = 452;
// Drags: the label location, the end point, the flip line's end, the alignment direction, the
// rotation radius; the rotation angles (no %s) and their keywords.
constexpr unsigned kStrParamLabelLocation = 214;
constexpr unsigned kStrParamEndPoint = 267;
constexpr unsigned kStrParamFlipEnd = 254;
constexpr unsigned kStrParamAlignmentDirection = 232;
constexpr unsigned kStrParamRotationRadius = 268;
constexpr unsigned kStrParamRotationAngle = 249;
constexpr unsigned kKwParamRotationAngle = 250;
constexpr unsigned kStrParamBaseAngle = 266;
// Grip counts: 0 or 1, 0 to 2, 0 to 4.
constexpr unsigned kStrParamGripsOne = 216;
constexpr unsigned kStrParamGripsTwo = 217;
constexpr unsigned kStrParamGripsFour = 241;
// Options: name, description, palette, chain, base location (its keywords and the two local
// defaults).
constexpr unsigned kStrParamName = 219;
constexpr unsigned kStrParamDescription = 220;
constexpr unsigned kStrParamPalette = 221;
constexpr unsigned kStrParamChain = 318;
constexpr unsigned kStrParamBaseLocation = 408;
constexpr unsigned kKwParamBaseLocation = 409;
constexpr unsigned kStrParamStartpointDefault = 348;
constexpr unsigned kStrParamMidpointDefault = 349;
// Value sets: the type keywords, the lists and the increments (distance, then angle).
constexpr unsigned kKwValueSetType = 263;
constexpr unsigned kStrDistanceList = 222;
constexpr unsigned kStrDistanceIncrement = 223;
constexpr unsigned kStrDistanceMinimum = 224;
constexpr unsigned kStrDistanceMaximum = 225;
constexpr unsigned kStrAngleList = 226;
constexpr unsigned kStrAngleIncrement = 227;
constexpr unsigned kStrAngleMinimum = 228;
constexpr unsigned kStrAngleMaximum = 229;
constexpr unsigned kStrLinearValueSet = 235;
constexpr unsigned kStrPolarDistanceValueSet = 238;
constexpr unsigned kStrPolarAngleValueSet = 239;
constexpr unsigned kStrXValueSet = 247;
constexpr unsigned kStrYValueSet = 248;
constexpr unsigned kStrRotationValueSet = 252;
// Labels and descriptions per kind.
constexpr unsigned kStrPointLabel = 233;
constexpr unsigned kStrLinearLabel = 234;
constexpr unsigned kStrPolarDistanceLabel = 236;
constexpr unsigned kStrPolarAngleLabel = 237;
constexpr unsigned kStrXLabel = 243;
constexpr unsigned kStrYLabel = 244;
constexpr unsigned kStrXDescription = 245;
constexpr unsigned kStrYDescription = 246;
constexpr unsigned kStrRotationLabel = 251;
constexpr unsigned kStrFlipLabel = 255;
constexpr unsigned kStrFlipStateNotFlipped = 256;
constexpr unsigned kStrFlipStateFlipped = 257;
constexpr unsigned kStrFlipStatesFollow = 265;
constexpr unsigned kStrVisibilityLabel = 258;
constexpr unsigned kStrLookupLabel = 264;
// The alignment type: the local names, the current type (one %s), its question (one %s: the
// default) and keywords, and the drag's keyword.
constexpr unsigned kStrAlignPerpendicular = 752;
constexpr unsigned kStrAlignTangent = 753;
constexpr unsigned kStrAlignCurrentType = 754;
constexpr unsigned kKwAlignType = 755;
constexpr unsigned kKwAlignDrag = 756;
constexpr unsigned kStrAlignTypePrompt = 757;
// Refusals: a second visibility or base-point parameter (printed after a line break), a name or
// a label in use (one %s, empty).
constexpr unsigned kStrSecondVisibilityParameter = 509;
constexpr unsigned kStrSecondBasepointParameter = 518;
constexpr unsigned kStrNameInUse = 564;
constexpr unsigned kStrLabelInUse = 565;
// Refusals of value sets: a list piece that is no value (one %s: the piece), a maximum not
// above the minimum.
constexpr unsigned kStrValueListBadPiece = 9150;
constexpr unsigned kStrValueRangeEmpty = 9151;
// Default names of new elements, by class.
constexpr unsigned kStrNameArrayAction = 322;
constexpr unsigned kStrNameLookupAction = 328;
constexpr unsigned kStrNameFlipAction = 329;
constexpr unsigned kStrNameMoveAction = 330;
constexpr unsigned kStrNameRotateAction = 335;
constexpr unsigned kStrNameScaleAction = 337;
constexpr unsigned kStrNameStretchAction = 340;
constexpr unsigned kStrNamePolarStretchAction = 346;
constexpr unsigned kStrNamePropertiesTable = 453;
constexpr unsigned kStrNameUserParameter = 454;
constexpr unsigned kStrNamePointParameter = 555;
constexpr unsigned kStrNameLinearParameter = 556;
constexpr unsigned kStrNamePolarParameter = 557;
constexpr unsigned kStrNameXYParameter = 558;
constexpr unsigned kStrNameRotationParameter = 559;
constexpr unsigned kStrNameFlipParameter = 560;
constexpr unsigned kStrNameAlignmentParameter = 561;
constexpr unsigned kStrNameVisibilityParameter = 562;
constexpr unsigned kStrNameLookupParameter = 563;
constexpr unsigned kStrNameBasepointParameter = 574;
}  // namespace KyAeRes
