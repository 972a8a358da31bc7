// The parameters manager and its command contexts as the tests read them: the update lock's
// depth, the refreshes asked for with and without it, and what each context was told.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include "ky/kyparam.h"

// KyParameterManager since host start.
struct KyParameterManagerRecord {
  int lockDepth = 0;  // locks not released yet
  int refreshes = 0;  // refreshes run while no lock was held
  int deferred = 0;   // refreshes asked for under a lock
};
KY_HOST_API KyParameterManagerRecord kyedHostParameterManagerRecord();

// The calls of the command-context service that changed a context, since host start, by name
// without case; all 0 for a name never used.
struct KyParameterContextCounts {
  int registered = 0, unregistered = 0, activated = 0, deactivated = 0;
};
KY_HOST_API KyParameterContextCounts kyedHostParameterContextCounts(const wchar_t* name);
