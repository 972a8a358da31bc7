// The module's COM server object. While COM holds a lock on the module, the module has itself
// loaded through the host by its own path, so that the host keeps it initialised; the last
// unlock unloads it again.
#pragma once

#include "ky/kyatl.h"

class CKyxComModule : public CComModule {
 public:
  LONG Lock() override;
  LONG Unlock() override;
  bool loadedByCom() const { return loadedByCom_; }

 private:
  bool loadedByCom_ = false;
};

CKyxComModule& kyAeComModule();

// The class map of the module's one COM class.
const _ATL_OBJMAP_ENTRY* kyAeComObjectMap();
