// Writing a block or some entities into a new database: content, dependencies, the block's
// dictionary and data, the recovery marker left behind, one set of notifications.
#include <algorithm>
#include <memory>

#include "db_fixture.h"
#include "ky/kydbclone.h"
#include "ky/kydbdyn.h"
#include "ky/kydbevalgraph.h"
#include "ky/kyed.h"
#include "kyhost/kydbfault.h"

namespace {

using kytest::blockNamed;
using kytest::chain;
using kytest::hostDigestsOf;
using kytest::setXData;

// Builds a source drawing in which block B depends on other records in several ways: its line sits
// on layer L1, which names linetype DASHED; its reference names block N, whose circle sits on L2;
// its text and its own record carry handles in extended data; and its extension dictionary holds a
// graph. The tests write B or parts of it out and follow those links through the watcher's id map.
class Wblock : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    for (const wchar_t* app : {L"APP1", L"KYAUTHENVIRON"})
      ASSERT_EQ(kydbRegAppIn(db, app), Zelv::eOk);
    dashed = addLinetype(L"DASHED");
    // L1 gets a colour, a lock and a linetype of its own, so a test can tell a copied record from
    // a fresh layer that merely has the same name.
    KyDbObjectId l1 = addLayer(L"L1");
    {
      KyDbObjectPointer<KyDbLayerTableRecord> l(l1, KyDb::kForWrite);
      l->setLinetypeObjectId(dashed);
      l->setColorIndex(3);
      l->setIsLocked(true);
    }
    addLayer(L"L2");
    // N comes before B because the reference appended to B needs its id. Its circle is the only
    // entity put on L2 here, so that layer is needed only through N.
    nested = addBlock(L"N");
    onLayer(kytest::addCircle(nested, {0, 0, 0}, 1), L"L2");
    block = addBlock(L"B");
    {
      KyDbObjectPointer<KyDbBlockTableRecord> b(block, KyDb::kForWrite);
      ASSERT_EQ(b->setOrigin({1, 2, 0}), Zelv::eOk);
      ASSERT_EQ(b->setComments(L"B-desc"), Zelv::eOk);
    }
    line = append(new KyDbLine({0, 0, 0}, {5, 0, 0}), block);
    onLayer(line, L"L1");
    ref = append(new KyDbBlockReference({3, 3, 0}, nested), block);
    text = append(new KyDbText({1, 1, 0}, L"t", 1), block);
    // The two handles differ on purpose: N is copied along with the block, while paper space is
    // not, so after the copy the first must name the new N and the second must read 0.
    setXData(text, chain({{1001, L"APP1"},
                          {1000, L"on the text"},
                          {1005, nested.handle().toString()},
                          {1005, db->paperSpaceId().handle().toString()}}));
    setXData(block, chain({{1001, L"APP1"}, {1000, L"on the block"}}));
    // Data for a second application is added beside the APP1 data and does not replace it; the
    // first test counts two applications on the source block.
    setXData(block, chain({{1001, L"KYAUTHENVIRON"}, {1005, nested.handle().toString()}}));
    // The block's dictionary: a graph whose element names the line, and an xrecord.
    KyDbObjectId graphId;
    ASSERT_EQ(KyDbEvalGraph::createGraph(block, KyDbEvalGraph::kEnhancedBlockKey, &graphId),
              Zelv::eOk);
    {
      KyDbObjectPointer<KyDbEvalGraph> g(graphId, KyDb::kForWrite);
      auto* el = new KyDbBlockElement();
      // addNode fills in the node member, which the first test uses to find the same element in
      // the copied graph. The element stays open until its entity has been created in B.
      ASSERT_EQ(g->addNode(el, node), Zelv::eOk);
      KyDbObjectPointer<KyDbBlockTableRecord> b(block, KyDb::kForWrite);
      ASSERT_TRUE(el->createElementEntity(b));
      el->close();
    }
    kytest::addExtensionEntry(block, L"MYKEY");
    // Started last, so that the events it has seen come from the test body and not from this
    // setup.
    watcher.start();
  }
  void TearDown() override {
    watcher.stop();
    DbTest::TearDown();
  }
  KyDbObjectId addLinetype(const wchar_t* name) {
    KyDbLinetypeTable* t = nullptr;
    EXPECT_EQ(db->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
    auto* rec = new KyDbLinetypeTableRecord();
    rec->setName(name);
    rec->setPatternLength(0.75);
    KyDbObjectId id;
    EXPECT_EQ(t->add(id, rec), Zelv::eOk);
    rec->close();
    t->close();
    return id;
  }
  // ASSERT works here because the function returns void, but a failure leaves only this helper and
  // the calling test runs on.
  void onLayer(KyDbObjectId id, const wchar_t* layer) {
    KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForWrite);
    ASSERT_EQ(e->setLayer(layer), Zelv::eOk);
  }
  static std::vector<std::wstring> apps(KyDbObjectId id) {
    KyDbObjectPointer<KyDbObject> o(id, KyDb::kForRead);
    return o->xDataApplications();
  }

  kytest::CloneWatcher watcher;
  // Ids in the source drawing, filled by SetUp. They stay valid as keys into watcher.atEnd, which
  // gives the matching ids in the new drawing.
  KyDbObjectId dashed, nested, block, line, ref, text;
  KyDbEvalNodeId node = 0;
};

