/*
 * Drives a prompt's dialogue from first step to commit and supplies the picks and selections its
 * steps are built from. run copies the caller's state into state_, repeats step until isDone or a
 * status that ends the dialogue, calls finish on success and copies the state back. pickParameter
 * leaves its pick point in lastPickedPoint_, which getKeyPoint hands to a new KyAeKeyPointHelper,
 * so the parameter is picked first. Object selection runs through selectObjectsExcluding and
 * getObjectSelection, which sort out excluded objects and then drop unlocked attribute
 * definitions.
 */
#include "editor/prompt/KyAePrompt.h"

#include "ky/kyed.h"
#include "ky/kyedinput.h"
#include "ky/kyui.h"

#include "editor/util/KyAeUtilElement.h"
#include "KyAeResIds.h"
#include "editor/prompt/KyAePromptInput.h"
#include "editor/frame/KyAeResourceScope.h"

using namespace KyAeRes;

namespace {

// The evaluation graph found a reachable cycle while the prompt committed.
constexpr Zelv::ErrorStatus kCircularDependency = Zelv::eCyclicDependency;

void showCircularReference() {
  KyAeResourceScope resources;
  PuHostTaskDialog dialog;
  if (dialog.loadFromFile(kPuTaskDialogResource, L"Block.CircularReference", nullptr, 0))
    dialog.showDialog();
}

// Typed values and a tool's value obey the same rule: 3 grips make no sense for any element.
bool validGripCount(long value, int maximum) {
  // With a maximum of 4, the counts 0, 1, 2 and 4 pass, while -1, 3 and 5 do not. The value is a
  // long so that a tool's number is checked before it is narrowed to int.
  return value >= 0 && value <= maximum && value != 3;
}

// kNone, kReject and kKeyword are left out on purpose: such a step counts as taken, and the
// dialogue goes on with the next one if there is one.
bool endsDialogue(int status) {
  return status == KyRt::kCancel || status == KyRt::kError || status == KyRt::kFail;
}

}  // namespace

// The prompt owns both objects. Deleting the helper also takes its point monitor off the document.
KyAePrompt::~KyAePrompt() {
  delete keyPointHelper_;
  delete authoringEntity_;
}

// The steps work on the copy in state_, and the last step's status decides the outcome. A one-step
// prompt whose step answers kNone reaches steps_ 1, is done, and returns kError without calling
// finish. A prompt that is done before its first step answers kCancel and commits nothing.
int KyAePrompt::run(KyAePromptState& state) {
  state_ = state;
  steps_ = 0;
  int status = KyRt::kCancel;
  if (!isDone()) {
    for (;;) {
      status = step();
      if (endsDialogue(status)) break;
      // Counted after the step, so the first call of step sees 0, and a step that ends the
      // dialogue is not counted.
      ++steps_;
      if (isDone()) break;
    }
    // A dialogue that ran out of steps on Enter, a rejection or a keyword has nothing to
    // commit; answering that status would read as success to a caller that checks for
    // cancel and error only.
    if (status == KyRt::kNone || status == KyRt::kReject || status == KyRt::kKeyword)
      status = KyRt::kError;
    if (status == KyRt::kNorm) {
      const Zelv::ErrorStatus es = finish();
      if (es != Zelv::eOk) {
        if (es == kCircularDependency) showCircularReference();
        status = KyRt::kError;
      }
    }
  }
  state = state_;
  return status;
}

// The count comes from the running tool if there is one, else from the default or the user.
// defaultCount itself is never checked against the rule, so the caller must pass a valid one.
int KyAePrompt::getGripCount(KyAePromptState& state, int& count, int maximum, int defaultCount,
                             unsigned promptId, bool takeDefault) {
  if (state.executingTool().hasTool()) {
    // A tool whose call fails answers 0, which the rule accepts.
    long fromTool = 0;
    if (FAILED(state.executingTool().tool()->get_GripCount(&fromTool))) fromTool = 0;
    count = validGripCount(fromTool, maximum) ? static_cast<int>(fromTool) : defaultCount;
    // Only a count settled on the tool's path is recorded in the state; the other paths hand it
    // back through count alone.
    state.presetGripCount = static_cast<std::uint32_t>(count);
    return KyRt::kNorm;
  }
  if (takeDefault) {
    count = defaultCount;
    return KyRt::kNorm;
  }
  CString defaultText;
  defaultText.Format(L"%d", defaultCount);
  CString prompt;
  KyAeInputSetup setup;
  if (kyAeInitPrompt(prompt, promptId, 0, defaultText, true, &setup) != KyRt::kNorm)
    return KyRt::kError;
  for (;;) {
    // Given again on each round, because it holds for one request only. A refused number is asked
    // for again without a message.
    setup.apply();
    int value = defaultCount;
    const int status = kyedGetInt(prompt, &value);
    if (status == KyRt::kNone) {
      count = defaultCount;
      return KyRt::kNorm;
    }
    if (status != KyRt::kNorm) return status;
    if (validGripCount(value, maximum)) {
      count = value;
      return status;
    }
  }
}

