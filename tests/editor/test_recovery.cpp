// Recovery of an edit cut short: the stash named by the marker comes back once; a marker that
// names anything else, or a document that is editing, changes nothing.
#include <gtest/gtest.h>

#include "edit_test_support.h"

class Recovery : public EditFixture {
 protected:
  // The object of this database with the handle; null when there is none.
  KyDbObjectId byHandle(const std::wstring& handle) const {
    KyDbObjectId id;
    db()->getKyDbObjectId(id, false, KyDbHandle(handle.c_str()));
    return id;
  }
  std::vector<std::wstring> handlesOf(const std::vector<KyDbObjectId>& ids) const {
    std::vector<std::wstring> out;
    for (const KyDbObjectId& id : ids) out.push_back(id.handle().toString());
    return out;
  }
  // Writes a marker on model space naming the object.
  void markWith(const std::wstring& handleText) {
    ASSERT_EQ(kydbRegApp(kytest::kMarkerApp), Zelv::eOk);
    kytest::setXData(db()->modelSpaceId(), {{1001, kytest::kMarkerApp}, {1005, handleText}});
  }
  static std::wstring handleOf(KyDbObjectId id) { return id.handle().toString(); }
  KyDbObjectId anonymousWith(double y) {
    const KyDbObjectId id = kytest::addBlock(db(), L"*U");
    kytest::addLine(id, {40, y, 0}, {41, y, 0});
    return id;
  }
};

// The drawing written as it stands in the middle of an edit, as a session cut short leaves it
// (the host's file writer, not the drawing save's commit), is repaired when it is opened again,
// and only then; an edit of the drawing's own space is no exception: without its marker the
// file would open with the edit's copies as model space and the drawing's content hidden.
struct CutShort {
  const char* name;
  const wchar_t* block;
};

void PrintTo(const CutShort& c, std::ostream* os) {
  *os << c.name;
}

class RecoveryOfAnEdit : public Recovery, public ::testing::WithParamInterface<CutShort> {};

TEST_P(RecoveryOfAnEdit, AnEditCutShortIsRepairedOnce) {
  const std::wstring own =
      kytest::addExtensionEntry(db()->modelSpaceId(), L"OWN").handle().toString();
  const std::vector<std::wstring> drawing = handlesOf(drawing_);
  ASSERT_EQ(beginEdit(GetParam().block), 1);
  const std::wstring stash = facts().stash.handle().toString();
  ASSERT_FALSE(byHandle(stash).isNull());
  const std::filesystem::path file = scratch().file("recovery.dwg");
  ASSERT_EQ(db()->saveAs(file.wstring().c_str()), Zelv::eOk);
  ASSERT_EQ(endEdit(false), 1);

  restartHost();
  ASSERT_TRUE(loadModule());
  ASSERT_NE(openDrawing(file.wstring()), nullptr);
  EXPECT_EQ(handlesOf(kytest::entitiesOf(db()->modelSpaceId())), drawing);
  const KyDbObjectId stashNow = byHandle(stash);
  EXPECT_TRUE(stashNow.isNull() || stashNow.isErased());
  for (const std::wstring& g : xdataOf(db()->modelSpaceId(), L"KYAUTHENVIRON"))
    EXPECT_NE(g.rfind(L"1005:", 0), 0u);
  EXPECT_EQ(keysOf(db()->modelSpaceId()), std::set<std::wstring>{L"OWN"});
  ASSERT_FALSE(byHandle(own).isNull());
  EXPECT_FALSE(byHandle(own).isErased());
  EXPECT_EQ(comments(db()->modelSpaceId()), L"");
  EXPECT_EQ(recoverCheck(), 0);
  EXPECT_EQ(handlesOf(kytest::entitiesOf(db()->modelSpaceId())), drawing);
}

INSTANTIATE_TEST_SUITE_P(Edits, RecoveryOfAnEdit,
                         ::testing::Values(CutShort{"Block", L"X"},
                                           CutShort{"ModelSpace", L"*Model_Space"}),
                         [](const ::testing::TestParamInfo<CutShort>& i) {
                           return std::string(i.param.name);
                         });

// What a hostile or stale marker may name; each leaves the drawing as it is.
TEST_F(Recovery, AMarkerNamingAnythingButALiveUnreferencedStashIsRefused) {
  const KyDbObjectId erasedStash = anonymousWith(1);
  kytest::erase(erasedStash);
  const KyDbObjectId referenced = anonymousWith(2);
  kytest::addReference(x_, referenced);
  const KyDbObjectId line = drawing_[2];
  struct Case {
    const char* what;
    std::wstring handle;
  };
  const std::vector<Case> cases = {
      {"nothing", L"FFFFF"},
      {"an erased stash", handleOf(erasedStash)},
      {"a referenced anonymous block", handleOf(referenced)},
      {"paper space", handleOf(db()->paperSpaceId())},
      {"model space itself", handleOf(db()->modelSpaceId())},
      {"a named block", handleOf(x_)},
      {"an entity", handleOf(line)},
      {"the layer table", handleOf(db()->layerTableId())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    markWith(c.handle);
    const std::vector<std::wstring> xBefore = contentOf(x_);
    EXPECT_EQ(recoverCheck(), 0);
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
    EXPECT_EQ(contentOf(x_), xBefore);
    EXPECT_FALSE(referenced.isErased());
    EXPECT_FALSE(x_.isErased());
    EXPECT_EQ(xdataOf(db()->modelSpaceId(), L"KYAUTHENVIRON"),
              std::vector<std::wstring>{L"1005:" + c.handle});
  }
}

TEST_F(Recovery, ADocumentThatIsEditingKeepsItsStash) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  const KyAeTestEditFacts f = facts();
  const std::vector<KyDbObjectId> edit = kytest::entitiesOf(db()->modelSpaceId());
  EXPECT_EQ(recoverCheck(), 0);
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), edit);
  EXPECT_FALSE(f.stash.isErased());
  EXPECT_EQ(kytest::entitiesOf(f.stash), drawing_);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
}