TEST_F(Wblock, ABlockArrivesAsModelSpaceWithWhatItDependsOn) {
  KyDbDatabase* raw = nullptr;
  // On success the caller owns the new database, so it goes straight into a unique_ptr and is gone
  // before TearDown runs.
  ASSERT_EQ(db->wblock(raw, block), Zelv::eOk);
  std::unique_ptr<KyDbDatabase> out(raw);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"begin", "xlation", "end"}));
  EXPECT_EQ(watcher.to, out.get());
  EXPECT_EQ(watcher.atEnd.destDb(), out.get());
  EXPECT_TRUE(kytest::censusMatches(out.get(), "host/data/wblock_block.census"));

  // Same content, layers and blocks named alike; the nested block has its content too.
  EXPECT_EQ(hostDigestsOf(out->modelSpaceId()), hostDigestsOf(block));
  const KyDbObjectId outNested = blockNamed(out.get(), L"N");
  ASSERT_FALSE(outNested.isNull());
  EXPECT_EQ(hostDigestsOf(outNested), hostDigestsOf(nested));
  // The name lookup and the id map must agree, which shows that the N found in the new drawing is
  // the copy itself.
  EXPECT_EQ(watcher.atEnd.valueOf(nested), outNested);
  {
    KyDbObjectPointer<KyDbBlockReference> r(watcher.atEnd.valueOf(ref), KyDb::kForRead);
    ASSERT_EQ(r.openStatus(), Zelv::eOk);
    EXPECT_EQ(r->blockTableRecord(), outNested);
    EXPECT_EQ(r->database(), out.get());
  }
  KyDbLayerTable* layers = nullptr;
  ASSERT_EQ(out->getSymbolTable(layers, KyDb::kForRead), Zelv::eOk);
  KyDbLayerTableRecord* l1 = nullptr;
  ASSERT_EQ(layers->getAt(L"L1", l1, KyDb::kForRead), Zelv::eOk);
  layers->close();
  EXPECT_TRUE(l1->isLocked());
  EXPECT_EQ(l1->colorIndex(), 3);
  // The id is taken while the layer is still open. It must be the copied linetype's id, since the
  // source's own id would tie the new drawing to the old one.
  const KyDbObjectId outDashed = l1->linetypeObjectId();
  l1->close();
  EXPECT_EQ(outDashed, watcher.atEnd.valueOf(dashed));
  {
    KyDbObjectPointer<KyDbLinetypeTableRecord> lt(outDashed, KyDb::kForRead);
    ASSERT_EQ(lt.openStatus(), Zelv::eOk);
    EXPECT_EQ(lt->name(), L"DASHED");
    EXPECT_DOUBLE_EQ(lt->patternLength(), 0.75);
  }

  // The block's record: dictionary, description, data, base point; never the marker.
  {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(out->modelSpaceId(), KyDb::kForRead);
    EXPECT_EQ(ms->comments(), L"B-desc");
    // Comparing the whole list shows both that APP1 arrived and that KYAUTHENVIRON did not.
    EXPECT_EQ(ms->xDataApplications(), std::vector<std::wstring>{L"APP1"});
    KyDbObjectPointer<KyDbDictionary> d(ms->extensionDictionary(), KyDb::kForRead);
    ASSERT_EQ(d.openStatus(), Zelv::eOk);
    EXPECT_TRUE(d->has(L"MYKEY"));
  }
  KyHostValue insbase;
  ASSERT_TRUE(out->getHeaderVar(L"INSBASE", insbase));
  // The origin SetUp gave the block, (1, 2, 0), becomes the new drawing's insertion base.
  EXPECT_EQ(std::get<KyGePoint3d>(insbase), KyGePoint3d(1, 2, 0));
  EXPECT_EQ(apps(block).size(), 2u);  // the source keeps its own marker

  // The graph came along, its element naming the copy of its authoring entity.
  KyDbEvalGraph* g = nullptr;
  ASSERT_EQ(KyDbEvalGraph::getGraph(out->modelSpaceId(), KyDbEvalGraph::kEnhancedBlockKey, g,
                                    KyDb::kForRead),
            Zelv::eOk);
  // Node numbers survive the copy, so the number from the source graph finds the element here,
  // though its object id is new.
  const KyDbObjectId el = g->nodeObjectId(node);
  g->close();
  KyDbObjectPointer<KyDbBlockElement> e(el, KyDb::kForRead);
  ASSERT_EQ(e.openStatus(), Zelv::eOk);
  KyDbObjectPointer<KyDbBlockElementEntity> ent(e->elementEntityId(), KyDb::kForRead);
  ASSERT_EQ(ent.openStatus(), Zelv::eOk);
  EXPECT_EQ(ent->ownerId(), out->modelSpaceId());
  EXPECT_EQ(ent->elementId(), el);
  // Both are closed by hand because they would otherwise stay open to the end of the test, through
  // the write and read back below.
  ent.close();
  e.close();

  // Handles in extended data follow the map; one it does not know names nothing rather than
  // whatever has that handle in the new drawing.
  {
    KyDbObjectPointer<KyDbObject> t(watcher.atEnd.valueOf(text), KyDb::kForRead);
    ASSERT_EQ(t.openStatus(), Zelv::eOk);
    // The caller frees this chain, so the strings are copied out first. Reading rstring from each
    // link is valid because codes 1000, 1001 and 1005 all hold strings.
    KyResBuf* x = t->xData(L"APP1");
    std::vector<std::wstring> groups;
    for (const KyResBuf* r = x; r; r = r->rbnext) groups.push_back(r->resval.rstring);
    kyutRelRb(x);
    EXPECT_EQ(groups, (std::vector<std::wstring>{L"APP1", L"on the text",
                                                 outNested.handle().toString(), L"0"}));
  }

  // Nothing in it points back into the source: it reads back whole from its own file.
  const std::unique_ptr<KyDbDatabase> back = kytest::readBack(out.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(hostDigestsOf(back->modelSpaceId()), hostDigestsOf(block));
}

