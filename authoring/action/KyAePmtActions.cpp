/*
 * Asks the questions of the concrete action prompts, one for each call of step(). Apart from the
 * tool question, steps_ selects the question: the parameter comes first, because key point,
 * objects and options depend on it, and the location drag comes last. Answers gather in state_,
 * while offsets, types and base points are written to the action entity. The stretch prompts also
 * put a frame polyline into the edited space, which lives until the prompt is destroyed. A failed
 * or cancelled question ends its step with a status other than kNorm.
 */
#include "authoring/action/KyAePmtActions.h"

#include "ky/kydbdynparam.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"

#include "KyAeResIds.h"
#include "KyAeResIdsActions.h"
#include "authoring/KyAeUsageKeywords.h"
#include "authoring/jig/KyDbBlockActionJig.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/prompt/KyAePromptInput.h"
#include "editor/state/KyAeSysVarRestorers.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilHost.h"

using namespace KyAeRes;

namespace {

// kyedInitGet: any text is an answer.
constexpr int kArbitraryInput = 128;
// The dynamic-input override of the array's cell question.
constexpr int kCellDynInputOverride = 4;

void printPrompt(unsigned id) {
  const CString text = kyAeFormatPromptArg(id, L"");
  kyedPrompt(text);
}

// The preview polyline goes into the edited space, so that it stays in sight while the
// objects are picked; the database owns it then, so the jig lets go of it.
KyDbObjectId appendFrame(KyDbBlockStretchPolygonJig* jig) {
  const KyDbObjectId id = jig->append();
  // If the polyline could not be added, the id is null and the jig keeps it, so in both cases it
  // has one owner.
  if (!id.isNull()) (void)jig->releasePolyline();
  return id;
}

}  // namespace

// ---- BACTIONTOOL's question ---------------------------------------------------------------

int KyAePmtBActionTool::step() {
  CString keyword;
  int status = KyRt::kNorm;
  // A running tool has already decided the action type, so it is only echoed. The default keyword,
  // the usage list and parameterAlreadyChosen change only when the user is asked.
  if (state_.executingTool().hasTool()) {
    keyword = state_.executingTool().actionType();
    kyutPrintf(L"%s", static_cast<const wchar_t*>(kyAeActionKeywordToLocal(keyword)));
  } else {
    const CString defaultKeyword = state_.defaultActionKeyword();
    for (;;) {
      CString prompt;
      if (kyAeInitPrompt(prompt, kStrActionToolType, kKwActionToolType,
                         kyAeActionKeywordToLocal(defaultKeyword), false) != KyRt::kNorm)
        return KyRt::kError;
      KyString answer;
      status = kyedGetFullKword(prompt, answer);
      if (status != KyRt::kNorm && status != KyRt::kNone) return status;
      keyword = answer.isEmpty() ? defaultKeyword : CString(answer.kwszPtr());
      // Enter without a default names no action, so the question is put again.
      if (!keyword.IsEmpty()) break;
    }
    state_.setDefaultActionKeyword(keyword);
    // Here the action comes before the parameter, so acquireParameter() must ask for one and not
    // take an id left in the state.
    state_.parameterAlreadyChosen = false;
    if (kytuvUtil()->isOperational()) kyAeUsageKeywords().Add(keyword);
  }
  state_.actionKind = kyAeActionKindFromKeyword(keyword);
  if (state_.actionKind == kKyAeActionNone) return KyRt::kFail;
  // Enter that took the default is a complete answer, so it is reported as kNorm.
  return status == KyRt::kNone ? KyRt::kNorm : status;
}

// ---- Flip, move, rotate, scale ----------------------------------------------------------

int KyAePmtActionFlip::step() {
  // A flip has neither a key point nor options, so its objects follow the parameter directly and
  // its drag takes no keywords.
  switch (steps_) {
    case 0:
      return acquireParameter(kKyAeActionFlip, kStrWrongParameterFlip);
    case 1:
      return objectsStep(kStrSelectObjects);
    default:
      return location(kKyAeNoOptions, kStrActionLocation, 0);
  }
}

