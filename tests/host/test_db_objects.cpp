// Objects and ids: open modes and statuses, write sessions and reactors, erasing, pointers.
#include <memory>

#include "db_fixture.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyrxctl.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

// Opens objects in different modes and states and checks the status, the pointer and what is
// reported to reactors. Most tests append an entity, keep its id and reach it through a raw
// pointer closed by hand or a smart pointer closed by its scope. Those closes matter: a change is
// reported once the write open ends, and an object left open makes later opens fail. The rest
// covers regeneration requests, the undo recording switch, entity names and handles. The last two
// tests start and quit the host themselves, to see what is reported about leftovers.
struct OpenCase {
  const char* name;
  KyDb::OpenMode first;  // how the object is open already (kNotOpen: closed)
  KyDb::OpenMode asked;
  bool erased, openErased, lockedLayer, viaEntity;
  Zelv::ErrorStatus expected;
};

class DbOpenStatus : public DbTest, public ::testing::WithParamInterface<OpenCase> {};

// Brings one line into the state the row describes, makes the single open under test, and
// compares. The layer, the erase and the first holder are set up before it, so only the last open
// can give the expected status.
TEST_P(DbOpenStatus, AnswersTheStatusOfTheTable) {
  const OpenCase& c = GetParam();
  KyDbObjectId layer = addLayer(L"L1", c.lockedLayer);
  auto* line = new KyDbLine({0, 0, 0}, {1, 1, 0});
  line->setLayer(layer);
  KyDbObjectId id = append(line);
  if (c.erased) {
    KyDbObject* o = nullptr;
    ASSERT_EQ(kydbOpenKyDbObject(o, id, KyDb::kForWrite), Zelv::eOk);
    ASSERT_EQ(o->erase(), Zelv::eOk);
    o->close();
  }
  KyDbObject* held = nullptr;
  if (c.first != KyDb::kNotOpen) {
    // Opened with erased objects allowed, so that a row could combine an earlier holder with an
    // erased object.
    ASSERT_EQ(kydbOpenKyDbObject(held, id, c.first, true), Zelv::eOk);
  }
  Zelv::ErrorStatus es;
  KyDbObject* got = nullptr;
  // The two paths differ on locked layers: the entity open refuses to write there, the object open
  // doesn't look at the layer.
  if (c.viaEntity) {
    KyDbEntity* e = nullptr;
    es = kydbOpenKyDbEntity(e, id, c.asked, c.openErased);
    got = e;
  } else {
    es = kydbOpenKyDbObject(got, id, c.asked, c.openErased);
  }
  EXPECT_EQ(es, c.expected);
  if (es == Zelv::eOk) {
    // With an earlier holder, the second open must give the same object, not a copy. Without one
    // the comparison is trivially true.
    ASSERT_EQ(got, held ? held : got);
    // A notify open nests inside the holder's write open.
    EXPECT_EQ(got->isWriteEnabled(), c.asked == KyDb::kForWrite || c.first == KyDb::kForWrite);
    got->close();
  } else {
    // A refused open must leave the pointer null, so that callers can test it.
    EXPECT_EQ(got, nullptr);
  }
  // The nested open was closed above; the holder goes last.
  if (held) held->close();
}

using M = KyDb::OpenMode;
// The four flags are erased, openErased, lockedLayer and viaEntity, in that order. Readers share
// an object, while a writer shuts out both readers and writers, except for a notify open. The
// status tells how the object is held, not what was asked: a write asked for while it is open for
// read gives eWasOpenForRead.
INSTANTIATE_TEST_SUITE_P(
    Table, DbOpenStatus,
    ::testing::Values(
        OpenCase{"ReadWhenClosed", M::kNotOpen, M::kForRead, false, false, false, false, Zelv::eOk},
        OpenCase{"WriteWhenClosed", M::kNotOpen, M::kForWrite, false, false, false, false,
                 Zelv::eOk},
        OpenCase{"ManyReaders", M::kForRead, M::kForRead, false, false, false, false, Zelv::eOk},
        OpenCase{"WriteWhileRead", M::kForRead, M::kForWrite, false, false, false, false,
                 Zelv::eWasOpenForRead},
        OpenCase{"ReadWhileWrite", M::kForWrite, M::kForRead, false, false, false, false,
                 Zelv::eWasOpenForWrite},
        OpenCase{"WriteWhileWrite", M::kForWrite, M::kForWrite, false, false, false, false,
                 Zelv::eWasOpenForWrite},
        OpenCase{"NotifyWhileWrite", M::kForWrite, M::kForNotify, false, false, false, false,
                 Zelv::eOk},
        OpenCase{"ErasedRefused", M::kNotOpen, M::kForRead, true, false, false, false,
                 Zelv::eWasErased},
        OpenCase{"ErasedAllowed", M::kNotOpen, M::kForRead, true, true, false, false, Zelv::eOk},
        OpenCase{"LockedLayerWriteAsEntity", M::kNotOpen, M::kForWrite, false, false, true, true,
                 Zelv::eOnLockedLayer},
        OpenCase{"LockedLayerReadAsEntity", M::kNotOpen, M::kForRead, false, false, true, true,
                 Zelv::eOk},
        OpenCase{"LockedLayerWriteAsObject", M::kNotOpen, M::kForWrite, false, false, true, false,
                 Zelv::eOk}),
    kytest::ByName());

