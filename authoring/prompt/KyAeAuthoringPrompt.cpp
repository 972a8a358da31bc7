/*
 * Puts the questions of an authoring command to the user and turns each answer into a grip count,
 * an element id with its kind, or a key point. The two picks repeat until an allowed element is
 * picked or the user cancels, and they append to the caller's list without clearing it.
 * pickParameter also keeps where it was picked, and getKeyPoint hands that point to its helper, so
 * the parameter is picked before its key point is asked. A status other than kNorm means that the
 * question gave no usable answer.
 */
#include "authoring/prompt/KyAeAuthoringPrompt.h"

#include "ky/kyed.h"
#include "ky/kyedinput.h"

#include "KyAeResIds.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/prompt/KyAePromptInput.h"
#include "editor/util/KyAeHostGuards.h"
#include "editor/util/KyAeUtilHost.h"
#include "editor/util/KyAeUtilElement.h"

using namespace KyAeRes;

namespace {

// No element has three grips: a typed value and a tool's value are refused alike.
constexpr long kNoSuchGripCount = 3;

// With a maximum of 4 the counts 0, 1, 2 and 4 pass, while 3, 5 and -1 are refused; with a maximum
// of 2 only the range matters.
bool validGripCount(long value, int maximum) {
  return value >= 0 && value <= maximum && value != kNoSuchGripCount;
}

// The key-point keywords typed at the key-point prompt; Base and Start name the same point.
struct KeyPointKeyword {
  const wchar_t* keyword;
  std::uint32_t keyPoint;
};
constexpr KeyPointKeyword kKeyPointKeywords[] = {{L"Base", kKyAeKeyPointStart},
                                                 {L"Start", kKyAeKeyPointStart},
                                                 {L"Second", kKyAeKeyPointEnd},
                                                 {L"Xcorner", kKyAeKeyPointXCorner},
                                                 {L"Ycorner", kKyAeKeyPointYCorner}};

// Case is ignored and the first matching row wins; a keyword without a row gives
// kKyAeKeyPointNone, which getKeyPoint turns into an error.
std::uint32_t keyPointOfKeyword(const wchar_t* keyword) {
  for (const KeyPointKeyword& row : kKeyPointKeywords)
    if (KyAeUtil::sameNoCase(keyword, row.keyword)) return row.keyPoint;
  return kKyAeKeyPointNone;
}

}  // namespace

int KyAeAuthoringPrompt::getGripCount(KyAePromptState& state, int& count, int maximum,
                                      int defaultCount, unsigned promptId, bool takeDefault) {
  // A tool goes before takeDefault and the user is not asked. With a maximum of 2 and a default of
  // 1, a tool's 5 becomes 1 without a message, while its 0 stays 0.
  if (state.executingTool().hasTool()) {
    // A tool whose call fails answers 0, which the rule accepts.
    long fromTool = 0;
    if (FAILED(state.executingTool().tool()->get_GripCount(&fromTool))) fromTool = 0;
    // The range is tested on the long, so a value too large for an int is refused before the cast
    // can cut it.
    count = validGripCount(fromTool, maximum) ? static_cast<int>(fromTool) : defaultCount;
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
    // Applied in each round, so that a repeated question gets the same input settings as the
    // first.
    setup.apply();
    int value = defaultCount;
    const int status = kyedGetInt(prompt, &value);
    if (status == KyRt::kNone) {
      count = defaultCount;
      return KyRt::kNorm;
    }
    // A cancel or an input error goes back to the caller with count left as it was.
    if (status != KyRt::kNorm) return status;
    // A refused number prints nothing; the loop just asks again.
    if (validGripCount(value, maximum)) {
      count = value;
      return status;
    }
  }
}

