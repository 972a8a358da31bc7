// A module whose initialisation fails after it registered a service.
#include "ky/kyrx.h"

KY_DECLARE_MODULE()

KY_EXPORT int kyrxEntryPoint(int msg, void* appId) {
  if (msg == KyRx::kInitAppMsg) {
    kyrxRegisterService(L"KYTESTFAILINIT");
    return KyRx::kRetError;
  }
  return KyRx::kRetOK;
}
