// Exchanging two blocks' content: what moves (entities in their order, description, extended
// data), what stays (name, handle, extension dictionary, origin), owners, undo, files, refusals.
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <filesystem>

#include "db_fixture.h"
#include "drawing.h"
#include "host_session.h"
#include "ky/kydbswap.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kydbcensus.h"
#include "kytestsysvars.h"

namespace {

// Everything of a record that the swap either moves or keeps, read without changing anything.
struct BlockState {
  // Members are compared as plain values, so a state taken before a swap stays valid after the
  // objects have changed.
  std::wstring name, comments, xdata;
  KyDbHandle handle;
  KyDbObjectId extDict;
  KyGePoint3d origin;
  std::vector<KyDbObjectId> ids;  // erased members included
  // Runs in step with ids. An erased entity's digest gets a suffix, so a swap that revived or
  // erased a member would show up as a difference.
  std::vector<std::wstring> digests;
  std::vector<KyDbObjectId> owners;
};

// Flattens the chain to text that can be compared with ==. The blocks made below give
// "1001:APP1;1000:X-desc;". Items of other types add just their type code, because the string
// member of the value is read for 1000 and 1001 alone.
std::wstring xdataText(const KyDbObject* o) {
  std::wstring s;
  KyResBuf* rb = o->xData();
  for (const KyResBuf* p = rb; p; p = p->rbnext) {
    s += std::to_wstring(p->restype) + L":";
    if (p->restype == 1000 || p->restype == 1001) s += p->resval.rstring;
    s += L";";
  }
  // xData() hands its caller a chain to release. Without extended data the loop doesn't run and
  // the text is empty.
  kyutRelRb(rb);
  return s;
}

BlockState stateOf(KyDbObjectId block) {
  BlockState s;
  KyDbObjectPointer<KyDbBlockTableRecord> rec(block, KyDb::kForRead, true);
  EXPECT_EQ(rec.openStatus(), Zelv::eOk);
  // The failed expectation above has already been recorded, so an empty state is returned and the
  // null record isn't touched.
  if (!rec) return s;
  s.name = rec->name();
  s.comments = rec->comments();
  s.xdata = xdataText(rec);
  s.handle = rec->getDbHandle();
  s.extDict = rec->extensionDictionary();
  s.origin = rec->origin();
  s.ids = rec->entityIds(true);
  for (KyDbObjectId id : s.ids) {
    KyDbEntity* e = nullptr;
    // The list includes erased members, so the open has to accept them as well, which is what the
    // last argument is for.
    EXPECT_EQ(kydbOpenKyDbEntity(e, id, KyDb::kForRead, true), Zelv::eOk);
    if (!e) continue;
    s.digests.push_back(kydbEntityDigest(e) + (e->isErased() ? L" (erased)" : L""));
    s.owners.push_back(e->ownerId());
    // This is a plain pointer, so nothing closes it by itself. An entity left open here could get
    // in the way of the operations tested later.
    e->close();
  }
  return s;
}

void expectKept(const BlockState& now, const BlockState& before) {
  EXPECT_EQ(now.name, before.name);
  EXPECT_EQ(now.handle, before.handle);
  EXPECT_EQ(now.extDict, before.extDict);
  EXPECT_EQ(now.origin.x, before.origin.x);
  EXPECT_EQ(now.origin.y, before.origin.y);
}

// `now` holds exactly the content and record data `from` had, every entity naming `owner`.
void expectHolds(const BlockState& now, const BlockState& from, KyDbObjectId owner) {
  EXPECT_EQ(now.ids, from.ids);
  EXPECT_EQ(now.digests, from.digests);
  EXPECT_EQ(now.comments, from.comments);
  EXPECT_EQ(now.xdata, from.xdata);
  // Building the expected list from the number of ids also checks the count: an entity that
  // couldn't be opened leaves owners shorter, and the comparison fails.
  EXPECT_EQ(now.owners, std::vector<KyDbObjectId>(now.ids.size(), owner));
}

// Listens on two levels and writes to one list: as an object reactor on the records it is attached
// to, and as a database reactor for everything in the drawing. The "db" prefix tells the two
// apart.
struct Watch : KyDbObjectReactor, KyDbDatabaseReactor {
  std::vector<std::wstring> seen;
  void modified(const KyDbObject* o) override { seen.push_back(L"modified " + name(o)); }
  void erased(const KyDbObject* o, bool) override { seen.push_back(L"erased " + name(o)); }
  void objectAppended(const KyDbDatabase*, const KyDbObject* o) override {
    seen.push_back(L"appended " + name(o));
  }
  void objectModified(const KyDbDatabase*, const KyDbObject* o) override {
    seen.push_back(L"db modified " + name(o));
  }
  void objectErased(const KyDbDatabase*, const KyDbObject* o, bool) override {
    seen.push_back(L"db erased " + name(o));
  }
  // Gives a block record its block name and any other object its class name, so an unexpected
  // notice about an entity can be told from one about a record.
  static std::wstring name(const KyDbObject* o) {
    auto* r = KyDbBlockTableRecord::cast(o);
    return r ? r->name() : std::wstring(o->isA()->name());
  }
};

class BlockSwap : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The application has to be registered before makeBlock attaches extended data under its name.
    ASSERT_EQ(kydbRegApp(L"APP1"), Zelv::eOk);
  }
  // A block with entities, one of them erased, a description, extended data, an extension
  // dictionary and an origin.
  KyDbObjectId makeBlock(const wchar_t* name, double at, const wchar_t* desc) {
    // A null name means model space, which already exists and so is filled and not added.
    KyDbObjectId id = name ? addBlock(name) : db->modelSpaceId();
    append(new KyDbLine({at, 0, 0}, {at + 1, 0, 0}), id);
    KyDbObjectId gone = append(new KyDbCircle({at, 5, 0}, 2), id);
    append(new KyDbLine({at, 1, 0}, {at, 9, 0}), id);
    // The circle is erased after the second line has gone in, so the erased member sits in the
    // middle of the order, where a swap that dropped or moved it would be noticed.
    kytest::erase(gone);
    KyDbObjectPointer<KyDbBlockTableRecord> rec(id, KyDb::kForWrite);
    EXPECT_EQ(rec->setComments(desc), Zelv::eOk);
    EXPECT_EQ(rec->setOrigin({at, at, 0}), Zelv::eOk);
    KyResBuf* xd = kyutBuildList(1001, L"APP1", 1000, desc, 0);
    EXPECT_EQ(rec->setXData(xd), Zelv::eOk);
    // setXData leaves the list with the caller, so it is released here.
    kyutRelRb(xd);
    EXPECT_EQ(rec->createExtensionDictionary(), Zelv::eOk);
    return id;
  }
  KyDbObjectId anonymousBlock() {
    KyDbBlockTable* t = nullptr;
    EXPECT_EQ(db->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
    auto* rec = new KyDbBlockTableRecord();
    // "*U" asks for an anonymous block, and the table completes the name when the record is added.
    // That is why the test below checks the prefix and not a whole name.
    rec->setName(L"*U");
    KyDbObjectId id;
    EXPECT_EQ(t->add(id, rec), Zelv::eOk);
    rec->setComments(L"stash");
    rec->close();
    t->close();
    append(new KyDbLine({7, 7, 0}, {8, 8, 0}), id);
    return id;
  }
};

