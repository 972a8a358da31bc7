// Application initialisation and termination: the command table, the editor-state registry,
// the listener holder, the runtime classes and the dynamic-input context.
#include <memory>

#include "ky/kydi.h"
#include "ky/kyed.h"

#include "KyAeResIds.h"
#include "constraints/KyAePendingWatchSet.h"
#include "editor/frame/KyAeClassRegistration.h"
#include "editor/frame/KyAeCommands.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/events/KyAeEditReactor.h"
#include "editor/frame/KyAeModule.h"
#include "editor/frame/KyAeResourceScope.h"
#include "presentation/BEditContext.h"
#include "presentation/KyAeBlockPropertyManager.h"
#include "presentation/KyAeBlockPropertyPalette.h"
#include "presentation/KyAeDrawableOverrule.h"
#include "presentation/KyDiBlockEditorContext.h"

namespace {

// Null before kyAeInitApp and after kyAeUnloadApp, so users of kyAeDocStateMgr have to test the
// pointer.
std::unique_ptr<KyAeDocStateMgr> g_docStateMgr;
std::unique_ptr<KyDiBlockEditorContext> g_diContext;
constexpr wchar_t kDiContextName[] = L"BLOCKEDITOR";

struct ListenerHolder {
  std::unique_ptr<KyAeEditReactorMgr> reactorMgr;
  std::unique_ptr<KyAeElemEditReactor> elemReactor;
  std::unique_ptr<KyAeBlockPropertyManager> propertyMgr;
} g_listeners;

// Looks the stack up anew at each call and keeps no pointer to it. The isKindOf test guards the
// static_cast: a missing entry or one of another class gives null, and both callers then skip
// their work.
KyEdCommandStack* commandStack() {
  KyRxObject* entry = kyrxSysRegistry()->at(L"ZELV_REGISTERED_COMMANDS");
  return entry && entry->isKindOf(KyEdCommandStack::desc()) ? static_cast<KyEdCommandStack*>(entry)
                                                            : nullptr;
}

// Walks the table up to the row without a handler. The names and the message format come from
// string resources, so the caller must have a KyAeResourceScope open, as kyAeInitApp does.
void registerCommands() {
  KyEdCommandStack* stack = commandStack();
  if (!stack) return;
  for (const KyAeCommandRow* row = kKyAeCommandTable; row->handler; ++row) {
    // A resource module without the local name still gets the command, under its global name,
    // so that every later part finds the command table whole.
    CString local;
    if (!local.LoadString(row->localNameId)) local = row->globalName;
    const int status = stack->addCommand(kKyAeCommandGroup, row->globalName, local, row->flags,
                                         row->handler, nullptr, -1, nullptr, nullptr);
    // A refused command is reported and the loop goes on; a status of 3, for instance, reaches the
    // message as "status 3".
    if (status != 0) {
      CString format;
      format.LoadString(KyAeRes::kStrCommandNotRegistered);
      CString reason;
      reason.Format(L"status %d", status);
      kyutPrintf(static_cast<const wchar_t*>(format), row->globalName,
                 static_cast<const wchar_t*>(reason));
    }
    kyedSetFunHelp(row->globalName, L"", row->globalName, 0);
  }
}

}  // namespace

KyAeDocStateMgr* kyAeDocStateMgr() {
  return g_docStateMgr.get();
}
KyAeEditReactorMgr* kyAeEditReactorMgr() {
  return g_listeners.reactorMgr.get();
}
KyAeElemEditReactor* kyAeElemEditReactor() {
  return g_listeners.elemReactor.get();
}
KyAeBlockPropertyManager* kyAeBlockPropertyManager() {
  return g_listeners.propertyMgr.get();
}

// Each part is made only when absent, so a second call changes nothing and the element reactor is
// added only once. The manager comes first because the reactor is added to it.
void kyAeCreateReactorSingletons() {
  if (!g_listeners.reactorMgr) g_listeners.reactorMgr = std::make_unique<KyAeEditReactorMgr>();
  if (!g_listeners.elemReactor) {
    g_listeners.elemReactor = std::make_unique<KyAeElemEditReactor>();
    g_listeners.reactorMgr->addReactor(g_listeners.elemReactor.get());
  }
  if (!g_listeners.propertyMgr) {
    g_listeners.propertyMgr = std::make_unique<KyAeBlockPropertyManager>();
    g_listeners.propertyMgr->start();
  }
}

