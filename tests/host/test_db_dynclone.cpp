// The dynamic-block clone reactor, round-trip data, draw order and the dynamic-block recorders.
#include <functional>

#include "db_fixture.h"
#include "ky/kydbblockrep.h"
#include "ky/kydbdynblk.h"
#include "ky/kyed.h"
#include "kyhost/kydbfault.h"

namespace {

// The entry name under which a block's graph sits in its extension dictionary. createGraph,
// getGraph and the direct setAt calls in the move test must agree on it, or graphOf would not find
// the graph.
const wchar_t* const kKey = KyDbEvalGraph::kEnhancedBlockKey;

// Every test starts with DX, which has a line, an authoring entity and a graph of two linked
// nodes, and PLAIN, which has one line and no graph. Model space starts without a graph, so one
// found there later was put there by the test.
class DynClone : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    dx = addBlock(L"DX");
    plain = addBlock(L"PLAIN");
    line = append(new KyDbLine({0, 0, 0}, {4, 0, 0}), dx);
    append(new KyDbLine({0, 1, 0}, {4, 1, 0}), plain);
    graph = makeGraph(dx);
    // An element with its authoring entity in DX, and a plain node it feeds.
    element = addNode(graph, new KyDbBlockElement());
    {
      // The element must already be in the graph, since it is opened here by its object id. Both
      // write opens end with this scope, before the later steps and the tests open the same
      // objects.
      KyDbObjectPointer<KyDbBlockElement> el(nodeObject(graph, element), KyDb::kForWrite);
      KyDbObjectPointer<KyDbBlockTableRecord> block(dx, KyDb::kForWrite);
      EXPECT_TRUE(el->createElementEntity(block));
      elementEntity = el->elementEntityId();
    }
    other = addNode(graph, new KyDbEvalExpr());
    // Opened only after addNode has returned, because addNode opens the same graph for write
    // itself.
    KyDbObjectPointer<KyDbEvalGraph> g(graph, KyDb::kForWrite);
    EXPECT_EQ(g->addEdge(element, other), Zelv::eOk);
    g.close();
    // Started last, so the event list holds only what the test itself sets off.
    watcher.start();
  }
  void TearDown() override {
    watcher.stop();
    // The reactor and its pairs live outside the fixture. Dropping them here keeps a pair from one
    // test from acting on a clone in the next.
    kydbiUnregDynaBlockCloneReactor();
    DbTest::TearDown();
  }

  KyDbObjectId makeGraph(KyDbObjectId owner) {
    KyDbObjectId id;
    EXPECT_EQ(KyDbEvalGraph::createGraph(owner, kKey, &id), Zelv::eOk);
    return id;
  }
  // Takes a new node and leaves it closed and owned by the graph. The graph must not be open
  // elsewhere when this is called, as it is opened for write.
  KyDbEvalNodeId addNode(KyDbObjectId graphId, KyDbEvalExpr* node) {
    KyDbObjectPointer<KyDbEvalGraph> g(graphId, KyDb::kForWrite);
    KyDbEvalNodeId n = kKyDbEvalNullNodeId;
    EXPECT_EQ(g->addNode(node, n), Zelv::eOk);
    node->close();
    return n;
  }
  // Gives a null id when the graph cannot be opened, so a comparison fails instead of the test
  // crashing.
  static KyDbObjectId nodeObject(KyDbObjectId graphId, KyDbEvalNodeId n) {
    KyDbObjectPointer<KyDbEvalGraph> g(graphId, KyDb::kForRead);
    return g.openStatus() == Zelv::eOk ? g->nodeObjectId(n) : KyDbObjectId();
  }
  // Looks the graph up through its owner's dictionary, which shows what the owner holds now and
  // not what a test remembers. getGraph hands the graph back open, so it is closed before
  // returning; otherwise later write opens would be refused.
  static KyDbObjectId graphOf(KyDbObjectId owner) {
    KyDbEvalGraph* g = nullptr;
    if (KyDbEvalGraph::getGraph(owner, kKey, g, KyDb::kForRead) != Zelv::eOk) return {};
    KyDbObjectId id = g->objectId();
    g->close();
    return id;
  }
  // A null result means the owner has no dictionary at all, which is different from having an
  // empty one. The owner must be open to reading.
  static KyDbObjectId extDictOf(KyDbObjectId owner) {
    KyDbObjectPointer<KyDbObject> o(owner, KyDb::kForRead);
    return o->extensionDictionary();
  }
  KyDbObjectIdArray entitiesOf(KyDbObjectId block) {
    KyDbObjectIdArray ids;
    for (const KyDbObjectId& e : kytest::entitiesOf(block)) ids.append(e);
    return ids;
  }
  // The clone of DX's content into model space, the way entering an edit makes it.
  Zelv::ErrorStatus cloneDxIn(KyDbIdMapping& map) {
    // The list holds only the entities of DX, its line and the authoring entity. The graph is not
    // in it, so the graph can reach the map only through the reactor.
    return db->deepCloneObjects(entitiesOf(dx), db->modelSpaceId(), map);
  }

  kytest::CloneWatcher watcher;
  KyDbObjectId dx, plain, line, graph, elementEntity;
  KyDbEvalNodeId element = 0, other = 0;
};

