// "KyParameter.kcx": the parameters module, built into the host and reached by name. Its entry
// point answers kRetOK to every message and, on message 1, registers the module as unloadable;
// it registers no service, class or command.
#include "kyhost/kyhost.h"
#include "kyhost/kyrxctl.h"
#include "ky/kyrx.h"

namespace {

int entry(int msg, void* appId) {
  if (msg == KyRx::kInitAppMsg) kyrxDynamicLinker()->registerUnloadable(appId);
  return KyRx::kRetOK;
}

void init() {
  kyrxHostAddStaticModule({L"KyParameter.kcx", entry, {}});
}

KyHostSubsystemRegistrar reg({"siblings.parameter", 50, init, nullptr, nullptr, nullptr, nullptr});

}  // namespace
