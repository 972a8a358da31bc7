/*
 * Runs the shared part of the command-line dialogues for block actions: it settles a parameter and
 * an action kind, then supplies the steps for key point, objects and location. Answers travel in
 * state_, while option values such as multiplier, offset or base point go straight into the
 * transient entity, which finish() hands to its element. acquireParameter() has to succeed before
 * a step reads state_.parameterIds[0] or parameterKind_. During the location drag the jig works on
 * that same entity, and option keywords reach virtual editors that a concrete prompt may replace.
 * Free functions ask for single values and format resource texts.
 */
#include "authoring/action/KyAePmtAction.h"

#include <optional>

#include "ky/kydbdynparam.h"
#include "ky/kydbdynsvc.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"

#include "KyAeResIds.h"
#include "KyAeResIdsActions.h"
#include "authoring/jig/KyDbBlockActionJig.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/prompt/KyAePromptInput.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilHost.h"

using namespace KyAeRes;

// dragJig() ignores an answer missing from the table it is given, and a listed keyword that
// onOptionKeyword() does not know ends the drag with kError, so a new option needs both places.
const wchar_t* const kKyAeMoveStretchOptions[] = {L"Multiplier", L"Offset", nullptr};
const wchar_t* const kKyAeMoveStretchXYOptions[] = {L"Multiplier", L"Offset", L"XY", nullptr};
const wchar_t* const kKyAeBaseOptions[] = {L"Base", nullptr};
const wchar_t* const kKyAeBaseXYOptions[] = {L"Base", L"XY", nullptr};
const wchar_t* const kKyAeNoOptions[] = {nullptr};

namespace {

CString loadText(unsigned id) {
  KyAeResourceScope resources;
  CString text;
  if (!text.LoadString(id)) text.Empty();
  return text;
}

// The parameter kinds BACTION offers, in the order it offers them; each has an action-type
// question or a single action of its own.
constexpr int kActionParameterKinds[] = {kKyAeParamXY,    kKyAeParamPoint,    kKyAeParamLinear,
                                         kKyAeParamPolar, kKyAeParamRotation, kKyAeParamFlip,
                                         kKyAeParamLookup};

bool offersActions(int kind) {
  for (int k : kActionParameterKinds)
    if (k == kind) return true;
  return false;
}

// A null table counts as empty. The walk stops at the null entry, so a table without one would be
// read past its end.
bool inTable(const wchar_t* const* keywords, const wchar_t* keyword) {
  for (const wchar_t* const* k = keywords; k && *k; ++k)
    if (KyAeUtil::sameNoCase(*k, keyword)) return true;
  return false;
}

// Whether the point lies off the XY plane is the planar question's to judge; this is the base
// point of the only parameter when it is a two-point one, else the origin. False for an id that
// does not open.
bool parameterBasePoint(const KyDbObjectIdArray& parameterIds, KyGePoint3d& p) {
  p = KyGePoint3d(0, 0, 0);
  // With no parameter or several there is no single base point to measure from, so the origin
  // stands and an offset equals the point itself.
  if (parameterIds.length() != 1) return true;
  KyDbObjectPointer<KyDbBlockParameterEntity> ent(parameterIds[0], KyDb::kForRead);
  if (ent.openStatus() != Zelv::eOk) {
    // The typed open also fails for an object that is not a parameter entity. Opening the id as a
    // plain object tells that case, where the origin is kept, from an id that cannot be opened at
    // all.
    KyDbObjectPointer<KyDbObject> any(parameterIds[0], KyDb::kForRead);
    return any.openStatus() == Zelv::eOk;
  }
  if (const KyDbBlock2PtParameterEntity* two = KyDbBlock2PtParameterEntity::cast(ent.object()))
    p = two->basePoint();
  return true;
}

}  // namespace

// ---- KyAeActionCmdPrompt ------------------------------------------------------------------

