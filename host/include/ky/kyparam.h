// The host's parameters manager and its command contexts: counted stand-ins that keep what they
// were told so that tests can read it back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ky/kytypes.h"

class KY_HOST_API KyParameterManager {
 public:
  // Nested: each lock needs its release. A release without a lock is recorded as a diagnostic.
  static void setQVTUpdateLock(bool lock);
  static void refreshQVT(bool force);

  static int updateLockDepth();
  static int refreshCount();       // refreshes run while no lock is held
  static int deferredRefreshes();  // refreshes asked for under a lock
};

// Contexts by name (without case). Activation is a stack: the active context is the one
// activated last that is still active.
class KY_HOST_API KyParameterCmdContextService {
 public:
  static KyParameterCmdContextService* instance();

  // False for an empty name or one registered already.
  bool registerContext(const wchar_t* name);
  // False for a name not registered; an active one is deactivated first.
  bool unregisterContext(const wchar_t* name);
  // False for a name not registered or already active.
  bool activateContext(const wchar_t* name);
  // False for a name not active.
  bool deactivateContext(const wchar_t* name);

  // "" when no context is active.
  std::wstring activeContext() const;
  bool isRegistered(const wchar_t* name) const;
  struct Counts {
    int registered = 0, unregistered = 0, activated = 0, deactivated = 0;
  };
  Counts counts(const wchar_t* name) const;

 private:
  std::map<std::wstring, Counts> counts_;  // by upper-case name
  std::vector<std::wstring> registered_;
  std::vector<std::wstring> active_;
};