TEST_F(DbTest, NullAndWrongClassOpensAreRefused) {
  KyDbObject* o = nullptr;
  EXPECT_EQ(kydbOpenKyDbObject(o, KyDbObjectId(), KyDb::kForRead), Zelv::eNullObjectId);
  KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  KyDbCircle* c = nullptr;
  // The id is good but names a line, so the typed open fails and the circle pointer stays null.
  EXPECT_EQ(kydbOpenObject(c, line, KyDb::kForRead), Zelv::eWrongObjectType);
  EXPECT_EQ(c, nullptr);
  KyDbEntity* e = nullptr;
  EXPECT_EQ(kydbOpenKyDbEntity(e, db->blockTableId(), KyDb::kForRead), Zelv::eWrongObjectType);
  // A handle lookup that names nothing, and one that does.
  KyDbObjectId id;
  // A handle far above those in use in this small drawing. The false asks for a lookup only.
  EXPECT_EQ(db->getKyDbObjectId(id, false, KyDbHandle(0xFFFFFu)), Zelv::eKeyNotFound);
  ASSERT_EQ(db->getKyDbObjectId(id, false, line.handle()), Zelv::eOk);
  EXPECT_EQ(id, line);
}

TEST_F(DbTest, UpgradeAndDowngradeChangeTheMode) {
  KyDbObjectId id = append(new KyDbCircle({0, 0, 0}, 2));
  KyDbObject* a = nullptr;
  KyDbObject* b = nullptr;
  ASSERT_EQ(kydbOpenKyDbObject(a, id, KyDb::kForRead), Zelv::eOk);
  ASSERT_EQ(kydbOpenKyDbObject(b, id, KyDb::kForRead), Zelv::eOk);
  // An upgrade needs its caller to be the only reader. Once b is closed, the same call succeeds.
  EXPECT_EQ(a->upgradeOpen(), Zelv::eWasOpenForRead);  // another reader holds it
  b->close();
  ASSERT_EQ(a->upgradeOpen(), Zelv::eOk);
  EXPECT_TRUE(a->isWriteEnabled());
  EXPECT_EQ(kydbOpenKyDbObject(b, id, KyDb::kForRead), Zelv::eWasOpenForWrite);
  ASSERT_EQ(a->downgradeOpen(), Zelv::eOk);
  EXPECT_FALSE(a->isWriteEnabled());
  // After the downgrade others may read again, which was refused while a had the object for write.
  ASSERT_EQ(kydbOpenKyDbObject(b, id, KyDb::kForRead), Zelv::eOk);
  b->close();
  // b is closed and a still open, so exactly one object is listed, with its class, its handle and
  // its mode.
  EXPECT_EQ(kydbHostOpenObjectCount(), 1);
  ASSERT_EQ(kydbHostOpenObjects().size(), 1u);
  EXPECT_EQ(kydbHostOpenObjects()[0], L"KyDbCircle " + id.handle().toString() + L" open for read");
  a->close();
  // The database still owns the circle, so the pointer stays valid after closing, and a second
  // close can answer with a status.
  EXPECT_EQ(a->close(), Zelv::eInvalidOpenState);  // closed already
}

