// A module built against another interface version of the host.
#include "ky/kyrx.h"

KY_EXPORT int kyrxGetApiVersion() {
  return kKyRxApiVersion + 41;
}

KY_EXPORT int kyrxEntryPoint(int msg, void* appId) {
  return KyRx::kRetOK;
}
