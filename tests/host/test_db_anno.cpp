// Annotation scales: the drawing's list by name, the current scale, the annotative state of
// entities and blocks, and the scale contexts an annotative entity carries.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "ky/kydbanno.h"
#include "ky/kydbclone.h"
#include "ky/kydbswap.h"
#include "kyhost/kydbctl.h"

namespace {

using AnnoTest = DbTest;

// Drives the annotation scale calls against a fixture database and checks both the status they
// return and the state they leave. The helpers that take an object id open the object, work
// through its protocol extension and close it on return, so a test can change an object and read
// it back without two opens overlapping. Order matters: an entity has to be annotative before it
// accepts a context, and the context has to be a scale from the database's list. The later tests
// check that this state follows a block swap, a deep clone and a write and read of the drawing.
std::unique_ptr<KyDbAnnotationScale> scaleNamed(KyDbDatabase* db, const wchar_t* name) {
  auto s = std::make_unique<KyDbAnnotationScale>();
  if (!kydbFindAnnotationScale(db, name, s.get())) return nullptr;
  return s;
}

// The names of the scale contexts an object carries, as the iterator walks them.
std::vector<std::wstring> contextNames(KyDbObjectId id) {
  std::vector<std::wstring> names;
  KyDbObjectPointer<KyDbObject> o(id, KyDb::kForRead);
  KyDbObjectContextDataIterNoLock it(o.object());
  for (it.start(); !it.done(); it.next()) {
    // The iterator hands over an object that the caller owns, so each one is freed at the end of
    // its round.
    std::unique_ptr<KyDbObjectContext> ctx(it.getContext());
    auto* scale = KyDbAnnotationScale::cast(ctx.get());
    if (!scale) {
      ADD_FAILURE() << "a context that is not a scale";
      continue;
    }
    // The value is joined to the name so that a context with the right name but the wrong scale
    // fails the comparison. Six decimals are written: 1:2 gives "1:2=0.500000".
    names.push_back(scale->name() + L"=" + std::to_wstring(scale->scale()));
  }
  return names;
}

bool isAnnotative(KyDbObjectId id) {
  KyDbObjectPointer<KyDbObject> o(id, KyDb::kForRead);
  // A class without the extension, such as a layer, gives null here and counts as not annotative.
  KyDbAnnotativeObjectPE* pe = KyDbAnnotativeObjectPE::of(o.object());
  return pe && pe->annotative(o.object());
}

// Opens for write, since the extension refuses a change on an object open for read. A failed open
// is returned as the result, before the object is touched.
Zelv::ErrorStatus setAnnotative(KyDbObjectId id, bool v) {
  KyDbObjectPointer<KyDbObject> o(id, KyDb::kForWrite);
  if (o.openStatus() != Zelv::eOk) return o.openStatus();
  return KyDbAnnotativeObjectPE::of(o.object())->setAnnotative(o.object(), v);
}

// Passes on the extension's own status, so a test can see why a scale was refused: the entity is
// not annotative, the scale is a duplicate, or it is not in the list.
Zelv::ErrorStatus addContext(KyDbObjectId id, const KyDbAnnotationScale& s) {
  KyDbObjectPointer<KyDbObject> o(id, KyDb::kForWrite);
  return KyDbObjectContextPE::of(o.object())->addContext(o.object(), s);
}

TEST_F(AnnoTest, ScalesAreFoundByNameWithTheirValues) {
  // For a name that is not found, the last two fields are placeholders and are not compared. The
  // lookup is exact: "1:1 " with a trailing space misses although "1:1" is listed.
  struct Case {
    const wchar_t* name;
    bool found;
    const wchar_t* listed;
    double scale;
  } cases[] = {
      {L"1:1", true, L"1:1", 1.0},  {L"1:2", true, L"1:2", 0.5},      {L"1:4", true, L"1:4", 0.25},
      {L"2:1", true, L"2:1", 2.0},  {L"1:100", true, L"1:100", 0.01}, {L"3:7", false, nullptr, 0},
      {L"1:1 ", false, nullptr, 0}, {L"", false, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    KyDbAnnotationScale s;
    ASSERT_EQ(kydbFindAnnotationScale(db, c.name, &s), c.found);
    if (!c.found) continue;
    EXPECT_EQ(s.name(), c.listed);
    EXPECT_DOUBLE_EQ(s.scale(), c.scale);
    KyString n;
    EXPECT_EQ(s.getName(n), Zelv::eOk);
    EXPECT_EQ(n, std::wstring(c.listed));
  }
  // The output argument may be left out when just the answer matters. A null database or a null
  // name answers false.
  EXPECT_FALSE(kydbFindAnnotationScale(nullptr, L"1:1"));
  EXPECT_FALSE(kydbFindAnnotationScale(db, nullptr));

  // The list: unit scale first, names unique.
  const std::vector<KyDbAnnotationScale> all = kydbAnnotationScales(db);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().name(), L"1:1");
  // Compares each pair once. Names have to be unique because the current scale is stored and
  // looked up by name.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i].name(), all[j].name());

  // The caller owns the returned scale, hence the unique_ptr.
  std::unique_ptr<KyDbAnnotationScale> unit(kydbGetUnitScaleContext(db));
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->name(), L"1:1");
  EXPECT_DOUBLE_EQ(unit->scale(), 1.0);
}

