// Small module-wide objects made when the library is loaded: an exit-only clean-up and the save
// evaluation callback.
#pragma once

#include "ky/kydbassoc.h"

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

// The evaluation callback of every network evaluation an edit runs: it asks the evaluation not
// to keep temporary fixed geometry.
class CBSaveEvalCallback : public KyDbAssocEvaluationCallback {
 public:
  CBSaveEvalCallback();
  KyDbEvalContext* getAdditionalData() const override { return &context_; }

 private:
  mutable KyDbEvalContext context_;
};

#include "ky/kydb.h"
#include "ky/kydbsubent.h"

// The null subentity path (no object, no subentity): what the host's highlight operations take
// for a whole entity.
const KyDbFullSubentPath& kyAeNullSubentPath();
CBSaveEvalCallback& kyAeSaveEvalCallback();