TEST_F(Wblock, ModelSpaceDuringAnEditLeavesItsMarkerBehind) {
  const KyDbObjectId ms = db->modelSpaceId();
  append(new KyDbLine({0, 0, 0}, {0, 7, 0}));
  // Model space gets the marker and a graph, so the test can tell them apart: the graph travels,
  // the marker stays on the source only.
  setXData(ms, chain({{1001, L"KYAUTHENVIRON"}, {1005, block.handle().toString()}}));
  ASSERT_EQ(KyDbEvalGraph::createGraph(ms, KyDbEvalGraph::kEnhancedBlockKey), Zelv::eOk);
  KyDbDatabase* raw = nullptr;
  ASSERT_EQ(db->wblock(raw, ms), Zelv::eOk);
  std::unique_ptr<KyDbDatabase> out(raw);
  EXPECT_EQ(hostDigestsOf(out->modelSpaceId()), hostDigestsOf(ms));
  EXPECT_TRUE(apps(out->modelSpaceId()).empty());
  EXPECT_TRUE(KyDbEvalGraph::hasGraph(out->modelSpaceId(), KyDbEvalGraph::kEnhancedBlockKey));
  EXPECT_EQ(apps(ms), std::vector<std::wstring>{L"KYAUTHENVIRON"});
}