TEST_F(DynClone, TheGraphAndItsNodesArriveThroughTheCallersMapWithReferencesTranslated) {
  kydbiRegDynaBlockCloneReactor();
  // The pair has to be in place before the clone begins: source block first, then the block that
  // will own the copies.
  ASSERT_EQ(kydbiAddBlockInfo(dx, db->modelSpaceId()), Zelv::eOk);
  KyDbIdMapping map;
  ASSERT_EQ(cloneDxIn(map), Zelv::eOk);

  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"begin", "xlation", "end"}));
  // Two entities, the graph and its two nodes, all in the map before the translation.
  EXPECT_EQ(watcher.pairsAtXlation, 5);
  const KyDbObjectId copy = graphOf(db->modelSpaceId());
  ASSERT_FALSE(copy.isNull());
  EXPECT_NE(copy, graph);
  // The map must name the same object the dictionary holds, so the caller can translate graph ids
  // just as it does entity ids.
  EXPECT_EQ(map.valueOf(graph), copy);
  EXPECT_EQ(graphOf(dx), graph);  // the source keeps its own

  KyDbObjectPointer<KyDbEvalGraph> g(copy, KyDb::kForRead);
  ASSERT_EQ(g->nodeCount(), 2);
  EXPECT_TRUE(g->hasEdge(element, other));  // node numbers and links as in the source
  const KyDbObjectId elCopy = g->nodeObjectId(element);
  EXPECT_EQ(map.valueOf(nodeObject(graph, element)), elCopy);
  EXPECT_EQ(map.valueOf(nodeObject(graph, other)), g->nodeObjectId(other));
  g.close();

  // Element and authoring entity name each other's copies, both ways.
  KyDbObjectPointer<KyDbBlockElement> el(elCopy, KyDb::kForRead);
  ASSERT_EQ(el.openStatus(), Zelv::eOk);
  EXPECT_EQ(el->graphId(), copy);
  const KyDbObjectId entCopy = el->elementEntityId();
  // The source element still names the source entity, so this equality holds only if the copied
  // element's reference was translated after both copies were in the map.
  EXPECT_EQ(entCopy, map.valueOf(elementEntity));
  KyDbObjectPointer<KyDbBlockElementEntity> ent(entCopy, KyDb::kForRead);
  ASSERT_EQ(ent.openStatus(), Zelv::eOk);
  EXPECT_EQ(ent->elementId(), elCopy);
  EXPECT_EQ(ent->ownerId(), db->modelSpaceId());
}

// The destination can hold one graph under the key, so the incoming copy takes the entry and the
// old graph goes. The old one is given a node to show that erasing reaches its children too.
TEST_F(DynClone, AGraphAlreadyInTheDestinationIsReplacedAndErasedWithItsNodes) {
  const KyDbObjectId old = makeGraph(db->modelSpaceId());
  const KyDbObjectId oldNode = nodeObject(old, addNode(old, new KyDbEvalExpr()));
  kydbiRegDynaBlockCloneReactor();
  ASSERT_EQ(kydbiAddBlockInfo(dx, db->modelSpaceId()), Zelv::eOk);
  KyDbIdMapping map;
  ASSERT_EQ(cloneDxIn(map), Zelv::eOk);
  EXPECT_EQ(graphOf(db->modelSpaceId()), map.valueOf(graph));
  EXPECT_TRUE(old.isErased());
  EXPECT_TRUE(oldNode.isErased());
}

