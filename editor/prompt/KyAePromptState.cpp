/*
 * Gives a new prompt state its starting values and makes states assignable through a copy and a
 * swap. The constructor loads default option texts from the resources and fetches the executing
 * tool. Assignment is what carries a state into a prompt and back out of it in KyAePrompt::run.
 */
#include "editor/prompt/KyAePromptState.h"

#include <utility>

#include "KyAeResIds.h"
#include "editor/frame/KyAeResourceScope.h"

using namespace KyAeRes;

KyAePromptState::KyAePromptState() {
  KyAeResourceScope resources;
  defaultShowHide_.LoadString(kStrDefaultShowHideOption);
  defaultVisStateOption_.LoadString(kStrDefaultVisStateOption);
  defaultNewStateVisibility_.LoadString(kStrDefaultNewStateVisibility);
  defaultConvertOption_.LoadString(kStrDefaultConvertOption);
  constructionFlag = true;
  fetchExecutingTool();
}

KyAePromptState& KyAePromptState::operator=(const KyAePromptState& other) {
  // The copy is made before anything here changes, so a copy that throws leaves this state whole,
  // and self-assignment works.
  KyAePromptState copy(other);
  swap(copy);
  return *this;
}

// Assignment goes through this list, so a member added to the class must be added here too, or its
// value is lost whenever a state is assigned.
void KyAePromptState::swap(KyAePromptState& o) noexcept {
  using std::swap;
  swap(parameterAlreadyChosen, o.parameterAlreadyChosen);
  swap(constructionFlag, o.constructionFlag);
  swap(actionLocation, o.actionLocation);
  swap(parameterPoint, o.parameterPoint);
  swap(keyPoint, o.keyPoint);
  swap(selectedObjects, o.selectedObjects);
  swap(rotateOnlyObjects, o.rotateOnlyObjects);
  swap(parameterIds, o.parameterIds);
  swap(actionIds, o.actionIds);
  swap(stretchFrame, o.stretchFrame);
  swap(presetGripCount, o.presetGripCount);
  swap(parameterKind, o.parameterKind);
  swap(actionKind, o.actionKind);
  swap(showHideAnswer, o.showHideAnswer);
  swap(visStateAnswer, o.visStateAnswer);
  swap(visStateNewStateAnswer, o.visStateNewStateAnswer);
  swap(tool_, o.tool_);
  swap(defaultParameterKeyword_, o.defaultParameterKeyword_);
  swap(defaultActionKeyword_, o.defaultActionKeyword_);
  swap(defaultShowHide_, o.defaultShowHide_);
  swap(defaultNewStateVisibility_, o.defaultNewStateVisibility_);
  swap(defaultVisStateOption_, o.defaultVisStateOption_);
  swap(defaultConvertOption_, o.defaultConvertOption_);
}