TEST_F(BlockSwap, TwoBlocksExchangeContentAndRecordDataButKeepTheirIdentity) {
  const KyDbObjectId x = makeBlock(L"X", 0, L"X-desc");
  const KyDbObjectId y = makeBlock(L"Y", 100, L"Y-desc");
  // y now has four members, the erased one included, against three in x, so an exchange that just
  // paired entities off would fail.
  append(new KyDbCircle({100, 100, 0}, 1), y);  // unequal sizes
  const BlockState x0 = stateOf(x), y0 = stateOf(y);
  // Guards the test itself: with equal content, a swap that did nothing would pass.
  ASSERT_NE(x0.digests, y0.digests);

  Watch watch;
  // Attached after the blocks are built, so their construction isn't in the list. The reactor
  // lives on the stack and has to be detached from the records and the database before it goes.
  db->addReactor(&watch);
  for (KyDbObjectId id : {x, y}) {
    // The pointer closes the record at the end of each turn, so neither block is open when the
    // swap needs it.
    KyDbObjectPointer<KyDbObject> o(id, KyDb::kForRead);
    o->addReactor(&watch);
  }
  ASSERT_EQ(kydbSwapBlockEntities(x, y), Zelv::eOk);
  for (KyDbObjectId id : {x, y}) {
    KyDbObjectPointer<KyDbObject> o(id, KyDb::kForRead);
    o->removeReactor(&watch);
  }
  db->removeReactor(&watch);

  const BlockState x1 = stateOf(x), y1 = stateOf(y);
  expectKept(x1, x0);
  expectKept(y1, y0);
  // x must hold what y held, in the same order and under the same ids, with the owner changed to
  // x. The ids show that the entities were moved and not copied.
  expectHolds(x1, y0, x);
  expectHolds(y1, x0, y);
  // Only the two records are told, as modified; nothing is appended or erased.
  std::sort(watch.seen.begin(), watch.seen.end());
  // The list is sorted first because the order of the notices isn't promised. The exact comparison
  // also requires that each of the four comes once and not repeatedly.
  EXPECT_EQ(watch.seen, (std::vector<std::wstring>{L"db modified X", L"db modified Y",
                                                   L"modified X", L"modified Y"}));

  // Swapping back is the identity.
  ASSERT_EQ(kydbSwapBlockEntities(y, x), Zelv::eOk);
  expectHolds(stateOf(x), x0, x);
  expectHolds(stateOf(y), y0, y);
}