TEST_F(DbTest, EraseNeedsWriteAndOwnersEraseWhatTheyOwn) {
  KyDbObjectId block = addBlock(L"B");
  KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}), block);
  KyDbObject* o = nullptr;
  ASSERT_EQ(kydbOpenKyDbObject(o, line, KyDb::kForRead), Zelv::eOk);
  // Refused while open for read, and the line must be left unerased.
  EXPECT_EQ(o->erase(), Zelv::eInvalidOpenState);
  EXPECT_FALSE(line.isErased());
  o->close();

  ASSERT_EQ(kydbOpenKyDbObject(o, block, KyDb::kForWrite), Zelv::eOk);
  ASSERT_EQ(o->erase(), Zelv::eOk);
  o->close();
  // Erasing the block leaves the line's own flag alone. What changes is the answer of
  // isEffectivelyErased, which takes the owners into account. When the block is unerased the line
  // is back without being touched.
  EXPECT_FALSE(line.isErased());
  EXPECT_TRUE(line.isEffectivelyErased());
  EXPECT_EQ(kydbOpenKyDbObject(o, line, KyDb::kForRead), Zelv::eOk);  // only its owner is erased
  o->close();

  ASSERT_EQ(kydbOpenKyDbObject(o, block, KyDb::kForWrite, true), Zelv::eOk);
  ASSERT_EQ(o->erase(false), Zelv::eOk);
  o->close();
  EXPECT_FALSE(line.isEffectivelyErased());

  // Model space and layer "0" stay.
  ASSERT_EQ(kydbOpenKyDbObject(o, db->modelSpaceId(), KyDb::kForWrite), Zelv::eOk);
  // Any refusal will do here; which status is given is not fixed by this test.
  EXPECT_NE(o->erase(), Zelv::eOk);
  o->close();
  ASSERT_EQ(kydbOpenKyDbObject(o, db->clayer(), KyDb::kForWrite), Zelv::eOk);
  EXPECT_NE(o->erase(), Zelv::eOk);
  o->close();
  EXPECT_FALSE(db->modelSpaceId().isErased());
}

TEST_F(DbTest, ObjectPointersCloseAtScopeEndAndOwnWhatTheyCreate) {
  KyDbObjectId id = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  {
    KyDbObjectPointer<KyDbLine> p(id, KyDb::kForWrite);
    ASSERT_EQ(p.openStatus(), Zelv::eOk);
    p->setEndPoint({5, 0, 0});
    EXPECT_EQ(kydbHostOpenObjectCount(), 1);
  }
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
  {
    // After a failed open the status says why and the object is null, so the status has to be
    // checked before the pointer is used.
    KyDbSmartObjectPointer<KyDbCircle> wrong(id, KyDb::kForRead);
    EXPECT_EQ(wrong.openStatus(), Zelv::eWrongObjectType);
    EXPECT_EQ(wrong.object(), nullptr);
  }
  KyDbObjectId made;
  {
    KyDbObjectPointer<KyDbCircle> kept;
    // Makes a new circle that belongs to no database yet, so at first the pointer owns it.
    kept.create();
    kept->setRadius(3);
    KyDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(kydbOpenObject(ms, db->modelSpaceId(), KyDb::kForWrite), Zelv::eOk);
    // From here the database owns the circle, and the end of the scope closes it instead of
    // deleting it. The circle is opened again by id below to show that it lived on.
    ASSERT_EQ(ms->appendKyDbEntity(made, kept), Zelv::eOk);
    ms->close();
    KyDbObjectPointer<KyDbCircle> dropped;  // never added: deleted at scope end (LeakSanitizer)
    dropped.create();
  }
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
  KyDbObjectPointer<KyDbCircle> c(made, KyDb::kForRead);
  ASSERT_EQ(c.openStatus(), Zelv::eOk);
  EXPECT_EQ(c->radius(), 3);
  KyDbObjectPointer<KyDbLine> l(id, KyDb::kForRead);
  EXPECT_EQ(l->endPoint(), KyGePoint3d(5, 0, 0));
}

// ---- Reactors --------------------------------------------------------------------------------

struct Recorder : KyDbObjectReactor {
  std::vector<std::wstring> seen;
  // When set, this reactor is taken off the object from inside the modified call, while the object
  // is still going through its reactors.
  KyDbObjectReactor* removeOnModify = nullptr;
  void modified(const KyDbObject* o) override {
    seen.push_back(L"modified");
    if (removeOnModify) o->removeReactor(removeOnModify);
  }
  // One callback serves both directions: true for an erase, false for an unerase.
  void erased(const KyDbObject*, bool e) override { seen.push_back(e ? L"erased" : L"unerased"); }
  void goodbye(const KyDbObject*) override { seen.push_back(L"goodbye"); }
  void copied(const KyDbObject*, const KyDbObject*) override { seen.push_back(L"copied"); }
};

