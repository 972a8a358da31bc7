// Small module-wide objects made when the library is loaded: an exit-only clean-up and the save
// evaluation callback. The callback's work arrives with the block save.
#pragma once

// Runs a clean-up when the module's globals are destroyed; makes nothing.
class KyAeExitHook {
 public:
  explicit KyAeExitHook(void (*fn)()) : fn_(fn) {}
  ~KyAeExitHook() { fn_(); }
  KyAeExitHook(const KyAeExitHook&) = delete;
  KyAeExitHook& operator=(const KyAeExitHook&) = delete;

 private:
  void (*fn_)();
};

class CBSaveEvalCallback {};

#include "ky/kydb.h"

// A path to a subentity: the chain of object ids and the subentity's kind and index. The null
// path (no object, no subentity) is what the host's highlight operations take for a whole
// entity.
struct KyAeSubentPath {
  KyDbObjectIdArray objectIds;
  int subentType = 0;
  long subentIndex = 0;
};
const KyAeSubentPath& kyAeNullSubentPath();
CBSaveEvalCallback& kyAeSaveEvalCallback();
