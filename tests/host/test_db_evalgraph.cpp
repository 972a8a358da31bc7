// Evaluation graphs in a record's extension dictionary: reaching, making and removing them,
// nodes whose numbers are never handed out twice, counted edges of kinds, cycles stored and
// found by activation, drawing files and undo.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host_session.h"
#include "drawing.h"
#include "ky/kydbdict.h"
#include "ky/kydbdyn.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbfiler.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kydbcensus.h"

namespace {

// Tests evaluation graphs kept in a block record's extension dictionary, from their creation
// through edges and activation to drawing files and undo. The fixture gives every test a fresh
// block, and makeGraph puts a graph on it whose nodes are numbered from 1, so tests can name nodes
// by plain numbers. Whether a call changed something is judged by comparing filed values before
// and after, by a reactor that collects modified ids, or by a census of the whole database. Graphs
// are opened in short scopes, so that they are closed again before they are filed or undone.
constexpr const wchar_t* kKey = KyDbEvalGraph::kEnhancedBlockKey;

// The ids of the objects that fired modified.
struct ModifiedIds : KyDbDatabaseReactor {
  // A set, so the tests compare which objects were modified and not how often or in what order.
  std::set<KyDbObjectId> ids;
  void objectModified(const KyDbDatabase*, const KyDbObject* o) override {
    ids.insert(o->objectId());
  }
};

// Each test starts with one block, DOOR, which has no extension dictionary yet.
class DbEvalGraph : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    block_ = addBlock(L"DOOR");
  }
  KyDbObjectId addBlock(const wchar_t* name) { return kytest::addBlock(db(), name); }
  // A graph on the block with `n` nodes; their numbers in `ids`.
  KyDbObjectId makeGraph(int n, std::vector<KyDbEvalNodeId>* ids = nullptr) {
    KyDbObjectId g;
    // The checks here are EXPECT and not ASSERT because a failed ASSERT returns without a value,
    // which a function returning an id cannot do.
    EXPECT_EQ(KyDbEvalGraph::createGraph(block_, kKey, &g), Zelv::eOk);
    KyDbObjectPointer<KyDbEvalGraph> graph(g, KyDb::kForWrite);
    for (int i = 0; i < n; ++i) {
      auto* node = new KyDbEvalExpr();
      KyDbEvalNodeId id = 0;
      // Once added, the node belongs to the graph and is in the database, so it is closed here and
      // not deleted.
      EXPECT_EQ(graph->addNode(node, id), Zelv::eOk);
      node->close();
      if (ids) ids->push_back(id);
    }
    return g;
  }
  // The filed state of an object, to tell whether a refused call changed it.
  std::vector<KyDbFiledValue> filed(KyDbObjectId id) const {
    // An object that cannot be opened for read gives an empty list, so callers close what they
    // hold open for write before they ask for its state.
    KyDbObject* obj = nullptr;
    if (kydbOpenKyDbObject(obj, id, KyDb::kForRead) != Zelv::eOk) return {};
    // The filer collects the fields in memory as the object would write them to a drawing, so
    // equal lists mean equal filed state.
    KyDbMemoryFiler f(db());
    obj->dwgOutFields(&f);
    obj->close();
    return f.values();
  }
  std::string fileText() const { return kytest::fileText(db()); }
  static std::vector<KyDbEvalNodeId> list(const KyDbEvalNodeIdArray& a) {
    // Copied into a vector so that it can be compared with a literal list and printed when a test
    // fails.
    return std::vector<KyDbEvalNodeId>(a.begin(), a.end());
  }
  using Pairs = std::vector<std::pair<KyDbEvalNodeId, KyDbEvalNodeId>>;
  // Keeps the two ends and drops kind and count, so edges of two kinds between the same nodes
  // would show as two equal pairs.
  static Pairs pairs(const KyDbEvalEdgeInfoArray& edges) {
    Pairs p;
    for (const auto& e : edges) p.emplace_back(e->from(), e->to());
    return p;
  }
  KyDbObjectId block_;
};

TEST_F(DbEvalGraph, GettingAGraphThatIsNotThereAnswersKeyNotFound) {
  // Starts as null and is checked after the failed calls: a refusal must not hand out a pointer
  // that somebody would then have to close.
  KyDbEvalGraph* g = nullptr;
  // No extension dictionary at all.
  EXPECT_EQ(KyDbEvalGraph::getGraph(block_, kKey, g, KyDb::kForRead), Zelv::eKeyNotFound);
  EXPECT_EQ(g, nullptr);
  EXPECT_FALSE(KyDbEvalGraph::hasGraph(block_, kKey));
  {
    // The dictionary is made by hand here to get the state between the two others: a dictionary
    // exists, but it has no graph in it.
    KyDbObjectPointer<KyDbBlockTableRecord> rec(block_, KyDb::kForWrite);
    ASSERT_EQ(rec->createExtensionDictionary(), Zelv::eOk);
  }
  // A dictionary without the key, and another object under it.
  EXPECT_EQ(KyDbEvalGraph::getGraph(block_, kKey, g, KyDb::kForRead), Zelv::eKeyNotFound);
  KyDbObjectId dictId;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(block_, KyDb::kForRead);
    dictId = rec->extensionDictionary();
  }
  {
    KyDbObjectPointer<KyDbDictionary> dict(dictId, KyDb::kForWrite);
    // Any object that is not a graph will do. The key is then found, so the answer is the wrong
    // type and no longer a missing key.
    auto* x = new KyDbXrecord();
    KyDbObjectId xid;
    ASSERT_EQ(dict->setAt(L"OTHER", x, xid), Zelv::eOk);
    x->close();
  }
  EXPECT_EQ(KyDbEvalGraph::getGraph(block_, L"OTHER", g, KyDb::kForRead), Zelv::eWrongObjectType);
  EXPECT_EQ(KyDbEvalGraph::getGraph(block_, L"", g, KyDb::kForRead), Zelv::eInvalidInput);
  EXPECT_EQ(KyDbEvalGraph::getGraph(block_, nullptr, g, KyDb::kForRead), Zelv::eInvalidInput);
  // The dictionary compares keys without regard to case, so "other" is taken by the "OTHER" entry.
  // An existing entry is not replaced, even when it is no graph.
  EXPECT_EQ(KyDbEvalGraph::createGraph(block_, L"other"), Zelv::eDuplicateKey);
  EXPECT_EQ(g, nullptr);
}

