// Groups, opening on locked layers, and the block-record behaviour the editor relies on:
// preview icon, erasing with content, anonymous names, plain extents fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.h"
#include "ky/kydbgroup.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"

namespace {

// Checks group membership, opens on locked layers, block table records and header fields by
// calling the database functions and comparing the ids and statuses they give. The helpers append
// lines, list a group's members and turn id arrays into vectors, which gtest can compare and
// print. Smart pointers keep an object open until their scope ends, so an object is usually opened
// in its own braces, and is closed again before the next call needs it. Several tests write the
// drawing to a string, read that into a second database and look the objects up there by handle,
// because an object id belongs to one database.
class GroupTest : public DbTest {
 protected:
  KyDbObjectId line(double x, KyDbObjectId block = KyDbObjectId()) {
    return append(new KyDbLine({x, 0, 0}, {x + 1, 0, 0}), block);
  }
  // Two different flags are in play. The true given to the pointer lets a group that is itself
  // erased be opened, which the cleaning test needs for its second group. The parameter is about
  // the members: true lists erased entities as well. A failed open is reported and gives an empty
  // list, so a null group is not dereferenced.
  std::vector<KyDbObjectId> members(KyDbObjectId group, bool erased = false) {
    KyDbObjectPointer<KyDbEntityGroup> g(group, KyDb::kForRead, true);
    EXPECT_EQ(g.openStatus(), Zelv::eOk);
    return g.object() ? g->allEntityIds(erased) : std::vector<KyDbObjectId>{};
  }
  // With false a missing dictionary is answered by a status and not created. The refused cases
  // depend on it: they ask after each of five refusals, and a dictionary made by the question
  // would fail the next check.
  bool hasGroupDictionary(KyDbDatabase* d) {
    KyDbObjectId id;
    return kydbGetGroupDictionary(d, id, false) == Zelv::eOk;
  }
  // Keeps order, null ids and repeats, since the refusal cases need lists such as {a, a} to reach
  // the call unchanged.
  static KyDbObjectIdArray ids(std::initializer_list<KyDbObjectId> l) {
    KyDbObjectIdArray a;
    for (KyDbObjectId id : l) a.append(id);
    return a;
  }
  // Keeps the order, so comparing the result also checks the order of the members.
  static std::vector<KyDbObjectId> vec(const KyDbObjectIdArray& a) {
    std::vector<KyDbObjectId> v;
    for (int i = 0; i < a.length(); ++i) v.push_back(a[i]);
    return v;
  }
};

TEST_F(GroupTest, GroupsLiveInTheNamedObjectDictionaryAndRefuseBadMembers) {
  const KyDbObjectId a = line(0), b = line(2);
  KyDbDatabase other;
  KyDbObjectId foreign;
  {
    // The append leaves the new line open, so it is closed by hand. The other drawing's model
    // space closes with the braces.
    KyDbObjectPointer<KyDbBlockTableRecord> ms(other.modelSpaceId(), KyDb::kForWrite);
    auto* l = new KyDbLine({0, 0, 0}, {1, 1, 0});
    ASSERT_EQ(ms->appendKyDbEntity(foreign, l), Zelv::eOk);
    l->close();
  }
  // Each row has one thing wrong with it, so the status can be traced to that cause. The rows with
  // a bad member put a usable name beside it, and the empty name comes with a good member.
  struct Case {
    const char* what;
    const wchar_t* name;
    KyDbObjectIdArray members;
    Zelv::ErrorStatus expected;
  } refused[] = {
      {"null member", L"G", ids({a, KyDbObjectId()}), Zelv::eNullObjectId},
      {"member of another drawing", L"G", ids({foreign}), Zelv::eInvalidInput},
      {"not an entity", L"G", ids({db->clayer()}), Zelv::eInvalidInput},
      {"member twice", L"G", ids({a, a}), Zelv::eDuplicateKey},
      {"empty name", L"", ids({a}), Zelv::eInvalidInput},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    KyDbObjectId g;
    EXPECT_EQ(kydbAddGroup(db, c.name, c.members, &g), c.expected);
    // The id starts null and must still be null after a refusal, so a caller can't pick up a
    // half-made group.
    EXPECT_TRUE(g.isNull());
    EXPECT_FALSE(hasGroupDictionary(db));  // nothing left behind
  }

  KyDbObjectId g1;
  ASSERT_EQ(kydbAddGroup(db, L"G1", ids({a, b}), &g1), Zelv::eOk);
  EXPECT_EQ(members(g1), (std::vector<KyDbObjectId>{a, b}));
  KyDbObjectId dictId, found;
  ASSERT_EQ(kydbGetGroupDictionary(db, dictId, false), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbDictionary> nod(db->namedObjectsDictionaryId(), KyDb::kForRead);
    ASSERT_EQ(nod->getAt(kydbGroupDictionaryName, found), Zelv::eOk);
    EXPECT_EQ(found, dictId);
    KyDbObjectPointer<KyDbDictionary> dict(dictId, KyDb::kForRead);
    // The group was added as G1 and is found as g1. The duplicate check below follows the same
    // rule.
    ASSERT_EQ(dict->getAt(L"g1", found), Zelv::eOk);  // names without case
    EXPECT_EQ(found, g1);
  }
  // Counted before the refused add, so that a group object created and then abandoned would show
  // as one more object.
  const int objects = db->numObjects();
  EXPECT_EQ(kydbAddGroup(db, L"g1", ids({b}), nullptr), Zelv::eDuplicateKey);
  EXPECT_EQ(db->numObjects(), objects);

  // This pointer holds the group open for write to the end of the test. From {a, b}, a second a is
  // refused, a layer is not found, and removing a leaves one member.
  KyDbObjectPointer<KyDbEntityGroup> g(g1, KyDb::kForWrite);
  EXPECT_EQ(g->append(a), Zelv::eDuplicateKey);
  EXPECT_EQ(g->remove(db->clayer()), Zelv::eKeyNotFound);
  EXPECT_EQ(g->remove(a), Zelv::eOk);
  EXPECT_EQ(g->numEntities(), 1);
}

TEST_F(GroupTest, CleaningAnEntityTakesItOutOfEveryGroupAndNothingElse) {
  const KyDbObjectId a = line(0), b = line(2), c = line(4);
  KyDbObjectId g1, g2, g3;
  ASSERT_EQ(kydbAddGroup(db, L"G1", ids({a, b}), &g1), Zelv::eOk);
  ASSERT_EQ(kydbAddGroup(db, L"G2", ids({b, c, a}), &g2), Zelv::eOk);
  ASSERT_EQ(kydbAddGroup(db, L"G3", ids({c}), &g3), Zelv::eOk);
  // An erased group is cleaned too, so that unerasing it does not bring the entity back.
  {
    // The erased group must be closed again before the cleaning, which has to open every group
    // that lists the entity.
    KyDbObjectPointer<KyDbEntityGroup> g(g2, KyDb::kForWrite);
    ASSERT_EQ(g->erase(), Zelv::eOk);
  }
  KyDbObjectIdArray of;
  ASSERT_EQ(kydbGroupsOf(a, of), Zelv::eOk);
  EXPECT_EQ(vec(of), (std::vector<KyDbObjectId>{g1}));  // live groups only

  {
    KyDbObjectPointer<KyDbEntity> e(a, KyDb::kForWrite);
    ASSERT_EQ(cleanItOfAllGroups(e.object()), Zelv::eOk);
  }
  // Cleaning a turns {a, b} into {b} and the erased group's {b, c, a} into {b, c}, with the order
  // of the rest kept. The third group never held a and stays as it was.
  EXPECT_EQ(members(g1), (std::vector<KyDbObjectId>{b}));
  EXPECT_EQ(members(g2), (std::vector<KyDbObjectId>{b, c}));
  EXPECT_EQ(members(g3), (std::vector<KyDbObjectId>{c}));
  // The array still holds the first group from the call above, so a length of 0 also shows that
  // the call empties it before filling it.
  ASSERT_EQ(kydbGroupsOf(a, of), Zelv::eOk);
  EXPECT_EQ(of.length(), 0);

  // An entity in no group, and a drawing without groups: nothing to do.
  const KyDbObjectId d = line(6);
  {
    // Open for read is enough here, as the entity is in no group and nothing has to change.
    KyDbObjectPointer<KyDbEntity> e(d, KyDb::kForRead);
    EXPECT_EQ(cleanItOfAllGroups(e.object()), Zelv::eOk);
  }
  EXPECT_EQ(cleanItOfAllGroups(nullptr), Zelv::eNullObjectPointer);
  // Never appended, so it has no database whose groups could be searched.
  KyDbLine loose;
  EXPECT_EQ(cleanItOfAllGroups(&loose), Zelv::eNoDatabase);

  // A group open elsewhere stops the cleaning with the open's status.
  KyDbObjectPointer<KyDbEntityGroup> busy(g1, KyDb::kForWrite);
  // After the cleaning above, b is still a member of the first group, which the pointer before
  // this one holds open for write. The cleaning can't open that group, and its caller gets the
  // status of the failed open.
  KyDbObjectPointer<KyDbEntity> e(b, KyDb::kForWrite);
  EXPECT_EQ(cleanItOfAllGroups(e.object()), Zelv::eWasOpenForWrite);
}

TEST_F(GroupTest, GroupsAreSavedAndReadBackWithoutTheirErasedMembers) {
  const KyDbObjectId a = line(0), b = line(2), c = line(4);
  KyDbObjectId g1;
  ASSERT_EQ(kydbAddGroup(db, L"Doors", ids({a, b, c}), &g1), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbEntityGroup> g(g1, KyDb::kForWrite);
    ASSERT_EQ(g->setDescription(L"all doors"), Zelv::eOk);
    // Only the entity is erased. The group is not edited, so it still lists b in memory and leaves
    // it out only when live members are asked for.
    KyDbObjectPointer<KyDbEntity> e(b, KyDb::kForWrite);
    ASSERT_EQ(e->erase(), Zelv::eOk);
  }
  EXPECT_EQ(members(g1, true), (std::vector<KyDbObjectId>{a, b, c}));  // kept in memory
  EXPECT_EQ(members(g1), (std::vector<KyDbObjectId>{a, c}));

  std::string file;
  std::wstring err;
  ASSERT_EQ(db->writeDwgBuffer(file, &err), Zelv::eOk) << narrow(err);
  KyDbDatabase read(false);
  ASSERT_EQ(read.readDwgBuffer(file.data(), file.size(), &err), Zelv::eOk) << narrow(err);
  KyDbObjectId rg, ra, rc;
  // Handles are the same in the file and in both databases, so they pair each object with its
  // copy.
  ASSERT_EQ(read.getKyDbObjectId(rg, false, g1.handle()), Zelv::eOk);
  ASSERT_EQ(read.getKyDbObjectId(ra, false, a.handle()), Zelv::eOk);
  ASSERT_EQ(read.getKyDbObjectId(rc, false, c.handle()), Zelv::eOk);
  // Erased members are asked for too, so the missing b was really left out of the file and is not
  // just filtered from the answer.
  EXPECT_EQ(members(rg, true), (std::vector<KyDbObjectId>{ra, rc}));
  KyDbObjectPointer<KyDbEntityGroup> g(rg, KyDb::kForRead);
  EXPECT_EQ(g->description(), L"all doors");
  KyDbObjectIdArray of;
  ASSERT_EQ(kydbGroupsOf(rc, of), Zelv::eOk);
  EXPECT_EQ(vec(of), (std::vector<KyDbObjectId>{rg}));

  // A file listing a member twice gives a group that holds it once.
  const std::string ha = narrow(a.handle().toString()), hc = narrow(c.handle().toString());
  // The text the writer gives for the two live members: the number 2, then the handles of a and c.
  // The search starts at the group's class name, so the same text earlier in the file is not taken
  // by mistake. If either text is missing, find gives npos and the assertion stops the test.
  const std::string listed = "{\"l\":2},{\"h\":\"" + ha + "\"},{\"h\":\"" + hc + "\"}";
  const size_t at = file.find(listed, file.find("\"KyDbEntityGroup\""));
  ASSERT_NE(at, std::string::npos);
  // The number goes up to 3 together with the third entry, so the repeated member is the only odd
  // thing about the list.
  file.replace(at, listed.size(),
               "{\"l\":3},{\"h\":\"" + ha + "\"},{\"h\":\"" + hc + "\"},{\"h\":\"" + ha + "\"}");
  KyDbDatabase twice(false);
  ASSERT_EQ(twice.readDwgBuffer(file.data(), file.size(), &err), Zelv::eOk) << narrow(err);
  ASSERT_EQ(twice.getKyDbObjectId(rg, false, g1.handle()), Zelv::eOk);
  ASSERT_EQ(twice.getKyDbObjectId(ra, false, a.handle()), Zelv::eOk);
  ASSERT_EQ(twice.getKyDbObjectId(rc, false, c.handle()), Zelv::eOk);
  // The file lists a, c, a and the group holds a, c: the first mention keeps its place and the
  // later one is dropped.
  EXPECT_EQ(members(rg, true), (std::vector<KyDbObjectId>{ra, rc}));
  KyDbObjectPointer<KyDbEntityGroup> tg(rg, KyDb::kForWrite);
  // One removal must be enough. A hidden second entry for a would still answer has() or be
  // counted.
  ASSERT_EQ(tg->remove(ra), Zelv::eOk);
  EXPECT_FALSE(tg->has(ra));
  EXPECT_EQ(tg->numEntities(), 1);
}

TEST_F(GroupTest, ForcedOpenWritesOnALockedLayerAndLeavesItLocked) {
  const KyDbObjectId locked = addLayer(L"B", true);
  KyDbObjectId l;
  {
    auto* e = new KyDbLine({0, 0, 0}, {1, 0, 0});
    // The layer is set while the line is still outside the database, and so before the append.
    e->setLayer(locked);
    l = append(e);
  }
  KyDbEntity* e = nullptr;
  // The ordinary entity open respects the lock and leaves the pointer null. The forced open below
  // gets the same entity for write.
  EXPECT_EQ(kydbOpenKyDbEntity(e, l, KyDb::kForWrite), Zelv::eOnLockedLayer);
  EXPECT_EQ(e, nullptr);
  ASSERT_EQ(kydbForceOpenObjectOnLockedLayer(e, l, KyDb::kForWrite), Zelv::eOk);
  // The new end point also marks the entity: the table below looks for x == 5 to see that the edit
  // was kept through the erase.
  ASSERT_EQ(KyDbLine::cast(e)->setEndPoint({5, 0, 0}), Zelv::eOk);
  ASSERT_EQ(e->erase(), Zelv::eOk);
  e->close();
  {
    KyDbObjectPointer<KyDbLayerTableRecord> layer(locked, KyDb::kForRead);
    EXPECT_TRUE(layer->isLocked());
  }
  // The rows use the line as it was left above, erased and on a locked layer. Forcing overrides
  // the lock and nothing else: an erased object, a null id and an object that is no entity are
  // each refused with their own status.
  struct Case {
    const char* what;
    KyDbObjectId id;
    bool openErased;
    Zelv::ErrorStatus expected;
  } cases[] = {
      {"erased", l, false, Zelv::eWasErased},
      {"erased, asked for", l, true, Zelv::eOk},
      {"not an entity", locked, false, Zelv::eWrongObjectType},
      {"null", KyDbObjectId(), false, Zelv::eNullObjectId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e = nullptr;
    EXPECT_EQ(kydbForceOpenObjectOnLockedLayer(e, c.id, KyDb::kForWrite, c.openErased), c.expected);
    EXPECT_EQ(e != nullptr, c.expected == Zelv::eOk);
    if (e) {
      EXPECT_TRUE(KyDbLine::cast(e)->endPoint().x == 5);
      e->close();
    }
  }
}

TEST_F(GroupTest, ThePreviewIconIsClearedUndoneAndNotFiled) {
  const KyDbObjectId b = addBlock(L"B");
  const std::vector<unsigned char> icon{1, 2, 250};
  {
    KyDbObjectPointer<KyDbBlockTableRecord> r(b, KyDb::kForRead);
    EXPECT_FALSE(r->hasPreviewIcon());
    // Refused because the record is open for read only. The same pointer is then upgraded and the
    // same call succeeds.
    EXPECT_EQ(r->setPreviewIcon(icon), Zelv::eInvalidOpenState);
    ASSERT_EQ(r->upgradeOpen(), Zelv::eOk);
    ASSERT_EQ(r->setPreviewIcon(icon), Zelv::eOk);
  }
  // The icon was set before the group began and is cleared inside it. Undoing that one group
  // therefore brings back the icon, not the empty state before it.
  KyDbUndoController* undo = kydbHostUndoController(db);
  ASSERT_EQ(undo->beginGroup(L"CLEAR"), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> r(b, KyDb::kForWrite);
    EXPECT_TRUE(r->hasPreviewIcon());
    ASSERT_EQ(r->setPreviewIcon({}), Zelv::eOk);
    EXPECT_FALSE(r->hasPreviewIcon());
  }
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  ASSERT_EQ(undo->undoGroups(1), 1);
  std::vector<unsigned char> got;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> r(b, KyDb::kForRead);
    ASSERT_EQ(r->getPreviewIcon(got), Zelv::eOk);
    EXPECT_EQ(got, icon);
  }
  std::string file;
  ASSERT_EQ(db->writeDwgBuffer(file), Zelv::eOk);
  KyDbDatabase read(false);
  // The icon is back in memory when the file is written, so its absence from the copy shows that
  // the file doesn't carry it.
  ASSERT_EQ(read.readDwgBuffer(file.data(), file.size()), Zelv::eOk);
  KyDbObjectId rb;
  ASSERT_EQ(read.getKyDbObjectId(rb, false, b.handle()), Zelv::eOk);
  KyDbObjectPointer<KyDbBlockTableRecord> r(rb, KyDb::kForRead);
  EXPECT_FALSE(r->hasPreviewIcon());
}

TEST_F(GroupTest, AnErasedRecordTakesItsContentAndBringsBackOnlyWhatItTook) {
  const KyDbObjectId b = addBlock(L"B");
  // One line is erased by itself before the record is, the other only through the record.
  // Unerasing the record must tell them apart.
  const KyDbObjectId kept = line(0, b), gone = line(2, b);
  KyDbObjectId dict;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> r(b, KyDb::kForWrite);
    ASSERT_EQ(r->createExtensionDictionary(), Zelv::eOk);
    dict = r->extensionDictionary();
    KyDbObjectPointer<KyDbEntity> e(gone, KyDb::kForWrite);
    ASSERT_EQ(e->erase(), Zelv::eOk);
  }
  // Opens the record even when it is erased, so the same check serves before the erase, during it
  // and after it.
  auto live = [&] {
    KyDbObjectPointer<KyDbBlockTableRecord> r(b, KyDb::kForRead, true);
    return r->entityIds();
  };
  ASSERT_EQ(live(), (std::vector<KyDbObjectId>{kept}));
  {
    KyDbObjectPointer<KyDbBlockTableRecord> r(b, KyDb::kForWrite);
    ASSERT_EQ(r->erase(), Zelv::eOk);
  }
  EXPECT_TRUE(live().empty());
  EXPECT_TRUE(kept.isEffectivelyErased());
  EXPECT_TRUE(dict.isEffectivelyErased());
  // Nothing of it reaches a drawing file.
  std::string file;
  ASSERT_EQ(db->writeDwgBuffer(file), Zelv::eOk);
  KyDbDatabase read(false);
  ASSERT_EQ(read.readDwgBuffer(file.data(), file.size()), Zelv::eOk);
  // The record, its line and its extension dictionary must all be unknown to the copy. An object
  // written without its owner would be found here.
  for (KyDbObjectId id : {b, kept, dict}) {
    KyDbObjectId r;
    EXPECT_EQ(read.getKyDbObjectId(r, false, id.handle()), Zelv::eKeyNotFound);
  }

