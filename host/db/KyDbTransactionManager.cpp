#include "ky/kydbtrans.h"

namespace {
int gFlushes = 0;
KyDbTransactionManager gManager;
}  // namespace

Zelv::ErrorStatus KyDbTransactionManager::flushGraphics() {
  ++gFlushes;
  kydbHostFlushRegen();
  return Zelv::eOk;
}

int KyDbTransactionManager::flushCount() {
  return gFlushes;
}

KyDbTransactionManager* kydbTransactionManager(KyDbDatabase* db) {
  return db ? &gManager : nullptr;
}