// Only counts calls. The flag of objectErased is ignored, so an erase followed by an unerase
// counts as two.
struct DbRecorder : KyDbDatabaseReactor {
  int appended = 0, modified = 0, erased = 0;
  void objectAppended(const KyDbDatabase*, const KyDbObject*) override { ++appended; }
  void objectModified(const KyDbDatabase*, const KyDbObject*) override { ++modified; }
  void objectErased(const KyDbDatabase*, const KyDbObject*, bool) override { ++erased; }
};

TEST_F(DbTest, ModifiedFiresOnlyWhenTheObjectReallyChanged) {
  KyDbObjectId id = append(new KyDbCircle({0, 0, 0}, 2));
  Recorder r;
  DbRecorder dr;
  db->addReactor(&dr);
  {
    // Reactors are added while the object is open for read.
    KyDbObjectPointer<KyDbCircle> c(id, KyDb::kForRead);
    c->addReactor(&r);
  }
  {
    KyDbObjectPointer<KyDbCircle> c(id, KyDb::kForWrite);  // opened, nothing set
  }
  {
    KyDbObjectPointer<KyDbCircle> c(id, KyDb::kForWrite);
    c->setRadius(2);  // the same value again: filed state unchanged
  }
  {
    // The radius goes 2, 3, 2 within one write open. What counts is the state at the end against
    // the state at the start, so nothing is reported.
    KyDbObjectPointer<KyDbCircle> c(id, KyDb::kForWrite);
    c->setRadius(3);
    c->setRadius(2);  // changed and changed back
  }
  EXPECT_TRUE(r.seen.empty());
  // The database reactor must have stayed silent as well through all three write opens.
  EXPECT_EQ(dr.modified, 0);
  {
    KyDbObjectPointer<KyDbCircle> c(id, KyDb::kForWrite);
    c->setRadius(4);
  }
  EXPECT_EQ(r.seen, std::vector<std::wstring>{L"modified"});
  EXPECT_EQ(dr.modified, 1);
  EXPECT_TRUE(KyHostEventLog::get().contains(L"modified KyDbCircle " + id.handle().toString()));
  {
    // Unlike modified, these two are not weighed against each other at the end: both arrive,
    // though the circle ends as it began. No second modified is recorded with them.
    KyDbObjectPointer<KyDbCircle> c(id, KyDb::kForWrite);
    c->erase();
    c->erase(false);
  }
  EXPECT_EQ((std::vector<std::wstring>{L"modified", L"erased", L"unerased"}), r.seen);
  EXPECT_EQ(dr.erased, 2);
  // The circle was appended before the reactor was added, so only the line below is counted.
  EXPECT_EQ(dr.appended, 0);
  append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  EXPECT_EQ(dr.appended, 1);
  EXPECT_EQ(dr.modified, 2);  // model space, which now holds one more entity
  // Both reactors are locals and would go before the fixture's database does. They are detached so
  // that no later notification reaches a dead object.
  db->removeReactor(&dr);
  {
    KyDbObjectPointer<KyDbCircle> c(id, KyDb::kForRead);
    c->removeReactor(&r);
  }
}

