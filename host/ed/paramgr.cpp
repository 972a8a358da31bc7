// The parameters manager and its command contexts; what they were told is kept for
// kyhost/kyparamctl.h.
#include <algorithm>
#include <cwctype>
#include <map>

#include "kyhost/kyhost.h"
#include "kyhost/kyparamctl.h"
#include "ky/kyparam.h"

namespace {

// lockDepth counts nested locks and is never negative. refreshes and deferred split the refresh
// calls by whether a lock was held.
struct ManagerState {
  int lockDepth = 0;
  int refreshes = 0;
  int deferred = 0;
};
ManagerState gManager;
KyParameterCmdContextService* gService = nullptr;
// An entry outlives the registration of its context, so the counts can still be read after it was
// unregistered; init and term empty the map.
std::map<std::wstring, KyParameterContextCounts> gCounts;  // by upper-case name

// Makes names case-insensitive, and turns null into the empty name that registration refuses.
std::wstring upper(const wchar_t* name) {
  std::wstring s = name ? name : L"";
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

void init() {
  gManager = {};
  gCounts.clear();
  gService = new KyParameterCmdContextService;
}

void term() {
  delete gService;
  gService = nullptr;
  gManager = {};
  gCounts.clear();
}

const KyHostSubsystemRegistrar gRegistrar({"ed.paramgr", 43, &init, nullptr, nullptr, nullptr,
                                           &term});

}  // namespace

void KyParameterManager::setQVTUpdateLock(bool lock) {
  if (lock) {
    ++gManager.lockDepth;
  } else if (gManager.lockDepth > 0) {
    // After two locks, one release leaves depth 1 and refreshes are still deferred. A release at
    // depth 0 changes nothing, and is reported as a diagnostic instead of an event.
    --gManager.lockDepth;
  } else {
    kyHostDiag(KyDiag::kOther, L"parameters manager: update lock released without a lock");
    return;
  }
  kyHostEvent(std::wstring(L"parameterManager lock ") + (lock ? L"on " : L"off ") +
              std::to_wstring(gManager.lockDepth));
}

// force only alters the log text: a forced refresh under a lock still counts as deferred.
// Releasing the lock leaves both counts as they are.
void KyParameterManager::refreshQVT(bool force) {
  if (gManager.lockDepth > 0)
    ++gManager.deferred;
  else
    ++gManager.refreshes;
  kyHostEvent(std::wstring(L"parameterManager refresh") + (force ? L" forced" : L"") +
              (gManager.lockDepth > 0 ? L" locked" : L""));
}

KyParameterManagerRecord kyedHostParameterManagerRecord() {
  return {gManager.lockDepth, gManager.refreshes, gManager.deferred};
}

KyParameterCmdContextService* KyParameterCmdContextService::instance() {
  return gService;
}

// An empty name or one already registered in any letter case is refused, without a count or an
// event.
bool KyParameterCmdContextService::registerContext(const wchar_t* name) {
  std::wstring n = upper(name);
  if (n.empty() || isRegistered(name)) return false;
  registered_.push_back(n);
  ++gCounts[n].registered;
  kyHostEvent(L"parameterContext register " + n);
  return true;
}

bool KyParameterCmdContextService::unregisterContext(const wchar_t* name) {
  std::wstring n = upper(name);
  if (!isRegistered(name)) return false;
  // Deactivating first keeps active_ a subset of registered_, and puts the deactivate event before
  // the unregister event.
  if (std::find(active_.begin(), active_.end(), n) != active_.end()) deactivateContext(name);
  // The iterator is valid because isRegistered has just found the name.
  registered_.erase(std::find(registered_.begin(), registered_.end(), n));
  ++gCounts[n].unregistered;
  kyHostEvent(L"parameterContext unregister " + n);
  return true;
}

// A name is held in active_ at most once, so one deactivation is enough to end it. The order of
// activation is kept for activeContext.
bool KyParameterCmdContextService::activateContext(const wchar_t* name) {
  std::wstring n = upper(name);
  if (!isRegistered(name) || std::find(active_.begin(), active_.end(), n) != active_.end())
    return false;
  active_.push_back(n);
  ++gCounts[n].activated;
  kyHostEvent(L"parameterContext activate " + n);
  return true;
}

// The context need not be the latest: with A and then B active, removing A leaves B in front.
bool KyParameterCmdContextService::deactivateContext(const wchar_t* name) {
  std::wstring n = upper(name);
  auto it = std::find(active_.begin(), active_.end(), n);
  if (it == active_.end()) return false;
  active_.erase(it);
  ++gCounts[n].deactivated;
  kyHostEvent(L"parameterContext deactivate " + n);
  return true;
}

// The latest activation that is still active wins: after A and B, deactivating B brings A back.
// Empty means none.
std::wstring KyParameterCmdContextService::activeContext() const {
  return active_.empty() ? std::wstring() : active_.back();
}

bool KyParameterCmdContextService::isRegistered(const wchar_t* name) const {
  std::wstring n = upper(name);
  return !n.empty() && std::find(registered_.begin(), registered_.end(), n) != registered_.end();
}

// find is used because operator[] would add an entry for each unknown name asked about.
KyParameterContextCounts kyedHostParameterContextCounts(const wchar_t* name) {
  auto it = gCounts.find(upper(name));
  return it == gCounts.end() ? KyParameterContextCounts{} : it->second;
}