TEST_F(BlockSwap, ModelSpaceAndAnAnonymousBlockExchangeAndAFileKeepsIt) {
  const KyDbObjectId ms = makeBlock(nullptr, 0, L"drawing");
  const KyDbObjectId stash = anonymousBlock();
  const BlockState m0 = stateOf(ms), s0 = stateOf(stash);

  ASSERT_EQ(kydbSwapBlockEntities(ms, stash), Zelv::eOk);
  const BlockState m1 = stateOf(ms), s1 = stateOf(stash);
  expectKept(m1, m0);
  expectKept(s1, s0);
  expectHolds(m1, s0, ms);
  expectHolds(s1, m0, stash);
  EXPECT_EQ(s1.name.rfind(L"*U", 0), 0u);

  // The file holds the swapped state under the same handles, and reads back as it was.
  std::string text;
  std::wstring err;
  // Written to memory and read into a second database, so what is compared below comes from the
  // file format and not from live objects.
  ASSERT_EQ(db->writeDwgBuffer(text, &err), Zelv::eOk) << narrow(err);
  KyDbDatabase back(false);
  ASSERT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << narrow(err);
  // Erased entities aren't written to the file, so their digests are taken out of the expected
  // list before the comparison.
  const auto live = [](const BlockState& s) {
    std::vector<std::wstring> v;
    for (const std::wstring& d : s.digests)
      if (d.find(L"(erased)") == std::wstring::npos) v.push_back(d);
    return v;
  };
  for (const BlockState* want : {&m1, &s1}) {
    KyDbObjectId id;
    // Object ids are valid in one database only. The handle is what survives the file, so it is
    // used to find the block again, and the dictionary and the entities are compared by it as
    // well.
    ASSERT_EQ(back.getKyDbObjectId(id, false, want->handle), Zelv::eOk);
    const BlockState got = stateOf(id);
    EXPECT_EQ(got.name, want->name);
    EXPECT_EQ(got.digests, live(*want));
    EXPECT_EQ(got.comments, want->comments);
    EXPECT_EQ(got.xdata, want->xdata);
    EXPECT_EQ(got.extDict.handle(), want->extDict.handle());
    EXPECT_EQ(got.owners, std::vector<KyDbObjectId>(got.ids.size(), id));
    for (size_t i = 0; i < got.ids.size(); ++i) {
      // Entities keep their handles across the swap and the file.
      bool found = false;
      for (KyDbObjectId w : want->ids) found = found || w.handle() == got.ids[i].handle();
      EXPECT_TRUE(found) << narrow(got.ids[i].handle().toString());
    }
  }
}

TEST_F(BlockSwap, UndoPutsBothBlocksBackAndRedoSwapsAgain) {
  const KyDbObjectId ms = makeBlock(nullptr, 0, L"drawing");
  const KyDbObjectId x = makeBlock(L"X", 50, L"X-desc");
  const BlockState m0 = stateOf(ms), x0 = stateOf(x);
  // The census describes the whole drawing as text, so comparing it also catches changes outside
  // the two blocks.
  const std::wstring census0 = kydbCensusOf(db);
  KyDbUndoController* undo = kydbHostUndoController(db);

  // The group makes the swap a single step, so undoGroups(1) takes back both blocks together.
  ASSERT_EQ(undo->beginGroup(L"SWAP"), Zelv::eOk);
  ASSERT_EQ(kydbSwapBlockEntities(ms, x), Zelv::eOk);
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  const std::wstring census1 = kydbCensusOf(db);
  ASSERT_NE(census1, census0);

  ASSERT_EQ(undo->undoGroups(1), 1);
  expectHolds(stateOf(ms), m0, ms);
  expectHolds(stateOf(x), x0, x);
  EXPECT_EQ(kydbCensusOf(db), census0);

  ASSERT_EQ(undo->redoGroups(1), 1);
  expectHolds(stateOf(ms), x0, ms);
  expectHolds(stateOf(x), m0, x);
  EXPECT_EQ(kydbCensusOf(db), census1);

  // Undoing once more after the redo shows that the redo left behind a record that can itself be
  // undone.
  ASSERT_EQ(undo->undoGroups(1), 1);
  expectHolds(stateOf(ms), m0, ms);
  expectHolds(stateOf(x), x0, x);
}

