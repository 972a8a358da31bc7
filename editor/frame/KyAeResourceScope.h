// Puts the module's resource handle on top of the host's resource stack for one scope, so that
// strings, icons and dialogs come from the module's resource module; every path out of the
// scope, an exception included, takes it off again.
#pragma once

#include "ky/kyap.h"

#include "editor/frame/KyAeModule.h"

class KyAeResourceScope {
 public:
  KyAeResourceScope() : pushed_(kyDocManagerPtr() != nullptr) {
    if (pushed_) kyDocManagerPtr()->pushResourceHandle(kyAeResourceInstance());
  }
  ~KyAeResourceScope() {
    if (pushed_) kyDocManagerPtr()->popResourceHandle();
  }
  KyAeResourceScope(const KyAeResourceScope&) = delete;
  KyAeResourceScope& operator=(const KyAeResourceScope&) = delete;

 private:
  bool pushed_;
};

// A string of the resource module, loaded under the module's resource handle; empty when the
// resource module has no string of that number.
CString kyAeLoadString(unsigned id);
