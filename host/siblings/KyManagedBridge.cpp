// "KyMgd.dll", the managed bridge: a plain library reached with LoadLibraryW. Its entries are
// logged; the ribbon's visibility is a host switch.
#include "KySiblingsImpl.h"
#include "kyhost/kyhost.h"
#include "kyhost/kysiblingsctl.h"

namespace {

bool gRibbonVisible = false;
int gVisibilityEvents = 0;

bool isRibbonVisible() {
  kysib::note(std::wstring(L"IsRibbonVisible -> ") + (gRibbonVisible ? L"true" : L"false"));
  return gRibbonVisible;
}

void visibilityParameterModifiedEvent() {
  ++gVisibilityEvents;
  kysib::note(L"kymgdVisibilityParameterModifiedEvent");
}

// Reached through LoadLibraryW, not as a module: its entry point only agrees.
int entry(int msg, void* appId) {
  if (msg == KyRx::kInitAppMsg) kyrxDynamicLinker()->registerUnloadable(appId);
  return KyRx::kRetOK;
}

void init() {
  gRibbonVisible = false;
  gVisibilityEvents = 0;
  kysib::declare({KySibling::kManagedBridgeLibrary,
                  entry,
                  {{"IsRibbonVisible", reinterpret_cast<void*>(&isRibbonVisible)},
                   {"kymgdVisibilityParameterModifiedEvent",
                    reinterpret_cast<void*>(&visibilityParameterModifiedEvent)}}});
}

KyHostSubsystemRegistrar reg({"siblings.managed", 50, init, nullptr, nullptr, nullptr, nullptr});

}  // namespace

namespace KySiblings {

void setRibbonVisible(bool visible) {
  gRibbonVisible = visible;
}

int visibilityEventCount() {
  return gVisibilityEvents;
}

}  // namespace KySiblings
