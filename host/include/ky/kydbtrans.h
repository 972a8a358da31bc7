// The transaction manager of a drawing, as far as the editor's callers need it: drawing the
// queued regenerations at once instead of at the end of the command.
#pragma once

#include "ky/kydb.h"

class KY_HOST_API KyDbTransactionManager {
 public:
  // Draws every queued regeneration now.
  Zelv::ErrorStatus flushGraphics();
};

// The database's transaction manager; null for a null database.
KY_HOST_API KyDbTransactionManager* kydbTransactionManager(KyDbDatabase* db);