TEST_F(BlockSwap, CopyBlockDataCopiesDescriptionAndExtendedDataOnly) {
  const KyDbObjectId x = makeBlock(L"X", 0, L"X-desc");
  const KyDbObjectId y = makeBlock(L"Y", 100, L"Y-desc");
  const BlockState x0 = stateOf(x), y0 = stateOf(y);
  // The first argument is the source and the second the target. y takes over the description and
  // extended data but keeps its own entities, and x stays as it was.
  ASSERT_EQ(kydbCopyBlockData(x, y), Zelv::eOk);
  const BlockState y1 = stateOf(y);
  expectKept(y1, y0);
  EXPECT_EQ(y1.ids, y0.ids);
  EXPECT_EQ(y1.digests, y0.digests);
  EXPECT_EQ(y1.comments, L"X-desc");
  EXPECT_EQ(y1.xdata, x0.xdata);
  const BlockState x1 = stateOf(x);
  EXPECT_EQ(x1.comments, x0.comments);
  EXPECT_EQ(x1.ids, x0.ids);
}

// One bad pair. The text in what chooses the preparation in the test body and also supplies the
// name of the test.
struct Refusal {
  const char* what;
  Zelv::ErrorStatus expected;
};

class BlockSwapRefusals : public BlockSwap, public ::testing::WithParamInterface<Refusal> {};

// Each bad pair is refused by both functions with its status, and the drawing is unchanged.
TEST_P(BlockSwapRefusals, ChangeNothing) {
  // Held as a std::string so that the comparisons below look at the text and not at pointers.
  const std::string what = GetParam().what;
  const KyDbObjectId x = makeBlock(L"X", 0, L"X-desc");
  // other begins as a valid partner, and each case then replaces or spoils it. A case whose text
  // matched no branch would leave a good pair, and the swap would succeed where a refusal is
  // expected.
  KyDbObjectId other = makeBlock(L"Y", 10, L"Y-desc");
  KyDbDatabase* second = nullptr;
  KyDbObjectPointer<KyDbBlockTableRecord> held;
  if (what == "null") other = KyDbObjectId();
  if (what == "same") other = x;
  if (what == "entity") other = stateOf(x).ids.front();
  if (what == "layer") other = addLayer(L"L");
  if (what == "erased") {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(other, KyDb::kForWrite);
    ASSERT_EQ(rec->erase(), Zelv::eOk);
  }
  if (what == "external reference") {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(other, KyDb::kForWrite);
    ASSERT_EQ(rec->setPathName(L"other.json"), Zelv::eOk);
  }
  if (what == "other database") {
    second = new KyDbDatabase();
    other = second->modelSpaceId();
  }
  if (what == "open for write") {
    // held is declared outside the branch so that the record stays open for writing through all
    // four calls. It is closed before the state is read again.
    ASSERT_EQ(held.open(other, KyDb::kForWrite), Zelv::eOk);
  }
  // Taken after the preparation, so the erasing or the path name set above doesn't count as a
  // change.
  const std::wstring before = kydbCensusOf(db);
  const BlockState x0 = stateOf(x);
  const size_t undoBefore = kydbHostUndoController(db)->describeUndo().size();

  ASSERT_EQ(kydbHostUndoController(db)->beginGroup(L"TRY"), Zelv::eOk);
  // Each function is tried with the bad block in both positions, because a check on one argument
  // alone would pass half of these.
  EXPECT_EQ(kydbSwapBlockEntities(x, other), GetParam().expected);
  EXPECT_EQ(kydbSwapBlockEntities(other, x), GetParam().expected);
  EXPECT_EQ(kydbCopyBlockData(x, other), GetParam().expected);
  EXPECT_EQ(kydbCopyBlockData(other, x), GetParam().expected);
  ASSERT_EQ(kydbHostUndoController(db)->endGroup(), Zelv::eOk);
  held.close();

  EXPECT_EQ(kydbCensusOf(db), before);
  expectHolds(stateOf(x), x0, x);
  // Nothing was recorded, so the group was dropped.
  EXPECT_EQ(kydbHostUndoController(db)->describeUndo().size(), undoBefore);
  // Null in all cases but the one with a second database, and deleting a null pointer does
  // nothing.
  delete second;
}

