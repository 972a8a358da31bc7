// Symbol tables, entities, dictionaries, xrecords, extended data and header variables.
#include <cmath>

#include "db_fixture.h"
#include "kyhost/kydbcensus.h"

namespace {

// Links the nodes in the order given and returns the first, or null for an empty list. The nodes
// are not copied: the caller holds the whole chain through its head and releases it with one
// kyutRelRb.
KyResBuf* chain(std::initializer_list<KyResBuf*> items) {
  KyResBuf* head = nullptr;
  // tail points at the link to fill next, first head itself and then the rbnext of the last node,
  // so the first node needs no case of its own.
  KyResBuf** tail = &head;
  for (KyResBuf* rb : items) {
    *tail = rb;
    tail = &rb->rbnext;
  }
  return head;
}

KyResBuf* str(short code, const wchar_t* s) {
  KyResBuf* rb = kyutNewRb(code);
  rb->resval.rstring = kyutNewString(s);
  return rb;
}

KyResBuf* real(short code, double v) {
  KyResBuf* rb = kyutNewRb(code);
  rb->resval.rreal = v;
  return rb;
}

KyResBuf* point(short code, double x, double y, double z) {
  KyResBuf* rb = kyutNewRb(code);
  rb->resval.rpoint[0] = x, rb->resval.rpoint[1] = y, rb->resval.rpoint[2] = z;
  return rb;
}

// "1001 APP | 1000 text | ..." for comparisons.
std::wstring text(const KyResBuf* rb) {
  std::wstring s;
  for (; rb; rb = rb->rbnext) {
    if (!s.empty()) s += L" | ";
    s += std::to_wstring(rb->restype) + L" ";
    switch (rb->restype) {
      case 1000:
      case 1001:
      case 1005:
      case 330:
      case 1:
        s += rb->resval.rstring;
        break;
      case 1010:
      case 10:
        // z is left out of the text: a point (1,2,3) under code 1010 reads "1010 1,2". Comparisons
        // with this text therefore say nothing about z.
        s += kydbRoundedText(rb->resval.rpoint[0]) + L"," + kydbRoundedText(rb->resval.rpoint[1]);
        break;
      case 1040:
      case 40:
        s += kydbRoundedText(rb->resval.rreal);
        break;
      case 1070:
      case 70:
        s += std::to_wstring(rb->resval.rint);
        break;
      default:
        // A code without a case above still shows its number, so an unexpected node changes the
        // text instead of vanishing from it.
        s += L"?";
    }
  }
  return s;
}

TEST_F(DbTest, BlockTableFindsNamesWithoutCaseAndAnswers22WhenAbsent) {
  KyDbBlockTable* bt = nullptr;
  ASSERT_EQ(db->getSymbolTable(bt, KyDb::kForRead), Zelv::eOk);
  KyDbObjectId id;
  ASSERT_EQ(bt->getAt(L"*model_space", id), Zelv::eOk);
  EXPECT_EQ(id, db->modelSpaceId());
  EXPECT_TRUE(bt->has(L"*PAPER_SPACE"));
  EXPECT_EQ(bt->getAt(L"NOPE", id), Zelv::eKeyNotFound);
  KyDbBlockTableRecord* rec = nullptr;
  EXPECT_EQ(bt->getAt(L"nope", rec, KyDb::kForRead), Zelv::eKeyNotFound);
  EXPECT_EQ(rec, nullptr);
  ASSERT_EQ(bt->getAt(KyDb::kModelSpace, rec, KyDb::kForRead), Zelv::eOk);
  EXPECT_TRUE(rec->isLayout());
  EXPECT_FALSE(rec->isAnonymous());
  rec->close();
  bt->close();
  EXPECT_EQ(db->currentSpaceId(), db->modelSpaceId());
  // TILEMODE decides which space is current: once it is set to 0, the current space is paper
  // space, with no other call needed.
  db->setHeaderVar(L"tilemode", KyHostValue(short(0)));
  EXPECT_EQ(db->currentSpaceId(), db->paperSpaceId());
}

TEST_F(DbTest, AddingBlocksChecksNamesAndMakesAnonymousOnesUnique) {
  KyDbObjectId door = addBlock(L"Door");
  KyDbBlockTable* bt = nullptr;
  ASSERT_EQ(db->getSymbolTable(bt, KyDb::kForWrite), Zelv::eOk);
  // "DOOR" clashes with the block "Door" because names compare without case. The other four break
  // the rules for a name: empty, a forbidden character, a star past the first place, a leading
  // blank.
  struct Case {
    const wchar_t* name;
    Zelv::ErrorStatus expected;
  } cases[] = {{L"DOOR", Zelv::eDuplicateRecordName},
               {L"", Zelv::eInvalidInput},
               {L"a<b", Zelv::eInvalidInput},
               {L"mid*star", Zelv::eInvalidInput},
               {L" lead", Zelv::eInvalidInput}};
  for (const Case& c : cases) {
    auto* r = new KyDbBlockTableRecord();
    r->setName(c.name);
    EXPECT_EQ(bt->add(r), c.expected) << narrow(c.name);
    // A refused record has not passed to the table, so the test still owns it and must delete it.
    // An added one is closed instead, as in the loop below.
    delete r;
  }
  std::vector<std::wstring> names;
  std::vector<KyDbObjectId> anon;
  for (int i = 0; i < 3; ++i) {
    auto* r = new KyDbBlockTableRecord();
    // A bare "*U" asks for an anonymous name: add puts a number after it, so three records given
    // the same name do not clash.
    r->setName(L"*U");
    KyDbObjectId id;
    ASSERT_EQ(bt->add(id, r), Zelv::eOk);
    names.push_back(r->name());
    EXPECT_TRUE(r->isAnonymous());
    r->close();
    anon.push_back(id);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"*U1", L"*U2", L"*U3"}));
  // A freed number is taken again by the next anonymous block.
  {
    KyDbObjectPointer<KyDbBlockTableRecord> r(anon[1], KyDb::kForWrite);
    r->erase();
  }
  auto* r = new KyDbBlockTableRecord();
  // With *U1 and *U3 live and *U2 erased, the lowest free number is 2. The lower-case u is
  // accepted and comes back as a capital.
  r->setName(L"*u");
  ASSERT_EQ(bt->add(r), Zelv::eOk);
  EXPECT_EQ(r->name(), L"*U2");
  r->close();
  // A layer record is not a block.
  auto* wrong = new KyDbLayerTableRecord();
  wrong->setName(L"X");
  EXPECT_EQ(bt->add(wrong), Zelv::eWrongObjectType);
  delete wrong;
  bt->close();

  KyDbObjectPointer<KyDbBlockTableRecord> d(door, KyDb::kForWrite);
  EXPECT_FALSE(d->isAnonymous());
  EXPECT_FALSE(d->isDependent());
  EXPECT_FALSE(d->isFromExternalReference());
  EXPECT_EQ(d->setName(L"*Model_Space"), Zelv::eDuplicateRecordName);
  // The bar in the name is what turns isDependent on; the path set below turns
  // isFromExternalReference on.
  ASSERT_EQ(d->setName(L"XREF|Door"), Zelv::eOk);
  EXPECT_TRUE(d->isDependent());
  d->setPathName(L"other.json");
  EXPECT_TRUE(d->isFromExternalReference());
}

