// Watched objects whose changes wait for delivery to the host's parameters manager; one set
// for the module, empty at load.
#pragma once

#include <set>

#include "ky/kydb.h"

class KyAePendingWatchSet {
 public:
  bool isEmpty() const { return ids_.empty(); }
  void clear() { ids_.clear(); }

 private:
  std::set<KyDbObjectId> ids_;
};

KyAePendingWatchSet& kyAePendingWatchSet();

// Switches the block editor's context of the parameters manager off again when the refresh of
// the parameters manager made it active (editor/state/KyAeDisplayState.cpp).
void kyAeDeactivateParameterContext();