TEST_F(DynClone, NothingComesAlongUnlessTheReactorHoldsAPairForThisOwner) {
  const KyDbObjectId target = addBlock(L"TARGET");
  // Each case leaves the reactor in a state that must not match a clone from DX into model space.
  // The arrangement is stored as a function so that it runs inside the loop, just before its own
  // clone.
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"never registered", [] {}},
      {"a pair without registration", [&] { kydbiAddBlockInfo(dx, db->modelSpaceId()); }},
      {"registered without a pair", [] { kydbiRegDynaBlockCloneReactor(); }},
      {"a pair for another owner",
       [&] {
         // The source matches but the destination does not: the pair names TARGET while the clone
         // goes to model space. Neither block may receive the graph.
         kydbiRegDynaBlockCloneReactor();
         kydbiAddBlockInfo(dx, target);
       }},
      {"unregistered after the pair",
       [&] {
         kydbiRegDynaBlockCloneReactor();
         kydbiAddBlockInfo(dx, db->modelSpaceId());
         // Unregistering discards the pairs, so registering again starts with none and the earlier
         // pair must not come back to life.
         kydbiUnregDynaBlockCloneReactor();
         kydbiRegDynaBlockCloneReactor();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    KyDbIdMapping map;
    ASSERT_EQ(cloneDxIn(map), Zelv::eOk);
    EXPECT_TRUE(graphOf(db->modelSpaceId()).isNull());
    EXPECT_FALSE(map.contains(graph));
    EXPECT_TRUE(graphOf(target).isNull());
    // Returns the reactor to its starting state for the next case. Entity copies do pile up in
    // model space, but the checks look only at graphs.
    kydbiUnregDynaBlockCloneReactor();
  }
  // A plain source brings nothing, and no dictionary is made for it.
  kydbiRegDynaBlockCloneReactor();
  ASSERT_EQ(kydbiAddBlockInfo(plain, target), Zelv::eOk);
  KyDbIdMapping map;
  ASSERT_EQ(db->deepCloneObjects(entitiesOf(plain), target, map), Zelv::eOk);
  // PLAIN has one line, so one pair is the whole map. A larger count would mean that something
  // besides the entity was copied.
  EXPECT_EQ(map.size(), 1);
  EXPECT_TRUE(extDictOf(target).isNull());
}

// The replacement of an old graph must wait until the new copy is complete. A failure halfway then
// leaves the old graph in its entry, not erased, and the abort takes away the entities already
// copied.
TEST_F(DynClone, AFailedGraphCopyLeavesTheDestinationsOwnGraphAndAborts) {
  const KyDbObjectId old = makeGraph(db->modelSpaceId());
  kydbiRegDynaBlockCloneReactor();
  ASSERT_EQ(kydbiAddBlockInfo(dx, db->modelSpaceId()), Zelv::eOk);
  // Copies: the two entities, the graph, then its first node fails.
  kydbHostFailCloneAt(4);
  KyDbIdMapping map;
  EXPECT_EQ(cloneDxIn(map), Zelv::eOutOfMemory);
  // No "xlation" appears: the copy fails before references are translated, and the error from the
  // reactor's work ends the whole clone.
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"begin", "abort"}));
  EXPECT_EQ(graphOf(db->modelSpaceId()), old);
  EXPECT_FALSE(old.isErased());
  EXPECT_TRUE(entitiesOf(db->modelSpaceId()).isEmpty());

  // Without a dictionary before, none is left behind.
  const KyDbObjectId target = addBlock(L"TARGET");
  // The reactor is still registered from above, so only a new pair is needed for the second
  // destination.
  ASSERT_EQ(kydbiAddBlockInfo(dx, target), Zelv::eOk);
  // Counting starts afresh: the line is copy 1, the authoring entity 2, and the graph itself fails
  // as 3. TARGET had no dictionary, so one made to receive the graph has to go again.
  kydbHostFailCloneAt(3);
  KyDbIdMapping again;
  EXPECT_EQ(db->deepCloneObjects(entitiesOf(dx), target, again), Zelv::eOutOfMemory);
  EXPECT_TRUE(extDictOf(target).isNull());
}