  {
    // An erased record opens only when erased objects are asked for, hence the extra true.
    KyDbObjectPointer<KyDbBlockTableRecord> r(b, KyDb::kForWrite, true);
    ASSERT_EQ(r->erase(false), Zelv::eOk);
  }
  EXPECT_EQ(live(), (std::vector<KyDbObjectId>{kept}));
  EXPECT_FALSE(dict.isEffectivelyErased());
  EXPECT_TRUE(gone.isErased());  // erased before the record was
}

TEST_F(GroupTest, AnonymousRecordsAreNumberedAndSurviveAFileUnreferenced) {
  std::vector<KyDbObjectId> anon;
  for (int i = 0; i < 2; ++i) {
    // The bare name *U asks for a number, which the record has once it is in the table: the first
    // gets *U1, the second *U2.
    anon.push_back(addBlock(L"*U"));
    line(i, anon.back());
  }
  std::vector<std::wstring> names;
  for (KyDbObjectId id : anon) {
    KyDbObjectPointer<KyDbBlockTableRecord> r(id, KyDb::kForRead);
    EXPECT_TRUE(r->isAnonymous());
    // No block reference uses these records. They must still be written, each with its one line,
    // and keep their names.
    KyDbObjectIdArray refs;
    ASSERT_EQ(r->getBlockReferenceIds(refs), Zelv::eOk);
    EXPECT_EQ(refs.length(), 0);
    names.push_back(r->name());
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"*U1", L"*U2"}));

  std::string file;
  ASSERT_EQ(db->writeDwgBuffer(file), Zelv::eOk);
  KyDbDatabase read(false);
  ASSERT_EQ(read.readDwgBuffer(file.data(), file.size()), Zelv::eOk);
  for (size_t i = 0; i < anon.size(); ++i) {
    KyDbObjectId id;
    ASSERT_EQ(read.getKyDbObjectId(id, false, anon[i].handle()), Zelv::eOk);
    KyDbObjectPointer<KyDbBlockTableRecord> r(id, KyDb::kForRead);
    ASSERT_EQ(r.openStatus(), Zelv::eOk);
    EXPECT_EQ(r->name(), names[i]);
    EXPECT_TRUE(r->isAnonymous());
    EXPECT_EQ(r->entityIds().size(), 1u);
  }
  // The next one after reading takes the next free number.
  KyDbBlockTable* t = nullptr;
  ASSERT_EQ(read.getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
  auto* rec = new KyDbBlockTableRecord();
  rec->setName(L"*U");
  ASSERT_EQ(t->add(rec), Zelv::eOk);
  // The number is given when the record is added. *U1 and *U2 came in with the file, so the next
  // is *U3.
  EXPECT_EQ(rec->name(), L"*U3");
  rec->close();
  t->close();
}