int KyAeActionCmdPrompt::countOtherArrayObjects(const KyDbObjectIdArray& ids) const {
  // Counts entries, not distinct objects: an id listed twice counts twice. The set is filled by
  // the object step of the array action.
  int n = 0;
  for (int i = 0; i < ids.length(); ++i)
    if (otherArrayObjects_.count(ids[i])) ++n;
  return n;
}

// ---- KyAePmtAction ------------------------------------------------------------------------

KyAePmtAction::KyAePmtAction() = default;

// The jig borrows the entity: it goes first.
KyAePmtAction::~KyAePmtAction() {
  // Members are destroyed in reverse order of declaration and jig_ is declared before entity_, so
  // without this line the entity would be deleted while the jig still pointed to it.
  jig_.reset();
}

void KyAePmtAction::setActionEntity(std::unique_ptr<KyDbBlockActionEntity> entity) {
  // The old jig points to the old entity, which the next assignment deletes. The location step
  // makes a new jig when it needs one.
  jig_.reset();
  entity_ = std::move(entity);
}

Zelv::ErrorStatus KyAePmtAction::finish() {
  // A dialogue that was given no entity has nothing to hand over and still finishes with success.
  if (!entity_) return Zelv::eOk;
  return KyAeUtil::setElementEntity(entity_.get(), elementId_);
}

bool KyAePmtAction::takePickfirstParameter() {
  KyDbObjectId id;
  if (!KyAeUtil::singlePickFirstId(id)) return false;
  // A kind that has no action-type question (a base point) is left for the pick: taking it
  // would give no action and take the same pre-selection again, for ever.
  const int kind = KyAeUtil::parameterKind(id);
  if (!offersActions(kind)) return false;
  parameterKind_ = static_cast<std::uint32_t>(kind);
  // The last id is overwritten, not followed by another, so when the question comes round again a
  // list of one stays a list of one and index 0 remains the current choice.
  if (state_.parameterIds.length() > 0)
    state_.parameterIds[state_.parameterIds.length() - 1] = id;
  else
    state_.parameterIds.append(id);
  return true;
}

int KyAePmtAction::askActionType(CString& keyword) {
  // Linear and XY parameters share one question, polar and point parameters have their own.
  // Rotation, flip and lookup parameters suit a single action, so its keyword is returned without
  // asking. An empty keyword with kNorm or kNone tells step() to start again from the parameter.
  unsigned promptId = 0, listId = 0;
  switch (parameterKind_) {
    case kKyAeParamLinear:
    case kKyAeParamXY:
      promptId = kStrActionTypeLinear;
      listId = kKwActionTypeLinear;
      break;
    case kKyAeParamPolar:
      promptId = kStrActionTypePolar;
      listId = kKwActionTypePolar;
      break;
    case kKyAeParamPoint:
      promptId = kStrActionTypePoint;
      listId = kKwActionTypePoint;
      break;
    case kKyAeParamRotation:
      keyword = L"Rotate";
      return KyRt::kNorm;
    case kKyAeParamFlip:
      keyword = L"Flip";
      return KyRt::kNorm;
    case kKyAeParamLookup:
      keyword = L"Lookup";
      return KyRt::kNorm;
    default:
      keyword.Empty();
      return KyRt::kNorm;
  }
  const CString defaultKeyword = state_.defaultActionKeyword();
  CString prompt;
  if (kyAeInitPrompt(prompt, promptId, listId, kyAeActionKeywordToLocal(defaultKeyword), false) !=
      KyRt::kNorm)
    return KyRt::kError;
  KyString answer;
  const int status = kyedGetFullKword(prompt, answer);
  if (status != KyRt::kNorm && status != KyRt::kNone) return status;
  // Enter gives an empty answer and takes the default: with "Move" as default the keyword becomes
  // "Move". While there is no default the keyword stays empty and step() goes round again.
  keyword = answer.isEmpty() ? defaultKeyword : CString(answer.kwszPtr());
  return status;
}