TEST_F(DynClone, ThePairIsRefusedForWhatIsNotTwoLiveBlocksOfOneDatabase) {
  KyDbDatabase elsewhere;
  const KyDbObjectId gone = addBlock(L"GONE");
  {
    KyDbObjectPointer<KyDbBlockTableRecord> b(gone, KyDb::kForWrite);
    ASSERT_EQ(b->erase(), Zelv::eOk);
  }
  // Each row breaks one rule and keeps the others, so the expected status can come only from that
  // rule. In order: null source, null destination, a source and then a destination that is no
  // block, another database, the same block twice, an erased source.
  struct Case {
    KyDbObjectId src, dst;
    Zelv::ErrorStatus expected;
  } cases[] = {
      {KyDbObjectId(), db->modelSpaceId(), Zelv::eNullObjectId},
      {dx, KyDbObjectId(), Zelv::eNullObjectId},
      {db->layerTableId(), db->modelSpaceId(), Zelv::eWrongObjectType},
      {dx, line, Zelv::eWrongObjectType},
      {dx, elsewhere.modelSpaceId(), Zelv::eInvalidInput},
      {dx, dx, Zelv::eInvalidInput},
      {gone, db->modelSpaceId(), Zelv::eWasErased},
  };
  kydbiRegDynaBlockCloneReactor();
  for (const Case& c : cases) EXPECT_EQ(kydbiAddBlockInfo(c.src, c.dst), c.expected);
  // A refused pair leaves nothing behind: the clone brings no graph.
  KyDbIdMapping map;
  // Several refused rows name DX or model space, the two ends of this clone. Had any half of them
  // been kept, the graph could turn up here.
  ASSERT_EQ(cloneDxIn(map), Zelv::eOk);
  EXPECT_TRUE(graphOf(db->modelSpaceId()).isNull());
}

TEST_F(DynClone, ADynamicBlockIsOneWhoseGraphHasANode) {
  const KyDbObjectId empty = addBlock(L"EMPTY");
  // This graph exists but has no nodes, which separates "has a graph" from "is dynamic": EMPTY
  // must answer false just as PLAIN does.
  makeGraph(empty);
  struct Case {
    KyDbObjectId id;
    bool dynamic;
  } cases[] = {{dx, true}, {plain, false}, {empty, false}, {line, false}, {KyDbObjectId(), false}};
  for (const Case& c : cases) EXPECT_EQ(KyDbDynBlockReference::isDynamicBlock(c.id), c.dynamic);
}

// The block must be open for write, since its dictionary may have to be created. An open for read
// and a null pointer give different errors.
TEST_F(DynClone, RoundTripDataIsOneXrecordInTheRecordsDictionary) {
  {
    KyDbObjectPointer<KyDbBlockTableRecord> b(plain, KyDb::kForRead);
    EXPECT_EQ(kydbiCreateBriskBlockRoundTripData(b), Zelv::eInvalidOpenState);
  }
  EXPECT_EQ(kydbiCreateBriskBlockRoundTripData(nullptr), Zelv::eNullObjectPointer);
  KyDbObjectId first;
  for (int i = 0; i < 2; ++i) {
    KyDbObjectPointer<KyDbBlockTableRecord> b(plain, KyDb::kForWrite);
    ASSERT_EQ(kydbiCreateBriskBlockRoundTripData(b), Zelv::eOk);
    // Closed before the lookup, because extDictOf opens the same block for read.
    b.close();
    KyDbObjectPointer<KyDbDictionary> d(extDictOf(plain), KyDb::kForRead);
    ASSERT_EQ(d.openStatus(), Zelv::eOk);
    KyDbObjectId x;
    ASSERT_EQ(d->getAt(kKyDbRoundTripPurgePreventerKey, x), Zelv::eOk);
    EXPECT_TRUE(x.objectClass()->isDerivedFrom(KyDbXrecord::desc()));
    // On the second pass the count is still one and the id is the one from the first pass, so
    // repeated saves neither add records nor replace the existing one.
    EXPECT_EQ(d->numEntries(), 1);
    if (i == 0) first = x;
    EXPECT_EQ(x, first);  // a second call keeps the first
  }
}