// Appends one parameter of an allowed kind to ids. On entry ids may already hold earlier picks,
// and these decide whether an empty pick can end the question.
int KyAePrompt::pickParameter(KyDbObjectIdArray& ids, std::uint32_t& kind,
                              const KyArray<int>& allowed, unsigned wrongPickId) {
  const CString prompt = kyAeLoadString(kStrPickParameter);
  if (prompt.IsEmpty()) return KyRt::kError;
  // Clears the pre-selected set, so that the pick below starts without one.
  kyedSSSetFirst(nullptr, nullptr);
  KyDbObjectId picked;
  double pt[3] = {0, 0, 0};
  for (;;) {
    kyedInitGet(1, nullptr);
    KyEName ename = {0, 0};
    const int status = kyedNEntSelP(prompt, ename, pt, 0, nullptr, nullptr, nullptr);
    if (status == KyRt::kCancel || status == KyRt::kFail) return status;
    if (status == KyRt::kError) {
      // Nothing was picked, but earlier picks suffice. ids, kind and lastPickedPoint_ stay as they
      // were, so kNorm does not prove that a parameter was added.
      if (ids.length() > 0) return KyRt::kNorm;
      continue;
    }
    if (status != KyRt::kNorm || kydbGetObjectId(picked, ename) != Zelv::eOk) continue;
    // A grip entity stands for its parameter, whose id then replaces the picked one.
    const int found = KyAeUtil::parameterKindIn(picked, allowed);
    if (found != 0) {
      kind = static_cast<std::uint32_t>(found);
      break;
    }
    const CString wrong = kyAeLoadString(wrongPickId);
    kyedPrompt(wrong);
  }
  ids.append(picked);
  // getKeyPoint builds its helper from this point.
  lastPickedPoint_ = KyGePoint3d(pt[0], pt[1], pt[2]);
  return KyRt::kNorm;
}

// The action counterpart of pickParameter: it takes the entity from a selection set, looks only at
// the set's first entry, and records no pick point.
int KyAePrompt::pickAction(KyDbObjectIdArray& ids, std::uint32_t& kind,
                           const KyArray<int>& allowed) {
  const CString prompt = kyAeLoadString(kStrPickAction);
  if (prompt.IsEmpty()) return KyRt::kError;
  kyedSSSetFirst(nullptr, nullptr);
  const wchar_t* const prompts[2] = {prompt, prompt};
  for (;;) {
    KyEName ss = {0, 0};
    const int status = kyedSSGet(L"_:$:S", prompts, nullptr, nullptr, ss);
    if (status == KyRt::kCancel || status == KyRt::kFail) return status;
    if (status == KyRt::kError) {
      if (ids.length() > 0) return KyRt::kNorm;
      continue;
    }
    if (status != KyRt::kNorm) continue;
    KyEName ename = {0, 0};
    KyDbObjectId picked;
    const bool named =
        kyedSSName(ss, 0, ename) == KyRt::kNorm && kydbGetObjectId(picked, ename) == Zelv::eOk;
    // Freed before the kind is checked, so that a refused pick does not leave a set behind on the
    // next round. The object id does not depend on the set.
    kyedSSFree(ss);
    const int found = named ? KyAeUtil::actionKindIn(picked, allowed) : 0;
    if (found != 0) {
      kind = static_cast<std::uint32_t>(found);
      ids.append(picked);
      return KyRt::kNorm;
    }
    const CString wrong = kyAeLoadString(kStrNotAnAction);
    kyedPrompt(wrong);
  }
}