TEST_F(DbEvalGraph, AGraphIsCreatedFoundAndRemovedWithItsNodes) {
  std::vector<KyDbEvalNodeId> ids;
  KyDbObjectId gid = makeGraph(2, &ids);
  ASSERT_FALSE(gid.isNull());
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(block_, KyDb::kForRead);
    KyDbObjectPointer<KyDbDictionary> dict(rec->extensionDictionary(), KyDb::kForRead);
    ASSERT_EQ(dict.openStatus(), Zelv::eOk);
    KyDbObjectId entry;
    ASSERT_EQ(dict->getAt(kKey, entry), Zelv::eOk);
    EXPECT_EQ(entry, gid);
  }
  KyDbEvalGraph* g = nullptr;
  // The key is written in lower case on purpose: the graph is found all the same. The call hands
  // back an open graph, which the test closes below.
  ASSERT_EQ(KyDbEvalGraph::getGraph(block_, L"zelv_enhancedblock", g, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(g->objectId(), gid);
  EXPECT_EQ(g->nodeCount(), 2);
  // Taken while the graph can still answer, since the node has to be checked after the graph is
  // gone.
  const KyDbObjectId node = g->nodeObjectId(ids[1]);
  g->close();

  // A second graph under the key is refused and the first one stays as it was.
  const auto before = filed(gid);
  // The refusal has to come before anything is touched, so the filed values of the first graph are
  // compared as well as the status.
  EXPECT_EQ(KyDbEvalGraph::createGraph(block_, kKey), Zelv::eDuplicateKey);
  EXPECT_EQ(filed(gid), before);

  ASSERT_EQ(KyDbEvalGraph::removeGraph(block_, kKey), Zelv::eOk);
  EXPECT_TRUE(gid.isErased());
  // Removing the whole graph erases its nodes with it, unlike removeNode, which leaves the node's
  // object in place.
  EXPECT_TRUE(node.isErased());
  EXPECT_FALSE(KyDbEvalGraph::hasGraph(block_, kKey));
  EXPECT_EQ(KyDbEvalGraph::removeGraph(block_, kKey), Zelv::eKeyNotFound);
  // The key is free again.
  KyDbObjectId again;
  ASSERT_EQ(KyDbEvalGraph::createGraph(block_, kKey, &again), Zelv::eOk);
  // A new object is made; the erased graph is not brought back under the key.
  EXPECT_NE(again, gid);
  EXPECT_TRUE(KyDbEvalGraph::hasGraph(block_, kKey));
}

TEST_F(DbEvalGraph, CreatingOnARecordOpenForReadWithoutADictionaryIsRefused) {
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(block_, KyDb::kForRead);
    // Storing the graph would first need an extension dictionary, and a record open for read
    // cannot be given one. The record must be left without a dictionary after the refusal.
    EXPECT_EQ(KyDbEvalGraph::createGraph(rec.object(), kKey), Zelv::eInvalidOpenState);
    EXPECT_TRUE(rec->extensionDictionary().isNull());
  }
  // A dictionary held open elsewhere: the extension dictionary made for the graph goes again.
  KyDbObjectId other = addBlock(L"WINDOW");
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(other, KyDb::kForWrite);
    ASSERT_EQ(rec->createExtensionDictionary(), Zelv::eOk);
    KyDbObjectPointer<KyDbDictionary> dict(rec->extensionDictionary(), KyDb::kForRead);
    // The record is writable and has its dictionary this time, but the new entry cannot be written
    // while the dictionary is open for read. No half-made entry may remain.
    EXPECT_EQ(KyDbEvalGraph::createGraph(rec.object(), kKey), Zelv::eWasOpenForRead);
    EXPECT_EQ(dict->numEntries(), 0);
  }
}

