#include "editor/events/KyAeEnvironment.h"

#include "ky/kyrx.h"

#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/frame/KyAeModule.h"
#include "editor/edit/KyAeRecovery.h"

KY_EXPORT KyAeEnvironment* kyedGetAeEnvironment(KyApDocument* doc) {
  // A caller that reached this library without the host having started it as a module (the
  // library mapped, message 1 never sent) has the host load it first. A module that is running
  // already is not loaded a second time: that would only raise its load count.
  if (!kyrxServiceIsRegistered(L"KYAUTHENVIRON") && !kyAeIsInitialised())
    kyrxLoadModule(L"KyAuthEnviron.kyx", false, false);
  if (KyAeDocStateMgr::addDocument(doc) != Zelv::eOk) return nullptr;
  KyAeDocState* state = KyAeDocStateMgr::docState(doc);
  KyAeEnvironment* env = state ? state->environment() : nullptr;
  if (env) env->markHandedOut();
  return env;
}

// Called by the host once a drawing is open: an edit cut short in it is repaired. 1 when a stash
// was swapped back.
KY_EXPORT int kyAeRecoverCheck() {
  return kyAeRecoverInterruptedSession();
}