int KyAePmtActionMove::step() {
  // Step 1 may pass without a question: a point parameter has its key point set by keyPointStep().
  switch (steps_) {
    case 0:
      return acquireParameter(kKyAeActionMove, kStrWrongParameterMove);
    case 1:
      return keyPointStep();
    case 2:
      return objectsStep(kStrSelectObjects);
    default:
      return moveStretchLocation();
  }
}

int KyAePmtActionRotate::step() {
  // Step 0 also gives the entity the parameter's base point, which the Base option of the last
  // step can then replace.
  switch (steps_) {
    case 0:
      return parameterWithBasePoint(kKyAeActionRotate, kStrWrongParameterRotate);
    case 1:
      return objectsStep(kStrSelectObjects);
    default:
      return location(kKyAeBaseOptions, kStrLocationBase, kKwLocationBase);
  }
}

int KyAePmtActionScale::step() {
  switch (steps_) {
    case 0:
      return parameterWithBasePoint(kKyAeActionScale, kStrWrongParameterScale);
    case 1:
      return objectsStep(kStrSelectObjects);
    default:
      // The kind found in step 0 decides the options: the choice between X, Y and both is offered
      // only on an XY parameter.
      if (parameterKind_ == kKyAeParamXY)
        return location(kKyAeBaseXYOptions, kStrLocationBaseXY, kKwLocationBaseXY);
      return location(kKyAeBaseOptions, kStrLocationBase, kKwLocationBase);
  }
}

int KyAePmtActionScale::editXYType(KyDbBlockActionEntity* entity) {
  // A scale action stores this choice as its scale type, not as the distance type that move and
  // stretch use. As there, Enter stores 0.
  int type = entity->scaleType();
  const int status = kyAeGetXYType(type);
  if (status == KyRt::kNorm && entity->setScaleType(type) != Zelv::eOk) return KyRt::kError;
  return status;
}

int KyAePmtAction::moveStretchLocation() {
  // Table, prompt and keyword list belong together: an option the list offers but the table lacks
  // would be ignored by dragJig().
  if (parameterKind_ == kKyAeParamXY)
    return location(kKyAeMoveStretchXYOptions, kStrLocationMoveStretchXY, kKwLocationMoveStretchXY);
  return location(kKyAeMoveStretchOptions, kStrLocationMoveStretch, kKwLocationMoveStretch);
}

int KyAePmtAction::parameterWithBasePoint(std::uint32_t actionKind, unsigned wrongPickId) {
  const int status = acquireParameter(actionKind, wrongPickId);
  // The first id is certain to exist only after kNorm, so the base point is copied only then.
  if (status == KyRt::kNorm) kyAeUseParameterBasePoint(state_.parameterIds[0], actionEntity());
  return status;
}

// ---- Stretch and polar stretch ----------------------------------------------------------

KyAePmtStretchBase::~KyAePmtStretchBase() {
  // The frame is only an aid for the dialogue, so it is erased whether the prompt succeeded,
  // failed or was cancelled. No frame was added while the id is not valid.
  if (frameId_.isValid()) {
    KyDbEntity* frame = nullptr;
    Zelv::ErrorStatus es = kydbOpenKyDbEntity(frame, frameId_, KyDb::kForWrite);
    // An entity on a locked layer refuses the normal open for write, so it gets a second way in.
    // If that fails too, the frame stays in the drawing.
    if (es != Zelv::eOk && KyAeUtil::isOnLockedLayer(frameId_))
      es = KyAeUtil::openForWriteOnLockedLayer(frame, frameId_);
    if (es == Zelv::eOk) {
      (void)frame->erase();
      // Closed whatever the erase returned, or the entity would stay open for write.
      frame->close();
    }
  }
  polygonJig_.reset();
}

void KyAePmtStretchBase::setPolygonJig(std::unique_ptr<KyDbBlockStretchPolygonJig> jig) {
  // Must be called before the frame step, which answers kFail when there is no jig.
  polygonJig_ = std::move(jig);
}

int KyAePmtStretchBase::frameStep() {
  return kyAeAcquireStretchFrame(state_.stretchFrame, frameId_, polygonJig_.get(), true);
}

