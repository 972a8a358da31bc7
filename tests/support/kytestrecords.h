// Symbol-table records the tests make in a drawing, each added to its table and closed again.
#pragma once

#include <gtest/gtest.h>

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

// A block record; an external reference when xrefPath is given, holding one line from the
// origin along x when lineLength is not zero (written while the record is first open).
inline KyDbObjectId kyTestAddBlock(KyDbDatabase* db, const wchar_t* name, double lineLength = 0,
                                   const wchar_t* xrefPath = nullptr) {
  KyDbBlockTable* t = nullptr;
  EXPECT_EQ(db->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
  if (!t) return KyDbObjectId::kNull;
  auto* rec = new KyDbBlockTableRecord;
  EXPECT_EQ(rec->setName(name), Zelv::eOk);
  if (xrefPath) {
    EXPECT_EQ(rec->setPathName(xrefPath), Zelv::eOk);
  }
  KyDbObjectId id;
  EXPECT_EQ(t->add(id, rec), Zelv::eOk);
  if (lineLength != 0) {
    auto* line = new KyDbLine({0, 0, 0}, {lineLength, 0, 0});
    EXPECT_EQ(rec->appendKyDbEntity(line), Zelv::eOk);
    line->close();
  }
  rec->close();
  t->close();
  return id;
}

inline KyDbObjectId kyTestAddLayer(KyDbDatabase* db, const wchar_t* name, bool frozen, bool off,
                                   bool locked) {
  KyDbLayerTable* t = nullptr;
  EXPECT_EQ(db->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
  if (!t) return KyDbObjectId::kNull;
  auto* rec = new KyDbLayerTableRecord;
  EXPECT_EQ(rec->setName(name), Zelv::eOk);
  KyDbObjectId id;
  EXPECT_EQ(t->add(id, rec), Zelv::eOk);
  EXPECT_EQ(rec->setIsFrozen(frozen), Zelv::eOk);
  rec->setIsOff(off);
  rec->setIsLocked(locked);
  rec->close();
  t->close();
  return id;
}