TEST_F(DbTest, AReactorMayRemoveAnotherDuringANotification) {
  KyDbObjectId id = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  Recorder first, second;
  // The first reactor is called before the second, in the order they were added, and detaches it
  // at that moment. The object must not go on to call the second from a list it took earlier.
  first.removeOnModify = &second;
  {
    KyDbObjectPointer<KyDbLine> l(id, KyDb::kForWrite);
    l->addReactor(&first);
    l->addReactor(&second);
    l->setStartPoint({2, 0, 0});
  }
  EXPECT_EQ(first.seen.size(), 1u);
  EXPECT_TRUE(second.seen.empty());  // removed before its turn came
  KyDbObjectPointer<KyDbLine> l(id, KyDb::kForRead);
  EXPECT_FALSE(l->hasReactor(&second));
  // Goodbye reaches a reactor still attached when its database goes.
  l->close();
  // A second database, so that it can be deleted within the test. It is made the working one to
  // show below that deleting it leaves none set.
  auto* other = new KyDbDatabase();
  kydbHostApplicationServices()->setWorkingDatabase(other);
  auto* c = new KyDbCircle({0, 0, 0}, 1);
  KyDbBlockTableRecord* ms = nullptr;
  ASSERT_EQ(kydbOpenObject(ms, other->modelSpaceId(), KyDb::kForWrite), Zelv::eOk);
  ms->appendKyDbEntity(c);
  Recorder bye;
  c->addReactor(&bye);
  // Sent by hand, with the circle as both source and copy, since only the arrival of the call
  // matters.
  kydbNotifyCopied(c, c);
  c->close();
  ms->close();
  // The circle and model space were closed first. Deleting the database destroys the circle, and
  // the reactor still attached to it hears goodbye.
  delete other;
  EXPECT_EQ((std::vector<std::wstring>{L"copied", L"goodbye"}), bye.seen);
  EXPECT_EQ(kydbHostApplicationServices()->workingDatabase(), nullptr);
  {
    // The first reactor is still attached to the line in the fixture's database, so it is taken
    // off before it goes out of scope.
    KyDbObjectPointer<KyDbLine> l2(id, KyDb::kForRead);
    l2->removeReactor(&first);
  }
}

TEST_F(DbTest, WritingAnObjectNotOpenForWriteIsADiagnostic) {
  KyDbObjectId layer = db->clayer();
  KyDbLayerTableRecord* rec = nullptr;
  ASSERT_EQ(kydbOpenObject(rec, layer, KyDb::kForRead), Zelv::eOk);
  // The setter leaves the record unchanged and the misuse goes to the diagnostics.
  rec->setIsLocked(true);
  EXPECT_FALSE(rec->isLocked());
  rec->close();
  // Taking the entries also removes them from the diagnostics, so this expected one is not left
  // behind.
  auto d = KyHostDiagnostics::get().take(KyDiag::kOther);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].text.find(L"not open for write"), std::wstring::npos);
}

// ---- Regeneration, services, names ------------------------------------------------------------

TEST_F(DbTest, RegenRequestsAreASetFlushedInHandleOrder) {
  KyDbObjectId a = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  KyDbObjectId b = append(new KyDbLine({0, 0, 0}, {2, 0, 0}));
  KyDbObjectId gone = append(new KyDbLine({0, 0, 0}, {3, 0, 0}));
  // Four requests for three objects, with b twice and ahead of a. The flush gives a, b: repeats
  // fall together, and a comes first because it was appended first and has the lower handle.
  KyDbObjectId ids[] = {b, a, b, gone};
  ASSERT_EQ(kydbQueueForRegen(ids, 4), Zelv::eOk);
  {
    // Erased after it was queued, so it is the flush that must leave it out.
    KyDbObjectPointer<KyDbLine> l(gone, KyDb::kForWrite);
    l->erase();
  }
  // Marks the current end of the log, so that only entries made by the flush are compared.
  size_t mark = KyHostEventLog::get().mark();
  EXPECT_EQ(kydbHostFlushRegen(), (std::vector<KyDbObjectId>{a, b}));
  EXPECT_EQ(KyHostEventLog::get().since(mark),
            (std::vector<std::wstring>{L"regen " + a.handle().toString(),
                                       L"regen " + b.handle().toString()}));
  // The first flush emptied the queue, so a second finds nothing.
  EXPECT_TRUE(kydbHostFlushRegen().empty());
  EXPECT_EQ(kydbQueueForRegen(nullptr, 2), Zelv::eInvalidInput);
}

TEST_F(DbTest, UndoRecordingSwitchAndAnnoScaleCounter) {
  KyDbUndoController* u = kydbHostUndoController(db);
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(u->isRecording());
  {
    // The switch lasts for a scope, and each guard puts back the state it found. The nested one
    // found recording off and must leave it off when it goes.
    KyDbUndoRecordingOff off(db);
    EXPECT_FALSE(u->isRecording());
    { KyDbUndoRecordingOff nested(db); }
    EXPECT_FALSE(u->isRecording());  // put back as it was, not switched on
  }
  EXPECT_TRUE(u->isRecording());
  // Marks belong to a group; none is open here.
  EXPECT_EQ(u->setMark(4, 0), Zelv::eNotApplicable);
  EXPECT_EQ(u->undoToMark(1), Zelv::eNotApplicable);
  EXPECT_EQ(kydbHostDisableAnnoAutoScaleCount(), 0);
  {
    // Each of the two guards adds one, so the feature would stay disabled until the last of them
    // is gone.
    KyDbDisableAnnoAutoScale a, b;
    EXPECT_EQ(kydbHostDisableAnnoAutoScaleCount(), 2);
  }
  EXPECT_EQ(kydbHostDisableAnnoAutoScaleCount(), 0);
}