INSTANTIATE_TEST_SUITE_P(Each, BlockSwapRefusals,
                         ::testing::Values(Refusal{"null", Zelv::eNullObjectId},
                                           Refusal{"same", Zelv::eInvalidInput},
                                           Refusal{"entity", Zelv::eWrongObjectType},
                                           Refusal{"layer", Zelv::eWrongObjectType},
                                           Refusal{"erased", Zelv::eWasErased},
                                           Refusal{"external reference", Zelv::eInvalidInput},
                                           Refusal{"other database", Zelv::eInvalidInput},
                                           Refusal{"open for write", Zelv::eWasOpenForWrite}),
                         [](const auto& info) {
                           std::string s = info.param.what;
                           // Test names may hold just letters, digits and underscores, so
                           // "external reference" becomes "external_reference".
                           for (char& c : s)
                             if (c == ' ') c = '_';
                           return s;
                         });

// ---- What a drawing file records of the save -------------------------------------------------

// Turns the thumbnail off for the write and back on afterwards, as an editor with an edit
// swapped out does.
struct ThumbnailOff : KyEditorReactor {
  // Set here, after the command has started, so the 0 reaches the file only if the variables are
  // read later than this notice.
  void beginSave(KyDbDatabase*, const wchar_t*) override { setShortVar(L"THUMBSAVE", 0); }
  void saveComplete(KyDbDatabase*, const wchar_t*) override { setShortVar(L"THUMBSAVE", 1); }
};

class SaveSettings : public HostSession {
 protected:
  std::wstring path(const char* name) const { return scratch_.wide(name); }
  // The two values a file holds, read in a database of its own; -1 for one that is missing.
  static std::pair<int, int> inFile(const std::wstring& file) {
    // A separate database makes sure the values come from the file and not from the drawing in the
    // session.
    KyDbDatabase back(false);
    std::wstring err;
    EXPECT_EQ(back.readDwgFile(file.c_str(), &err), Zelv::eOk) << kytest::narrow(err);
    return {valueOf(back, L"THUMBSAVE"), valueOf(back, L"SAVEFIDELITY")};
  }
  static int valueOf(const KyDbDatabase& d, const wchar_t* name) {
    KyHostValue v;
    // A variable that is missing or isn't a short gives -1, which can't be mistaken for the 0 and
    // 1 used by these tests.
    if (!d.getHeaderVar(name, v) || !std::holds_alternative<short>(v)) return -1;
    return std::get<short>(v);
  }
  kytest::ScratchDir scratch_{"zelv-swap"};
};

TEST_F(SaveSettings, TheFileHoldsTheValuesOfWriteTime) {
  setShortVar(L"SAVEFIDELITY", 0);
  ThumbnailOff off;
  kyedEditor()->addReactor(&off);
  type(L"SAVEAS " + path("a.dwg") + L"\n");
  kyedEditor()->removeReactor(&off);
  // The thumbnail value is 0 in the file although the variable is 1 again by now, so the file
  // shows the moment of writing and not the state before or after the command.
  EXPECT_EQ(inFile(path("a.dwg")), (std::pair<int, int>{0, 0})) << transcript();

  setShortVar(L"SAVEFIDELITY", 1);
  type(L"QSAVE\n");
  // The reactor is gone, so this save finds the 1 that saveComplete put back, together with the
  // fidelity set just above.
  EXPECT_EQ(inFile(path("a.dwg")), (std::pair<int, int>{1, 1})) << transcript();
}

TEST_F(SaveSettings, AFailedWriteLeavesTheDrawingsHeaderAsItWas) {
  type(L"SAVEAS " + path("a.dwg") + L"\n");
  // The first save puts 1 and 1 into the header. The variables then go to 0, so a header
  // overwritten by the failed save could be told from an untouched one.
  ASSERT_EQ(inFile(path("a.dwg")), (std::pair<int, int>{1, 1}));
  setShortVar(L"THUMBSAVE", 0);
  setShortVar(L"SAVEFIDELITY", 0);
  size_t m = mark();
  // With its extension the name has 304 characters, more than the 255 that common file systems
  // accept, so the write fails whatever the user's rights are.
  type(L"SAVEAS " + path((std::string(300, 'n') + ".dwg").c_str()) + L"\n");  // too long a name
  ASSERT_NE(since(m).find(L"could not be saved"), std::wstring::npos) << since(m);
  // valueOf reads the drawing's header and not the session variables, which are 0 now. A failed
  // save must leave the header with the values of the last good one.
  EXPECT_EQ(valueOf(*db(), L"THUMBSAVE"), 1);
  EXPECT_EQ(valueOf(*db(), L"SAVEFIDELITY"), 1);
}

}  // namespace
