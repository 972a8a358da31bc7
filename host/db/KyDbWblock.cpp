// Writing blocks and entities into a new database on the clone engine.
#include "db/KyDbInternal.h"
#include "ky/kydb.h"

Zelv::ErrorStatus KyDbDatabase::wblock(KyDbDatabase*& out, KyDbObjectId) {
  out = nullptr;
  return Zelv::eNotImplementedYet;
}

Zelv::ErrorStatus KyDbDatabase::wblock(KyDbDatabase*& out, const KyDbObjectIdArray&,
                                       const KyGePoint3d&) {
  out = nullptr;
  return Zelv::eNotImplementedYet;
}
