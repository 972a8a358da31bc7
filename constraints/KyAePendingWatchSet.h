// Watched objects whose changes wait for delivery to the host's parameters manager. Watching
// and delivery arrive with the parameters-manager feature; the set starts empty.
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

// Switches the block editor's context of the parameters manager off. The context itself is
// made by the parameters-manager feature; before that there is none to switch off.
inline void kyAeDeactivateParameterContext() {}