TEST_F(DbEvalGraph, NodeNumbersAreNeverHandedOutTwice) {
  std::vector<KyDbEvalNodeId> ids;
  KyDbObjectId gid = makeGraph(3, &ids);
  EXPECT_EQ(ids, (std::vector<KyDbEvalNodeId>{1, 2, 3}));
  KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
  const KyDbObjectId third = g->nodeObjectId(3);
  // The two highest numbers are removed, the last one first, so that a number worked out from the
  // nodes left would repeat an old one.
  ASSERT_EQ(g->removeNode(3), Zelv::eOk);
  ASSERT_EQ(g->removeNode(2), Zelv::eOk);
  // Removal leaves the object to its caller: still there, owned by the graph, no longer a node.
  EXPECT_FALSE(third.isErased());
  EXPECT_EQ(g->nodeIdOf(third), kKyDbEvalNullNodeId);
  EXPECT_EQ(g->removeNode(2), Zelv::eKeyNotFound);
  EXPECT_EQ(g->removeNode(kKyDbEvalNullNodeId), Zelv::eKeyNotFound);

  auto* node = new KyDbEvalExpr();
  // A node has no number until a graph gives it one.
  EXPECT_EQ(node->nodeId(), kKyDbEvalNullNodeId);
  KyDbEvalNodeId id = 0;
  ASSERT_EQ(g->addNode(node, id), Zelv::eOk);
  // Only node 1 is left, so counting nodes or taking the highest number plus one would give 2. The
  // graph's own counter stands at 4 and goes on from there.
  EXPECT_EQ(id, 4u);
  EXPECT_EQ(node->nodeId(), 4u);
  EXPECT_EQ(node->ownerId(), gid);
  EXPECT_EQ(node->graphId(), gid);
  EXPECT_EQ(g->nodeIdOf(node->objectId()), 4u);
  // A node already in a database is refused.
  EXPECT_EQ(g->addNode(node, id), Zelv::eInvalidInput);
  // The refusal also resets the number, which still held 4 from the successful call.
  EXPECT_EQ(id, kKyDbEvalNullNodeId);
  node->close();
  KyDbEvalNodeIdArray all;
  g->getAllNodes(all);
  EXPECT_EQ(list(all), (std::vector<KyDbEvalNodeId>{1, 4}));
  EXPECT_EQ(g->nodeCount(), 2);

  KyDbEvalExpr* opened = nullptr;
  ASSERT_EQ(g->getNode(4, opened, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(opened->nodeId(), 4u);
  opened->close();
  EXPECT_EQ(g->getNode(3, opened, KyDb::kForRead), Zelv::eKeyNotFound);
  // The pointer still held the closed node 4 from the call before, so a failed call must clear it
  // and not merely leave it alone.
  EXPECT_EQ(opened, nullptr);
  // The writer is closed first so that the graph can be opened again for read.
  g.close();

  // Open for read, the graph takes no node.
  KyDbObjectPointer<KyDbEvalGraph> reader(gid, KyDb::kForRead);
  auto* spare = new KyDbEvalExpr();
  EXPECT_EQ(reader->addNode(spare, id), Zelv::eInvalidOpenState);
  EXPECT_EQ(reader->nodeCount(), 2);
  // The refused node was not taken over by the graph, so it is still the test's to delete.
  delete spare;
}

// Finding a node by its object holds through growth of the graph and removals in any order.
TEST_F(DbEvalGraph, NodesAreFoundByObjectThroughGrowthAndRemovals) {
  std::vector<KyDbEvalNodeId> ids;
  KyDbObjectId gid = makeGraph(200, &ids);
  KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
  // Object ids are gathered before any removal, because a removed number no longer leads to its
  // object.
  std::vector<KyDbObjectId> objects;
  for (KyDbEvalNodeId id : ids) objects.push_back(g->nodeObjectId(id));
  // Removes indexes 0, 3, 6 and so on, which are node numbers 1, 4, 7.
  for (size_t i = 0; i < ids.size(); i += 3) ASSERT_EQ(g->removeNode(ids[i]), Zelv::eOk);
  // Goes on with indexes 1, 8, 15, 22. Those divisible by 3, such as 15, went in the first pass
  // and a second removal would answer eKeyNotFound, so they are skipped.
  for (size_t i = 1; i < ids.size(); i += 7)
    if (i % 3 != 0) {
      ASSERT_EQ(g->removeNode(ids[i]), Zelv::eOk);
    }
  for (size_t i = 0; i < ids.size(); ++i) {
    // The same rule as the two loops: index 8 is gone by the second, 15 by the first, and 2 stays.
    const bool gone = i % 3 == 0 || i % 7 == 1;
    EXPECT_EQ(g->nodeIdOf(objects[i]), gone ? kKyDbEvalNullNodeId : ids[i]) << i;
    EXPECT_EQ(g->hasNode(ids[i]), !gone) << i;
  }
  // A null object id must not match some empty place in the lookup.
  EXPECT_EQ(g->nodeIdOf(KyDbObjectId::kNull), kKyDbEvalNullNodeId);
}

// Edges refused for each reason leave the graph and its nodes untouched; an edge that closes a
// cycle is no reason.
TEST_F(DbEvalGraph, RefusedEdgesChangeNothing) {
  std::vector<KyDbEvalNodeId> n;
  KyDbObjectId gid = makeGraph(4, &n);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    ASSERT_EQ(g->addEdge(1, 2), Zelv::eOk);
    ASSERT_EQ(g->addEdge(2, 3), Zelv::eOk);
  }
  struct Case {
    KyDbEvalNodeId from, to;
    Zelv::ErrorStatus expected;
  };
  // Node 9 was never made and numbering starts at 1, so 0 names no node. The unknown node stands
  // once at each end.
  const Case cases[] = {{1, 9, Zelv::eKeyNotFound}, {0, 1, Zelv::eKeyNotFound}};
  ModifiedIds watch;
  // Added after the two good edges, so what it records comes from the refused calls alone.
  db()->addReactor(&watch);
  const auto before = filed(gid);
  for (const Case& c : cases) {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    EXPECT_EQ(g->addEdge(c.from, c.to), c.expected) << c.from << " -> " << c.to;
  }
  // A node held open for read elsewhere cannot be modified, so the edge is not made either.
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    KyDbObjectPointer<KyDbEvalExpr> held(g->nodeObjectId(4), KyDb::kForRead);
    // Making an edge modifies the nodes at both ends. Node 4 cannot be opened for write here, so
    // neither the graph nor node 3 may be changed.
    EXPECT_EQ(g->addEdge(3, 4), Zelv::eWasOpenForRead);
    EXPECT_EQ(g->removeEdge(4, 1), Zelv::eKeyNotFound);
    // There is an edge from 1 to 2, but it is a connection. Kinds are told apart, so asking for a
    // selection finds nothing.
    EXPECT_EQ(g->removeEdge(1, 2, KyDbEvalEdgeKind::kSelection), Zelv::eKeyNotFound);
  }
  // The watch is a local object and the database keeps a pointer to it, so it is taken off before
  // it goes out of scope.
  db()->removeReactor(&watch);
  EXPECT_EQ(filed(gid), before);
  // Equal filed values would not show an object that was opened, marked as modified and put back;
  // an empty set does.
  EXPECT_TRUE(watch.ids.empty());
}

