// The host's parameters manager and its command contexts: the update lock and refresh of the
// parameters' display, and the named command contexts a module registers and activates. Every
// lock, release, refresh and change of a context writes one event line.
#pragma once

#include <string>
#include <vector>

#include "ky/kytypes.h"

class KY_HOST_API KyParameterManager {
 public:
  // Nested: each lock needs its release. A release without a lock is recorded as a diagnostic.
  static void setQVTUpdateLock(bool lock);
  // A refresh asked for under the update lock writes its event line with "locked" at the end.
  static void refreshQVT(bool force);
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

 private:
  std::vector<std::wstring> registered_;
  std::vector<std::wstring> active_;
};
