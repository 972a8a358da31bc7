// A module that forgets to take back what it registered: a class, a service and a
// dynamic-input context.
#include "ky/kydi.h"
#include "ky/kyrx.h"

namespace {
struct LeakyContext : KyDiContext {};
LeakyContext gContext;

KyRxObject* makeLeaky() {
  return new KyRxObject();
}
}  // namespace

KY_DECLARE_MODULE()

KY_EXPORT int kyrxEntryPoint(int msg, void* appId) {
  if (msg == KyRx::kInitAppMsg) {
    kyrxDynamicLinker()->registerUnloadable(appId);
    newKyRxClass(L"KyTestLeakyClass", L"KyRxObject", 0, 0, 0, makeLeaky);
    kyrxRegisterService(L"KYTESTLEAKY");
    KyDiContextManager::addContext(L"KYTESTLEAKY", &gContext);
  }
  return KyRx::kRetOK;
}