// An edge counts its references per kind: it goes when the last reference of its kind goes.
TEST_F(DbEvalGraph, EdgesAreCountedPerKindAndCyclesAreStored) {
  std::vector<KyDbEvalNodeId> n;
  KyDbObjectId gid = makeGraph(3, &n);
  KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
  ASSERT_EQ(g->addEdge(1, 2), Zelv::eOk);
  ASSERT_EQ(g->addEdge(1, 2), Zelv::eOk);
  // Another kind between the same two nodes makes an edge of its own and does not add to the count
  // of the connection.
  ASSERT_EQ(g->addEdge(1, 2, KyDbEvalEdgeKind::kSelection), Zelv::eOk);
  ASSERT_EQ(g->addEdge(2, 1), Zelv::eOk);  // closes a cycle: stored all the same
  ASSERT_EQ(g->addEdge(3, 3), Zelv::eOk);
  KyDbEvalEdgeInfoArray out;
  ASSERT_EQ(g->getOutgoingEdges(1, out), Zelv::eOk);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->kind(), KyDbEvalEdgeKind::kConnection);
  EXPECT_EQ(out[0]->refCount(), 2);
  EXPECT_EQ(out[1]->kind(), KyDbEvalEdgeKind::kSelection);
  EXPECT_EQ(out[1]->refCount(), 1);
  // Five calls made four edges: the two connections from 1 to 2 share one edge with a count of 2,
  // and the selection, the edge from 2 to 1 and the loop on 3 are one each.
  EXPECT_EQ(g->edgeCount(), 4);
  // Each removal takes one reference: the count falls from 2 to 1 and the edge stays, then the
  // second call takes it away.
  ASSERT_EQ(g->removeEdge(1, 2), Zelv::eOk);
  EXPECT_TRUE(g->hasEdge(1, 2, KyDbEvalEdgeKind::kConnection));
  ASSERT_EQ(g->removeEdge(1, 2), Zelv::eOk);
  EXPECT_FALSE(g->hasEdge(1, 2, KyDbEvalEdgeKind::kConnection));
  // Without a kind hasEdge accepts any, and the selection is still there. Without a kind
  // removeEdge means a connection, so the next line finds none to remove.
  EXPECT_TRUE(g->hasEdge(1, 2));
  EXPECT_EQ(g->removeEdge(1, 2), Zelv::eKeyNotFound);
  EXPECT_EQ(pairs(g->edges()), (Pairs{{1, 2}, {2, 1}, {3, 3}}));
  // Unknown nodes: the edge queries answer 20054 with an empty list.
  EXPECT_EQ(g->getIncomingEdges(9, out), Zelv::eGraphNodeNotFound);
  // The array held two edges from the earlier query, so this shows that a failed query empties it.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(g->getOutgoingEdges(0, out), Zelv::eGraphNodeNotFound);
  ASSERT_EQ(g->getIncomingEdges(1, out), Zelv::eOk);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->from(), 2u);
  EXPECT_EQ(out[0]->to(), 1u);
  EXPECT_EQ(out[0]->flags(), 0u);
}

TEST_F(DbEvalGraph, ConnectingAndDisconnectingModifiesTheNodesConcerned) {
  std::vector<KyDbEvalNodeId> n;
  KyDbObjectId gid = makeGraph(4, &n);
  // Indexed by node number, so place 0 stays null and the four nodes are at 1 to 4.
  KyDbObjectId obj[5];
  ModifiedIds watch;
  db()->addReactor(&watch);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    for (KyDbEvalNodeId i : n) obj[i] = g->nodeObjectId(i);
    ASSERT_EQ(g->addEdge(1, 2), Zelv::eOk);
    // A node its caller holds open for write is used as it is.
    KyDbObjectPointer<KyDbEvalExpr> held(obj[3], KyDb::kForWrite);
    ASSERT_EQ(g->addEdge(2, 3), Zelv::eOk);
    ASSERT_EQ(g->addEdge(1, 3), Zelv::eOk);
  }
  // The graph and the ends of the three edges are reported. Node 4 has no edge and must not be.
  EXPECT_EQ(watch.ids, (std::set<KyDbObjectId>{gid, obj[1], obj[2], obj[3]}));
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForRead);
    KyDbEvalNodeIdArray a;
    ASSERT_EQ(g->getOutgoing(1, a), Zelv::eOk);
    EXPECT_EQ(list(a), (std::vector<KyDbEvalNodeId>{2, 3}));
    ASSERT_EQ(g->getIncoming(3, a), Zelv::eOk);
    // The sources come in the order in which the edges were made, 2 to 3 before 1 to 3, and not
    // sorted by number.
    EXPECT_EQ(list(a), (std::vector<KyDbEvalNodeId>{2, 1}));
    EXPECT_EQ(g->getIncoming(7, a), Zelv::eGraphNodeNotFound);
    EXPECT_EQ(g->edgeCount(), 3);
  }
  watch.ids.clear();
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    ASSERT_EQ(g->removeEdge(1, 2), Zelv::eOk);
    EXPECT_FALSE(g->hasEdge(1, 2));
  }
  // Node 3 keeps its edges from 1 and 2 and is no end of the removed one, so it is not among the
  // modified.
  EXPECT_EQ(watch.ids, (std::set<KyDbObjectId>{gid, obj[1], obj[2]}));
  // Removing a node drops its edges and modifies the nodes at their other ends.
  watch.ids.clear();
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    // Edges from 2 and 1 still lead to node 3, and both go with it. As 1 to 2 was removed earlier,
    // no edge is left.
    ASSERT_EQ(g->removeNode(3), Zelv::eOk);
    EXPECT_EQ(g->edgeCount(), 0);
  }
  db()->removeReactor(&watch);
  // Nodes 1 and 2 lost an edge and are modified. The removed node itself is not, and it is not
  // erased either.
  EXPECT_EQ(watch.ids, (std::set<KyDbObjectId>{gid, obj[1], obj[2]}));
  EXPECT_FALSE(obj[3].isErased());
  EXPECT_FALSE(obj[4].isErased());
}