TEST_F(AnnoTest, AScaleRefusesUnitsThatAreNotPositive) {
  // The scale is the first unit divided by the second, here 1 / 3.
  KyDbAnnotationScale s(L"mine", 1, 3);
  EXPECT_DOUBLE_EQ(s.scale(), 1.0 / 3);
  // Covers a zero, a negative and an infinite unit. A refused call has to leave both units as they
  // were, so the scale still reads 1 / 3 after each.
  for (auto [p, d] :
       {std::pair{0.0, 1.0}, {1.0, -2.0}, {1.0, std::numeric_limits<double>::infinity()}}) {
    EXPECT_EQ(s.setUnits(p, d), Zelv::eInvalidInput);
    EXPECT_DOUBLE_EQ(s.scale(), 1.0 / 3);
  }
  EXPECT_EQ(s.setName(L""), Zelv::eInvalidInput);
  EXPECT_EQ(s.name(), L"mine");
  // A scale made without units has no value to give, so getScale reports an error instead of a
  // default.
  KyDbAnnotationScale unset;
  double v = 7;
  EXPECT_EQ(unset.getScale(v), Zelv::eInvalidInput);
}

TEST_F(AnnoTest, TheCurrentScaleTakesOnlyScalesOfTheListAndTravelsInTheFile) {
  // cannoscale returns a new object on each call and the caller frees it, which is why later reads
  // go through cur.reset.
  std::unique_ptr<KyDbAnnotationScale> cur(db->cannoscale());
  ASSERT_TRUE(cur);
  EXPECT_EQ(cur->name(), L"1:1");  // unset

  auto quarter = scaleNamed(db, L"1:4");
  ASSERT_EQ(db->setCannoscale(quarter.get()), Zelv::eOk);
  KyDbAnnotationScale foreign(L"3:7", 3, 7);
  KyDbAnnotationScale unlisted(L"1:3", 1, 4);  // the value of a listed one, not its name
  const KyDbAnnotationScale* refused[] = {&foreign, &unlisted, nullptr};
  for (const KyDbAnnotationScale* bad : refused)
    EXPECT_EQ(db->setCannoscale(bad), Zelv::eInvalidInput);
  // The three refusals must not disturb the value set before them, so 1:4 is still current.
  cur.reset(db->cannoscale());
  EXPECT_EQ(cur->name(), L"1:4");
  EXPECT_DOUBLE_EQ(cur->scale(), 0.25);
  KyHostValue v;
  // The header variable holds the scale's name, not its number; the value is found again through
  // the list.
  ASSERT_TRUE(db->getHeaderVar(L"CANNOSCALE", v));
  EXPECT_EQ(std::get<std::wstring>(v), L"1:4");

  std::string file;
  ASSERT_EQ(db->writeDwgBuffer(file), Zelv::eOk);
  // Reading into a separate database means the scale checked next comes from the buffer and not
  // from db.
  KyDbDatabase copy(false);
  ASSERT_EQ(copy.readDwgBuffer(file.data(), file.size()), Zelv::eOk);
  cur.reset(copy.cannoscale());
  EXPECT_EQ(cur->name(), L"1:4");

  // A name the list does not hold (a hand-edited file) reads as the unit scale.
  copy.setHeaderVar(L"CANNOSCALE", KyHostValue(std::wstring(L"9:9")));
  cur.reset(copy.cannoscale());
  EXPECT_EQ(cur->name(), L"1:1");
}

