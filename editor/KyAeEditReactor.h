// The edit listener interface open to other modules, and the module's one list of listeners.
// The events themselves (begin edit, end edit, save) arrive with the editor's edit feature.
#pragma once

#include "ky/kytypes.h"

class __attribute__((visibility("default"))) KyAeEditReactor {
 public:
  virtual ~KyAeEditReactor() = default;
};

class KyAeEditReactorMgr {
 public:
  // False for a null listener or one already listed: each listener hears every event once.
  bool addReactor(KyAeEditReactor* r) {
    if (!r || reactors_.contains(r)) return false;
    reactors_.append(r);
    return true;
  }
  bool removeReactor(KyAeEditReactor* r) { return r && reactors_.remove(r); }
  const KyArray<KyAeEditReactor*>& reactors() const { return reactors_; }

 private:
  KyArray<KyAeEditReactor*> reactors_{0, 8};
};

// Forwards the edit events to every block element of the edited block.
class KyAeElemEditReactor : public KyAeEditReactor {};