// Activation from the start nodes: the table gives the edges, the start list, the status and
// the active subgraph and cycle nodes expected.
TEST_F(DbEvalGraph, ActivationAnswersTheActiveSubgraphStartFirstAndTheCyclesApart) {
  using K = KyDbEvalEdgeKind;
  // One edge to be made for a case, with its kind given in full because the kind decides whether a
  // way back counts as a cycle.
  struct Edge {
    KyDbEvalNodeId from, to;
    K kind;
  };
  struct Case {
    const char* what;
    std::vector<Edge> edges;
    std::vector<KyDbEvalNodeId> start;
    Zelv::ErrorStatus status;
    // The active nodes are compared in order, start nodes first; the nodes on a cycle are expected
    // in ascending order.
    std::vector<KyDbEvalNodeId> active, cycle;
  };
  // In the first case node 1 depends on 2 and 4, so it waits for 2 although 4 leads to it
  // directly: 4, 2, 1, 3. Feedback from a grip to its parameter is followed when the activation
  // starts at the grip, but closes no cycle when it starts at the parameter. In the case of two
  // actions, the connections and selections lead round 1, 2, 3, 4. Node 5 hangs on 1 by grip and
  // feedback alone, so it is active but on no cycle.
  const Case cases[] = {
      {"dependents follow what they depend on",
       {{4, 2, K::kConnection},
        {2, 1, K::kConnection},
        {4, 1, K::kConnection},
        {1, 3, K::kConnection}},
       {4},
       Zelv::eOk,
       {4, 2, 1, 3},
       {}},
      {"the start comes first though another start feeds it",
       {{1, 2, K::kConnection}, {2, 3, K::kConnection}},
       {2, 1},
       Zelv::eOk,
       {2, 1, 3},
       {}},
      {"a parameter and its grips are no cycle",
       {{1, 2, K::kGrip}, {2, 1, K::kFeedback}, {1, 3, K::kGrip}, {3, 1, K::kFeedback}},
       {1},
       Zelv::eOk,
       {1, 2, 3},
       {}},
      {"a grip reaches its parameter through feedback, from the grip only",
       {{1, 2, K::kGrip}, {2, 1, K::kFeedback}, {1, 3, K::kConnection}},
       {2},
       Zelv::eOk,
       {2, 1, 3},
       {}},
      {"an action selecting its own parameter's grip is no cycle",
       {{1, 2, K::kGrip}, {2, 1, K::kFeedback}, {1, 3, K::kConnection}, {3, 2, K::kSelection}},
       {1},
       Zelv::eOk,
       {1, 3, 2},
       {}},
      {"two actions selecting each other's parameters close a cycle",
       {{1, 2, K::kConnection},
        {2, 3, K::kSelection},
        {3, 4, K::kConnection},
        {4, 1, K::kSelection},
        {1, 5, K::kGrip},
        {5, 1, K::kFeedback}},
       {1},
       Zelv::eCyclicDependency,
       {1, 2, 5, 3, 4},
       {1, 2, 3, 4}},
      {"a node's edge to itself is a cycle",
       {{1, 2, K::kConnection}, {2, 2, K::kSelection}},
       {1},
       Zelv::eCyclicDependency,
       {1, 2},
       {2}},
      {"a cycle not reached is not reported",
       {{2, 3, K::kConnection}, {3, 2, K::kConnection}},
       {1},
       Zelv::eOk,
       {1},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Five nodes are enough for the largest case. In the smaller ones the spare nodes show that
    // what is not reached is not listed.
    KyDbObjectId gid = makeGraph(5);
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    for (const Edge& e : c.edges) ASSERT_EQ(g->addEdge(e.from, e.to, e.kind), Zelv::eOk);
    KyDbEvalNodeIdArray start, active, cycle;
    for (KyDbEvalNodeId id : c.start) start.append(id);
    // With a cycle the status is an error, yet both lists are filled, so the caller can see what
    // was reached and what is on the cycle.
    EXPECT_EQ(g->activate(start, &active, &cycle), c.status);
    EXPECT_EQ(list(active), c.active);
    EXPECT_EQ(list(cycle), c.cycle);
    KyDbEvalNodeIdArray kept;
    g->getActiveNodes(kept);
    // The graph remembers the active nodes after the call, also when it found a cycle. Their
    // number is compared here, not their order.
    EXPECT_EQ(list(kept).size(), c.active.size());
    // An empty list clears.
    EXPECT_EQ(g->activate(KyDbEvalNodeIdArray(), nullptr, nullptr), Zelv::eOk);
    g->getActiveNodes(kept);
    EXPECT_TRUE(kept.isEmpty());
    g.close();
    // The next case makes its graph under the same key, so this one has to be closed and removed
    // first.
    ASSERT_EQ(KyDbEvalGraph::removeGraph(block_, kKey), Zelv::eOk);
  }
  KyDbObjectId gid = makeGraph(2);
  // Open for read is enough, since activation does not change what the graph files.
  KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForRead);
  KyDbEvalNodeIdArray start, active;
  start.append(1);
  start.append(6);
  // Node 1 exists and 6 does not. One unknown start refuses the whole call, and node 1 is not
  // listed as active.
  EXPECT_EQ(g->activate(start, &active), Zelv::eGraphNodeNotFound);
  EXPECT_TRUE(active.isEmpty());
}