TEST_F(DynClone, ClonesTakeTheirSourcesDrawOrder) {
  const KyDbObjectId second = append(new KyDbCircle({1, 1, 0}, 1), dx);
  const KyDbObjectId target = addBlock(L"TARGET");
  // Together with the line appended after the clone, this puts an entity that is not in the map on
  // each side of the copies. They show that reordering touches only the copies.
  const KyDbObjectId before = append(new KyDbLine({9, 9, 0}, {9, 8, 0}), target);
  // Copied in reverse, so the copies stand in reverse order.
  KyDbObjectIdArray reversed;
  for (KyDbObjectId id : {second, elementEntity, line}) reversed.append(id);
  KyDbIdMapping map;
  ASSERT_EQ(db->deepCloneObjects(reversed, target, map), Zelv::eOk);
  const KyDbObjectId after = append(new KyDbLine({8, 8, 0}, {8, 7, 0}), target);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> t(target, KyDb::kForWrite);
    // Before this call the copies stand as circle, authoring entity, line. DX draws line,
    // authoring entity, circle, so the first and last copies trade places within the same three
    // slots, positions 1 to 3.
    ASSERT_EQ(bindSortEntsDict(t, dx, map), Zelv::eOk);
    EXPECT_EQ(bindSortEntsDict(t, line, map), Zelv::eWrongObjectType);
  }
  // Read after the block is closed, so the order seen is the stored one.
  KyDbObjectIdArray now = entitiesOf(target);
  ASSERT_EQ(now.length(), 5);
  const KyDbObjectId expected[] = {before, map.valueOf(line), map.valueOf(elementEntity),
                                   map.valueOf(second), after};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(now[i], expected[i]) << i;
  KyDbObjectPointer<KyDbBlockTableRecord> t(target, KyDb::kForRead);
  EXPECT_EQ(bindSortEntsDict(t, dx, map), Zelv::eInvalidOpenState);
}

// Something that is not a block reference gets no context. A reference to a plain block does get
// one, but forcing its representation is refused.
TEST_F(DynClone, ReferenceContextsForceOnlyEnhancedBlocks) {
  const KyDbObjectId dynRef = append(new KyDbBlockReference({0, 0, 0}, dx));
  const KyDbObjectId plainRef = append(new KyDbBlockReference({0, 0, 0}, plain));
  {
    KyDbCachedBlockRefContextHelper none(line);
    EXPECT_EQ(none.context(), nullptr);
  }
  KyDbCachedBlockRefContextHelper plainCtx(plainRef);
  ASSERT_NE(plainCtx.context(), nullptr);
  EXPECT_EQ(plainCtx.context()->forceRepresentation(), Zelv::eNotAnEnhancedBlock);
  // The number is checked as well as the name, so renumbering the status codes is caught here.
  EXPECT_EQ(static_cast<int>(Zelv::eNotAnEnhancedBlock), 20059);
  KyDbCachedBlockRefContextHelper dynCtx(dynRef);
  ASSERT_NE(dynCtx.context(), nullptr);
  // Taken just before the call, so exactly one log line may follow. That line carries the handle
  // of the reference, not of its block.
  const size_t mark = KyHostEventLog::get().mark();
  EXPECT_EQ(dynCtx.context()->forceRepresentation(), Zelv::eOk);
  EXPECT_EQ(KyHostEventLog::get().since(mark),
            std::vector<std::wstring>{L"forceRepresentation " + dynRef.handle().toString()});

  // A plain block has no representations; a reference stands for its own block.
  auto* rep = KyDbBlockRepresentation::cast(
      KyDbBlockReference::desc()->queryX(KyDbBlockRepresentation::desc()));
  ASSERT_NE(rep, nullptr);
  KyDbObjectIdArray reps;
  // Filled beforehand, so an empty array afterwards proves that the call clears it and does not
  // merely add nothing.
  reps.append(line);
  EXPECT_EQ(rep->getRepresentations(plain, reps), Zelv::eOk);
  EXPECT_TRUE(reps.isEmpty());
  EXPECT_EQ(rep->originalBlockTableRecord(dynRef), dx);
  EXPECT_TRUE(rep->originalBlockTableRecord(line).isNull());
}