int KyAeAuthoringPrompt::pickParameter(KyDbObjectIdArray& ids, std::uint32_t& kind,
                                       const KyArray<int>& allowed, unsigned wrongPickId) {
  const CString prompt = kyAeLoadString(kStrPickParameter);
  if (prompt.IsEmpty()) return KyRt::kError;
  kyedSSSetFirst(nullptr, nullptr);
  KyDbObjectId picked;
  double pt[3] = {0, 0, 0};
  for (;;) {
    kyedInitGet(1, nullptr);
    KyEName ename = {0, 0};
    const int status = kyedNEntSelP(prompt, ename, pt, 0, nullptr, nullptr, nullptr);
    if (status == KyRt::kCancel || status == KyRt::kFail) return status;
    if (status == KyRt::kError) {
      // Enter finishes a multiple pick: the ids stay as they are, and kind and the kept point
      // still describe the earlier pick.
      if (ids.length() > 0) return KyRt::kNorm;
      continue;
    }
    if (status != KyRt::kNorm || kydbGetObjectId(picked, ename) != Zelv::eOk) continue;
    // A grip entity stands for its parameter, whose id then replaces the picked one.
    const int found = KyAeUtil::parameterKindIn(picked, allowed);
    if (found != kKyAeParamNone) {
      kind = static_cast<std::uint32_t>(found);
      break;
    }
    const CString wrong = kyAeLoadString(wrongPickId);
    kyedPrompt(wrong);
  }
  ids.append(picked);
  // Stored only after an accepted pick, so a refused one cannot move the point that getKeyPoint
  // uses later.
  lastPickedPoint_ = KyGePoint3d(pt[0], pt[1], pt[2]);
  return KyRt::kNorm;
}

int KyAeAuthoringPrompt::pickAction(KyDbObjectIdArray& ids, std::uint32_t& kind,
                                    const KyArray<int>& allowed) {
  const CString prompt = kyAeLoadString(kStrPickAction);
  if (prompt.IsEmpty()) return KyRt::kError;
  kyedSSSetFirst(nullptr, nullptr);
  const wchar_t* const prompts[2] = {prompt, prompt};
  for (;;) {
    KyAeSelectionSet ss;
    const int status = kyedSSGet(L"_:$:S", prompts, nullptr, nullptr, ss.name);
    if (status == KyRt::kCancel || status == KyRt::kFail) return status;
    if (status == KyRt::kError) {
      if (ids.length() > 0) return KyRt::kNorm;
      continue;
    }
    if (status != KyRt::kNorm) continue;
    KyEName ename = {0, 0};
    KyDbObjectId picked;
    const bool named =
        kyedSSName(ss.name, 0, ename) == KyRt::kNorm && kydbGetObjectId(picked, ename) == Zelv::eOk;
    // The set serves only to name its first entity, so it is freed once the id is known and before
    // the loop can start another selection.
    ss.free();
    // An entity that gives no id counts as a wrong pick and gets the message, whereas
    // pickParameter asks again silently.
    const int found = named ? KyAeUtil::actionKindIn(picked, allowed) : int{kKyAeActionNone};
    if (found != kKyAeActionNone) {
      kind = static_cast<std::uint32_t>(found);
      ids.append(picked);
      return KyRt::kNorm;
    }
    const CString wrong = kyAeLoadString(kStrNotAnAction);
    kyedPrompt(wrong);
  }
}

int KyAeAuthoringPrompt::getKeyPoint(KyDbObjectId parameterId, std::uint32_t parameterKind) {
  // The monitor asked before goes first: one key-point cursor per prompt at a time.
  keyPointHelper_.reset();
  keyPointHelper_ =
      std::make_unique<KyAeKeyPointHelper>(kyAeCurrentDocument(), parameterId, lastPickedPoint_);
  // The state takes the offered key point before the question, so it holds that one even when the
  // user cancels or the prompt cannot be built.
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
    // The point need not lie on a key point, as the nearest one is taken.
    state_.keyPoint = keyPointHelper_->nearestKeyPoint(KyGePoint3d(pt[0], pt[1], pt[2]));
    return status;
  }
  std::uint32_t chosen = kKyAeKeyPointNone;
  if (status == KyRt::kNone) {
    // Enter keeps the key point offered: the default is a local name, which no global
    // keyword need match.
    chosen = state_.keyPoint;
    // The caller sees Enter as a normal answer and needs no case of its own for it.
    status = KyRt::kNorm;
  } else if (status == KyRt::kKeyword) {
    KyString keyword;
    kyedGetInput(keyword);
    chosen = keyPointOfKeyword(keyword.kwszPtr());
    if (chosen == kKyAeKeyPointNone) return KyRt::kError;
  } else {
    return status;
  }
  state_.keyPoint = chosen;
  // Enter and keywords give no position on screen, so the old display is reset and the chosen key
  // point shown in its place.
  keyPointHelper_->resetDisplay();
  keyPointHelper_->showKeyPoint(chosen);
  return status;
}
