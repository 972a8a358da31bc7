// Deep clone: copies, the id map, translated references, notifications and failures.
#include <algorithm>

#include "db_fixture.h"
#include "ky/kydbclone.h"
#include "ky/kyed.h"
#include "kyhost/kydbfault.h"

namespace {

using kytest::attributesOf;
using kytest::entitiesOf;
using kytest::strings;
using kytest::xdataStrings;

// Xdata "1001 APP, 1000 note, 1005 a, 1005 b".
KyResBuf* appData(const std::wstring& note, KyDbHandle a, KyDbHandle b) {
  // Handles travel as text in the 1005 groups. Callers pass one handle that is in the copied set
  // and one that is not, so a single chain shows both outcomes of translation.
  return kytest::chain({{1001, L"APP"}, {1000, note}, {1005, a.toString()}, {1005, b.toString()}});
}

// Builds a model space with one of each case the clone has to handle: plain entities, a reference
// that owns two attributes, and a text whose xdata names other objects. The tests copy `ids` into
// the empty block TARGET and read the result through the id map and the watcher.
class CloneTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_EQ(kydbRegAppIn(db, L"APP"), Zelv::eOk);
    target = addBlock(L"TARGET");
    tagged = addBlock(L"TAGGED");
    line = append(new KyDbLine({0, 0, 0}, {10, 0, 0}));
    circle = kytest::addCircle(db->modelSpaceId(), {5, 5, 0}, 2);
    // The two attributes are never listed in `ids`; they must come along because the reference
    // owns them. That makes six copies from four listed objects.
    ref = kytest::addReference(db->modelSpaceId(), tagged, {3, 3, 0}, {{L"A", L"A"}, {L"B", L"B"}});
    text = append(new KyDbText({1, 2, 0}, L"note", 2.5));
    // Lives in TAGGED and stays out of `ids`, so no map ever gets a pair for it and its handle
    // must come through a clone unchanged.
    outside = append(new KyDbLine({0, 9, 0}, {1, 9, 0}), tagged);
    kytest::setXData(text, appData(L"kept", line.handle(), outside.handle()));
    // The text sits on a locked layer: copying, translating and erasing copies ignore locks.
    KyDbObjectId locked = addLayer(L"LOCKED");
    KyDbEntity* e = nullptr;
    ASSERT_EQ(kydbOpenObject(e, text, KyDb::kForWrite), Zelv::eOk);
    ASSERT_EQ(e->setLayer(locked), Zelv::eOk);
    e->close();
    KyDbLayerTableRecord* layer = nullptr;
    ASSERT_EQ(kydbOpenObject(layer, locked, KyDb::kForWrite), Zelv::eOk);
    // Locked only once the text is on the layer, so the setup itself never edits an entity on a
    // locked layer.
    layer->setIsLocked(true);
    layer->close();
    ids = KyDbObjectIdArray();
    // The order matters: tests match the i-th id with the i-th entity of the target, and the
    // failure test counts copies in this order.
    for (KyDbObjectId id : {line, circle, ref, text}) ids.append(id);
    // Started last, so `seen` holds only what the test's own calls fire and nothing from the
    // setup.
    watcher.start();
  }
  void TearDown() override {
    watcher.stop();
    DbTest::TearDown();
  }

  static std::vector<std::wstring> digests(KyDbObjectId block) {
    return kytest::hostDigestsOf(block, true);
  }

  kytest::CloneWatcher watcher;
  KyDbObjectId target, tagged, line, circle, ref, text, outside;
  KyDbObjectIdArray ids;
};

TEST_F(CloneTest, CopiesIntoAnotherBlockWithNewIdsAndEqualContent) {
  // Taken before the call, since it serves twice: as the expected content of the target and as
  // proof that the source did not change.
  const std::vector<std::wstring> before = digests(db->modelSpaceId());
  KyDbIdMapping map;
  ASSERT_EQ(db->deepCloneObjects(ids, target, map), Zelv::eOk);

  EXPECT_EQ(digests(target), before);
  EXPECT_EQ(digests(db->modelSpaceId()), before);  // the source is left as it was
  EXPECT_TRUE(kytest::censusMatches(db, "host/data/clone_into_block.census"));
  EXPECT_EQ(map.destDb(), db);
  // Four primaries and two attributes, in the order they were copied.
  ASSERT_EQ(map.size(), 6);
  std::vector<KyDbObjectId> copies = entitiesOf(target);
  ASSERT_EQ(copies.size(), 4u);
  for (int i = 0; i < ids.length(); ++i) {
    // A pair with only its key filled in is a query: `compute` looks the key up and writes the
    // value and the flags into it, or returns false and finds nothing.
    KyDbIdPair p(ids[i], KyDbObjectId(), false);
    ASSERT_TRUE(map.compute(p));
    EXPECT_TRUE(p.isCloned() && p.isPrimary() && p.isOwnerXlated());
    EXPECT_NE(p.value(), ids[i]);
    EXPECT_EQ(p.value(), copies[static_cast<size_t>(i)]);
  }
}

