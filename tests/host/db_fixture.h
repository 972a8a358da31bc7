// A fresh host with one working drawing, for the database's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ky/kydb.h"
#include "ky/kydbdict.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyhost.h"

#include "kytestrecords.h"

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kyHostStart();
    db = new KyDbDatabase();
    kydbHostApplicationServices()->setWorkingDatabase(db);
  }
  void TearDown() override {
    EXPECT_EQ(kydbHostOpenObjectCount(), 0) << openList();
    delete db;
    kyHostQuit();
    EXPECT_TRUE(KyHostDiagnostics::get().empty()) << KyHostDiagnostics::get().text();
  }
  static std::string openList() {
    std::string s;
    for (const auto& w : kydbHostOpenObjects()) s += std::string(w.begin(), w.end()) + "\n";
    return s;
  }
  // Appends an entity to a block (model space by default) and closes it.
  KyDbObjectId append(KyDbEntity* e, KyDbObjectId block = KyDbObjectId()) {
    if (block.isNull()) block = db->modelSpaceId();
    KyDbBlockTableRecord* btr = nullptr;
    EXPECT_EQ(kydbOpenObject(btr, block, KyDb::kForWrite), Zelv::eOk);
    KyDbObjectId id;
    EXPECT_EQ(btr->appendKyDbEntity(id, e), Zelv::eOk);
    e->close();
    btr->close();
    return id;
  }
  KyDbObjectId addLayer(const wchar_t* name, bool locked = false) {
    return kyTestAddLayer(db, name, false, false, locked);
  }
  KyDbObjectId addBlock(const wchar_t* name) { return kyTestAddBlock(db, name); }
  static std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

  KyDbDatabase* db = nullptr;
};
