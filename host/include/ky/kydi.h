// Dynamic input: contexts by name. A context added by a caller stays the caller's; a context
// the manager made on request (getContext with create) is the manager's and dies with it.
#pragma once

#include <string>

#include "ky/kyrx.h"

class KY_HOST_API KyDiContext : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDiContext);
  ~KyDiContext() override;
};

class KY_HOST_API KyDiContextManager {
 public:
  // eDuplicateKey when the name is taken, eInvalidInput for a null context or an empty name.
  static Zelv::ErrorStatus addContext(const wchar_t* name, KyDiContext* context);
  // eKeyNotFound when no context has the name; a caller's context is handed back untouched.
  static Zelv::ErrorStatus removeContext(const wchar_t* name);
  static KyDiContext* getContext(const wchar_t* name, bool create = false);
};
