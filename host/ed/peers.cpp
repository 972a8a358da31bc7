// Checks and hooks of the database and input areas that the command loop uses after every
// command. They are reached weakly, so that the editor runs (without that check) in a host built
// without the area that provides one.
#include <string>
#include <vector>

#include "ed/peers.h"
#include "ky/kyedinput.h"
#include "ky/kytypes.h"
#include "ky/kywin.h"

KY_HOST_API int kydbHostOpenObjectCount() __attribute__((weak));
KY_HOST_API std::vector<std::wstring> kydbHostOpenObjects() __attribute__((weak));

// An empty set stays as it is: clearing it would tell the reactors of a change that is none.
void kyedPeerClearPickFirst(KyEdInputStream* in) {
  if (in && !in->pickfirst().isEmpty()) kyedSSSetFirst(nullptr, nullptr);
}

int kyedPeerOpenSelectionSets() {
  return kyedHostOpenSelectionSets();
}

int kyedPeerOpenObjectCount() {
  return kydbHostOpenObjectCount ? kydbHostOpenObjectCount() : 0;
}

std::vector<std::wstring> kyedPeerOpenObjects() {
  return kydbHostOpenObjects ? kydbHostOpenObjects() : std::vector<std::wstring>{};
}

int kyedPeerResourceStackDepth() {
  return kyHostResourceStackDepth();
}

void kyedPeerFlushRegen() {}
