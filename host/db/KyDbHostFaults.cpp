/*
 * Makes a chosen step of the database's work fail on its nth call, for hosts that exercise error
 * paths. Arming sets a countdown in one shared state, the hooks count it down and fire once, and a
 * tally records each firing. Write opens are armed for a single object.
 */
#include "kyhost/kydbfault.h"

#include <array>

#include "kyhost/kyhost.h"

namespace {

// Takes kElementEntityMgr as the last step; a step added after it would be ignored.
constexpr size_t kSteps = static_cast<size_t>(KyDbHostStep::kElementEntityMgr) + 1;

struct Faults {
  std::array<int, kSteps> armed{};  // calls left until the failing one; 0 disarmed
  std::array<int, kSteps> fired{};
  KyDbObjectId openId;  // the object whose write open is armed
};
Faults gFaults;

size_t index(KyDbHostStep s) {
  return static_cast<size_t>(s);
}

// Armed with 3, it answers false, false, true, then false until armed again.
bool countDown(int& left) {
  return left > 0 && --left == 0;
}

void faultsReset() {
  gFaults = Faults{};
}

// Before every other subsystem, so that no start-up work meets an armed hook.
KyHostSubsystemRegistrar gFaultSubsystem({"db-faults", 19, &faultsReset, nullptr, nullptr, nullptr,
                                          &faultsReset});

}  // namespace

void kydbHostFailAt(KyDbHostStep step, int n) {
  if (index(step) >= kSteps || step == KyDbHostStep::kOpenForWrite) return;
  gFaults.armed[index(step)] = n > 0 ? n : 0;
}

void kydbHostFailOpenForWrite(KyDbObjectId id, int n) {
  const size_t i = index(KyDbHostStep::kOpenForWrite);
  gFaults.armed[i] = (n > 0 && !id.isNull()) ? n : 0;
  gFaults.openId = gFaults.armed[i] ? id : KyDbObjectId();
}

void kydbHostDisarmFaults() {
  // The tallies of fired faults survive this; faultsReset clears them too.
  gFaults.armed = {};
  gFaults.openId = KyDbObjectId();
}

int kydbHostFaultsFired(KyDbHostStep step) {
  return index(step) < kSteps ? gFaults.fired[index(step)] : 0;
}

bool kydbHostFaultFires(KyDbHostStep step) {
  const size_t i = index(step);
  if (i >= kSteps || step == KyDbHostStep::kOpenForWrite) return false;
  if (!countDown(gFaults.armed[i])) return false;
  ++gFaults.fired[i];
  return true;
}

bool kydbHostOpenFaultFires(KyDbObjectId id) {
  const size_t i = index(KyDbHostStep::kOpenForWrite);
  // Opens of other objects do not use up the countdown.
  if (id.isNull() || id != gFaults.openId) return false;
  if (!countDown(gFaults.armed[i])) return false;
  gFaults.openId = KyDbObjectId();
  ++gFaults.fired[i];
  return true;
}
