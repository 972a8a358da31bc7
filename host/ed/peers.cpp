// What the command loop asks of the database, input and runtime areas around every command.
#include <string>
#include <vector>

#include "ed/peers.h"
#include "ky/kydb.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"
#include "ky/kytypes.h"
#include "ky/kywin.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyresstack.h"

// The pick-first set is the document's own, held by its input stream. An empty set stays as it
// is: clearing it would tell the reactors of a change that is none.
void kyedPeerClearPickFirst(KyEdInputStream* in) {
  if (!in || in->pickfirst().isEmpty()) return;
  in->setPickfirst(KyDbObjectIdArray());
  if (KyEditor* e = kyedEditor()) KyEdFire::pickfirstModified(*e);
}

int kyedPeerOpenSelectionSets() {
  return kyedHostOpenSelectionSets();
}

int kyedPeerOpenObjectCount() {
  return kydbHostOpenObjectCount();
}

std::vector<std::wstring> kyedPeerOpenObjects() {
  return kydbHostOpenObjects();
}

int kyedPeerResourceStackDepth() {
  return kyHostResourceStackDepth();
}

void kyedPeerFlushRegen() {
  kydbHostFlushRegen();
}