TEST_F(CloneTest, BlockReferenceCopyOwnsCopiesOfItsAttributes) {
  KyDbIdMapping map;
  ASSERT_EQ(db->deepCloneObjects(ids, target, map), Zelv::eOk);
  KyDbObjectId refCopy = map.valueOf(ref);
  std::vector<KyDbObjectId> original = attributesOf(ref), copied = attributesOf(refCopy);
  ASSERT_EQ(original.size(), 2u);
  ASSERT_EQ(copied.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Attributes have pairs of their own in the map, but not as primaries, because the caller did
    // not ask for them by id.
    KyDbIdPair p(original[i], KyDbObjectId(), false);
    ASSERT_TRUE(map.compute(p));
    EXPECT_FALSE(p.isPrimary());
    EXPECT_EQ(p.value(), copied[i]);
    KyDbObject* a = nullptr;
    ASSERT_EQ(kydbOpenKyDbObject(a, copied[i], KyDb::kForRead), Zelv::eOk);
    EXPECT_EQ(a->ownerId(), refCopy);
    a->close();
    // The original is checked as well as the copy: an attribute moved to the new reference instead
    // of copied would pass the checks above.
    ASSERT_EQ(kydbOpenKyDbObject(a, original[i], KyDb::kForRead), Zelv::eOk);
    EXPECT_EQ(a->ownerId(), ref);
    a->close();
  }
  // The copy still names the block it shows: references outside the map stay as they are.
  KyDbBlockReference* br = nullptr;
  ASSERT_EQ(kydbOpenObject(br, refCopy, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(br->blockTableRecord(), tagged);
  EXPECT_EQ(br->ownerId(), target);
  br->close();
}

// Calls `deepClone` on the object itself, without the surrounding `deepCloneObjects`. The owner is
// passed in open for write, and the copy comes back open, so the test has to close it.
TEST_F(CloneTest, SingleObjectCopyOutsideACallOwnsItsOwnSubObjects) {
  KyDbIdMapping map;
  KyDbBlockReference* src = nullptr;
  ASSERT_EQ(kydbOpenObject(src, ref, KyDb::kForRead), Zelv::eOk);
  KyDbBlockTableRecord* dst = nullptr;
  ASSERT_EQ(kydbOpenObject(dst, target, KyDb::kForWrite), Zelv::eOk);
  KyDbObject* copy = nullptr;
  ASSERT_EQ(src->deepClone(dst, copy, map, true), Zelv::eOk);
  ASSERT_NE(copy, nullptr);
  KyDbObjectId copyId = copy->objectId();
  copy->close();
  // Already in the map as cloned: nothing more is made.
  KyDbObject* again = copy;
  // `again` starts out non-null on purpose, so the null check below proves that the call reset it.
  // The old pointer is only compared, never followed, as its object is already closed.
  EXPECT_EQ(src->deepClone(dst, again, map, true), Zelv::eOk);
  EXPECT_EQ(again, nullptr);
  dst->close();
  src->close();
  // The block lists the reference copy alone; the attribute copies belong to the reference and are
  // reached through it.
  EXPECT_EQ(entitiesOf(target), std::vector<KyDbObjectId>{copyId});
  std::vector<KyDbObjectId> copied = attributesOf(copyId);
  ASSERT_EQ(copied.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(copied[i], map.valueOf(attributesOf(ref)[i]));
  EXPECT_TRUE(watcher.seen.empty());  // only a whole call tells the editor
}

TEST_F(CloneTest, ExtendedDataIsKeptAndItsHandlesTranslated) {
  KyDbIdMapping map;
  ASSERT_EQ(db->deepCloneObjects(ids, target, map), Zelv::eOk);
  EXPECT_EQ(xdataStrings(text, L"APP"),
            (std::vector<std::wstring>{L"APP", L"kept", line.handle().toString(),
                                       outside.handle().toString()}));
  // Of the two handles only the first changes: the line has a pair in the map, so its copy's
  // handle takes its place, while `outside` has none and keeps its own. The 1000 string is left
  // alone.
  EXPECT_EQ(xdataStrings(map.valueOf(text), L"APP"),
            (std::vector<std::wstring>{L"APP", L"kept", map.valueOf(line).handle().toString(),
                                       outside.handle().toString()}));
}

TEST_F(CloneTest, ExtensionDictionaryAndItsEntriesAreCopied) {
  // Neither the dictionary nor this entry is in `ids`. They are reached only through the circle,
  // which makes this a test of following ownership two levels down.
  const KyDbObjectId entry = kytest::addExtensionEntry(circle, L"K", {{1, L"payload"}});
  ASSERT_FALSE(entry.isNull());
  KyDbObject* o = nullptr;
  ASSERT_EQ(kydbOpenKyDbObject(o, circle, KyDb::kForRead), Zelv::eOk);
  KyDbObjectId ext = o->extensionDictionary();
  o->close();
  KyDbDictionary* d = nullptr;

  KyDbIdMapping map;
  ASSERT_EQ(db->deepCloneObjects(ids, target, map), Zelv::eOk);
  ASSERT_EQ(kydbOpenKyDbObject(o, map.valueOf(circle), KyDb::kForRead), Zelv::eOk);
  KyDbObjectId extCopy = o->extensionDictionary();
  o->close();
  EXPECT_EQ(extCopy, map.valueOf(ext));
  ASSERT_FALSE(extCopy.isNull());
  EXPECT_NE(extCopy, ext);
  ASSERT_EQ(kydbOpenObject(d, extCopy, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(d->ownerId(), map.valueOf(circle));
  KyDbObjectId entryCopy;
  EXPECT_EQ(d->getAt(L"K", entryCopy), Zelv::eOk);
  d->close();
  EXPECT_EQ(entryCopy, map.valueOf(entry));
  EXPECT_NE(entryCopy, entry);
  KyDbXrecord* xc = nullptr;
  ASSERT_EQ(kydbOpenObject(xc, entryCopy, KyDb::kForRead), Zelv::eOk);
  // Closes the ownership chain on the copied side: circle copy, dictionary copy, xrecord copy,
  // with no link back to an original.
  EXPECT_EQ(xc->ownerId(), extCopy);
  KyResBuf* back = nullptr;
  ASSERT_EQ(xc->rbChain(&back), Zelv::eOk);
  EXPECT_EQ(strings(back), std::vector<std::wstring>{L"payload"});
  // The chain returned by `rbChain` belongs to the caller and has to be released here.
  kyutRelRb(back);
  xc->close();
}

TEST_F(CloneTest, NotificationsFireOncePerCallWithTheCallersMap) {
  KyDbIdMapping map;
  size_t mark = KyHostEventLog::get().mark();
  ASSERT_EQ(db->deepCloneObjects(ids, target, map), Zelv::eOk);
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"begin", "xlation", "end"}));
  // Compares addresses, so a listener must be handed the caller's own map and not a copy; pairs it
  // adds would otherwise be lost to the caller.
  for (const KyDbIdMapping* m : watcher.maps) EXPECT_EQ(m, &map);
  EXPECT_EQ(watcher.pairsAtXlation, 6);  // everything is copied before translation starts
  std::vector<std::wstring> lines = KyHostEventLog::get().since(mark);
  for (const wchar_t* l : {L"beginDeepClone", L"beginDeepCloneXlation", L"endDeepClone"})
    EXPECT_EQ(std::count(lines.begin(), lines.end(), l), 1) << narrow(l);

  // A second call fires its own set.
  KyDbIdMapping second;
  // With a fresh map nothing counts as copied yet, so the same four sources give four more
  // entities: 8 in the target, and 2 x 3 notifications.
  ASSERT_EQ(db->deepCloneObjects(ids, target, second), Zelv::eOk);
  EXPECT_EQ(watcher.seen.size(), 6u);
  EXPECT_EQ(entitiesOf(target).size(), 8u);
}

TEST_F(CloneTest, ListenerCopyDuringTranslationIsTranslatedToo) {
  // A listener copies an xrecord that names the line into a dictionary, as an editor keeps
  // its own data beside the copies.
  KyDbDictionary* nod = nullptr;
  ASSERT_EQ(db->getNamedObjectsDictionary(nod, KyDb::kForWrite), Zelv::eOk);
  auto* x = new KyDbXrecord();
  KyResBuf* data = kytest::chain({{330, line.handle().toString()}});
  ASSERT_EQ(x->setFromRbChain(data), Zelv::eOk);
  // Released straight away, yet the groups are still read at the end of the test: the xrecord
  // holds its own data.
  kyutRelRb(data);
  KyDbObjectId entry;
  ASSERT_EQ(nod->setAt(L"SRC", x, entry), Zelv::eOk);
  x->close();
  // Must be closed before the clone starts, because the listener below opens the same dictionary
  // for write.
  nod->close();

  KyDbObjectId entryCopy;
  // Runs inside `deepCloneObjects`, after the six copies exist. A failed ASSERT in here leaves
  // only the lambda, so the test body goes on to its own checks.
  watcher.atXlation = [&](KyDbIdMapping& m) {
    KyDbDictionary* d = nullptr;
    ASSERT_EQ(db->getNamedObjectsDictionary(d, KyDb::kForWrite), Zelv::eOk);
    KyDbObject* src = nullptr;
    ASSERT_EQ(kydbOpenKyDbObject(src, entry, KyDb::kForRead), Zelv::eOk);
    // The source enters the map with a null value and marked as not cloned; after the call below,
    // the map gives the copy for this key.
    m.assign(KyDbIdPair(entry, KyDbObjectId(), false, false, true));
    KyDbObject* copy = nullptr;
    ASSERT_EQ(src->deepClone(d, copy, m), Zelv::eOk);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ownerId(), d->objectId());
    EXPECT_FALSE(d->has(copy->objectId()));  // owned, not yet entered
    // `deepClone` sets the dictionary as owner but gives the copy no name in it, so the listener
    // has to enter it itself.
    EXPECT_EQ(d->setAt(L"COPY", copy, entryCopy), Zelv::eOk);
    copy->close();
    src->close();
    d->close();
  };
  KyDbIdMapping map;
  ASSERT_EQ(db->deepCloneObjects(ids, target, map), Zelv::eOk);
  EXPECT_EQ(map.valueOf(entry), entryCopy);
  KyDbXrecord* xc = nullptr;
  ASSERT_EQ(kydbOpenObject(xc, entryCopy, KyDb::kForRead), Zelv::eOk);
  ASSERT_EQ(xc->groups().size(), 1u);
  // The line was copied before the listener ran and the xrecord during it, so this holds only if
  // translation also covers pairs added by a listener.
  EXPECT_EQ(xc->groups()[0].s, map.valueOf(line).handle().toString());
  xc->close();
  // The original keeps naming the original.
  ASSERT_EQ(kydbOpenObject(xc, entry, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(xc->groups()[0].s, line.handle().toString());
  xc->close();
}

TEST_F(CloneTest, IdMapReplacesInPlaceAndKeepsOrder) {
  KyDbIdMapping map;
  EXPECT_EQ(map.assign(KyDbIdPair(KyDbObjectId(), line, true)), Zelv::eNullObjectId);
  EXPECT_EQ(map.assign(KyDbIdPair(line, circle, false)), Zelv::eOk);
  EXPECT_EQ(map.assign(KyDbIdPair(circle, text, true, true)), Zelv::eOk);
  // Same key as the first pair. The value goes from circle to ref and the pair keeps its place, so
  // the size stays 2 and the keys still read line, circle.
  EXPECT_EQ(map.assign(KyDbIdPair(line, ref, true, false, false)), Zelv::eOk);
  ASSERT_EQ(map.size(), 2);
  KyDbIdPair p(line, KyDbObjectId(), false);
  ASSERT_TRUE(map.compute(p));
  EXPECT_EQ(p.value(), ref);
  EXPECT_TRUE(p.isCloned());
  EXPECT_FALSE(p.isOwnerXlated());
  KyDbIdPair missing(text, KyDbObjectId(), false);
  EXPECT_FALSE(map.compute(missing));
  EXPECT_TRUE(map.valueOf(text).isNull());
  std::vector<KyDbObjectId> keys;
  KyDbIdMappingIter it(map);
  for (it.start(); !it.done(); it.next()) {
    KyDbIdPair q;
    ASSERT_TRUE(it.getMap(q));
    keys.push_back(q.key());
  }
  EXPECT_EQ(keys, (std::vector<KyDbObjectId>{line, circle}));
  EXPECT_EQ(map.setDestDb(nullptr), Zelv::eNullObjectPointer);
}

// The n-th object copy fails: the first primary, an attribute, the last primary.
class CloneFailureTest : public CloneTest, public ::testing::WithParamInterface<int> {};

// Fails the clone part way through and checks that the drawing looks untouched. No "xlation" may
// be seen, since translation starts only after the last copy is made.
TEST_P(CloneFailureTest, PartialClonesAreErasedAndAbortFires) {
  const std::vector<std::wstring> before = digests(db->modelSpaceId());
  const int objects = db->numObjects();
  kydbHostFailCloneAt(GetParam());
  KyDbIdMapping map;
  EXPECT_EQ(db->deepCloneObjects(ids, target, map), Zelv::eOutOfMemory);
  EXPECT_TRUE(entitiesOf(target).empty());
  EXPECT_EQ(digests(db->modelSpaceId()), before);
  EXPECT_EQ(attributesOf(ref).size(), 2u);
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"begin", "abort"}));
  // Whatever was copied is still held, erased; nothing live was added.
  for (const KyDbIdPair& p : map.pairs()) EXPECT_TRUE(p.value().isErased());
  // Erased objects still count in `numObjects`. If the map holds three pairs at the failure, the
  // count is three higher than before although the target shows nothing.
  EXPECT_EQ(db->numObjects(), objects + map.size());
  // Armed once: the next call goes through.
  KyDbIdMapping again;
  EXPECT_EQ(db->deepCloneObjects(ids, target, again), Zelv::eOk);
  EXPECT_EQ(digests(target), before);
}

