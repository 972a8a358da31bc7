// A fresh host with one working drawing, for the database's tests: the drawing verbs of
// tests/support/drawing.h bound to it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ky/kydb.h"
#include "ky/kydbdict.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyhost.h"

#include "drawing.h"
#include "fresh_host.h"
#include "kydigest.h"

class DbTest : public FreshHost {
 protected:
  void SetUp() override {
    FreshHost::SetUp();
    db = new KyDbDatabase();
    kydbHostApplicationServices()->setWorkingDatabase(db);
  }
  void TearDown() override {
    EXPECT_EQ(kydbHostOpenObjectCount(), 0) << openList();
    delete db;
    FreshHost::TearDown();
  }
  static std::string openList() {
    std::string s;
    for (const auto& w : kydbHostOpenObjects()) s += kyutToUtf8(w) + "\n";
    return s;
  }
  // Appends an entity to a block (model space by default) and closes it.
  KyDbObjectId append(KyDbEntity* e, KyDbObjectId block = KyDbObjectId()) {
    return kytest::append(e, block.isNull() ? db->modelSpaceId() : block);
  }
  KyDbObjectId addLayer(const wchar_t* name, bool locked = false) {
    return kytest::addLayer(db, name, {.locked = locked});
  }
  KyDbObjectId addBlock(const wchar_t* name) { return kytest::addBlock(db, name); }
  static std::string narrow(const std::wstring& w) { return kytest::narrow(w); }

  KyDbDatabase* db = nullptr;
};
