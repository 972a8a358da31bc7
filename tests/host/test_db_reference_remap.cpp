// The translation of a clone applied to the rest of a drawing: the references that name a
// clone's sources name their copies afterwards, the clone's own objects and what anything owns
// stay, an object held open changes nothing, and undo takes it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.h"
#include "ky/kydbclone.h"
#include "ky/kydbgroup.h"
#include "kyhost/kydbundoctl.h"

namespace {

class ReferenceRemap : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_EQ(kydbRegAppIn(db, L"APP"), Zelv::eOk);
    a = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
    b = append(new KyDbLine({0, 1, 0}, {1, 1, 0}));
    // b names a: a reference inside what is cloned.
    kytest::setXData(b, {{1001, L"APP"}, {1005, hex(a)}});
    KyDbObjectIdArray members;
    members.append(a);
    members.append(b);
    ASSERT_EQ(kydbAddGroup(db, L"G", members, &group), Zelv::eOk);
    outside = append(new KyDbLine({0, 5, 0}, {1, 5, 0}), db->paperSpaceId());
    kytest::setXData(outside, {{1001, L"APP"}, {1005, hex(b)}});
    entry = kytest::addExtensionEntry(db->namedObjectsDictionaryId(), L"REF", {{330, hex(a)}});
    dest = addBlock(L"DEST");
    KyDbObjectIdArray ids;
    ids.append(a);
    ids.append(b);
    ASSERT_EQ(db->deepCloneObjects(ids, dest, map), Zelv::eOk);
    a2 = map.valueOf(a);
    b2 = map.valueOf(b);
    ASSERT_FALSE(a2.isNull());
    ASSERT_FALSE(b2.isNull());
  }
  static std::wstring hex(KyDbObjectId id) { return id.handle().toString(); }
  std::vector<KyDbObjectId> members() const {
    KyDbObjectPointer<KyDbEntityGroup> g(group, KyDb::kForRead);
    EXPECT_EQ(g.openStatus(), Zelv::eOk);
    return g.object() ? g->allEntityIds(true) : std::vector<KyDbObjectId>{};
  }
  // The handle texts of an object's extended data and xrecord, as one list.
  static std::vector<std::wstring> handlesOf(KyDbObjectId id) {
    std::vector<std::wstring> out;
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForRead);
    EXPECT_EQ(obj.openStatus(), Zelv::eOk);
    if (!obj.object()) return out;
    KyResBuf* xd = obj->xData(L"APP");
    for (KyResBuf* p = xd; p; p = p->rbnext)
      if (p->restype == 1005) out.push_back(p->resval.rstring);
    kyutRelRb(xd);
    if (auto* x = KyDbXrecord::cast(obj.object()))
      for (const KyDbGroup& g : x->groups())
        if (g.kind == KyDbGroup::kHandle) out.push_back(g.s);
    return out;
  }
  // What each reference names, in one line per holder.
  std::vector<std::wstring> state() const {
    std::wstring list;
    for (const KyDbObjectId& m : members()) list += hex(m) + L" ";
    std::vector<std::wstring> out{L"group " + list};
    for (KyDbObjectId holder : {b, b2, outside, entry})
      for (const std::wstring& h : handlesOf(holder)) out.push_back(hex(holder) + L" -> " + h);
    return out;
  }

  KyDbObjectId a, b, a2, b2, group, outside, entry, dest;
  KyDbIdMapping map;
};

TEST_F(ReferenceRemap, ReferencesOutsideTheCloneNameTheCopies) {
  const std::vector<KyDbObjectId> ms = kytest::entitiesOf(db->modelSpaceId());
  ASSERT_EQ(kydbTranslateReferences(db, map), Zelv::eOk);
  EXPECT_EQ(members(), (std::vector<KyDbObjectId>{a2, b2}));
  EXPECT_EQ(handlesOf(outside), std::vector<std::wstring>{hex(b2)});
  EXPECT_EQ(handlesOf(entry), std::vector<std::wstring>{hex(a2)});
  // The clone's sources and copies are its own: the source still names the source, the copy
  // (translated by the clone) the copy.
  EXPECT_EQ(handlesOf(b), std::vector<std::wstring>{hex(a)});
  EXPECT_EQ(handlesOf(b2), std::vector<std::wstring>{hex(a2)});
  // Ownership stays where it is: model space still holds the sources, DEST the copies.
  EXPECT_EQ(kytest::entitiesOf(db->modelSpaceId()), ms);
  EXPECT_EQ(kytest::entitiesOf(dest), (std::vector<KyDbObjectId>{a2, b2}));
  // A second run finds nothing left to translate.
  const std::vector<std::wstring> after = state();
  ASSERT_EQ(kydbTranslateReferences(db, map), Zelv::eOk);
  EXPECT_EQ(state(), after);
}

// An object held open stops the translation only when it is one to change, and then nothing
// changes at all; the cases that stop come first, as the last one translates.
TEST_F(ReferenceRemap, AnObjectHeldOpenStopsItOnlyWhenItIsOneToChange) {
  struct Case {
    const char* what;
    KyDbObjectId held;
    bool stops;
  };
  const std::vector<std::wstring> before = state();
  const std::vector<Case> cases = {
      {"the dictionary entry", entry, true},
      {"the group", group, true},
      {"paper space, which changes nothing", db->paperSpaceId(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KyDbObjectPointer<KyDbObject> held(c.held, KyDb::kForRead);
    ASSERT_EQ(held.openStatus(), Zelv::eOk);
    const Zelv::ErrorStatus es = kydbTranslateReferences(db, map);
    held.close();
    if (c.stops) {
      EXPECT_EQ(es, Zelv::eWasOpenForRead);
      EXPECT_EQ(state(), before);
    } else {
      EXPECT_EQ(es, Zelv::eOk);
      EXPECT_EQ(members(), (std::vector<KyDbObjectId>{a2, b2}));
    }
  }
}

TEST_F(ReferenceRemap, MapsThatNameNothingHereChangeNothing) {
  const std::vector<std::wstring> before = state();
  KyDbIdMapping notCloned;
  notCloned.assign(KyDbIdPair(a, a2, false));
  KyDbIdMapping empty;
  for (const KyDbIdMapping* m : {&empty, &notCloned}) {
    EXPECT_EQ(kydbTranslateReferences(db, *m), Zelv::eOk);
    EXPECT_EQ(state(), before);
  }
  EXPECT_EQ(kydbTranslateReferences(nullptr, map), Zelv::eNoDatabase);
}

TEST_F(ReferenceRemap, UndoTakesTheTranslationBack) {
  const std::vector<std::wstring> before = state();
  KyDbUndoController* undo = kydbHostUndoController(db);
  ASSERT_NE(undo, nullptr);
  ASSERT_EQ(undo->beginGroup(L"REMAP"), Zelv::eOk);
  ASSERT_EQ(kydbTranslateReferences(db, map), Zelv::eOk);
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  const std::vector<std::wstring> translated = state();
  ASSERT_NE(translated, before);
  EXPECT_EQ(undo->undoGroups(1), 1);
  EXPECT_EQ(state(), before);
}

}  // namespace