TEST_F(DbTest, BlockIteratorKeepsInsertionOrderAndSkipsErased) {
  KyDbObjectId a = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  KyDbObjectId b = append(new KyDbCircle({0, 0, 0}, 1));
  KyDbObjectId c = append(new KyDbText({0, 0, 0}, L"t"));
  {
    KyDbObjectPointer<KyDbCircle> p(b, KyDb::kForWrite);
    p->erase();
  }
  KyDbObjectPointer<KyDbBlockTableRecord> ms(db->modelSpaceId(), KyDb::kForRead);
  KyDbBlockTableRecordIterator* it = nullptr;
  ASSERT_EQ(ms->newIterator(it), Zelv::eOk);
  std::unique_ptr<KyDbBlockTableRecordIterator> own(it);
  std::vector<KyDbObjectId> seen;
  for (; !it->done(); it->step()) {
    KyDbObjectId id;
    it->getEntityId(id);
    seen.push_back(id);
  }
  EXPECT_EQ(seen, (std::vector<KyDbObjectId>{a, c}));
  KyDbBlockTableRecordIterator* all = nullptr;
  // With false as the last argument the erased circle is visited too, which makes 3 entities
  // against the 2 seen above.
  ms->newIterator(all, true, false);
  std::unique_ptr<KyDbBlockTableRecordIterator> own2(all);
  int n = 0;
  for (; !all->done(); all->step()) ++n;
  EXPECT_EQ(n, 3);
  // The first loop ran this iterator to its end; start sets it going again, so one iterator can
  // serve several walks.
  it->start(false);  // from the end
  KyDbEntity* last = nullptr;
  ASSERT_EQ(it->getEntity(last, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(last->objectId(), c);
  last->close();
}

TEST_F(DbTest, NewDrawingHoldsTheDefaultRecords) {
  KyDbLayerTable* lt = nullptr;
  ASSERT_EQ(db->getSymbolTable(lt, KyDb::kForRead), Zelv::eOk);
  KyDbLayerTableRecord* zero = nullptr;
  ASSERT_EQ(lt->getAt(L"0", zero, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(zero->objectId(), db->clayer());
  EXPECT_FALSE(zero->isOff() || zero->isFrozen() || zero->isLocked());
  zero->close();
  lt->close();
  KyDbLinetypeTable* lts = nullptr;
  ASSERT_EQ(db->getSymbolTable(lts, KyDb::kForRead), Zelv::eOk);
  for (const wchar_t* n : {L"BYBLOCK", L"ByLayer", L"continuous"}) EXPECT_TRUE(lts->has(n));
  lts->close();
  KyDbRegAppTable* apps = nullptr;
  ASSERT_EQ(db->getSymbolTable(apps, KyDb::kForRead), Zelv::eOk);
  EXPECT_TRUE(apps->has(L"ZELV"));
  apps->close();
  // An entity takes the current layer and the ByLayer linetype.
  KyDbObjectId walls = addLayer(L"Walls");
  // The layer must be current before the line is made and appended, or the line would land on
  // another layer.
  ASSERT_EQ(db->setClayer(walls), Zelv::eOk);
  KyDbObjectId id = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  KyDbObjectPointer<KyDbLine> l(id, KyDb::kForRead);
  EXPECT_EQ(l->layerName(), L"Walls");
  EXPECT_EQ(l->linetypeId(), db->byLayerLinetype());
  EXPECT_EQ(l->blockId(), db->modelSpaceId());
}

TEST_F(DbTest, AnErasedNameMayBeTakenAndThenTheOldRecordStaysErased) {
  KyDbObjectId first = addLayer(L"L");
  {
    KyDbObjectPointer<KyDbLayerTableRecord> l(first, KyDb::kForWrite);
    ASSERT_EQ(l->erase(), Zelv::eOk);
  }
  KyDbObjectId second = addLayer(L"l");
  KyDbObjectPointer<KyDbLayerTableRecord> l(first, KyDb::kForWrite, true);
  // Names compare without case, so the live "l" already holds the name "L" and the erased record
  // cannot return. The refusal leaves it erased.
  EXPECT_EQ(l->erase(false), Zelv::eDuplicateRecordName);
  EXPECT_TRUE(first.isErased());
  l->close();
  KyDbObjectPointer<KyDbLayerTable> t(db->layerTableId(), KyDb::kForRead);
  KyDbObjectId found;
  ASSERT_EQ(t->getAt(L"L", found), Zelv::eOk);
  EXPECT_EQ(found, second);
  ASSERT_EQ(t->getAt(L"L", found, true), Zelv::eOk);
  EXPECT_EQ(found, second);  // a live record before an erased one
}

TEST_F(DbTest, LayersKeepTheirFlagsAndTheCurrentOneIsNeverFrozen) {
  KyDbObjectId l = addLayer(L"L");
  KyDbObjectPointer<KyDbLayerTableRecord> rec(l, KyDb::kForWrite);
  rec->setIsOff(true);
  ASSERT_EQ(rec->setIsFrozen(true), Zelv::eOk);
  rec->setIsLocked(true);
  EXPECT_TRUE(rec->isOff() && rec->isFrozen() && rec->isLocked());
  // The layer is frozen at this point, and a frozen layer cannot become current. The last check
  // below tries the other way round, freezing the layer that is current.
  EXPECT_EQ(db->setClayer(l), Zelv::eInvalidInput);
  rec->close();
  KyDbObjectPointer<KyDbLayerTableRecord> zero(db->clayer(), KyDb::kForWrite);
  EXPECT_EQ(zero->setIsFrozen(true), Zelv::eInvalidInput);
}

// ---- Extended data ---------------------------------------------------------------------------

TEST_F(DbTest, ExtendedDataNeedsARegisteredApplication) {
  KyDbObjectId id = append(new KyDbLine({0, 0, 0}, {1, 0, 0}));
  KyDbObjectPointer<KyDbLine> l(id, KyDb::kForWrite);
  KyResBuf* rb = chain({str(1001, L"KYAUTHENVIRON"), str(1000, L"x")});
  EXPECT_EQ(l->setXData(rb), Zelv::eRegappIdNotFound);
  EXPECT_EQ(l->xData(), nullptr);
  ASSERT_EQ(kydbRegApp(L"KYAUTHENVIRON"), Zelv::eOk);
  ASSERT_EQ(kydbRegApp(L"kyauthenviron"), Zelv::eOk);  // registered once
  // The chain refused above is given again unchanged, so a refusal leaves it with the caller. It
  // is released right after, and the data still reads back, so the object keeps its own copy.
  ASSERT_EQ(l->setXData(rb), Zelv::eOk);
  kyutRelRb(rb);
  // The application is found without regard to case, and the data comes back with the name in its
  // stored spelling, not in the one asked for.
  KyResBuf* back = l->xData(L"KyAuthEnviron");
  EXPECT_EQ(text(back), L"1001 KYAUTHENVIRON | 1000 x");
  kyutRelRb(back);
  // A chain that does not start with 1001, or holds a code extended data cannot, is refused.
  KyResBuf* bad = chain({str(1000, L"x")});
  EXPECT_EQ(l->setXData(bad), Zelv::eInvalidInput);
  kyutRelRb(bad);
  bad = chain({str(1001, L"KYAUTHENVIRON"), str(1, L"x")});
  EXPECT_EQ(l->setXData(bad), Zelv::eInvalidInput);
  kyutRelRb(bad);
  back = l->xData();
  EXPECT_EQ(text(back), L"1001 KYAUTHENVIRON | 1000 x");
  kyutRelRb(back);
}

TEST_F(DbTest, ExtendedDataOfSeveralApplicationsAndTheBareGroup) {
  ASSERT_EQ(kydbRegApp(L"KYAUTHENVIRON"), Zelv::eOk);
  ASSERT_EQ(kydbRegApp(L"ZELV_BCONSTRUCTION"), Zelv::eOk);
  KyDbObjectPointer<KyDbBlockTableRecord> ms(db->modelSpaceId(), KyDb::kForWrite);
  // One chain carries two groups: every 1001 starts the data of another application, which runs up
  // to the next 1001 or the end.
  KyResBuf* both = chain({str(1001, L"KYAUTHENVIRON"), str(1005, L"1F"),
                          str(1001, L"ZELV_BCONSTRUCTION"), point(1010, 1, 2, 3), real(1040, 0.5)});
  ASSERT_EQ(ms->setXData(both), Zelv::eOk);
  kyutRelRb(both);
  KyResBuf* all = ms->xData();
  EXPECT_EQ(text(all),
            L"1001 KYAUTHENVIRON | 1005 1F | 1001 ZELV_BCONSTRUCTION | 1010 1,2 | 1040 0.5");
  kyutRelRb(all);
  // The bare group removes that application's data only.
  KyResBuf* bare = chain({str(1001, L"KYAUTHENVIRON")});
  ASSERT_EQ(ms->setXData(bare), Zelv::eOk);
  kyutRelRb(bare);
  EXPECT_EQ(ms->xData(L"KYAUTHENVIRON"), nullptr);
  EXPECT_EQ(ms->xDataApplications(), std::vector<std::wstring>{L"ZELV_BCONSTRUCTION"});
  KyResBuf* other = ms->xData(L"ZELV_BCONSTRUCTION");
  EXPECT_EQ(text(other), L"1001 ZELV_BCONSTRUCTION | 1010 1,2 | 1040 0.5");
  kyutRelRb(other);
  EXPECT_EQ(ms->xData(L"NOBODY"), nullptr);
}

// ---- Dictionaries and xrecords ----------------------------------------------------------------

TEST_F(DbTest, ExtensionDictionariesHoldXrecordsAndErasedEntriesVanish) {
  KyDbObjectId block = addBlock(L"B");
  KyDbObjectPointer<KyDbBlockTableRecord> b(block, KyDb::kForWrite);
  // A block has no extension dictionary until one is created, and the id it gives is null till
  // then.
  EXPECT_TRUE(b->extensionDictionary().isNull());
  ASSERT_EQ(b->createExtensionDictionary(), Zelv::eOk);
  KyDbObjectId ext = b->extensionDictionary();
  ASSERT_FALSE(ext.isNull());
  b->close();
  KyDbObjectPointer<KyDbDictionary> d(ext, KyDb::kForWrite);
  EXPECT_EQ(d->ownerId(), block);
  auto* x = new KyDbXrecord();
  // The handle under 330 is given as "1f" and read back further down as "1F", so the expected text
  // there must use the capital.
  KyResBuf* rb = chain({str(1, L"one"), real(40, 2.5), point(10, 1, 2, 3), str(330, L"1f")});
  ASSERT_EQ(x->setFromRbChain(rb), Zelv::eOk);
  kyutRelRb(rb);
  KyDbObjectId xid;
  ASSERT_EQ(d->setAt(L"DATA", x, xid), Zelv::eOk);
  x->close();
  EXPECT_TRUE(d->has(L"data"));
  EXPECT_EQ(d->numEntries(), 1);
  // Replacing an entry erases the one it replaces.
  auto* y = new KyDbXrecord();
  KyDbObjectId yid;
  // Keys ignore case, so "Data" hits the entry stored as "DATA" and the count stays at 1.
  ASSERT_EQ(d->setAt(L"Data", y, yid), Zelv::eOk);
  y->close();
  EXPECT_TRUE(xid.isErased());
  EXPECT_EQ(d->numEntries(), 1);
  KyDbObjectId found;
  ASSERT_EQ(d->getAt(L"DATA", found), Zelv::eOk);
  EXPECT_EQ(found, yid);
  // A key whose entry was erased is taken by the next entry alone.
  {
    KyDbObjectPointer<KyDbXrecord> yw(yid, KyDb::kForWrite);
    yw->erase();
  }
  auto* z = new KyDbXrecord();
  KyDbObjectId zid;
  ASSERT_EQ(d->setAt(L"DATA", z, zid), Zelv::eOk);
  z->close();
  // Passing true takes in erased entries too, and there is still just one: z took the key over
  // from y.
  EXPECT_EQ(d->entries(true).size(), 1u);
  {
    KyDbObjectPointer<KyDbXrecord> yw(yid, KyDb::kForWrite, true);
    // y is alive again, but z holds the key by now, so the lookup below still finds z.
    yw->erase(false);
  }
  ASSERT_EQ(d->getAt(L"DATA", found), Zelv::eOk);
  EXPECT_EQ(found, zid);
  {
    KyDbObjectPointer<KyDbXrecord> yr(yid, KyDb::kForRead);
    EXPECT_TRUE(yr->ownerId().isNull());  // dropped with its key: owned by nothing
  }
  // Removing drops the entry but not the object, which is then owned by nothing.
  ASSERT_EQ(d->remove(L"DATA"), Zelv::eOk);
  EXPECT_EQ(d->getAt(L"DATA", found), Zelv::eKeyNotFound);
  EXPECT_FALSE(yid.isErased());
  EXPECT_TRUE(yid.database() == db);
  d->close();
  KyDbObjectPointer<KyDbXrecord> yr(yid, KyDb::kForRead);
  EXPECT_TRUE(yr->ownerId().isNull());
  yr->close();
  // x was erased when y replaced it, so it has to be opened with true. Its chain still reads back
  // whole, which shows that erasing keeps the data.
  KyDbObjectPointer<KyDbXrecord> xr(xid, KyDb::kForRead, true);
  KyResBuf* back = nullptr;
  ASSERT_EQ(xr->rbChain(&back), Zelv::eOk);
  EXPECT_EQ(text(back), L"1 one | 40 2.5 | 10 1,2 | 330 1F");
  kyutRelRb(back);
  KyResBuf* badCode = chain({str(1001, L"x")});
  xr->close();
  KyDbObjectPointer<KyDbXrecord> xw(yid, KyDb::kForWrite);
  EXPECT_EQ(xw->setFromRbChain(nullptr), Zelv::eOk);
  KyResBuf* unknown = kyutNewRb(2000);  // no such group code
  EXPECT_EQ(xw->setFromRbChain(unknown), Zelv::eInvalidInput);
  kyutRelRb(unknown);
  KyResBuf* notHex = str(330, L"XYZ");
  EXPECT_EQ(xw->setFromRbChain(notHex), Zelv::eInvalidInput);
  kyutRelRb(notHex);
  kyutRelRb(badCode);
}

TEST_F(DbTest, HeaderVariablesKeepTypesAndIgnoreCase) {
  KyHostValue v;
  EXPECT_FALSE(db->getHeaderVar(L"INSUNITS", v));
  db->setHeaderVar(L"insunits", KyHostValue(short(4)));
  db->setHeaderVar(L"DIMLFAC", KyHostValue(1.0 / 3));
  db->setHeaderVar(L"CAnnoScale", KyHostValue(std::wstring(L"1:50")));
  db->setHeaderVar(L"EXTMIN", KyHostValue(KyGePoint3d(-1, -2, 0)));
  ASSERT_TRUE(db->getHeaderVar(L"INSUNITS", v));
  EXPECT_EQ(std::get<short>(v), 4);
  ASSERT_TRUE(db->getHeaderVar(L"dimlfac", v));
  EXPECT_EQ(std::get<double>(v), 1.0 / 3);
  ASSERT_TRUE(db->getHeaderVar(L"CANNOSCALE", v));
  EXPECT_EQ(std::get<std::wstring>(v), L"1:50");
  db->setHeaderVar(L"INSUNITS", KyHostValue());
  EXPECT_FALSE(db->getHeaderVar(L"INSUNITS", v));
  // The names come back in capitals and sorted, not in the spelling or the order they were set
  // with.
  EXPECT_EQ(db->headerVarNames(),
            (std::vector<std::wstring>{L"CANNOSCALE", L"DIMLFAC", L"EXTMIN"}));
}

// ---- Entities --------------------------------------------------------------------------------

TEST_F(DbTest, BlockReferencesOwnTheirAttributesAndMoveThem) {
  KyDbObjectId block = addBlock(L"B");
  {
    KyDbObjectPointer<KyDbBlockTableRecord> b(block, KyDb::kForWrite);
    b->setOrigin({1, 0, 0});
  }
  auto* def = new KyDbAttributeDefinition();
  def->setTag(L"NAME");
  def->setTextString(L"default");
  def->setPosition({2, 0, 0});
  def->setLockPositionInBlock(true);
  EXPECT_EQ(def->setTag(L"two words"), Zelv::eInvalidInput);
  append(def, block);
  auto* ref = new KyDbBlockReference({10, 10, 0}, block);
  KyDbObjectId refId = append(ref);
  KyDbObjectPointer<KyDbBlockReference> r(refId, KyDb::kForWrite);
  // The block is opened inside the lambda so that it is closed again before the definition is
  // used. Its first entity is the definition just appended.
  KyDbObjectPointer<KyDbAttributeDefinition> d(
      [&] {
        KyDbObjectPointer<KyDbBlockTableRecord> b(block, KyDb::kForRead);
        return b->entityIds().front();
      }(),
      KyDb::kForRead);
  auto* attr = new KyDbAttribute();
  // The definition stands at (2,0,0), one unit from the block origin (1,0,0), and the reference is
  // inserted at (10,10,0), so the attribute lands at x = 10 + (2 - 1) = 11.
  ASSERT_EQ(attr->setAttributeFromBlock(d, r->blockTransform()), Zelv::eOk);
  KyDbObjectId aid;
  ASSERT_EQ(r->appendAttribute(aid, attr), Zelv::eOk);
  EXPECT_EQ(attr->ownerId(), refId);
  EXPECT_EQ(attr->position(), KyGePoint3d(11, 10, 0));  // origin (1,0,0) maps to (10,10)
  EXPECT_TRUE(attr->lockPositionInBlock());
  attr->close();
  // Moving the reference must carry its attributes along: y goes from 10 to 15 for both.
  ASSERT_EQ(r->transformBy(KyGeMatrix3d::translation({0, 5, 0})), Zelv::eOk);
  EXPECT_EQ(r->position(), KyGePoint3d(10, 15, 0));
  KyDbObjectIterator* it = r->attributeIterator();
  ASSERT_FALSE(it->done());
  EXPECT_EQ(it->objectId(), aid);
  delete it;
  KyDbObjectPointer<KyDbAttribute> a(aid, KyDb::kForRead);
  EXPECT_EQ(a->position(), KyGePoint3d(11, 15, 0));
  EXPECT_EQ(std::wstring(a->textString()), L"default");
  KyDbExtents ext;
  ASSERT_EQ(r->getGeomExtents(ext), Zelv::eOk);
  EXPECT_FALSE(ext.isEmpty());
}

TEST_F(DbTest, TransformsAndExtentsOfTheCurves) {
  // The curves of this test are not put in a database, so the test owns them and deletes each one
  // itself.
  auto* arc = new KyDbArc({0, 0, 0}, 1, 0, M_PI / 2);
  KyDbExtents e;
  arc->getGeomExtents(e);
  EXPECT_NEAR(e.minPoint().x, 0, 1e-12);
  EXPECT_NEAR(e.maxPoint().y, 1, 1e-12);
  // A mirror about the y axis turns the quarter from 0..90 into 90..180.
  KyGeMatrix3d mirror;
  mirror.entry[0][0] = -1;
  arc->transformBy(mirror);
  // The mirror maps 0 to 180 degrees and leaves 90 where it is, which reverses the direction of
  // travel. Start and end therefore trade places to keep the arc counterclockwise.
  EXPECT_NEAR(arc->startAngle(), M_PI / 2, 1e-12);
  EXPECT_NEAR(arc->endAngle(), M_PI, 1e-12);
  delete arc;
  auto* pl = new KyDbPolyline();
  // The bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees. With a chord
  // from x = 0 to 2 the centre is (1,0) and the lowest point has y = -1.
  pl->addVertexAt(0, {0, 0}, 1);  // a half circle of radius 1 bulging below the chord
  pl->addVertexAt(1, {2, 0});
  EXPECT_EQ(pl->addVertexAt(5, {0, 0}), Zelv::eInvalidIndex);
  // e still holds the arc's extents, whose largest y was 1. The 0 expected below shows that
  // getGeomExtents starts afresh rather than adding to them.
  pl->getGeomExtents(e);
  EXPECT_NEAR(e.minPoint().y, -1, 1e-12);
  EXPECT_NEAR(e.maxPoint().y, 0, 1e-12);
  // A mirror reverses the sense in which the arc turns, so the bulge changes its sign.
  pl->transformBy(mirror);
  double b = 0;
  pl->getBulgeAt(0, b);
  EXPECT_EQ(b, -1);
  delete pl;
  auto* c = new KyDbCircle({1, 1, 0}, 1);
  // Scaling is about the origin, so the centre moves from (1,1) to (2,2) while the radius doubles.
  c->transformBy(KyGeMatrix3d::scaling(2));
  EXPECT_EQ(c->radius(), 2);
  EXPECT_EQ(c->center(), KyGePoint3d(2, 2, 0));
  EXPECT_EQ(c->setRadius(-1), Zelv::eInvalidInput);
  delete c;
}

}  // namespace