// The manager was given a bare pointer to the element reactor, so it goes first and never outlives
// what it points to. The property manager is stopped while it still exists.
void kyAeDeleteReactorSingletons() {
  g_listeners.reactorMgr.reset();
  g_listeners.elemReactor.reset();
  if (g_listeners.propertyMgr) g_listeners.propertyMgr->stop();
  g_listeners.propertyMgr.reset();
}

void kyAeInitApp() {
  KyAeResourceScope resources;
  registerCommands();

  // The registry is already in g_docStateMgr when init runs, so code called from there gets it
  // through kyAeDocStateMgr instead of null.
  g_docStateMgr = std::make_unique<KyAeDocStateMgr>();
  g_docStateMgr->init();

  kyAeCreateReactorSingletons();

  kyAeRegisterClass(KyAeDrawableOverrule::gpDesc,
                    {L"KyAeDrawableOverrule", L"KyGiDrawableOverrule", 0, 0, 0,
                     &KyAeDrawableOverrule::pseudoConstructor});
  kyAeRegisterClass(KyAeSubEntityTraitsOverrule::gpDesc,
                    {L"KyAeSubEntityTraitsOverrule", L"KyGiSubEntityTraits"});
  kyAeRegisterClass(KyAeWorldDrawOverrule::gpDesc, {L"KyAeWorldDrawOverrule", L"KyGiWorldDraw"});
  kyAeRegisterClass(KyAeViewportDrawOverrule::gpDesc,
                    {L"KyAeViewportDrawOverrule", L"KyGiViewportDraw"});
  kyAeRegisterClass(KyDiBlockEditorContext::gpDesc,
                    {L"KyDiBlockEditorContext", L"KyDiContext", 0, 0, 0,
                     &KyDiBlockEditorContext::pseudoConstructor});
  kyAeRegisterClass(BEditContext::gpDesc, {L"BEditContext", L"KyEdUIContext"});
  // The specs give parents by name only; the hierarchy is built once, after the last of the six
  // registrations and before the context object below is made.
  kyrxBuildClassHierarchy();

  if (!g_diContext) {
    g_diContext = std::make_unique<KyDiBlockEditorContext>();
    KyDiContextManager::addContext(kDiContextName, g_diContext.get());
  }
}

void kyAeUnloadApp() {
  // term runs before the reset, so that kyAeDocStateMgr still answers the registry while it shuts
  // down.
  if (g_docStateMgr) {
    g_docStateMgr->term();
    g_docStateMgr.reset();
  }
  if (KyEdCommandStack* stack = commandStack()) stack->removeGroup(kKyAeCommandGroup);
  kyAeDeleteReactorSingletons();
  kyAeReleasePropertyPaletteInterface();

  kyAeRemoveClass(KyAeDrawableOverrule::gpDesc, L"KyAeDrawableOverrule");
  kyAeRemoveClass(KyAeSubEntityTraitsOverrule::gpDesc, L"KyAeSubEntityTraitsOverrule");
  kyAeRemoveClass(KyAeWorldDrawOverrule::gpDesc, L"KyAeWorldDrawOverrule");
  kyAeRemoveClass(KyAeViewportDrawOverrule::gpDesc, L"KyAeViewportDrawOverrule");
  kyAeRemoveClass(BEditContext::gpDesc, L"BEditContext");
  kyAeDeactivateParameterContext();
  // The context instance goes before its class, so that nothing done while removing it meets
  // a deleted class object.
  if (g_diContext) {
    // addContext got a bare pointer, so the name is taken out of the manager before the object is
    // deleted.
    KyDiContextManager::removeContext(kDiContextName);
    g_diContext.reset();
  }
  kyAeRemoveClass(KyDiBlockEditorContext::gpDesc, L"KyDiBlockEditorContext");
}

// The result of LoadString is not tested, so a missing id is not reported to the caller.
CString kyAeLoadString(unsigned id) {
  KyAeResourceScope resources;
  CString text;
  text.LoadString(id);
  return text;
}