TEST_F(AnnoTest, EntitiesAndBlocksAreAnnotativeThroughTheirExtendedData) {
  const KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  const KyDbObjectId block = addBlock(L"B");
  const KyDbObjectId layer = db->clayer();
  {
    KyDbObjectPointer<KyDbObject> l(layer, KyDb::kForRead);
    EXPECT_EQ(KyDbAnnotativeObjectPE::of(l.object()), nullptr);  // layers have none
  }
  for (KyDbObjectId id : {line, block}) {
    EXPECT_FALSE(isAnnotative(id));
    {
      // Goes round the setAnnotative helper, which would open for write, to show that an object
      // open for read is refused. The check after this scope confirms that the refused call
      // changed nothing.
      KyDbObjectPointer<KyDbObject> r(id, KyDb::kForRead);
      EXPECT_EQ(KyDbAnnotativeObjectPE::of(r.object())->setAnnotative(r.object(), true),
                Zelv::eInvalidOpenState);
    }
    EXPECT_FALSE(isAnnotative(id));
    ASSERT_EQ(setAnnotative(id, true), Zelv::eOk);
    EXPECT_TRUE(isAnnotative(id));
    KyDbObjectPointer<KyDbObject> r(id, KyDb::kForRead);
    // The state is kept as extended data under the extension's own application name. The returned
    // list belongs to the caller and is released below.
    KyResBuf* xd = r->xData(KyDbAnnotativeObjectPE::kAppName);
    EXPECT_NE(xd, nullptr);
    kyutRelRb(xd);
  }
  // Another application's data leaves it alone.
  {
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForWrite);
    kydbRegApp(L"KYAUTHENVIRON");
    // Group 1001 names the application that the following data belongs to, 1000 is a string value,
    // and the closing 0 ends the argument list.
    KyResBuf* marker = kyutBuildList(1001, L"KYAUTHENVIRON", 1000, L"x", 0);
    ASSERT_EQ(l->setXData(marker), Zelv::eOk);
    // setXData does not take over the list, so it is released here.
    kyutRelRb(marker);
  }
  EXPECT_TRUE(isAnnotative(line));
  ASSERT_EQ(setAnnotative(line, false), Zelv::eOk);
  EXPECT_FALSE(isAnnotative(line));
}

TEST_F(AnnoTest, TheBlockSwapTheCloneAndTheFileCarryTheAnnotativeState) {
  const KyDbObjectId a = addBlock(L"A");
  const KyDbObjectId b = addBlock(L"B");
  const KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}), a);
  ASSERT_EQ(setAnnotative(a, true), Zelv::eOk);
  ASSERT_EQ(setAnnotative(line, true), Zelv::eOk);
  // Has to come after setAnnotative on the line; a context on an entity that is not annotative is
  // refused with eNotApplicable.
  ASSERT_EQ(addContext(line, *scaleNamed(db, L"1:2")), Zelv::eOk);

  // The annotative state changes places along with the entities: A had it and B did not, and
  // afterwards it is the other way round.
  ASSERT_EQ(kydbSwapBlockEntities(a, b), Zelv::eOk);
  EXPECT_FALSE(isAnnotative(a));
  EXPECT_TRUE(isAnnotative(b));

  KyDbObjectIdArray ids;
  ids.append(line);
  KyDbIdMapping map;
  ASSERT_EQ(db->deepCloneObjects(ids, db->modelSpaceId(), map), Zelv::eOk);
  // The map leads from the source id to its clone; a null id would mean that the line was not
  // cloned.
  const KyDbObjectId copy = map.valueOf(line);
  ASSERT_FALSE(copy.isNull());
  EXPECT_TRUE(isAnnotative(copy));
  EXPECT_EQ(contextNames(copy), contextNames(line));

  std::string file;
  ASSERT_EQ(db->writeDwgBuffer(file), Zelv::eOk);
  KyDbDatabase read(false);
  ASSERT_EQ(read.readDwgBuffer(file.data(), file.size()), Zelv::eOk);
  // Object ids belong to one database, so the same objects are found in the one just read by their
  // handles, which the file keeps. The false argument asks for a lookup without creating an id.
  KyDbObjectId readLine, readB;
  ASSERT_EQ(read.getKyDbObjectId(readLine, false, line.handle()), Zelv::eOk);
  ASSERT_EQ(read.getKyDbObjectId(readB, false, b.handle()), Zelv::eOk);
  EXPECT_TRUE(isAnnotative(readLine));
  EXPECT_TRUE(isAnnotative(readB));
  EXPECT_EQ(contextNames(readLine), (std::vector<std::wstring>{L"1:2=" + std::to_wstring(0.5)}));
}