int KyAePmtActionStretch::step() {
  switch (steps_) {
    case 0:
      return acquireParameter(kKyAeActionStretch, kStrWrongParameterStretch);
    case 1:
      return keyPointStep();
    case 2:
      return frameStep();
    case 3:
      // The frame now lies in the edited space among the objects and could be selected as one of
      // them. Its id exists only once step 2 has run, so it cannot be excluded earlier.
      excludeId(frameId_);
      return objectsStep(kStrSelectStretchObjects);
    default:
      return moveStretchLocation();
  }
}

int KyAePmtActionPolarStretch::step() {
  switch (steps_) {
    case 0:
      return acquireParameter(kKyAeActionPolarStretch, kStrWrongParameterPolarStretch);
    case 1:
      if (parameterKind_ != kKyAeParamPolar) return KyRt::kError;
      return getKeyPoint(state_.parameterIds[0], parameterKind_);
    case 2:
      return frameStep();
    case 3: {
      excludeId(frameId_);
      printPrompt(kStrSelectStretchObjects);
      int status = getObjectSelection(state_.selectedObjects, excluded_, nullptr, false);
      if (status != KyRt::kNorm) return status;
      // An object stretched cannot also be rotated only.
      for (int i = 0; i < state_.selectedObjects.length(); ++i)
        excludeId(state_.selectedObjects[i]);
      const CString text = kyAeFormatPromptArg(kStrSelectRotateOnlyObjects, L"");
      if (text.IsEmpty()) return KyRt::kError;
      kyedPrompt(text);
      status = getObjectSelection(state_.rotateOnlyObjects, excluded_, nullptr, false);
      return status;
    }
    default:
      return location(kKyAeMoveStretchOptions, kStrLocationMoveStretch, kKwLocationMoveStretch);
  }
}

int kyAeAcquireStretchFrame(KyArray<KyGePoint2d>& frame, KyDbObjectId& frameEntityId,
                            KyDbBlockStretchPolygonJig* jig, bool enterRefused) {
  KyAeResourceScope resources;
  if (!jig) return KyRt::kFail;
  // The old outline is cleared before the first question, so a cancelled or failed run leaves it
  // empty and does not keep the vertices of an earlier frame.
  frame.setLogicalLength(0);
  CString prompt;
  KyAeInputSetup setup;
  if (kyAeInitPrompt(prompt, kStrStretchFrameFirst, kKwStretchFrameFirst, nullptr, !enterRefused,
                     &setup) != KyRt::kNorm)
    return KyRt::kError;
  KyGePoint3d first;
  int status = kyAeGetPlanarPoint(prompt, first, &setup);
  if (status == KyRt::kCancel || status == KyRt::kNone) return status;
  // Whatever the keyword is, it starts the free polygon, so a second keyword in the resource list
  // would need its own test here. A point instead becomes the first corner of a window.
  if (status == KyRt::kKeyword) {
    status = jig->dragPolygon();
  } else if (status == KyRt::kNorm) {
    // The window's corners are typed points: ORTHOMODE would bend them.
    CASysVarInt ortho(kyAeCurrentDocument());
    // With ORTHOMODE on, the second corner would be held level with or straight above the first
    // and the window would have no area. If the variable cannot be set, no window is dragged.
    const int set = ortho.set(L"ORTHOMODE", 0);
    if (set != KyRt::kNorm) return KyRt::kError;
    status = jig->dragWindow(KyGePoint2d(first.x, first.y));
  } else {
    // Only a point starts a window: a refusal or a failure carries no corner.
    return status;
  }
  if (status != KyRt::kNorm) return status;
  // The vertices are copied while the jig still holds its polyline, which appendFrame() then takes
  // from it.
  const KyArray<KyGePoint2d> vertices = jig->vertices();
  for (int i = 0; i < vertices.length(); ++i) frame.append(vertices[i]);
  frameEntityId = appendFrame(jig);
  return status;
}

// ---- Array --------------------------------------------------------------------------------

