// The module's entry point, built only into the loaded module: the host's module entry, the
// version handshake and the library entry the platform's loader would run.
#include "ky/kyrx.h"
#include "ky/kywin.h"

#include "editor/frame/KyAeModule.h"

KY_EXPORT int kyrxEntryPoint(int msg, void* appId) {
  switch (msg) {
    case KyRx::kInitAppMsg:
      return kyAeInitialise(appId);
    case KyRx::kUnloadAppMsg:
      return kyAeUnloadRequest();
    case KyRx::kPreQuitMsg:
      return kyAePreQuit();
    default:
      return KyRx::kRetOK;
  }
}

KY_DECLARE_MODULE()

namespace {
// Linked after the core, so that the library entry runs after every global of the module is
// made and before any of them is destroyed, as the platform's loader does it.
struct KyAeDllMainShim {
  KyAeDllMainShim() : self(kyHostModuleHandleOf(reinterpret_cast<const void*>(&kyrxEntryPoint))) {
    DllMain(self, 1, nullptr);
  }
  ~KyAeDllMainShim() { DllMain(self, 0, nullptr); }
  HINSTANCE self;
} g_dllMainShim;
}  // namespace
