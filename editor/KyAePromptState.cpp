/*
 * Holds the answers and defaults a command's prompts share, together with a counted reference to
 * the tool that started the command. A new state loads its default options from the resources and
 * asks the tool palette for the tool; a copy takes over both without asking again. Each state owns
 * one reference to its tool, which the destructor releases. Assignment is built from the copy
 * constructor and swap, so these two must cover the same fields.
 */
#include "KyAePromptState.h"

#include <utility>

#include "ky/kyrx.h"

#include "KyAeResIds.h"
#include "KyAeResourceScope.h"

using namespace KyAeRes;

namespace {

constexpr wchar_t kToolPaletteService[] = L"ZelvToolPalette";
// The tool palette answers the tool whose click started the running command, with one
// reference taken for the caller; the first argument selects the current document.
using GetExecutingToolFn = HRESULT (*)(int document, IUnknown** tool);

}  // namespace

KyAePromptState::KyAePromptState() {
  KyAeResourceScope resources;
  defaultShowHide_.LoadString(kStrDefaultShowHideOption);
  defaultVisStateOption_.LoadString(kStrDefaultVisStateOption);
  defaultNewStateVisibility_.LoadString(kStrDefaultNewStateVisibility);
  defaultConvertOption_.LoadString(kStrDefaultConvertOption);
  constructionFlag = true;
  // Finds tool_ null when there is no palette or no executing tool, which is a normal state, so
  // users of tool_ must test it.
  fetchExecutingTool();
}

KyAePromptState::~KyAePromptState() {
  if (tool_) tool_->Release();
}

// Every field is listed by hand: one left out would silently start from its default in the copy.
KyAePromptState::KyAePromptState(const KyAePromptState& o)
    : parameterAlreadyChosen(o.parameterAlreadyChosen),
      constructionFlag(o.constructionFlag),
      actionLocation(o.actionLocation),
      parameterPoint(o.parameterPoint),
      keyPoint(o.keyPoint),
      selectedObjects(o.selectedObjects),
      rotateOnlyObjects(o.rotateOnlyObjects),
      parameterIds(o.parameterIds),
      actionIds(o.actionIds),
      stretchFrame(o.stretchFrame),
      presetGripCount(o.presetGripCount),
      parameterKind(o.parameterKind),
      actionKind(o.actionKind),
      showHideAnswer(o.showHideAnswer),
      visStateAnswer(o.visStateAnswer),
      visStateNewStateAnswer(o.visStateNewStateAnswer),
      tool_(o.tool_),
      defaultParameterKeyword_(o.defaultParameterKeyword_),
      defaultActionKeyword_(o.defaultActionKeyword_),
      defaultShowHide_(o.defaultShowHide_),
      defaultNewStateVisibility_(o.defaultNewStateVisibility_),
      defaultVisStateOption_(o.defaultVisStateOption_),
      defaultConvertOption_(o.defaultConvertOption_) {
  // The pointer was copied bare, so the copy takes its own reference here; without it two
  // destructors would release the same one.
  if (tool_) tool_->AddRef();
}

// The copy is made first, so an exception while copying leaves this object unchanged, and
// self-assignment is harmless. After the swap the local copy holds the old tool and releases it on
// return.
KyAePromptState& KyAePromptState::operator=(const KyAePromptState& other) {
  KyAePromptState copy(other);
  swap(copy);
  return *this;
}

// Exchanges the tool pointers without touching their counts, since each reference just changes
// owner. A new field must be added here too, or assignment would drop it.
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

// The tool palette is asked only when it is already loaded: a command must not load it.
void KyAePromptState::fetchExecutingTool() {
  // Drops the earlier reference and clears the pointer first, so that each early return below
  // leaves null and not a released tool.
  if (tool_) {
    tool_->Release();
    tool_ = nullptr;
  }
  if (!kyrxServiceIsRegistered(kToolPaletteService)) return;
  auto fn = reinterpret_cast<GetExecutingToolFn>(
      kyrxDynamicLinker()->getSymbolAddress(kToolPaletteService, "KyTpGetExecutingTool"));
  if (!fn) return;
  IUnknown* unknown = nullptr;
  // A call that succeeds may still give no tool, so both the result and the pointer are tested.
  if (FAILED(fn(0, &unknown)) || !unknown) return;
  void* tool = nullptr;
  if (SUCCEEDED(unknown->QueryInterface(IID_IKyTpExecutingTool, &tool)))
    tool_ = static_cast<IKyTpExecutingTool*>(tool);
  // The call gave one reference and a successful QueryInterface added a second; releasing the
  // first leaves exactly the one tool_ owns. If the interface was refused, this gives up the only
  // one.
  unknown->Release();
}