TEST_F(AnnoTest, ContextsAreAddedAndRemovedOnAnnotativeEntitiesOnly) {
  const KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  auto half = scaleNamed(db, L"1:2");
  auto quarter = scaleNamed(db, L"1:4");
  EXPECT_EQ(addContext(line, *half), Zelv::eNotApplicable);  // not annotative yet
  ASSERT_EQ(setAnnotative(line, true), Zelv::eOk);

  // The steps run in order on the same line, each starting from the contexts the one before it
  // left. The field after gives the full list expected then, in iteration order, so a refused step
  // repeats the previous list.
  struct Step {
    const char* what;
    std::function<Zelv::ErrorStatus(KyDbObjectContextPE*, KyDbObject*)> op;
    Zelv::ErrorStatus expected;
    std::vector<std::wstring> after;
  };
  const std::wstring h = L"1:2=" + std::to_wstring(0.5), q = L"1:4=" + std::to_wstring(0.25);
  KyDbAnnotationScale foreign(L"3:7", 3, 7);
  // New contexts go to the end. From {h, q}, removing 1:2 leaves {q}, and adding it back gives {q,
  // h} rather than the first order.
  const Step steps[] = {
      {"add 1:2", [&](auto* pe, auto* o) { return pe->addContext(o, *half); }, Zelv::eOk, {h}},
      {"add 1:4",
       [&](auto* pe, auto* o) { return pe->addContext(o, *quarter); },
       Zelv::eOk,
       {h, q}},
      {"add 1:2 again",
       [&](auto* pe, auto* o) { return pe->addContext(o, *half); },
       Zelv::eDuplicateKey,
       {h, q}},
      {"add a scale not listed",
       [&](auto* pe, auto* o) { return pe->addContext(o, foreign); },
       Zelv::eInvalidInput,
       {h, q}},
      {"remove 1:2",
       [&](auto* pe, auto* o) { return pe->removeContext(o, *half); },
       Zelv::eOk,
       {q}},
      {"remove 1:2 again",
       [&](auto* pe, auto* o) { return pe->removeContext(o, *half); },
       Zelv::eKeyNotFound,
       {q}},
      {"remove all of another collection",
       [&](auto* pe, auto* o) { return pe->removeAllContexts(o, L"OTHER"); },
       Zelv::eInvalidInput,
       {q}},
      {"add 1:2 back",
       [&](auto* pe, auto* o) { return pe->addContext(o, *half); },
       Zelv::eOk,
       {q, h}},
      {"remove all",
       [&](auto* pe, auto* o) {
         return pe->removeAllContexts(o, kydbAnnotationScaleCollectionName);
       },
       Zelv::eOk,
       {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    {
      // The inner scope closes the object before contextNames opens it again for read.
      KyDbObjectPointer<KyDbObject> o(line, KyDb::kForWrite);
      KyDbObjectContextPE* pe = KyDbObjectContextPE::of(o.object());
      ASSERT_NE(pe, nullptr);
      EXPECT_EQ(s.op(pe, o.object()), s.expected);
    }
    EXPECT_EQ(contextNames(line), s.after);
  }

  // Taking the annotative state away drops the contexts with it.
  ASSERT_EQ(addContext(line, *quarter), Zelv::eOk);
  ASSERT_EQ(setAnnotative(line, false), Zelv::eOk);
  // The state is switched on again before looking, which shows that the contexts were dropped and
  // not merely hidden while it was off.
  ASSERT_EQ(setAnnotative(line, true), Zelv::eOk);
  EXPECT_TRUE(contextNames(line).empty());
  {
    // Queries work on an object open for read, while adding a context is refused.
    KyDbObjectPointer<KyDbObject> o(line, KyDb::kForRead);
    KyDbObjectContextPE* pe = KyDbObjectContextPE::of(o.object());
    EXPECT_TRUE(pe->supportsCollection(o.object(), kydbAnnotationScaleCollectionName));
    EXPECT_FALSE(pe->hasContext(o.object(), *quarter));
    EXPECT_EQ(pe->addContext(o.object(), *quarter), Zelv::eInvalidOpenState);
    // An iterator over a collection the entity does not have is done from the outset and gives a
    // null context.
    KyDbObjectContextDataIterNoLock other(o.object(), L"OTHER");
    EXPECT_TRUE(other.done());
    EXPECT_EQ(other.getContext(), nullptr);
  }
}

TEST_F(AnnoTest, TheBlockPostProcessingCallsAreRecordedOnAnOpenForWriteOnly) {
  const KyDbObjectId b = addBlock(L"B");
  // The record of calls is kept by the host and not by the block, so it is emptied before
  // counting.
  kydbHostClearAnnoCalls();
  // Starts at -1 so that the 0 expected after the successful call must have been written by it.
  int count = -1;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> r(b, KyDb::kForRead);
    EXPECT_EQ(r->postProcessAnnotativeBTR(count, false, false), Zelv::eInvalidOpenState);
    EXPECT_EQ(r->addAnnoScalestoBlkRefs(true), Zelv::eInvalidOpenState);
  }
  EXPECT_TRUE(kydbHostAnnoCalls().empty());
  {
    KyDbObjectPointer<KyDbBlockTableRecord> r(b, KyDb::kForWrite);
    EXPECT_EQ(r->postProcessAnnotativeBTR(count, false, true), Zelv::eOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(r->addAnnoScalestoBlkRefs(true), Zelv::eOk);
  }
  // Each entry holds the call, the block's name and the flags as 0 or 1: false and true become "0
  // 1". The two refused calls left no entry.
  EXPECT_EQ(kydbHostAnnoCalls(), (std::vector<std::wstring>{L"postProcessAnnotativeBTR B 0 1",
                                                            L"addAnnoScalestoBlkRefs B 1"}));
}

}  // namespace
