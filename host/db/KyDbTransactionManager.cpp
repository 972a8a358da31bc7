/*
 * Counts graphics flushes, passes each one to the host's regen, and hands the same manager to
 * every non-null database.
 */
#include "ky/kydbtrans.h"
#include "kyhost/kydbctl.h"

namespace {
int gFlushes = 0;
KyDbTransactionManager gManager;
}  // namespace

Zelv::ErrorStatus KyDbTransactionManager::flushGraphics() {
  ++gFlushes;
  kydbHostFlushRegen();
  return Zelv::eOk;
}

int kydbHostFlushCount() {
  return gFlushes;
}

KyDbTransactionManager* kydbTransactionManager(KyDbDatabase* db) {
  return db ? &gManager : nullptr;
}