TEST_F(GroupTest, ExtentsAreHeaderFieldsNothingRecomputes) {
  const KyGePoint3d lo{0, 0, 0}, hi{10, 10, 0};
  db->setHeaderVar(L"EXTMIN", lo);
  db->setHeaderVar(L"EXTMAX", hi);
  // Reaches far outside the stored box and is then stretched to 1e6. Had anything recomputed the
  // extents, the minimum would be -500 and the maximum 1e6 instead of 0 and 10.
  const KyDbObjectId far = append(new KyDbLine({-500, -500, 0}, {900, 900, 0}));
  {
    KyDbObjectPointer<KyDbLine> l(far, KyDb::kForWrite);
    ASSERT_EQ(l->setEndPoint({1e6, 1e6, 0}), Zelv::eOk);
  }
  std::string file;
  ASSERT_EQ(db->writeDwgBuffer(file), Zelv::eOk);
  KyDbDatabase read(false);
  ASSERT_EQ(read.readDwgBuffer(file.data(), file.size()), Zelv::eOk);
  // The same checks run on the live drawing and on its copy, so neither editing nor a trip through
  // the file may change the fields.
  for (KyDbDatabase* d : {db, &read}) {
    KyHostValue mn, mx;
    ASSERT_TRUE(d->getHeaderVar(L"EXTMIN", mn));
    ASSERT_TRUE(d->getHeaderVar(L"EXTMAX", mx));
    EXPECT_EQ(std::get<KyGePoint3d>(mn).x, lo.x);
    EXPECT_EQ(std::get<KyGePoint3d>(mx).x, hi.x);
    EXPECT_EQ(std::get<KyGePoint3d>(mx).y, hi.y);
  }
}

}  // namespace
