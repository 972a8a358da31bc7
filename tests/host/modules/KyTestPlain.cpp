// A well-behaved module: it records every message in the host's event log, registers a service
// at initialisation and takes it back at unload and pre-quit, and can be told to refuse unload.
#include <dlfcn.h>

#include "kyhost/kyhost.h"
#include "ky/kymfc.h"
#include "ky/kyrx.h"

namespace {
int gRefuseUnload = 0;
KyRxService* gService = nullptr;

void dropService() {
  if (!gService) return;
  kyrxServiceDictionary()->remove(L"KYTESTPLAIN");
  delete gService;
  gService = nullptr;
}
}  // namespace

KY_DECLARE_MODULE()

KY_EXPORT int kyrxEntryPoint(int msg, void* appId) {
  kyHostEvent(L"KyTestPlain message " + std::to_wstring(msg));
  switch (msg) {
    case KyRx::kInitAppMsg:
      kyrxDynamicLinker()->registerUnloadable(appId);
      gService = kyrxRegisterService(L"KYTESTPLAIN");
      break;
    case KyRx::kUnloadAppMsg:
      if (gRefuseUnload) return KyRx::kRetError;
      dropService();
      break;
    case KyRx::kPreQuitMsg:
      dropService();
      break;
    default:
      break;
  }
  return KyRx::kRetOK;
}

KY_EXPORT void kyTestRefuseUnload(int refuse) {
  gRefuseUnload = refuse;
}

// Unloads this very module from its own code, then reports whether its library was still mapped
// when the unload returned: 2 unloaded and mapped, 1 unloaded and gone, 0 refused.
KY_EXPORT int kyTestUnloadSelf(const char* ownPath) {
  bool unloaded = kyrxUnloadModule(L"KyTestPlain.kyx");
  void* h = dlopen(ownPath, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return unloaded ? (h ? 2 : 1) : 0;
}

// Asks for a library as this module's own code would, so the search starts beside this module.
KY_EXPORT HINSTANCE kyTestLoadLibrary(const wchar_t* name) {
  HINSTANCE h = LoadLibraryW(name);
  asm volatile("");  // keeps the call out of tail position, so its return address is ours
  return h;
}

// Loads a module as this module's own code would, so the search starts beside this module.
KY_EXPORT bool kyTestLoadModule(const wchar_t* name) {
  bool loaded = kyrxLoadModule(name, false);
  asm volatile("");
  return loaded;
}