// Offers the helper's current key point as the default and accepts a point, Enter or a keyword.
// The result goes to state_.keyPoint. After a cancel that field holds the key point offered, so
// the status must be checked first.
int KyAePrompt::getKeyPoint(KyDbObjectId parameterId, std::uint32_t parameterKind) {
  // The old helper goes first, which unregisters its monitor before the new one registers.
  delete keyPointHelper_;
  keyPointHelper_ =
      new KyAeKeyPointHelper(kyDocManagerPtr() ? kyDocManagerPtr()->curDocument() : nullptr,
                             parameterId, lastPickedPoint_);
  state_.keyPoint = keyPointHelper_->currentKeyPoint();
  const CString defaultText = kyAeKeyPointLocalName(state_.keyPoint, parameterKind);
  const bool xy = parameterKind == kKyAeParamXY;
  CString prompt;
  KyAeInputSetup setup;
  if (kyAeInitPrompt(prompt, xy ? kStrKeyPointPromptXY : kStrKeyPointPrompt,
                     xy ? kKwKeyPointXY : kKwKeyPoint, defaultText, true, &setup) != KyRt::kNorm)
    return KyRt::kError;
  double pt[3] = {0, 0, 0};
  int status = kyedGetPoint(nullptr, prompt, pt);
  if (status == KyRt::kNorm) {
    keyPointHelper_->unregister();
    state_.keyPoint = keyPointHelper_->nearestKeyPoint(KyGePoint3d(pt[0], pt[1], pt[2]));
    return status;
  }
  // 0 means that no keyword row matched, so no key point in the table may have the value 0.
  std::uint32_t chosen = 0;
  if (status == KyRt::kNone) {
    // Enter keeps the key point offered: the default is a local name, which no global
    // keyword need match.
    chosen = state_.keyPoint;
    status = KyRt::kNorm;
  } else if (status == KyRt::kKeyword) {
    KyString keyword;
    kyedGetInput(keyword);
    static const struct {
      const wchar_t* keyword;
      std::uint32_t keyPoint;
    } kRows[] = {{L"Base", kKyAeKeyPointStart},
                 {L"Start", kKyAeKeyPointStart},
                 {L"Second", kKyAeKeyPointEnd},
                 {L"Xcorner", kKyAeKeyPointXCorner},
                 {L"Ycorner", kKyAeKeyPointYCorner}};
    // Both "Base" and "Start" give kKyAeKeyPointStart, and "Second" gives kKyAeKeyPointEnd, since
    // the XY prompt and the plain one have keyword lists of their own.
    for (const auto& r : kRows)
      if (kyutCompareNoCase(keyword.kwszPtr(), r.keyword) == 0) chosen = r.keyPoint;
    if (chosen == 0) return KyRt::kError;
  } else {
    return status;
  }
  state_.keyPoint = chosen;
  // Only Enter and a keyword get here; a picked point has already returned.
  keyPointHelper_->resetDisplay();
  keyPointHelper_->showKeyPoint(chosen);
  return status;
}

KyAeKeyPointHelper::KyAeKeyPointHelper(KyApDocument* doc, KyDbObjectId parameterId,
                                       const KyGePoint3d& pickPoint)
    : doc_(doc), parameterId_(parameterId), pickPoint_(pickPoint) {
  // Set only when the document took the monitor, so that unregister never removes one that was not
  // added.
  registered_ = doc_ && doc_->inputPointManager()->addPointMonitor(this) == Zelv::eOk;
}

// A monitor must not outlive its registration: the document would call into freed memory.
KyAeKeyPointHelper::~KyAeKeyPointHelper() {
  unregister();
}

// May be called repeatedly: getKeyPoint calls it after a picked point and the destructor calls it
// again, when the cleared flag makes it do nothing.
void KyAeKeyPointHelper::unregister() {
  if (registered_ && doc_) doc_->inputPointManager()->removePointMonitor(this);
  registered_ = false;
}

std::uint32_t KyAeKeyPointHelper::nearestKeyPoint(const KyGePoint3d&) const {
  return current_;
}

// A hook for derived prompts that tell the user what was set aside. getObjectSelection calls it
// only with a non-empty list and ignores the answer.
bool KyAeCmdPrompt::reportExcludedObjects(const KyDbObjectIdArray&) {
  return false;
}

int KyAeCmdPrompt::selectObjects(KyDbObjectIdArray& ids, unsigned promptId) {
  return selectObjectsExcluding(ids, KyDbObjectIdArray(), nullptr, promptId, true);
}

// With repeat, a round that leaves ids empty is followed by another, for example when every object
// selected was excluded. ids is not cleared first, so entries the caller put there also count as a
// result. The prompt text is printed once, before the first round.
int KyAeCmdPrompt::selectObjectsExcluding(KyDbObjectIdArray& ids,
                                          const KyDbObjectIdArray& exclusions,
                                          const KyArray<KyRxClass*>* setAsideClasses,
                                          unsigned promptId, bool repeat) {
  CString prompt;
  if (kyAeInitPrompt(prompt, promptId ? promptId : kStrSelectObjects, 0, nullptr, false) !=
      KyRt::kNorm)
    return KyRt::kError;
  kyedPrompt(prompt);
  if (!repeat) return getObjectSelection(ids, exclusions, setAsideClasses, false);
  for (;;) {
    const int status = getObjectSelection(ids, exclusions, setAsideClasses, true);
    if (status == KyRt::kNorm && ids.length() > 0) return status;
    // Only an answer the user gave is worth asking again after.
    if (status == KyRt::kCancel || status == KyRt::kFail || status == KyRt::kError) return status;
  }
}

