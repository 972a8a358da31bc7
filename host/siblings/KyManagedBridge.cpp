// "KyMgd.dll", the managed bridge: a plain library reached with LoadLibraryW. Its entries are
// logged; the ribbon's visibility is a host switch; its dialogs are recorders answered from the
// script.
#include "KySiblingsImpl.h"
#include "ky/kydb.h"
#include "ky/kywin.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostui.h"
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

std::wstring handleOf(const KyDbObjectId* id) {
  return id ? id->handle().toString() : std::wstring(L"(null)");
}

// The managed dialogs edit nothing here: what the user does in them is beyond the stand-in. A
// call is logged with what it was given and answers what a script queued under the entry's
// name (`@task InvokeLookupDialog 1`); with nothing queued it answers IDCANCEL and leaves the
// diagnostic of an unanswered dialog.
int managedDialog(const std::wstring& name, const std::wstring& args) {
  int answer = IDCANCEL;
  if (!KyHostUi::get().takeAnswer(name, answer))
    kyHostDiag(KyDiag::kUnansweredDialog, L"managed dialog " + name + L" was not answered");
  kysib::note(name + L" " + args + L" -> " + std::to_wstring(answer));
  return answer;
}

// The lookup table of a lookup action; the action's authoring entity when the caller has it.
int invokeLookupDialog(const KyDbObjectId* action, const KyDbObjectId* actionEntity) {
  return managedDialog(L"InvokeLookupDialog", handleOf(action) + L" " + handleOf(actionEntity));
}

// The block properties table; `modal` as the caller asks.
int invokeBTableDialog3(const KyDbObjectId* table, bool modal) {
  return managedDialog(L"InvokeBTableDialog3",
                       handleOf(table) + (modal ? L" modal" : L" modeless"));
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
                    reinterpret_cast<void*>(&visibilityParameterModifiedEvent)},
                   {"InvokeLookupDialog", reinterpret_cast<void*>(&invokeLookupDialog)},
                   {"InvokeBTableDialog3", reinterpret_cast<void*>(&invokeBTableDialog3)}}});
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