int KyAePmtAction::step() {
  KyArray<int> allowed;
  for (int k : kActionParameterKinds) allowed.append(k);
  for (;;) {
    // A suitable pre-selection saves the pick; only without one is the user asked. A pick that
    // ends in anything but kNorm leaves the whole question with that status.
    if (!takePickfirstParameter()) {
      // Asked again, the parameter replaces the one picked before.
      state_.parameterIds.setLogicalLength(0);
      const int picked =
          pickParameter(state_.parameterIds, parameterKind_, allowed, kStrNotAParameter);
      if (picked != KyRt::kNorm) return picked;
    }
    state_.parameterPoint = lastPickedPoint_;
    CString keyword;
    const int status = askActionType(keyword);
    if (status != KyRt::kNorm && status != KyRt::kNone) return status;
    if (keyword.IsEmpty()) continue;
    state_.setDefaultActionKeyword(keyword);
    // Tells acquireParameter() of the prompt that receives this state to use the parameter found
    // here, so that the user is not asked for it twice.
    state_.parameterAlreadyChosen = true;
    state_.actionKind = kyAeActionKindFromKeyword(keyword);
    if (state_.actionKind == kKyAeActionNone) return KyRt::kFail;
    return KyRt::kNorm;
  }
}

int KyAePmtAction::acquireParameter(std::uint32_t actionKind, unsigned wrongPickId) {
  // On kNorm, parameterIds[0], parameterKind_ and lastPickedPoint_ describe the same parameter,
  // whether it was chosen earlier or picked now. The later steps read them without checking again.
  KyArray<int> allowed;
  KyAeUtil::compatibleParameterKinds(static_cast<int>(actionKind), allowed);
  bool picked = false;
  if (state_.parameterAlreadyChosen && state_.parameterIds.length() > 0) {
    KyDbObjectId id = state_.parameterIds[0];
    const int kind = KyAeUtil::parameterKindIn(id, allowed);
    // A chosen parameter the action does not suit is asked again, never taken with no kind.
    if (kind != kKyAeParamNone) {
      state_.parameterIds[0] = id;
      parameterKind_ = static_cast<std::uint32_t>(kind);
      lastPickedPoint_ = state_.parameterPoint;
      picked = true;
    } else {
      state_.parameterIds.setLogicalLength(0);
    }
  }
  if (!picked) {
    const int status = pickParameter(state_.parameterIds, parameterKind_, allowed, wrongPickId);
    if (status != KyRt::kNorm) return status;
    state_.parameterPoint = lastPickedPoint_;
  }
  // Without this the parameter could be selected as an object of its own action.
  excludeId(state_.parameterIds[0]);
  return KyRt::kNorm;
}

bool KyAePmtAction::createJig() {
  if (!entity_) return false;
  jig_ = std::make_unique<KyDbBlockActionJig>(KyAeUtil::workingDb(), entity_.get());
  return true;
}

int KyAePmtAction::dragJig(const wchar_t* const* keywords, unsigned promptId,
                           unsigned keywordListId) {
  if (!createJig()) return KyRt::kError;
  // No default is shown: the texts' one argument is empty.
  const CString prompt = kyAeFormatPromptArg(promptId, L"");
  const CString keywordList = keywordListId ? loadText(keywordListId) : CString();
  // A text that cannot be loaded ends the step before anything is dragged. An empty keyword list
  // is accepted only when its id is 0, as it is for prompts without options.
  if (prompt.IsEmpty() || (keywordListId != 0 && keywordList.IsEmpty())) return KyRt::kError;
  jig_->update();
  jig_->setKeywords(keywordList);
  for (;;) {
    jig_->setDispPrompt(prompt);
    const KyEdJig::DragStatus drag = jig_->drag();
    if (drag == KyEdJig::kNormal) break;
    if (drag == KyEdJig::kCancel) return KyRt::kCancel;
    if (drag == KyEdJig::kNull) return KyRt::kError;
    // A status above zero reports a keyword. When its editor returns kNorm or kKeyword the same
    // jig drags on with the changed entity; another status, such as a cancel inside the editor,
    // ends the whole step.
    if (drag > 0) {
      // By the global keyword answered, never by its place in the list: a list of the resource
      // module may be longer or ordered otherwise than the table of its editors.
      const CString keyword = jig_->lastInput();
      // For example "Offset" answered while kKyAeBaseOptions is in use is dropped here and the
      // drag starts again.
      if (!inTable(keywords, keyword)) continue;
      const int status = onOptionKeyword(keyword);
      if (status != KyRt::kNorm && status != KyRt::kKeyword) return status;
    }
  }
  state_.actionLocation = jig_->location();
  return KyRt::kNorm;
}

