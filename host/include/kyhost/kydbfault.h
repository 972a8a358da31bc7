// Failure injection for tests: the n-th call of a named host step from now fails once. A fired
// hook answers the step's usual failure status and changes nothing. Host start and quit disarm
// every hook. (kydbHostFailCloneAt below fails the n-th object copied inside a clone
// instead, once the clone has begun.)
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include "ky/kydb.h"

enum class KyDbHostStep {
  kDeepCloneObjects,           // KyDbDatabase::deepCloneObjects: eOutOfMemory
  kSwapBlockEntities,          // kydbSwapBlockEntities: eWasOpenForWrite
  kOpenForWrite,               // an open for write of the armed object: eWasOpenForWrite, or
                               // eWasOpenForRead when it is an upgradeOpen from read
  kCreateExtensionDictionary,  // KyDbObject::createExtensionDictionary: eOutOfMemory
  kCreateGraph,                // KyDbEvalGraph::createGraph: eOutOfMemory
  kSetXData,                   // KyDbObject::setXData: eOutOfMemory
  kElementEntityMgr,           // kydbGetBlockElementEntityMgr: answers null
};

// Arms a step: the n-th call from now (1 = the next) fails; 0 disarms it. For kOpenForWrite
// use kydbHostFailOpenForWrite.
KY_HOST_API void kydbHostFailAt(KyDbHostStep step, int n);
// Arms the n-th open for write of one object from now (opens of other objects do not count).
KY_HOST_API void kydbHostFailOpenForWrite(KyDbObjectId id, int n);
KY_HOST_API void kydbHostDisarmFaults();
// How many times a step's hook has fired since host start.
KY_HOST_API int kydbHostFaultsFired(KyDbHostStep step);

// Called once at the top of each hooked host function: true when this call is to fail.
KY_HOST_API bool kydbHostFaultFires(KyDbHostStep step);
KY_HOST_API bool kydbHostOpenFaultFires(KyDbObjectId id);

// The n-th object copied inside a clone from now on (1 = the next, sub-objects counted) fails
// with eOutOfMemory, once; 0 disarms it. Host start and quit disarm it.
KY_HOST_API void kydbHostFailCloneAt(int n);