int KyAePmtActionArray::arrayObjects() {
  KyDbObjectIdArray others;
  (void)KyAeUtil::collectActionObjects(KyDbObjectId(), KyDbBlockArrayActionEntity::desc(), others);
  // The set is rebuilt on each run. The same ids also go into excluded_, and the set is what later
  // tells them from the parameter, which is excluded too.
  otherArrayObjects_.clear();
  for (int i = 0; i < others.length(); ++i) {
    excludeId(others[i]);
    otherArrayObjects_.insert(others[i]);
  }
  const CString text = kyAeFormatPromptArg(kStrSelectObjects, L"");
  if (text.IsEmpty()) return KyRt::kError;
  kyedPrompt(text);
  KyArray<KyRxClass*> classes;
  classes.append(KyDbBlockElementEntity::desc());
  classes.append(KyDbAttributeDefinition::desc());
  for (;;) {
    const int status = getObjectSelection(state_.selectedObjects, excluded_, &classes, true);
    // A selection that succeeds but is empty is asked again, as is any status not listed below.
    // Only cancel, failure or error leaves the loop without objects.
    if (status == KyRt::kNorm && state_.selectedObjects.length() > 0) return status;
    if (status == KyRt::kCancel || status == KyRt::kFail || status == KyRt::kError) return status;
  }
}

bool KyAePmtActionArray::reportExcludedObjects(const KyDbObjectIdArray& excluded) {
  // If the parameter and two objects of another array were set aside, the count is 2 and the
  // message speaks of two. With a count of 0 nothing is printed.
  const int n = countOtherArrayObjects(excluded);
  if (n > 0) {
    CString text;
    {
      KyAeResourceScope resources;
      CString format;
      if (format.LoadString(kStrOtherArrayObjects))
        text.Format(static_cast<const wchar_t*>(format), n);
    }
    kyutPrintf(L"%s", static_cast<const wchar_t*>(text));
  }
  return true;
}

int KyAePmtActionArray::step() {
  switch (steps_) {
    case 0:
      return acquireParameter(kKyAeActionArray, kStrWrongParameterArray);
    case 1:
      return arrayObjects();
    case 2: {
      // Only an XY parameter has rows as well as columns; for the other kinds the step passes
      // without a question and the column offset follows.
      if (parameterKind_ != kKyAeParamXY) return KyRt::kNorm;
      double first = 0, second = 0;
      bool byPoints = false;
      const int status = kyAeGetArrayOffsets(first, second, byPoints, true, kStrArrayRowOffset);
      if (status != KyRt::kNorm) return status;
      KyDbBlockActionEntity* entity = actionEntity();
      // For a cell picked from (0,0) to (30,20), second is 20 and becomes the row offset, while
      // first is 30 and becomes the column offset below. A typed 20 sets only the row offset, and
      // step 3 then asks for the columns.
      if (!entity || entity->setRowOffset(second) != Zelv::eOk) return KyRt::kError;
      if (byPoints) {
        if (entity->setColumnOffset(first) != Zelv::eOk) return KyRt::kError;
        ++steps_;  // the cell gave both offsets: no column question
      }
      return status;
    }
    case 3: {
      double first = 0, second = 0;
      bool byPoints = false;
      const int status = kyAeGetArrayOffsets(first, second, byPoints, false, kStrArrayColumnOffset);
      if (status != KyRt::kNorm) return status;
      KyDbBlockActionEntity* entity = actionEntity();
      // Outside corner mode both results hold the same number, so second serves here whether the
      // distance was typed or picked.
      if (!entity || entity->setColumnOffset(second) != Zelv::eOk) return KyRt::kError;
      return status;
    }
    default:
      return location(kKyAeNoOptions, kStrActionLocation, 0);
  }
}