int KyAePmtAction::location(const wchar_t* const* keywords, unsigned promptId,
                            unsigned keywordListId) {
  // With the variable at 1 the step succeeds at once and state_.actionLocation keeps the value it
  // had. A variable that cannot be read counts as off, so the location is asked.
  const std::optional<short> bars = KyAeUtil::readVarAs<short>(L"BACTIONBARMODE");
  if (bars && *bars == 1) return KyRt::kNorm;
  return dragJig(keywords, promptId, keywordListId);
}

int KyAePmtAction::onOptionKeyword(const wchar_t* keyword) {
  // The keyword is compared without regard to case and the editor's status goes back to dragJig()
  // unchanged.
  KyDbBlockActionEntity* entity = entity_.get();
  if (!entity) return KyRt::kError;
  if (KyAeUtil::sameNoCase(keyword, L"Multiplier")) return editMultiplier(entity);
  if (KyAeUtil::sameNoCase(keyword, L"Offset")) return editOffset(entity);
  if (KyAeUtil::sameNoCase(keyword, L"XY")) return editXYType(entity);
  if (KyAeUtil::sameNoCase(keyword, L"Base")) return editBaseType(entity);
  return KyRt::kError;
}

// This and the next two defaults refuse. A prompt that offers one of these options has to override
// its editor, or choosing the option ends the drag with an error.
int KyAePmtAction::editMultiplier(KyDbBlockActionEntity*) {
  return KyRt::kError;
}
int KyAePmtAction::editOffset(KyDbBlockActionEntity*) {
  return KyRt::kError;
}
int KyAePmtAction::editXYType(KyDbBlockActionEntity*) {
  return KyRt::kError;
}

int KyAePmtAction::editMultiplierOf(KyDbBlockActionEntity* entity) {
  // The entity's present value is both the start and the default, so Enter writes the same number
  // back. A cancelled question leaves the entity alone, while a value the entity refuses becomes
  // kError.
  double value = entity->multiplier();
  const int status = kyAeGetDistanceMultiplier(value, entity->multiplier());
  if (status == KyRt::kNorm && entity->setMultiplier(value) != Zelv::eOk) return KyRt::kError;
  return status;
}

int KyAePmtAction::editOffsetOf(KyDbBlockActionEntity* entity) {
  double value = entity->angleOffset();
  const int status = kyAeGetAngleOffset(value, entity->angleOffset());
  if (status == KyRt::kNorm && entity->setAngleOffset(value) != Zelv::eOk) return KyRt::kError;
  return status;
}

int KyAePmtAction::editDistanceTypeOf(KyDbBlockActionEntity* entity) {
  // Enter does not keep the entity's type here: with Y (2) set, it makes kyAeGetXYType() return 0,
  // and 0 is stored.
  int type = entity->distanceType();
  const int status = kyAeGetXYType(type);
  if (status == KyRt::kNorm && entity->setDistanceType(type) != Zelv::eOk) return KyRt::kError;
  return status;
}