// A graph that has nodes but no table gives the null node id, as does a null graph. Neither is
// treated as an error.
TEST_F(DynClone, ThePropertiesTableIsFoundAmongTheNodesAndAudited) {
  {
    KyDbObjectPointer<KyDbEvalGraph> g(graph, KyDb::kForRead);
    EXPECT_EQ(KyDbBlockPropertiesTable::bptNodeId(g), kKyDbEvalNullNodeId);
  }
  EXPECT_EQ(KyDbBlockPropertiesTable::bptNodeId(nullptr), kKyDbEvalNullNodeId);
  const KyDbEvalNodeId table = addNode(graph, new KyDbBlockPropertiesTable());
  KyDbObjectPointer<KyDbEvalGraph> g(graph, KyDb::kForRead);
  EXPECT_EQ(KyDbBlockPropertiesTable::bptNodeId(g), table);
  KyDbObjectPointer<KyDbBlockPropertiesTable> t(g->nodeObjectId(table), KyDb::kForWrite);
  ASSERT_EQ(t.openStatus(), Zelv::eOk);
  // The leftover entry must be gone after the audit, so callers may reuse one list without
  // clearing it.
  std::vector<std::wstring> errors{L"stale"};
  EXPECT_EQ(t->tableAudit(errors), Zelv::eOk);
  EXPECT_TRUE(errors.empty());
}

// Saving an edit puts model space's graph into the block's dictionary: it moves, it is not
// shared, and a move that cannot be made changes nothing.
TEST_F(DynClone, SettingAnotherDictionarysEntryMovesIt) {
  // Only model space has this graph at first. PLAIN gets an empty dictionary below, so there is a
  // place to move it to.
  const KyDbObjectId msGraph = makeGraph(db->modelSpaceId());
  const KyDbObjectId msDict = extDictOf(db->modelSpaceId());
  {
    KyDbObjectPointer<KyDbBlockTableRecord> b(plain, KyDb::kForWrite);
    ASSERT_EQ(b->createExtensionDictionary(), Zelv::eOk);
  }
  const KyDbObjectId plainDict = extDictOf(plain);
  auto entriesOf = [](KyDbObjectId dict) {
    KyDbObjectPointer<KyDbDictionary> d(dict, KyDb::kForRead);
    return d->entries();
  };
  using Entries = std::vector<std::pair<std::wstring, KyDbObjectId>>;

  // Refused while the dictionary it leaves is open elsewhere.
  {
    // Moving the graph means taking its entry out of this dictionary, which needs write access.
    // Even a read open blocks that, and the refusal must come before either dictionary changes.
    KyDbObjectPointer<KyDbDictionary> held(msDict, KyDb::kForRead);
    KyDbObjectPointer<KyDbDictionary> into(plainDict, KyDb::kForWrite);
    KyDbObjectPointer<KyDbEvalGraph> g(msGraph, KyDb::kForWrite);
    KyDbObjectId id;
    EXPECT_EQ(into->setAt(kKey, g, id), Zelv::eWasOpenForRead);
  }
  EXPECT_EQ(entriesOf(msDict), (Entries{{kKey, msGraph}}));
  EXPECT_TRUE(entriesOf(plainDict).empty());
  // Refused into what it owns.
  {
    KyDbObjectPointer<KyDbDictionary> inner(plainDict, KyDb::kForWrite);
    auto* x = new KyDbDictionary;
    KyDbObjectId xid;
    ASSERT_EQ(inner->setAt(L"SUB", x, xid), Zelv::eOk);
    // setAt leaves the new dictionary open. It is closed here so it can be opened again by id as
    // the destination.
    x->close();
    inner.close();
    KyDbObjectPointer<KyDbDictionary> sub(xid, KyDb::kForWrite);
    KyDbObjectPointer<KyDbDictionary> parent(plainDict, KyDb::kForWrite);
    KyDbObjectId id;
    // SUB is owned by the dictionary being put into it. Accepting this would make an ownership
    // loop, with each of the two owning the other.
    EXPECT_EQ(sub->setAt(L"LOOP", parent, id), Zelv::eInvalidInput);
    sub.close();
    parent.close();
    // An entity stays with its block.
    KyDbObjectPointer<KyDbDictionary> d(plainDict, KyDb::kForWrite);
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForWrite);
    EXPECT_EQ(d->setAt(L"LINE", l, id), Zelv::eInvalidInput);
  }

  {
    KyDbObjectPointer<KyDbDictionary> into(plainDict, KyDb::kForWrite);
    KyDbObjectPointer<KyDbEvalGraph> g(msGraph, KyDb::kForWrite);
    KyDbObjectId id;
    ASSERT_EQ(into->setAt(kKey, g, id), Zelv::eOk);
    // The same id comes back, so the graph was moved rather than copied. Its owner changes with
    // the entry, and ids held elsewhere stay valid.
    EXPECT_EQ(id, msGraph);
    EXPECT_EQ(g->ownerId(), plainDict);
  }
  EXPECT_TRUE(entriesOf(msDict).empty());
  EXPECT_EQ(graphOf(plain), msGraph);
  EXPECT_FALSE(msGraph.isErased());
  EXPECT_TRUE(graphOf(db->modelSpaceId()).isNull());
}