TEST_F(DbEvalGraph, ADrawingFileKeepsTheGraphAndItsCounter) {
  std::vector<KyDbEvalNodeId> n;
  KyDbObjectId gid = makeGraph(4, &n);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    ASSERT_EQ(g->addEdge(1, 2), Zelv::eOk);
    ASSERT_EQ(g->addEdge(4, 2), Zelv::eOk);
    // Leaves a gap in the numbers. The removed node's object still belongs to the graph, so the
    // file has to carry it too.
    ASSERT_EQ(g->removeNode(3), Zelv::eOk);
  }
  const std::unique_ptr<KyDbDatabase> read = kytest::readBack(db());
  ASSERT_NE(read, nullptr);
  KyDbDatabase& back = *read;

  KyDbObjectId readBlock;
  // Object ids belong to their own database, so the block is looked up in the new one by its
  // handle, which the file keeps.
  ASSERT_EQ(back.getKyDbObjectId(readBlock, false, block_.handle()), Zelv::eOk);
  KyDbEvalGraph* g = nullptr;
  ASSERT_EQ(KyDbEvalGraph::getGraph(readBlock, kKey, g, KyDb::kForWrite), Zelv::eOk);
  KyDbEvalNodeIdArray all;
  g->getAllNodes(all);
  // The numbers are kept as they were; reading does not close the gap at 3.
  EXPECT_EQ(list(all), (std::vector<KyDbEvalNodeId>{1, 2, 4}));
  EXPECT_EQ(pairs(g->edges()), (Pairs{{1, 2}, {4, 2}}));
  KyDbEvalExpr* node = nullptr;
  ASSERT_EQ(g->getNode(4, node, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(node->nodeId(), 4u);
  node->close();
  // The counter came across: the next node is number 5, not 3 or 4 again.
  auto* fresh = new KyDbEvalExpr();
  KyDbEvalNodeId id = 0;
  ASSERT_EQ(g->addNode(fresh, id), Zelv::eOk);
  EXPECT_EQ(id, 5u);
  fresh->close();
  g->close();
}

// Hostile graphs in a file: the read is refused with a message and the database keeps its
// content. A cycle is structure a file may hold; activation reports it.
TEST_F(DbEvalGraph, AFileGraphIsCheckedAndACycleInItIsReportedOnActivation) {
  std::vector<KyDbEvalNodeId> n;
  KyDbObjectId gid = makeGraph(2, &n);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    ASSERT_EQ(g->addEdge(1, 2), Zelv::eOk);
  }
  // The text of a good file is the pattern from which the bad ones are made.
  const std::string text = fileText();
  std::string h1, h2;
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForRead);
    // The file names nodes by handle, so the handles are needed to find the graph's fields and to
    // write them anew.
    h1 = kytest::narrow(g->nodeObjectId(1).handle().toString());
    h2 = kytest::narrow(g->nodeObjectId(2).handle().toString());
  }
  // The graph's own fields follow the base's (no extension dictionary, no extended data):
  // the next node number, the nodes as number and handle, the edges as their two ends, kind and
  // count, and the objects of removed nodes (none).
  const std::string base = "{\"h\":\"0\"},{\"l\":0}";
  // Writes one whole number as a field of the file's text.
  auto l = [](long long v) { return "{\"l\":" + std::to_string(v) + "}"; };
  // With the numbers of this graph: next number 3, two nodes (1 and its handle, 2 and its handle),
  // one edge (from 1 to 2, kind 1, count 1), and no removed nodes.
  const std::string mine = l(3) + "," + l(2) + "," + l(1) + ",{\"h\":\"" + h1 + "\"}," + l(2) +
                           ",{\"h\":\"" + h2 + "\"}," + l(1) + "," + l(1) + "," + l(2) + "," +
                           l(1) + "," + l(1) + "," + l(0);
  // The closing brackets are part of the search, so the match runs to the end of the object and no
  // further field is overlooked.
  const size_t at = text.find(base + "," + mine + "]}");
  ASSERT_NE(at, std::string::npos) << text;
  // The defaults describe a plain connection with one reference, so a case writes out just what it
  // gets wrong.
  struct E {
    int from, to, kind = 1, refs = 1;
  };
  // Puts other graph fields into the good file. The counts are taken from the lists, so a bad file
  // is well formed and wrong in its values alone.
  auto withFields = [&](long long next, const std::vector<std::pair<int, std::string>>& nodes,
                        const std::vector<E>& edges) {
    std::string r = base + "," + l(next) + "," + l(static_cast<long long>(nodes.size()));
    for (const auto& [id, h] : nodes) r += "," + l(id) + ",{\"h\":\"" + h + "\"}";
    r += "," + l(static_cast<long long>(edges.size()));
    for (const E& e : edges)
      r += "," + l(e.from) + "," + l(e.to) + "," + l(e.kind) + "," + l(e.refs);
    r += "," + l(0);
    std::string t = text;
    // The added 1 is the comma between the base's fields and the graph's own.
    t.replace(at, base.size() + 1 + mine.size(), r);
    return t;
  };
  const std::vector<std::pair<int, std::string>> both{{1, h1}, {2, h2}};
  // Building the graph's true values must give back the very same file. Without this check a bad
  // file could be refused for a slip of the builder and not for the value under test.
  ASSERT_EQ(withFields(3, both, {{1, 2}}), text);
  struct Bad {
    std::string file;
    const wchar_t* message;
  };
  // Each entry breaks one rule: an end that is no node, an edge listed twice, kind 6 or 0, a count
  // of 0, a next number of 0, a next number of 2 while node 2 exists, nodes listed as 2 then 1,
  // and a node with a null handle.
  const Bad bad[] = {
      {withFields(3, both, {{1, 7}}), L"expected an edge between nodes of the graph"},
      {withFields(3, both, {{0, 2}}), L"expected an edge between nodes of the graph"},
      {withFields(3, both, {{-1, 2}}), L"expected an edge between nodes of the graph"},
      {withFields(3, both, {{1, 2}, {1, 2}}), L"expected each edge once"},
      {withFields(3, both, {{1, 2, 6}}), L"expected an edge kind from 1 to 5"},
      {withFields(3, both, {{1, 2, 0}}), L"expected an edge kind from 1 to 5"},
      {withFields(3, both, {{1, 2, 1, 0}}), L"and a count of 1 or more"},
      {withFields(0, {}, {}), L"expected a next node id of at least 1"},
      {withFields(2, both, {}), L"expected node ids in ascending order, each below the next"},
      {withFields(3, {{2, h1}, {1, h2}}, {}), L"expected node ids in ascending order"},
      {withFields(3, {{1, h1}, {2, "0"}}, {}), L"a node"},
  };
  for (const Bad& c : bad) {
    KyDbDatabase into;
    // Taken before the read, so that a file refused halfway through is seen if it leaves anything
    // behind.
    const std::wstring census = kydbCensusOf(&into);
    std::wstring err;
    EXPECT_EQ(into.readDwgBuffer(c.file.data(), c.file.size(), &err), Zelv::eBadDwgFile);
    EXPECT_NE(err.find(c.message), std::wstring::npos) << kytest::narrow(err);
    EXPECT_EQ(kydbCensusOf(&into), census);
  }

  const std::string cyclic = withFields(3, both, {{1, 2}, {2, 1}});
  KyDbDatabase loop(false);
  std::wstring err;
  ASSERT_EQ(loop.readDwgBuffer(cyclic.data(), cyclic.size(), &err), Zelv::eOk)
      << std::string(err.begin(), err.end());
  KyDbObjectId readBlock;
  ASSERT_EQ(loop.getKyDbObjectId(readBlock, false, block_.handle()), Zelv::eOk);
  KyDbEvalGraph* g = nullptr;
  ASSERT_EQ(KyDbEvalGraph::getGraph(readBlock, kKey, g, KyDb::kForRead), Zelv::eOk);
  EXPECT_EQ(g->edgeCount(), 2);
  KyDbEvalNodeIdArray from, order, cycle;
  from.append(2);
  // Starting from 2 reaches 1, which leads back to 2, so both are on the cycle. The graph is open
  // for read, which is enough to find this out.
  EXPECT_EQ(g->activate(from, &order, &cycle), Zelv::eCyclicDependency);
  EXPECT_EQ(list(cycle), (std::vector<KyDbEvalNodeId>{1, 2}));
  g->close();
}