int KyAePmtAction::editBaseType(KyDbBlockActionEntity* entity) {
  // A dependent base point is stored as an offset from the parameter's base point p, an
  // independent one as coordinates of its own. With p at (10,5) and a pick at (12,9), the
  // dependent form stores (2,4) and the independent one (12,9). Enter at the first question means
  // dependent, and z is stored as 0 in both forms.
  CString prompt;
  if (kyAeInitPrompt(prompt, kStrBaseType, kKwBaseType, nullptr, true) != KyRt::kNorm)
    return KyRt::kError;
  KyString answer;
  const int status = kyedGetFullKword(prompt, answer);
  if (status != KyRt::kNorm && status != KyRt::kNone) return status;
  if (!entity || !KyDbBlockActionEntityWithBasePt::cast(entity)) return status;
  KyGePoint3d p;
  if (!parameterBasePoint(state_.parameterIds, p)) return KyRt::kError;
  const wchar_t* keyword = answer.kwszPtr();
  KyGePoint3d q;
  if (status == KyRt::kNone || KyAeUtil::sameNoCase(keyword, L"Dependent")) {
    if (entity->setDependent(true) != Zelv::eOk) return KyRt::kError;
    // The prompt shows the point, not the offset: an offset of (2,4) from (10,5) is shown as 12
    // and 9. Enter accepts it, and as the entity is already dependent nothing more has to be
    // stored.
    const KyGePoint3d o = entity->basePointOffset();
    KyAeInputSetup any;
    const CString text = kyAeFormatPromptPoint(kStrDependentBasePoint, o.x + p.x, o.y + p.y);
    const int got = kyAeGetPlanarPoint(text, q, &any);
    if (got == KyRt::kNone) return KyRt::kNorm;
    if (got == KyRt::kNorm &&
        entity->setBasePointOffset(KyGePoint3d(q.x - p.x, q.y - p.y, 0)) != Zelv::eOk)
      return KyRt::kError;
    return got;
  }
  if (KyAeUtil::sameNoCase(keyword, L"Independent")) {
    KyAeInputSetup any;
    const CString text = kyAeFormatPromptPoint(kStrIndependentBasePoint, p.x, p.y);
    const int got = kyAeGetPlanarPoint(text, q, &any);
    if (entity->setDependent(false) != Zelv::eOk) return KyRt::kError;
    // Enter takes the point shown in the prompt, the parameter's base point, and stores it as
    // fixed coordinates.
    if (got == KyRt::kNone) {
      return entity->setBasePoint(KyGePoint3d(p.x, p.y, 0)) == Zelv::eOk ? KyRt::kNorm
                                                                         : KyRt::kError;
    }
    if (got == KyRt::kNorm && entity->setBasePoint(KyGePoint3d(q.x, q.y, 0)) != Zelv::eOk)
      return KyRt::kError;
    return got;
  }
  return status;
}

// ---- Free editors and formatters ----------------------------------------------------------

int kyAeGetDistanceMultiplier(double& value, double current) {
  const CString prompt = kyAeFormatPromptReal(kStrDistanceMultiplier, current);
  if (prompt.IsEmpty()) return KyRt::kError;
  kyedInitGet(0, nullptr);
  double typed = current;
  const int status = kyedGetReal(prompt, &typed);
  // Enter is reported to the caller as kNorm with the current value, so callers need no case for
  // it. On a cancel or an error value is left as it was.
  if (status == KyRt::kNone) {
    value = current;
    return KyRt::kNorm;
  }
  if (status == KyRt::kNorm) value = typed;
  return status;
}

int kyAeGetAngleOffset(double& value, double current) {
  // The current angle goes into the prompt as text made by kydbAngToS, so this resource text takes
  // a string argument where the multiplier's takes a number.
  wchar_t shown[64] = {};
  if (kydbAngToS(current, -1, -1, shown, 64) != KyRt::kNorm) return KyRt::kError;
  const CString prompt = kyAeFormatPromptArg(kStrAngleOffset, shown);
  if (prompt.IsEmpty()) return KyRt::kError;
  kyedInitGet(0, nullptr);
  double typed = current;
  const int status = kyedGetAngle(nullptr, prompt, &typed);
  if (status == KyRt::kNone) {
    value = current;
    return KyRt::kNorm;
  }
  if (status == KyRt::kNorm) value = typed;
  return status;
}