// What a module test asserts of each recorder.
TEST_F(DynClone, RecordersWriteTheirLineAndAnswerSuccess) {
  KyDbIdMapping map;
  map.assign(KyDbIdPair(line, elementEntity, true));
  const std::wstring b = dx.handle().toString(), l = line.handle().toString();
  auto* rep = KyDbBlockRepresentation::cast(
      KyDbBlockReference::desc()->queryX(KyDbBlockRepresentation::desc()));
  ASSERT_NE(rep, nullptr);
  auto* paper = KyDbPaperOrientationPE::cast(
      KyDbBlockTableRecord::desc()->queryX(KyDbPaperOrientationPE::desc()));
  ASSERT_NE(paper, nullptr);
  // Each call is stored and not run at once, so the log mark can be taken right before it. The
  // expected line is the recorder's name followed by its arguments, with objects written as
  // handles.
  struct Case {
    std::function<Zelv::ErrorStatus()> call;
    std::wstring line;
  } cases[] = {
      {[&] { return kydbBlockRepresentationTagBlockEntities(dx); },
       L"kydbBlockRepresentationTagBlockEntities " + b},
      {[&] {
         return kydbTranslateFields(line, KyFdTranslateFieldContext{20, 71, &map});
       },
       L"kydbTranslateFields " + l + L" 20 71 1"},
      {[&] { return rep->refreshAllRepresentations(dx); },
       L"KyDbBlockRepresentation.refreshAllRepresentations " + b},
      {[&] { return rep->copyRepresentation(dx, line); },
       L"KyDbBlockRepresentation.copyRepresentation " + b + L" " + l},
      {[&] {
         // The paper recorder takes an open block, not an id, and a null id as its second argument
         // is written as 0.
         KyDbObjectPointer<KyDbBlockTableRecord> r(dx, KyDb::kForRead);
         return paper->applyPE(r, KyDbObjectId());
       },
       L"KyDbPaperOrientationPE.applyPE " + b + L" 0"},
  };
  for (const Case& c : cases) {
    const size_t mark = KyHostEventLog::get().mark();
    EXPECT_EQ(c.call(), Zelv::eOk);
    EXPECT_EQ(KyHostEventLog::get().since(mark), std::vector<std::wstring>{c.line});
  }
  // Unusable input is refused with an error status: a context without a map here, and a null block
  // id below.
  EXPECT_EQ(kydbTranslateFields(line, KyFdTranslateFieldContext{20, 71, nullptr}),
            Zelv::eNullObjectPointer);
  EXPECT_EQ(kydbBlockRepresentationTagBlockEntities(KyDbObjectId()), Zelv::eNullObjectId);
}

}  // namespace