int kyAeGetArrayOffsets(double& first, double& second, bool& byPoints, bool cornerMode,
                        unsigned promptId) {
  const CString prompt = kyAeFormatPromptArg(promptId, L"");
  if (prompt.IsEmpty()) return KyRt::kError;
  for (;;) {
    // Lets a number be typed where a point is asked: such text comes back as kKeyword and is
    // fetched with kyedGetInput().
    kyedInitGet(kArbitraryInput, nullptr);
    const bool overridden = kyedSetDynInputOverrideType(kCellDynInputOverride);
    double p[3] = {0, 0, 0};
    const int status = kyedGetPoint(nullptr, prompt, p);
    // Taken back before any status is tested, so that no way out of this function leaves the
    // override on for a later prompt. It is reset only if it was really set.
    if (overridden) kyedSetDynInputOverrideType(0);
    if (status == KyRt::kCancel) return KyRt::kCancel;
    if (status == KyRt::kNorm) {
      const CString other = kyAeFormatPromptArg(kStrOtherCorner, L"");
      if (other.IsEmpty()) return KyRt::kError;
      double q[3] = {0, 0, 0};
      if (cornerMode) {
        if (kyedGetCorner(p, other, q) != KyRt::kNorm) return KyRt::kCancel;
        // The signs are kept: from (30,20) to (10,5) the results are -20 and -15, so the order of
        // the corners gives the direction.
        first = q[0] - p[0];
        second = q[1] - p[1];
      } else {
        double d = 0;
        if (kyedGetDist(p, other, &d) != KyRt::kNorm) return KyRt::kCancel;
        first = second = d;
      }
      byPoints = true;
      return KyRt::kNorm;
    }
    if (status == KyRt::kKeyword) {
      KyString text;
      if (kyedGetInput(text) != KyRt::kNorm) return KyRt::kCancel;
      double value = 0;
      // Text that is no distance and a distance of zero are treated alike: the message is shown
      // and the question is put again.
      if (kydbDisToF(text.kwszPtr(), -1, &value) == KyRt::kNorm && value != 0) {
        first = second = value;
        byPoints = false;
        return KyRt::kNorm;
      }
      const CString zero = kyAeFormatPrompt(kStrArrayOffsetZero);
      kyutPrintf(L"%s", static_cast<const wchar_t*>(zero));
    }
  }
}

// ---- Lookup -------------------------------------------------------------------------------

namespace {

// A lookup parameter entity whose parameter answers the host's lookup query with nothing.
bool lookupParameterFree(KyDbObjectId entityId) {
  // Goes from the entity to its parameter element, closing the first before opening the second. If
  // either cannot be opened, the parameter counts as not free.
  KyDbObjectPointer<KyDbBlockLookupParameterEntity> entity(entityId, KyDb::kForRead);
  if (entity.openStatus() != Zelv::eOk) return false;
  const KyDbObjectId elementId = entity->elementId();
  entity.close();
  KyDbObjectPointer<KyDbBlockLookupParameter> parameter(elementId, KyDb::kForRead);
  return parameter.openStatus() == Zelv::eOk && parameter->lookupParameterQuery().empty();
}

}  // namespace

// Takes the place of acquireParameter() for lookup actions, because the parameter must also be
// free. One chosen earlier gets a single try; after that the user picks until a free one is found
// or the pick is given up.
int KyAePmtActionLookup::lookupParameter() {
  KyAeResourceScope resources;
  KyArray<int> allowed;
  KyAeUtil::compatibleParameterKinds(kKyAeActionLookup, allowed);
  bool takeChosen = state_.parameterAlreadyChosen && state_.parameterIds.length() > 0;
  for (;;) {
    if (!takeChosen) {
      const int status =
          pickParameter(state_.parameterIds, parameterKind_, allowed, kStrWrongParameterLookup);
      if (status != KyRt::kNorm) return status;
    }
    // Without this, a chosen parameter that proved taken would be removed and the next round would
    // skip the pick and read index -1 of an empty list.
    takeChosen = false;
    const KyDbObjectId picked = state_.parameterIds[state_.parameterIds.length() - 1];
    if (lookupParameterFree(picked)) {
      excludeId(picked);
      return KyRt::kNorm;
    }
    const CString text = kyAeFormatPrompt(kStrLookupParameterTaken);
    kyutPrintf(L"%s", static_cast<const wchar_t*>(text));
    // The refused id must leave the list, or it would stay at index 0 in front of the next pick.
    state_.parameterIds.removeAt(state_.parameterIds.length() - 1);
  }
}

int KyAePmtActionLookup::step() {
  // A lookup action selects no objects, so the location follows the parameter at once.
  if (steps_ == 0) return lookupParameter();
  return location(kKyAeNoOptions, kStrActionLocation, 0);
}