int kyAeGetXYType(int& type) {
  CString prompt;
  if (kyAeInitPrompt(prompt, kStrXYType, kKwXYType, nullptr, true) != KyRt::kNorm)
    return KyRt::kError;
  KyString answer;
  const int status = kyedGetFullKword(prompt, answer);
  // Only Enter and the three keywords set type. In the other cases it keeps what the caller passed
  // in, which is the entity's own value in the editors here, so writing it back changes nothing.
  if (status == KyRt::kNone) {
    type = 0;
    return KyRt::kNorm;
  }
  if (status != KyRt::kNorm) return status;
  const wchar_t* keyword = answer.kwszPtr();
  if (KyAeUtil::sameNoCase(keyword, L"XY"))
    type = 0;
  else if (KyAeUtil::sameNoCase(keyword, L"X"))
    type = 1;
  else if (KyAeUtil::sameNoCase(keyword, L"Y"))
    type = 2;
  return status;
}

void kyAeUseParameterBasePoint(KyDbObjectId parameterEntityId, KyDbBlockActionEntity* action) {
  // A null action, an action without a base point, or a parameter that is not a two-point one or
  // does not open is passed over silently, and the action keeps the base point it had.
  if (!action || !KyDbBlockActionEntityWithBasePt::cast(action)) return;
  KyDbObjectPointer<KyDbBlock2PtParameterEntity> parameter(parameterEntityId, KyDb::kForRead);
  if (parameter.openStatus() != Zelv::eOk) return;
  (void)action->setBasePoint(parameter->basePoint());
}

CString kyAeFormatPrompt(unsigned id) {
  // The text serves as a format even though it has no arguments, so a percent sign meant to be
  // printed must be doubled in the resource.
  const CString format = loadText(id);
  CString out;
  if (!format.IsEmpty()) out.Format(static_cast<const wchar_t*>(format));
  return out;
}

CString kyAeFormatPromptReal(unsigned id, double value) {
  // The resource text must hold a floating-point specifier. An integer or string one would read
  // the double as the wrong type, and the compiler cannot check this.
  const CString format = loadText(id);
  CString out;
  if (!format.IsEmpty()) out.Format(static_cast<const wchar_t*>(format), value);
  return out;
}

CString kyAeFormatPromptArg(unsigned id, const wchar_t* arg) {
  // A text without a string specifier just ignores the argument, which is why prompts without a
  // default can pass an empty one. Null is turned into empty text before it reaches the format.
  const CString format = loadText(id);
  CString out;
  if (!format.IsEmpty()) out.Format(static_cast<const wchar_t*>(format), arg ? arg : L"");
  return out;
}

CString kyAeFormatPromptPoint(unsigned id, double x, double y) {
  // The text needs two floating-point specifiers, x first and then y.
  const CString format = loadText(id);
  CString out;
  if (!format.IsEmpty()) out.Format(static_cast<const wchar_t*>(format), x, y);
  return out;
}

CString kyAeFormatPromptStrings(unsigned id, const wchar_t* a, const wchar_t* b, const wchar_t* c) {
  // The strings fill the specifiers in the order a, b, c. A text may use fewer than three, but
  // more would read arguments that were not passed.
  const CString format = loadText(id);
  CString out;
  if (!format.IsEmpty())
    out.Format(static_cast<const wchar_t*>(format), a ? a : L"", b ? b : L"", c ? c : L"");
  return out;
}

int KyAePmtAction::keyPointStep() {
  // Relies on acquireParameter() having set the kind and the first id. The kinds that fall to the
  // default leave state_.keyPoint untouched.
  switch (parameterKind_) {
    case kKyAeParamXY:
    case kKyAeParamLinear:
    case kKyAeParamPolar:
      return getKeyPoint(state_.parameterIds[0], parameterKind_);
    case kKyAeParamPoint:
      state_.keyPoint = kKyAeKeyPointLocation;
      return KyRt::kNorm;
    default:
      return KyRt::kNorm;
  }
}

int KyAePmtAction::objectsStep(unsigned promptId) {
  // The excluded ids are read at the moment of the call, so a stretch frame or any other object to
  // be set aside must be added before this step.
  return selectObjectsExcluding(state_.selectedObjects, excluded_, nullptr, promptId, true);
}