TEST_F(DbEvalGraph, UndoTakesANodeAdditionBackAndRedoBringsItAgain) {
  // Made before the group begins, so undoing one group takes back the addition and not the graph.
  KyDbObjectId gid = makeGraph(1);
  KyDbUndoController* undo = kydbHostUndoController(db());
  const auto before = filed(gid);
  const std::wstring census = kydbCensusOf(db());
  KyDbObjectId nodeObj;
  ASSERT_EQ(undo->beginGroup(L"ADDNODE"), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    auto* node = new KyDbEvalExpr();
    KyDbEvalNodeId id = 0;
    ASSERT_EQ(g->addNode(node, id), Zelv::eOk);
    EXPECT_EQ(id, 2u);
    // In the same group as the node, so one undo has to take back both.
    ASSERT_EQ(g->addEdge(1, 2), Zelv::eOk);
    // The id outlives the node's pointer and is used below to see the same object erased and
    // brought back.
    nodeObj = node->objectId();
    node->close();
  }
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  const auto after = filed(gid);
  ASSERT_EQ(undo->undoGroups(1), 1);
  EXPECT_EQ(filed(gid), before);
  // Undoing the addition leaves the object erased under its id, which is how redo can bring back
  // the same one.
  EXPECT_TRUE(nodeObj.isErased());
  EXPECT_EQ(kydbCensusOf(db()), census);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForRead);
    EXPECT_EQ(g->nodeCount(), 1);
    EXPECT_EQ(g->edgeCount(), 0);
  }
  ASSERT_EQ(undo->redoGroups(1), 1);
  EXPECT_EQ(filed(gid), after);
  EXPECT_FALSE(nodeObj.isErased());
  KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForRead);
  // Redo revives the first object and makes no second one, so ids held by others stay good.
  EXPECT_EQ(g->nodeObjectId(2), nodeObj);
  EXPECT_TRUE(g->hasEdge(1, 2));
}

// A node erased by other means leaves its graph with its edges (the erase cascade), and undo
// brings it back with them.
TEST_F(DbEvalGraph, ANodeErasedElsewhereLeavesTheGraphAndUndoBringsItBack) {
  std::vector<KyDbEvalNodeId> n;
  KyDbObjectId gid = makeGraph(3, &n);
  KyDbObjectId second;
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    ASSERT_EQ(g->addEdge(1, 2), Zelv::eOk);
    ASSERT_EQ(g->addEdge(1, 3), Zelv::eOk);
    second = g->nodeObjectId(2);
  }
  const auto before = filed(gid);
  KyDbUndoController* undo = kydbHostUndoController(db());
  ASSERT_EQ(undo->beginGroup(L"ERASE"), Zelv::eOk);
  {
    // The graph held open for read elsewhere does not stop the erase.
    KyDbObjectPointer<KyDbEvalGraph> reader(gid, KyDb::kForRead);
    // Declared after the reader, so it is closed first, while the graph is still open for read.
    // The erase therefore has to reach a graph that nobody can open for write in the normal way.
    KyDbObjectPointer<KyDbEvalExpr> node(second, KyDb::kForWrite);
    ASSERT_EQ(node->erase(), Zelv::eOk);
  }
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    KyDbEvalNodeIdArray all;
    g->getAllNodes(all);
    EXPECT_EQ(list(all), (std::vector<KyDbEvalNodeId>{1, 3}));
    // The edge from 1 to 2 went with the node, and the one from 1 to 3 is untouched.
    EXPECT_EQ(pairs(g->edges()), (Pairs{{1, 3}}));
    // The node has already left the graph, so there is nothing more to remove by number.
    EXPECT_EQ(g->removeNode(2), Zelv::eKeyNotFound);
  }
  const std::string text = fileText();
  KyDbDatabase back(false);
  std::wstring err;
  // The file must read without complaint, which shows that the graph no longer names the erased
  // node in it.
  ASSERT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << kytest::narrow(err);
  ASSERT_EQ(undo->undoGroups(1), 1);
  EXPECT_FALSE(second.isErased());
  // One undo restores the node, its number and its edge to the state filed before the erase.
  EXPECT_EQ(filed(gid), before);
}

TEST_F(DbEvalGraph, BlockElementsAreNodesOfTheirBlocksGraph) {
  KyDbObjectId gid;
  ASSERT_EQ(KyDbEvalGraph::createGraph(block_, kKey, &gid), Zelv::eOk);
  KyDbObjectId elements[2];
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
    // The loop variable is a reference because the ids are stored in the array, in the order of
    // the node numbers 1 and 2.
    for (KyDbObjectId& el : elements) {
      auto* element = new KyDbBlockElement();
      element->setAlertFlags(2);
      KyDbEvalNodeId id = 0;
      ASSERT_EQ(g->addNode(element, id), Zelv::eOk);
      // The element is already in the graph, and so in the database, when its entity is made in
      // model space.
      ASSERT_TRUE(element->createElementEntity(ms));
      el = element->objectId();
      element->close();
    }
    ASSERT_EQ(g->addEdge(2, 1), Zelv::eOk);
  }
  const std::unique_ptr<KyDbDatabase> read = kytest::readBack(db());
  ASSERT_NE(read, nullptr);
  KyDbDatabase& back = *read;
  KyDbObjectIdArray readElements, readEntities;
  // The two arrays run side by side: the entity at a place belongs to the element at the same
  // place.
  ASSERT_EQ(kydbGetBlockElementEntityMgr(&back)->getAll(readElements, readEntities), Zelv::eOk);
  ASSERT_EQ(readElements.length(), 2);
  for (int i = 0; i < 2; ++i) {
    KyDbObjectPointer<KyDbBlockElement> el(readElements[i], KyDb::kForRead);
    ASSERT_EQ(el.openStatus(), Zelv::eOk);
    // The elements come back in the order they were made, so place 0 holds node 1.
    EXPECT_EQ(el->nodeId(), static_cast<KyDbEvalNodeId>(i + 1));
    EXPECT_EQ(el->alertFlags(), 2);
    EXPECT_EQ(el->elementEntityId(), readEntities[i]);
    // The handle is the same in both databases, so it ties the element read to the one written.
    EXPECT_EQ(el->getDbHandle(), elements[i].handle());
  }
}

}  // namespace

