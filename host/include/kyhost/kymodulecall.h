// The guard around every host call into module code.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include "ky/kyrx.h"

// Depth of host calls into module code now running (KyHostModuleCall).
KY_HOST_API int kyrxModuleCallDepth();

// Every host call into module code (entry points, command handlers, reactor notifications,
// idle callbacks) runs inside one of these, so that a module unloaded from inside its own
// code is unmapped only when the outermost call has returned.
class KY_HOST_API KyHostModuleCall {
 public:
  KyHostModuleCall();
  ~KyHostModuleCall();
  KyHostModuleCall(const KyHostModuleCall&) = delete;
  KyHostModuleCall& operator=(const KyHostModuleCall&) = delete;
};
