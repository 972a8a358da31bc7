// "KyParameter.kcx": the parameters module, built into the host and reached by name. It agrees
// to every message and may be unloaded, which is all its callers rely on for now.
#include "kyhost/kyhost.h"
#include "ky/kyrx.h"

namespace {

int entry(int msg, void* appId) {
  if (msg == KyRx::kInitAppMsg) kyrxDynamicLinker()->registerUnloadable(appId);
  return KyRx::kRetOK;
}

void init() {
  kyrxDynamicLinker()->addStaticModule({L"KyParameter.kcx", entry, {}});
}

KyHostSubsystemRegistrar reg({"siblings.parameter", 50, init, nullptr, nullptr, nullptr, nullptr});

}  // namespace
