// The control bars of the host's main window: its two palette sets and the bars a test adds.
#include <memory>

#include "ky/kyui.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyuictl.h"

namespace {

// Keeps the control bars in two parallel lists: gOwned owns the bars and gBars holds plain
// pointers to them for callers to walk. The init function makes both lists and the two standard
// palette sets, and later bars also go through add, which keeps the lists in step. After term,
// lookups find nothing and additions return null.
std::vector<std::unique_ptr<CPuUiControlBar>>* gOwned = nullptr;
std::vector<CPuUiControlBar*>* gBars = nullptr;

CPuUiControlBar* add(CPuUiControlBar* bar) {
  gOwned->emplace_back(bar);
  gBars->push_back(bar);
  return bar;
}

void init() {
  gOwned = new std::vector<std::unique_ptr<CPuUiControlBar>>;
  gBars = new std::vector<CPuUiControlBar*>;
  add(new CPuUiPaletteSet(kPuUiPropertiesPaletteGuid, false));
  add(new CPuUiPaletteSet(kPuUiToolPaletteGuid, false));
}

void term() {
  delete gBars;
  delete gOwned;
  gBars = nullptr;
  gOwned = nullptr;
}

const KyHostSubsystemRegistrar gRegistrar({"ui.bars", 36, &init, nullptr, nullptr, nullptr, &term});

}  // namespace

bool CPuUiControlBar::EnableWindow(bool enable) {
  // The result tells whether the bar was disabled before the call, not whether the call worked.
  // Disabling an enabled bar returns false and raises an event; disabling it again returns true
  // and raises none.
  bool wasDisabled = !enabled_;
  if (enabled_ != enable)
    kyHostEvent(L"controlBar " + guid_ + (enable ? L" enabled" : L" disabled"));
  enabled_ = enable;
  return wasDisabled;
}

const std::vector<CPuUiControlBar*>& CPuUiUtility::GetPuUiControlBars() {
  // The function returns a reference, so an empty list that outlives the call is needed while
  // gBars is null.
  static const std::vector<CPuUiControlBar*> none;
  return gBars ? *gBars : none;
}

CPuUiControlBar* kyuiHostControlBar(const std::wstring& guid) {
  if (!gBars) return nullptr;
  for (CPuUiControlBar* b : *gBars)
    if (b->GetGuid() == guid) return b;
  return nullptr;
}

CPuUiControlBar* kyuiHostAddControlBar(const std::wstring& guid, bool floating, bool paletteSet) {
  if (!gOwned) return nullptr;
  return add(paletteSet ? new CPuUiPaletteSet(guid, floating)
                        : new CPuUiControlBar(guid, floating));
}