// Undo and redo walk any number of commands on a graph back and forth, also after a command
// that changed the graph was rolled back to its start (the redo list then still holds the
// undone one), and each state comes back exactly as it was filed.
TEST_F(DbEvalGraph, UndoAndRedoBringBackEveryStateOfAGraphOfManyNodes) {
  std::vector<KyDbEvalNodeId> n;
  KyDbObjectId gid = makeGraph(200, &n);
  KyDbUndoController* undo = kydbHostUndoController(db());
  using Step = std::function<void(KyDbEvalGraph*)>;
  // Adds a node, connects it from node 1 and gives it a grip edge to itself. It serves two of the
  // commands and the one that is rolled back.
  auto add = [](KyDbEvalGraph* g) {
    auto* node = new KyDbEvalExpr();
    KyDbEvalNodeId id = 0;
    ASSERT_EQ(g->addNode(node, id), Zelv::eOk);
    node->close();
    ASSERT_EQ(g->addEdge(1, id), Zelv::eOk);
    ASSERT_EQ(g->addEdge(id, id, KyDbEvalEdgeKind::kGrip), Zelv::eOk);
  };
  // The order matters. The graph has 200 nodes, so the first ADD makes number 201, which ERASE
  // later opens by that number, and the second ADD makes 202. EDGES gives 3 to 5 a count of 2,
  // COUNTS lowers it to 1, and REMOVE then takes node 5 with the edges still on it.
  const std::vector<std::pair<const wchar_t*, Step>> commands = {
      {L"EDGES",
       [](KyDbEvalGraph* g) {
         ASSERT_EQ(g->addEdge(3, 5), Zelv::eOk);
         ASSERT_EQ(g->addEdge(3, 5), Zelv::eOk);
         ASSERT_EQ(g->addEdge(5, 3, KyDbEvalEdgeKind::kFeedback), Zelv::eOk);
         ASSERT_EQ(g->addEdge(7, 5, KyDbEvalEdgeKind::kSelection), Zelv::eOk);
         ASSERT_EQ(g->addEdge(5, 9), Zelv::eOk);
       }},
      {L"ADD", add},
      {L"COUNTS",
       [](KyDbEvalGraph* g) {
         ASSERT_EQ(g->removeEdge(3, 5), Zelv::eOk);
         ASSERT_EQ(g->removeEdge(5, 9), Zelv::eOk);  // gone, then made again: a new place
         ASSERT_EQ(g->addEdge(5, 9), Zelv::eOk);
         ASSERT_EQ(g->addEdge(9, 5, KyDbEvalEdgeKind::kLookupColumn), Zelv::eOk);
       }},
      {L"REMOVE", [](KyDbEvalGraph* g) { ASSERT_EQ(g->removeNode(5), Zelv::eOk); }},
      {L"ERASE",
       [](KyDbEvalGraph* g) {
         KyDbObjectPointer<KyDbEvalExpr> node(g->nodeObjectId(201), KyDb::kForWrite);
         ASSERT_EQ(node->erase(), Zelv::eOk);
       }},
      {L"ADD", add},
  };
  // Place 0 is the state before any command and place i the state after i commands, seven places
  // for six commands.
  std::vector<std::vector<KyDbFiledValue>> states = {filed(gid)};
  std::vector<std::wstring> censuses = {kydbCensusOf(db())};
  for (const auto& [title, step] : commands) {
    ASSERT_EQ(undo->beginGroup(title), Zelv::eOk);
    {
      KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
      step(g.object());
    }
    ASSERT_EQ(undo->endGroup(), Zelv::eOk);
    states.push_back(filed(gid));
    censuses.push_back(kydbCensusOf(db()));
    // A command that changed nothing would let a broken undo pass unseen.
    ASSERT_NE(states.back(), states[states.size() - 2]) << kytest::narrow(title);
  }
  const size_t last = commands.size();
  // The test runs before the decrement, so the body sees 5 down to 0, the places of the states
  // that the undos must bring back.
  for (size_t at = last; at-- > 0;) {
    ASSERT_EQ(undo->undoGroups(1), 1);
    EXPECT_EQ(filed(gid), states[at]) << "undone to " << at;
    EXPECT_EQ(kydbCensusOf(db()), censuses[at]) << "undone to " << at;
  }
  for (size_t at = 1; at <= last; ++at) {
    ASSERT_EQ(undo->redoGroups(1), 1);
    EXPECT_EQ(filed(gid), states[at]) << "redone to " << at;
  }
  // Two commands undone, then a command that changes the graph is rolled back whole: nothing
  // is kept, the two stay to redo, and they redo onto what was there.
  ASSERT_EQ(undo->undoGroups(2), 2);
  ASSERT_EQ(undo->beginGroup(L"ROLLED BACK"), Zelv::eOk);
  unsigned mark = 0;
  // Set before the first change in the group, so undoing to it takes back all that the command
  // did.
  ASSERT_EQ(undo->setMark(KyDbUndo::kMark, 0, &mark), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(gid, KyDb::kForWrite);
    add(g.object());
    ASSERT_EQ(g->removeNode(2), Zelv::eOk);
  }
  ASSERT_EQ(undo->undoToMark(KyDbUndo::kUndoToMark, mark), Zelv::eOk);
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  // Two of six commands are undone, so the graph stands at place 4 again after the rollback.
  EXPECT_EQ(filed(gid), states[last - 2]);
  // Both answers matter: the rolled-back group must not have cleared the redo list, and its node
  // must not stand in the way of the second ADD.
  ASSERT_EQ(undo->redoGroups(2), 2);
  EXPECT_EQ(filed(gid), states[last]);
  EXPECT_EQ(kydbCensusOf(db()), censuses[last]);
  // The graph read back from a file is the one filed, and undo then still walks back.
  const std::string text = fileText();
  KyDbDatabase back(false);
  std::wstring err;
  ASSERT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << kytest::narrow(err);
  // All six commands are undone in one call, and the first state comes back, so the rolled-back
  // group has not left a step of its own among them.
  ASSERT_EQ(undo->undoGroups(static_cast<int>(last)), static_cast<int>(last));
  EXPECT_EQ(filed(gid), states[0]);
}
