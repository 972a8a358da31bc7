// The module frame: the globals made when the library is loaded (in this order, destroyed in
// the reverse order), the library entry and the life cycle the host's module entry point drives.
#include "editor/frame/KyAeModule.h"

#include "ky/kyap.h"
#include "ky/kyed.h"
#include "ky/kyrx.h"
#include "ky/kyut.h"

#include "authoring/KyAeUsageKeywords.h"
#include "constraints/KyAePendingWatchSet.h"
#include "editor/util/KyAeBlockPreview.h"
#include "editor/frame/KyAeComModule.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/frame/KyAeModuleGlobals.h"
#include "editor/frame/KyAeTempFile.h"
#include "presentation/KyAeBlockPropertyPalette.h"
#include "presentation/KyAeDrawableOverrule.h"

namespace {

// The numbers give the order of construction; destruction runs from 14 back to 1, so g_tempFiles
// outlives the others. Moving a line changes both orders.
KyAeTempFile g_tempFiles;                                                      // 1
CString g_saveFolderKey(L"BEditWBlockSavePath");                               // 2
KyAeExitHook g_releasePaletteInterface(&kyAeReleasePropertyPaletteInterface);  // 3
CKyxComModule g_comModule;                                                     // 4
CString g_constructionKeyword;                                                 // 5
KyAeDrawableOverrule g_drawableOverrule;                                       // 6
KyAeExitHook g_freeUsageKeywords(&kyAeFreeUsageKeywords);                      // 7
CString g_actionBarKeyword;                                                    // 8
// Two separate objects with the same text: kyAeStashBlockName answers this one and
// kyAeDiscardBlockName the next, so a change to one does not carry over.
const CString g_stashName(L"*U");                                              // 9
const CString g_discardName(L"*U");                                            // 10
CBSaveEvalCallback g_saveEvalCallback;                                         // 11
KyAeExitHook g_freePreviewLibrary(&kyAeFreePreviewLibrary);                    // 12
KyAePendingWatchSet g_pendingWatchSet;                                         // 13
const KyDbFullSubentPath g_nullSubentPath;                                     // 14

HINSTANCE g_libraryInstance = nullptr;
HINSTANCE g_resourceInstance = nullptr;
void* g_appId = nullptr;
AFX_EXTENSION_MODULE g_extensionModule = {};
// The module's own initialisation, independent of who else registers "KYAUTHENVIRON": the
// teardown follows this flag, and only the service object the module made is deleted.
bool g_initialised = false;
KyRxService* g_ownService = nullptr;
bool g_parameterModuleLoaded = false;
bool g_constraintManagerLoaded = false;

constexpr wchar_t kResourceModule[] = L"KyAuthEnvironRes.dll";
constexpr wchar_t kParameterModule[] = L"KyParameter.kcx";
constexpr wchar_t kServiceName[] = L"KYAUTHENVIRON";

}  // namespace

// Succeeds at once when already initialised. Without the resource library it returns kRetError
// before anything is registered, so there is nothing to undo. g_initialised is set last, so
// kyAeIsInitialised still answers false while the steps run.
int kyAeInitialise(void* appId) {
  if (g_initialised) return KyRx::kRetOK;
  g_resourceInstance = LoadLibraryW(kResourceModule);
  if (!g_resourceInstance) {
    // GetLastError is read before another call can overwrite it. The text is a literal because the
    // strings of the resource library cannot be had here.
    const KyString reason = KyUt::GetSystemErrorMessage(GetLastError());
    CString text;
    text.Format(L"FATAL ERROR: Unable to load file '%s'. %s.\nPress OK to abort.", kResourceModule,
                static_cast<const wchar_t*>(reason));
    AfxMessageBox(text, MB_ICONERROR);
    return KyRx::kRetError;
  }
  kyAeInitExtensionModule();
  // A failed load does not stop the start; the result only decides whether kyAeUnloadRequest
  // unloads the module later.
  g_parameterModuleLoaded = kyrxLoadModule(kParameterModule, false, false);
  kyrxDynamicLinker()->registerUnloadable(appId);
  kyrxDynamicLinker()->registerDocumentAware(appId);
  kyAeInitApp();
  g_appId = appId;
  if (!kyrxServiceIsRegistered(kServiceName)) g_ownService = kyrxRegisterService(kServiceName);
  g_initialised = true;
  return KyRx::kRetOK;
}

