// The host's internal services, its database globals and its dynamic-input manager: recorders
// whose calls the host answers without effects a module relies on.
#pragma once

#include <string>

#include "ky/kyap.h"
#include "ky/kydb.h"

class KyDbIdMapping;

// One set of globals for the host's drawing display. The display flag is on except while a full
// regeneration runs through the internal services.
class KY_HOST_API KyEdDatabaseGlobals {
 public:
  bool displayFlag() const { return displayFlag_; }
  void setDisplayFlag(bool on) { displayFlag_ = on; }
  // The current document's viewport; null without a document.
  const KyApDocument::View* currentViewport() const;
  // The dynamic-input context of the current viewport: its CVPORT number; 0 without one.
  int currentViewportContext() const;

 private:
  bool displayFlag_ = true;
};
KY_HOST_API KyEdDatabaseGlobals* kyedDatabaseGlobals();

// Reached through the host application services. Every operation writes one event line
// ("internalServices <operation> ...").
class KY_HOST_API KyEdInternalServices {
 public:
  // After model space's content was swapped with a block's.
  void afterModelSpaceSwap();
  // The id map of a clone before block references are refreshed.
  void takeIdMap(const KyDbIdMapping& idMap);
  // The current viewport as these services give it: the current document's; null without one.
  const KyApDocument::View* currentViewport() const;
  // Clears the current viewport's pending-update field; false without a current viewport.
  bool clearCurrentViewportField();
  // A full regeneration of the current document, with the globals' display flag held off
  // meanwhile and put back afterwards. False without a document.
  bool regenAll();
};
KY_HOST_API KyEdInternalServices* kyedInternalServices(
    const KyDbHostApplicationServices* services = kydbHostApplicationServices());

// The dynamic-input manager of the current document.
class KY_HOST_API CKyDynInput {
 public:
  void contextSwitched(int context);

 private:
  int last_ = 0;
  int switches_ = 0;
  friend struct KyEdDynInputAccess;
};
// Null without a document.
KY_HOST_API CKyDynInput* kyedGetCurDynInputManager();