// Copies are counted over all objects, not just the listed ones: the line is 1, the circle 2, the
// reference with its two attributes 3 to 5, the text 6.
INSTANTIATE_TEST_SUITE_P(AtCopy, CloneFailureTest, ::testing::Values(1, 4, 6));

TEST_F(CloneTest, RefusalDuringTranslationErasesClonesAndAborts) {
  watcher.refuseWith = Zelv::eInvalidInput;
  KyDbIdMapping map;
  EXPECT_EQ(db->deepCloneObjects(ids, target, map), Zelv::eInvalidInput);
  EXPECT_TRUE(entitiesOf(target).empty());
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"begin", "xlation", "abort"}));
  // Unlike a failed copy, a refusal comes when all six copies are made; the map keeps their pairs
  // even though the call fails.
  EXPECT_EQ(map.size(), 6);
}

TEST_F(CloneTest, BadInputChangesNothingAndFiresNothing) {
  KyDbDatabase other;
  KyDbIdMapping foreignMap;
  foreignMap.setDestDb(&other);
  KyDbObjectId erased = append(new KyDbLine({0, 0, 0}, {1, 1, 0}));
  KyDbEntity* e = nullptr;
  ASSERT_EQ(kydbOpenObject(e, erased, KyDb::kForWrite), Zelv::eOk);
  e->erase();
  e->close();
  auto one = [](KyDbObjectId id) {
    KyDbObjectIdArray a;
    a.append(id);
    return a;
  };
  struct Case {
    const char* what;
    KyDbObjectIdArray ids;
    KyDbObjectId owner;
    bool useForeignMap, defer;
    Zelv::ErrorStatus expected;
  };
  // Each row spoils one argument and keeps the others good, so the expected status can only come
  // from that one.
  const Case cases[] = {
      {"null owner", ids, KyDbObjectId(), false, false, Zelv::eNullObjectId},
      {"owner of another database", ids, other.modelSpaceId(), false, false, Zelv::eInvalidInput},
      {"entity into a dictionary", ids, db->namedObjectsDictionaryId(), false, false,
       Zelv::eWrongObjectType},
      {"null id", one(KyDbObjectId()), target, false, false, Zelv::eNullObjectId},
      {"id of another database", one(other.modelSpaceId()), target, false, false,
       Zelv::eInvalidInput},
      {"erased id", one(erased), target, false, false, Zelv::eWasErased},
      {"a block record", one(tagged), target, false, false, Zelv::eNotApplicable},
      {"map for another database", ids, target, true, false, Zelv::eInvalidInput},
      {"deferred translation", ids, target, false, true, Zelv::eNotApplicable},
  };
  // Counted after the erased line was added, so that line is part of the baseline.
  const int objects = db->numObjects();
  for (const Case& c : cases) {
    // A new map for each row keeps one case from affecting the next.
    KyDbIdMapping map;
    EXPECT_EQ(db->deepCloneObjects(c.ids, c.owner, c.useForeignMap ? foreignMap : map, c.defer),
              c.expected)
        << c.what;
    EXPECT_EQ(map.size(), 0) << c.what;
  }
  // As erased objects count too, this also catches a copy that was made and then erased again: bad
  // input has to be refused before anything is copied.
  EXPECT_EQ(db->numObjects(), objects);
  EXPECT_TRUE(watcher.seen.empty());
  EXPECT_TRUE(entitiesOf(target).empty());
}

}  // namespace