namespace {

// Undoes kyAeInitialise, with the service first and the resource library freed only after
// kyAeUnloadApp has run. The modules loaded along the way stay loaded; kyAeUnloadRequest deals
// with them.
void tearDown() {
  if (g_ownService) {
    KyRxDictionary* services = kyrxServiceDictionary();
    // The entry is removed only while it is still the module's own object; one put there since by
    // someone else stays, and the module's object is deleted either way.
    if (services->at(kServiceName) == g_ownService) services->remove(kServiceName);
    delete g_ownService;
    g_ownService = nullptr;
  }
  kyAeUnloadApp();
  FreeLibrary(g_resourceInstance);
  g_resourceInstance = nullptr;
  if (g_extensionModule.bInitialized) {
    AfxTermExtensionModule(g_extensionModule, FALSE);
    // Cleared so that a later kyAeInitialise sets the extension module up again with the newly
    // loaded resource library.
    g_extensionModule.bInitialized = FALSE;
  }
  g_initialised = false;
}

}  // namespace

int kyAePreQuit() {
  if (g_initialised) tearDown();
  return KyRx::kRetOK;
}

// Refuses with kRetError, before changing anything, while the registry has documents or undo
// markers; one document on record is enough. A null registry, as before initialisation, does not
// block the request.
int kyAeUnloadRequest() {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (mgr && (mgr->documentCount() > 0 || mgr->holdsUndoMarkers())) return KyRx::kRetError;
  // Everything that may call into the modules the module loaded goes first, then those modules.
  const bool unloadParameters = g_parameterModuleLoaded;
  kyAePreQuit();
  if (unloadParameters) kyrxUnloadModule(kParameterModule, false);
  g_parameterModuleLoaded = false;
  if (g_constraintManagerLoaded) kyrxUnloadModule(kKyAeConstraintManagerModule, false);
  g_constraintManagerLoaded = false;
  return KyRx::kRetOK;
}

HINSTANCE kyAeResourceInstance() {
  return g_resourceInstance;
}
// tearDown frees whichever handle is held here at that moment, while hResource in the extension
// module keeps the copy made when it was set up.
void kyAeSetResourceInstance(HINSTANCE resources) {
  g_resourceInstance = resources;
}
HINSTANCE kyAeLibraryInstance() {
  return g_libraryInstance;
}
bool kyAeIsInitialised() {
  return g_initialised;
}
void kyAeSetConstraintManagerLoaded(bool loaded) {
  g_constraintManagerLoaded = loaded;
}
bool kyAeConstraintManagerLoaded() {
  return g_constraintManagerLoaded;
}
CString& kyAeSaveFolderKey() {
  return g_saveFolderKey;
}
CString& kyAeConstructionKeyword() {
  return g_constructionKeyword;
}
CString& kyAeActionBarKeyword() {
  return g_actionBarKeyword;
}
const CString& kyAeStashBlockName() {
  return g_stashName;
}
const CString& kyAeDiscardBlockName() {
  return g_discardName;
}
KyAeTempFile& kyAeTempFiles() {
  return g_tempFiles;
}
CKyxComModule& kyAeComModule() {
  return g_comModule;
}
KyAeDrawableOverrule& kyAeDrawableOverrule() {
  return g_drawableOverrule;
}
KyAePendingWatchSet& kyAePendingWatchSet() {
  return g_pendingWatchSet;
}
const KyDbFullSubentPath& kyAeNullSubentPath() {
  return g_nullSubentPath;
}
CBSaveEvalCallback& kyAeSaveEvalCallback() {
  return g_saveEvalCallback;
}

bool kyAeInitExtensionModule() {
  if (g_extensionModule.bInitialized) return true;
  if (AfxInitExtensionModule(g_extensionModule, g_resourceInstance)) {
    g_extensionModule.hResource = g_resourceInstance;
    // MFC takes this object over: its constructor links it into the library list and
    // AfxTermExtensionModule deletes it, so no pointer is kept.
    new CDynLinkLibrary(g_extensionModule);
  }
  return g_extensionModule.bInitialized;
}

// Reason 1 is loading and 0 unloading; other reasons just answer TRUE. g_libraryInstance has to be
// set before COM takes its first lock, because CKyxComModule uses it to find the module's own
// path.
KY_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == 1) {
    g_comModule.Init(kyAeComObjectMap(), instance);
    DisableThreadLibraryCalls(instance);
    g_libraryInstance = instance;
  } else if (reason == 0) {
    g_comModule.Term();
  }
  return TRUE;
}
