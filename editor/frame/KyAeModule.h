// Module-wide state of the block authoring module: the handles it was given, the resource
// module, and the entry points of its start and end.
#pragma once

#include "ky/kymfc.h"

class KyAeDocStateMgr;
class KyAeEditReactorMgr;
class KyAeElemEditReactor;
class KyAeBlockPropertyManager;

// The resource module: strings, icons and every other user-visible resource come from it.
HINSTANCE kyAeResourceInstance();
// The module's own library, as DllMain was given it.
HINSTANCE kyAeLibraryInstance();
// True from a successful message 1 until the module has been torn down again.
bool kyAeIsInitialised();

// The editor-state registry, null outside initialisation.
KyAeDocStateMgr* kyAeDocStateMgr();

// The listener holder's three objects, null outside initialisation.
KyAeEditReactorMgr* kyAeEditReactorMgr();
KyAeElemEditReactor* kyAeElemEditReactor();
KyAeBlockPropertyManager* kyAeBlockPropertyManager();

// The life cycle the host's module entry drives: initialisation, the unload request (refused
// while an edit or an undo marker needs the module) and the teardown before the host quits.
int kyAeInitialise(void* appId);
int kyAeUnloadRequest();
int kyAePreQuit();
// The library entry: 1 when the library is attached, 0 when it is detached.
KY_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, void*);
// A program that links the core without loading the module names the resource module itself.
void kyAeSetResourceInstance(HINSTANCE resources);

bool kyAeInitExtensionModule();
void kyAeInitApp();
void kyAeUnloadApp();
void kyAeCreateReactorSingletons();
void kyAeDeleteReactorSingletons();

// Set by BCPARAMETER when it has loaded the constraint manager, which the unload request then
// unloads again.
void kyAeSetConstraintManagerLoaded(bool loaded);
bool kyAeConstraintManagerLoaded();
// The one name under which the constraint manager is loaded and unloaded.
constexpr wchar_t kKyAeConstraintManagerModule[] = L"KyCmMgr.kyx";

// Module-wide names and keywords.
CString& kyAeSaveFolderKey();
CString& kyAeConstructionKeyword();
CString& kyAeActionBarKeyword();
const CString& kyAeStashBlockName();
const CString& kyAeDiscardBlockName();
