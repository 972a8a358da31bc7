// What the host's internal services were asked, and the viewport field they clear.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include "ky/kyap.h"
#include "ky/kyedsvc.h"

// Calls of KyEdInternalServices since host start.
struct KyEdInternalServicesRecord {
  int afterSwapCalls = 0;
  int idMapCalls = 0;
  int regenCalls = 0;
  int lastIdMapSize = 0;
};
KY_HOST_API const KyEdInternalServicesRecord& kyedHostInternalServicesRecord();

// What a document's dynamic-input manager was told; all 0 for null.
struct KyEdDynInputRecord {
  int lastContext = 0;
  int switches = 0;
};
KY_HOST_API KyEdDynInputRecord kyedHostDynInputRecord(const CKyDynInput* manager);

// The current viewport's pending-update field, which every view change sets.
KY_HOST_API bool kyedHostViewportPendingUpdate(const KyApDocument* doc);