// Objects are appended to ids, unless their id is in exclusions or their class derives from one in
// setAsideClasses; those go to the local list for the report. If A and B are selected and A is
// excluded, ids gains B and the report gets A.
int KyAeCmdPrompt::getObjectSelection(KyDbObjectIdArray& ids, const KyDbObjectIdArray& exclusions,
                                      const KyArray<KyRxClass*>* setAsideClasses, bool repeat) {
  kyedSSSetFirst(nullptr, nullptr);
  KyEName ss = {0, 0};
  int status = KyRt::kNorm;
  for (;;) {
    // A set left from the previous round is released before its name is overwritten.
    if (ss[0] || ss[1]) kyedSSFree(ss);
    ss[0] = ss[1] = 0;
    status = kyedSSGet(L"_:L:C", nullptr, nullptr, nullptr, ss);
    if (status == KyRt::kNorm || status == KyRt::kCancel || status == KyRt::kFail) break;
    if (status == KyRt::kError) {
      // What the set holds is a selection even when the request ended in error; only an
      // empty one is worth asking again for, and only when the caller repeats.
      int held = 0;
      if ((ss[0] || ss[1]) && kyedSSLength(ss, &held) != KyRt::kNorm) held = 0;
      if (held > 0 || !repeat) {
        status = KyRt::kNorm;
        break;
      }
    }
  }
  KyDbObjectIdArray excluded;
  if (status == KyRt::kNorm && (ss[0] || ss[1])) {
    int n = 0;
    kyedSSLength(ss, &n);
    for (int i = 0; i < n; ++i) {
      KyEName ename = {0, 0};
      KyDbObjectId id;
      if (kyedSSName(ss, i, ename) != KyRt::kNorm || kydbGetObjectId(id, ename) != Zelv::eOk)
        continue;
      // The id test comes first; the classes are tried only when it fails, and null entries among
      // them are skipped.
      bool setAside = exclusions.contains(id);
      if (!setAside && setAsideClasses) {
        KyRxClass* cls = id.objectClass();
        for (int c = 0; cls && !setAside && c < setAsideClasses->length(); ++c)
          setAside = (*setAsideClasses)[c] && cls->isDerivedFrom((*setAsideClasses)[c]);
      }
      if (setAside)
        excluded.append(id);
      else
        ids.append(id);
    }
  }
  if (ss[0] || ss[1]) kyedSSFree(ss);
  if (status != KyRt::kNorm) return status;
  // A list only partly filtered must not pass as a good selection.
  if (kyAeDropUnlockedAttributeDefinitions(ids) != Zelv::eOk) return KyRt::kError;
  // Reported last, once the set is freed and the list is fully filtered.
  if (excluded.length() > 0) reportExcludedObjects(excluded);
  return status;
}

// Removes attribute definitions that are neither constant nor locked in position. It goes through
// the whole list, including entries from before the latest selection. When an object does not open
// it stops with that error, leaving the list partly filtered and printing no count.
Zelv::ErrorStatus kyAeDropUnlockedAttributeDefinitions(KyDbObjectIdArray& ids) {
  int dropped = 0;
  // Backwards, so that a removal shifts only entries already checked: removing index 1 of 3 moves
  // index 2, which was done before.
  for (int i = ids.length() - 1; i >= 0; --i) {
    KyDbObject* obj = nullptr;
    const Zelv::ErrorStatus es = kydbOpenObject(obj, ids[i], KyDb::kForRead);
    if (es != Zelv::eOk) return es;
    const auto* def = KyDbAttributeDefinition::cast(obj);
    // Worked out before the close, because def points into the open object.
    const bool drop = def && !def->isConstant() && !def->lockPositionInBlock();
    obj->close();
    if (drop) {
      ids.removeAt(i);
      ++dropped;
    }
  }
  if (dropped > 0) {
    KyAeResourceScope resources;
    CString text;
    if (dropped == 1)
      text.LoadString(kStrDroppedAttDef);
    else
      text.Format(kStrDroppedAttDefs, dropped);
    kyedPrompt(text);
  }
  return Zelv::eOk;
}