TEST_F(Wblock, EntitiesArriveWithTheirNestedBlockAtTheBasePoint) {
  KyDbObjectIdArray ids;
  // Only the reference is passed. N must follow because the reference needs it, but B, which
  // merely owns the reference, must not.
  ids.append(ref);
  KyDbDatabase* raw = nullptr;
  ASSERT_EQ(db->wblock(raw, ids, {0, 0, 0}), Zelv::eOk);
  std::unique_ptr<KyDbDatabase> out(raw);
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"begin", "xlation", "end"}));
  EXPECT_TRUE(kytest::censusMatches(out.get(), "host/data/wblock_entities.census"));
  const KyDbObjectId outNested = blockNamed(out.get(), L"N");
  EXPECT_EQ(watcher.atEnd.valueOf(nested), outNested);
  EXPECT_EQ(hostDigestsOf(outNested), hostDigestsOf(nested));
  ASSERT_EQ(hostDigestsOf(out->modelSpaceId()).size(), 1u);
  EXPECT_TRUE(blockNamed(out.get(), L"B").isNull());
  KyHostValue insbase;
  ASSERT_TRUE(out->getHeaderVar(L"INSBASE", insbase));
  EXPECT_EQ(std::get<KyGePoint3d>(insbase), KyGePoint3d(0, 0, 0));
  // Only the written block's own record data travels; here there is none.
  KyDbObjectPointer<KyDbBlockTableRecord> ms(out->modelSpaceId(), KyDb::kForRead);
  // B does have APP1 data and a dictionary, so finding neither here shows that the owner's record
  // was not consulted.
  EXPECT_TRUE(ms->xDataApplications().empty());
  EXPECT_TRUE(ms->extensionDictionary().isNull());
}

TEST_F(Wblock, RefusedRequestsGiveNoDatabaseAndFireNothing) {
  // Serves twice: its model space is an id from a foreign drawing, and its address is a non-null
  // start value for the output pointer.
  KyDbDatabase elsewhere;
  const KyDbObjectId gone = addBlock(L"GONE");
  {
    KyDbObjectPointer<KyDbBlockTableRecord> b(gone, KyDb::kForWrite);
    ASSERT_EQ(b->erase(), Zelv::eOk);
  }
  std::vector<KyDbObjectId> atts;
  {
    // An attribute belongs to its reference and is not a direct member of the block, so it cannot
    // be written out as an entity by itself.
    auto* a = new KyDbAttribute();
    KyDbObjectPointer<KyDbBlockReference> r(ref, KyDb::kForWrite);
    EXPECT_EQ(r->appendAttribute(a), Zelv::eOk);
    a->close();
    atts = r->attributeIds();
  }
  struct BlockCase {
    KyDbObjectId id;
    Zelv::ErrorStatus expected;
  } blocks[] = {{KyDbObjectId(), Zelv::eNullObjectId},
                {db->layerTableId(), Zelv::eWrongObjectType},
                {line, Zelv::eWrongObjectType},
                {gone, Zelv::eWasErased},
                {elsewhere.modelSpaceId(), Zelv::eInvalidInput}};
  for (const BlockCase& c : blocks) {
    // Starting from a non-null pointer proves that a refused call resets it.
    KyDbDatabase* out = &elsewhere;
    EXPECT_EQ(db->wblock(out, c.id), c.expected);
    EXPECT_EQ(out, nullptr);
  }
  struct IdsCase {
    KyDbObjectId id;
    Zelv::ErrorStatus expected;
  } entities[] = {{KyDbObjectId(), Zelv::eNullObjectId},
                  {block, Zelv::eWrongObjectType},
                  {atts.at(0), Zelv::eInvalidInput},
                  {elsewhere.modelSpaceId(), Zelv::eInvalidInput}};
  for (const IdsCase& c : entities) {
    KyDbObjectIdArray ids;
    // A good entity goes first, so each case shows that one bad id refuses the whole set.
    ids.append(line);
    ids.append(c.id);
    KyDbDatabase* out = &elsewhere;
    EXPECT_EQ(db->wblock(out, ids, {0, 0, 0}), c.expected);
    EXPECT_EQ(out, nullptr);
  }
  // After nine refusals not even a begin was told, so requests are checked before the copy is
  // announced.
  EXPECT_TRUE(watcher.seen.empty());
}

TEST_F(Wblock, AFailedCopyAbortsOnceAndLeavesNoDatabase) {
  const std::vector<std::wstring> before = hostDigestsOf(block);
  // Makes a clone fail partway: begin has been told by then, and abort must follow once, with
  // neither xlation nor end.
  kydbHostFailCloneAt(3);
  KyDbDatabase* out = nullptr;
  EXPECT_EQ(db->wblock(out, block), Zelv::eOutOfMemory);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"begin", "abort"}));
  EXPECT_EQ(hostDigestsOf(block), before);
  // The teardown finds no database left alive.
}

}  // namespace
