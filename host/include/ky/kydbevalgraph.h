// Evaluation graphs: a container of node objects and the directed edges between them, kept in
// the extension dictionary of the object it belongs to (a block's record). The graph holds
// structure only: nothing here evaluates a node.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ky/kydb.h"

class KyDbEvalGraph;

// A node's number in its graph. 0 names no node; a graph never hands out a number twice.
using KyDbEvalNodeId = std::uint32_t;
using KyDbEvalNodeIdArray = KyArray<KyDbEvalNodeId>;
constexpr KyDbEvalNodeId kKyDbEvalNullNodeId = 0;

// The base of every node object. A node belongs to the graph that owns it; its number is read
// from that graph, so the two cannot disagree.
class KY_HOST_API KyDbEvalExpr : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbEvalExpr);

 public:
  // 0 while the node is in no graph.
  KyDbEvalNodeId nodeId() const;
  KyDbObjectId graphId() const;  // null while the node is in no graph

 private:
  // A connection of the node was made or undone: the node counts as modified.
  void connectionChanged();
  friend class KyDbEvalGraph;
};

class KY_HOST_API KyDbEvalGraph : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbEvalGraph);

 public:
  // The key of a block's graph in its record's extension dictionary.
  static constexpr wchar_t kEnhancedBlockKey[] = L"ZELV_ENHANCEDBLOCK";

  // The graph under the key in the owner's extension dictionary, opened in the mode. The owner
  // must be open (or given by id, then it is opened for read). 22 when the owner has no
  // extension dictionary or no graph under the key; 46 when the entry is not a graph; 3 for a
  // null or empty key.
  static Zelv::ErrorStatus getGraph(const KyDbObject* owner, const wchar_t* key,
                                    KyDbEvalGraph*& graph, KyDb::OpenMode mode);
  static Zelv::ErrorStatus getGraph(KyDbObjectId owner, const wchar_t* key, KyDbEvalGraph*& graph,
                                    KyDb::OpenMode mode);
  static bool hasGraph(KyDbObjectId owner, const wchar_t* key);
  // Makes an empty graph under the key, creating the extension dictionary when missing (then
  // the owner must be open for write; given by id it is opened for write). 25 when a live entry
  // is under the key already: it is never replaced. On failure nothing is left behind.
  static Zelv::ErrorStatus createGraph(KyDbObject* owner, const wchar_t* key,
                                       KyDbObjectId* graphId = nullptr);
  static Zelv::ErrorStatus createGraph(KyDbObjectId owner, const wchar_t* key,
                                       KyDbObjectId* graphId = nullptr);
  // Erases the graph under the key with its nodes; 22 when there is none. The erased entry
  // stays in the dictionary, unseen, so that undo can bring it back.
  static Zelv::ErrorStatus removeGraph(KyDbObject* owner, const wchar_t* key);
  static Zelv::ErrorStatus removeGraph(KyDbObjectId owner, const wchar_t* key);

  // Takes a node that is in no database yet: it joins the graph's database, owned by the
  // graph, and stays open for write. The graph must be open for write and in a database.
  Zelv::ErrorStatus addNode(KyDbEvalExpr* node, KyDbEvalNodeId& id);
  // Erases the node and drops its edges; the nodes it was connected to count as modified.
  Zelv::ErrorStatus removeNode(KyDbEvalNodeId id);
  // 22 for a number that names no node of this graph.
  Zelv::ErrorStatus getNode(KyDbEvalNodeId id, KyDbEvalExpr*& node, KyDb::OpenMode mode) const;
  KyDbObjectId nodeObjectId(KyDbEvalNodeId id) const;      // null when none
  KyDbEvalNodeId nodeIdOf(KyDbObjectId nodeObject) const;  // 0 when not a node of this graph
  bool hasNode(KyDbEvalNodeId id) const;
  // Every node, in the order they were added.
  void getAllNodes(KyDbEvalNodeIdArray& ids) const;
  int nodeCount() const;

  // A directed edge. 22 when an end names no node, 25 for an edge already there, 20057 when
  // the edge would close a cycle (a node to itself included). Both nodes count as modified;
  // nothing changes when one of them cannot be opened for write.
  Zelv::ErrorStatus addEdge(KyDbEvalNodeId from, KyDbEvalNodeId to);
  Zelv::ErrorStatus removeEdge(KyDbEvalNodeId from, KyDbEvalNodeId to);  // 22 when absent
  bool hasEdge(KyDbEvalNodeId from, KyDbEvalNodeId to) const;
  std::vector<std::pair<KyDbEvalNodeId, KyDbEvalNodeId>> edges() const;  // in order of adding
  int edgeCount() const;
  // The nodes at the other end of a node's outgoing or incoming edges; 22 for no such node.
  Zelv::ErrorStatus getOutgoing(KyDbEvalNodeId id, KyDbEvalNodeIdArray& to) const;
  Zelv::ErrorStatus getIncoming(KyDbEvalNodeId id, KyDbEvalNodeIdArray& from) const;

  // Activates the nodes reachable from the given ones along outgoing edges (every node when
  // none is given) and answers them in an order where each node follows those it depends on.
  // 20057 when a cycle is reachable (a drawing file may hold one), 22 for a number that names
  // no node; `order` is empty then.
  Zelv::ErrorStatus activate(const KyDbEvalNodeIdArray& from, KyDbEvalNodeIdArray& order) const;

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  void getOwnedIds(std::vector<KyDbObjectId>& ids) const override;

 private:
  long find(KyDbEvalNodeId id) const;
  bool reaches(KyDbEvalNodeId from, KyDbEvalNodeId to) const;
  KyDbEvalNodeId nextId_ = 1;
  std::vector<std::pair<KyDbEvalNodeId, KyDbObjectId>> nodes_;  // ascending numbers
  std::vector<std::pair<KyDbEvalNodeId, KyDbEvalNodeId>> edges_;
};