TEST_F(DbTest, EntityNamesRoundTripAndStaleOnesFail) {
  KyDbObjectId id = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  KyEName name;
  ASSERT_EQ(kydbGetAdsName(name, id), Zelv::eOk);
  KyDbObjectId back;
  ASSERT_EQ(kydbGetObjectId(back, name), Zelv::eOk);
  EXPECT_EQ(back, id);
  // A made-up name that was never handed out. The lookup must refuse it, and it must also reset
  // the id, which still holds the line from the call before.
  KyEName stale = {static_cast<std::intptr_t>(0x10), 0};
  EXPECT_EQ(kydbGetObjectId(back, stale), Zelv::eInvalidAdsName);
  EXPECT_TRUE(back.isNull());
}

TEST_F(DbTest, HandlesPrintAndParseAsHexadecimal) {
  EXPECT_EQ(KyDbHandle(0x2Fu).toString(), L"2F");
  EXPECT_EQ(KyDbHandle(L"2f").value(), 0x2Fu);
  // One bad digit makes the whole handle null; the good digits before it are not used.
  EXPECT_TRUE(KyDbHandle(L"2G").isNull());
  EXPECT_TRUE(KyDbHandle(L"12345678901234567").isNull());  // more than 64 bits
  // Sixteen digits of four bits fill the 64 bits exactly, so this is the largest handle. The
  // seventeen digits above would need 68.
  EXPECT_EQ(KyDbHandle(L"FFFFFFFFFFFFFFFF").value(), ~0ull);
  EXPECT_GT(db->handseed().value(), db->modelSpaceId().handle().value());
}

}  // namespace

namespace {

struct ModuleReactor : KyDbObjectReactor {};

TEST(DbHost, TheLeakScanFindsReactorsOfAnUnloadedModule) {
  kyHostStart();
  {
    // The database lives in these braces so that it is gone before the host quits. One still alive
    // would be reported, as the next test shows.
    KyDbDatabase db;
    ModuleReactor inModule, elsewhere;
    {
      KyDbObjectPointer<KyDbBlockTableRecord> ms(db.modelSpaceId(), KyDb::kForRead);
      ms->addReactor(&inModule);
      ms->addReactor(&elsewhere);
    }
    // A module whose mapped range holds exactly the one reactor object.
    KyRxModule m;
    m.name = L"Fake.kyx";
    // The scan goes by the reactor's address. The range starts at one reactor and ends just behind
    // it, so the other lies outside, even if it follows directly in memory.
    m.lo = reinterpret_cast<std::uintptr_t>(&inModule);
    m.hi = m.lo + sizeof inModule;
    std::vector<std::wstring> leaks = kyHostScanLeaks(m);
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0],
              L"object reactor on KyDbBlockTableRecord " + db.modelSpaceId().handle().toString());
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db.modelSpaceId(), KyDb::kForRead);
    // Both reactors are destroyed before the database, which was declared first. Left attached,
    // they would be told goodbye when they no longer exist.
    ms->removeReactor(&inModule);
    ms->removeReactor(&elsewhere);
    ms->close();
    EXPECT_TRUE(kyHostScanLeaks(m).empty());
  }
  kyHostQuit();
  EXPECT_TRUE(KyHostDiagnostics::get().empty()) << KyHostDiagnostics::get().text();
}

TEST(DbHost, ADatabaseLeftAliveAtQuitIsReportedAndStillDeletable) {
  kyHostStart();
  auto* db = new KyDbDatabase();
  // Quitting reports the database but does not delete it, so the pointer is still good for the
  // delete below.
  kyHostQuit();
  auto d = KyHostDiagnostics::get().take(KyDiag::kOther);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, L"1 drawing database(s) still alive at quit");
  delete db;
  // The one report was taken out above, so anything found here would come from deleting a database
  // after the host has quit.
  EXPECT_TRUE(KyHostDiagnostics::get().empty());
}

}  // namespace
