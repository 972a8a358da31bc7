// Evaluation graphs: a container of node objects and the directed edges between them, kept in
// the extension dictionary of the object it belongs to (a block's record). The graph holds
// structure only: nothing here evaluates a node.
//
// Edges. An edge runs from a node to a node that depends on it and has a kind, the reason it is
// there; the same two nodes may be joined by edges of several kinds, and an edge of one kind is
// counted (each reference made adds one, each one undone takes one; at 0 the edge goes):
// - connection: a named input of the target takes a named output of the source (the
//   connectable nodes' connect);
// - selection: an action acts on an element of its own graph (the action's selection set);
// - grip: a parameter drives its grip;
// - feedback: a grip reports back to its parameter. Activation follows a feedback edge only
//   from a start node and never counts it in a cycle, so a parameter and its grips are no cycle
//   and a grip's activation still reaches its parameter;
// - lookup column: a lookup action and a parameter its table reads (from the parameter) or
//   writes (to it).
// Edges that close a cycle are stored: the graph is structure a drawing file may hold, and
// activation is where a cycle is found and reported (20057).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ky/kydb.h"

class KyDbEvalGraph;

// A node's number in its graph. 0 names no node; a graph never hands out a number twice.
using KyDbEvalNodeId = std::uint32_t;
using KyDbEvalNodeIdArray = KyArray<KyDbEvalNodeId>;
constexpr KyDbEvalNodeId kKyDbEvalNullNodeId = 0;

enum class KyDbEvalEdgeKind : std::int32_t {
  kConnection = 1,
  kSelection = 2,
  kGrip = 3,
  kFeedback = 4,
  kLookupColumn = 5,
};

// One edge as a query hands it out; the caller owns the records of a list.
class KY_HOST_API KyDbEvalEdgeInfo {
 public:
  static constexpr std::uint32_t kFeedback = 1;  // flags of a feedback edge; 0 for the others
  KyDbEvalEdgeInfo(KyDbEvalNodeId from, KyDbEvalNodeId to, KyDbEvalEdgeKind kind, int refCount)
      : from_(from), to_(to), kind_(kind), refCount_(refCount) {}
  KyDbEvalNodeId from() const { return from_; }
  KyDbEvalNodeId to() const { return to_; }
  KyDbEvalEdgeKind kind() const { return kind_; }
  std::uint32_t flags() const { return kind_ == KyDbEvalEdgeKind::kFeedback ? kFeedback : 0; }
  int refCount() const { return refCount_; }

 private:
  KyDbEvalNodeId from_, to_;
  KyDbEvalEdgeKind kind_;
  int refCount_;
};
using KyDbEvalEdgeInfoArray = std::vector<std::unique_ptr<KyDbEvalEdgeInfo>>;

// The base of every node object. A node belongs to the graph that owns it; its number is read
// from that graph, so the two cannot disagree. Erasing a node takes it out of its graph with its
// edges and the connections naming it (see KyDbEvalGraph::removeNode); undo brings both back.
class KY_HOST_API KyDbEvalExpr : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbEvalExpr);

 public:
  // 0 while the node is in no graph.
  KyDbEvalNodeId nodeId() const;
  KyDbObjectId graphId() const;  // null while the node is in no graph
  // The node's graph opened in the mode; 22 while the node is in no graph.
  Zelv::ErrorStatus getGraph(KyDbEvalGraph*& graph, KyDb::OpenMode mode) const;

  Zelv::ErrorStatus subErase(bool erasing) override;

 protected:
  // A connection of the node was made or undone: the node counts as modified.
  void connectionChanged();
  // The graph dropped the connections whose source was the node numbered `source`; the
  // connectable nodes forget them (the graph has taken out the edges).
  virtual void dropConnectionsFrom(KyDbEvalNodeId /*source*/) {}
  // The node has just joined a graph (KyDbEvalGraph::addNode; both are open for write): what
  // it was given before it had a graph now makes its edges and nodes. Reading, cloning and
  // undo bring a node back with its graph's edges and do not come here.
  virtual void joinedGraph() {}
  friend class KyDbEvalGraph;
};

// The value types of named connections; an input takes an output of the same type.
enum class KyDbEvalValueType : std::int32_t { kReal = 1, kPoint = 2, kInt = 3, kString = 4 };

struct KyDbEvalPort {
  const wchar_t* name;
  KyDbEvalValueType type;
};

// One input of a connectable node and the output of another node it takes.
struct KyDbEvalConnection {
  std::wstring input;
  KyDbEvalNodeId source = kKyDbEvalNullNodeId;
  std::wstring output;
};

// A node with named, typed inputs and outputs (its ports, given by its class). Each input takes
// at most one output of another node of the same graph; a connection adds one reference to the
// connection edge from the source to this node. Names are compared without case.
class KY_HOST_API KyDbEvalConnectable : public KyDbEvalExpr {
  KY_RX_DECLARE_MEMBERS(KyDbEvalConnectable);

 public:
  // The class's ports; none here.
  virtual std::vector<KyDbEvalPort> inputPorts() const { return {}; }
  virtual std::vector<KyDbEvalPort> outputPorts() const { return {}; }
  // True when `input` is an input of this node not yet connected, `source` another node of the
  // same graph whose class offers `output`, and the two types agree.
  bool canConnectTo(const wchar_t* input, KyDbEvalNodeId source, const wchar_t* output) const;
  // The node must be open for write and in a graph; 3 when canConnectTo refuses.
  Zelv::ErrorStatus connectTo(const wchar_t* input, KyDbEvalNodeId source, const wchar_t* output);
  // 22 when the input is not connected.
  Zelv::ErrorStatus disconnect(const wchar_t* input);
  // In the order they were made.
  const std::vector<KyDbEvalConnection>& connections() const { return connections_; }

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 protected:
  void dropConnectionsFrom(KyDbEvalNodeId source) override;

 private:
  std::vector<KyDbEvalConnection> connections_;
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
  // Drops the node, its edges both ways and every connection of another node whose source it
  // is; the node object itself stays as it is (erasing it is the caller's), owned by the graph
  // but no longer one of its nodes. The nodes at the other ends count as modified; nothing
  // changes when one of them cannot be opened for write. 22 for an unknown number.
  Zelv::ErrorStatus removeNode(KyDbEvalNodeId id);
  // 22 for a number that names no node of this graph.
  Zelv::ErrorStatus getNode(KyDbEvalNodeId id, KyDbEvalExpr*& node, KyDb::OpenMode mode) const;
  KyDbObjectId nodeObjectId(KyDbEvalNodeId id) const;      // null when none
  KyDbEvalNodeId nodeIdOf(KyDbObjectId nodeObject) const;  // 0 when not a node of this graph
  bool hasNode(KyDbEvalNodeId id) const;
  // Every node, in the order they were added (ascending numbers: the graph's order).
  void getAllNodes(KyDbEvalNodeIdArray& ids) const;
  int nodeCount() const;

  // Adds one reference to the edge of the kind between the two nodes (made at the first). 22
  // when an end names no node. Both nodes count as modified; nothing changes when one of them
  // cannot be opened for write. A cycle is stored: activation reports it.
  Zelv::ErrorStatus addEdge(KyDbEvalNodeId from, KyDbEvalNodeId to,
                            KyDbEvalEdgeKind kind = KyDbEvalEdgeKind::kConnection);
  // Takes one reference away; 22 when there is no such edge.
  Zelv::ErrorStatus removeEdge(KyDbEvalNodeId from, KyDbEvalNodeId to,
                               KyDbEvalEdgeKind kind = KyDbEvalEdgeKind::kConnection);
  // Any kind when none is given.
  bool hasEdge(KyDbEvalNodeId from, KyDbEvalNodeId to) const;
  bool hasEdge(KyDbEvalNodeId from, KyDbEvalNodeId to, KyDbEvalEdgeKind kind) const;
  int edgeCount() const;  // edges, whatever their reference counts
  // Every edge in the order it was made.
  KyDbEvalEdgeInfoArray edges() const;
  // A node's edges in the order they were made; 20054 for a number that names no node (the
  // list is empty then).
  Zelv::ErrorStatus getOutgoingEdges(KyDbEvalNodeId id, KyDbEvalEdgeInfoArray& edges) const;
  Zelv::ErrorStatus getIncomingEdges(KyDbEvalNodeId id, KyDbEvalEdgeInfoArray& edges) const;
  // The nodes at the other ends of a node's edges of any kind, each once, in the order of the
  // first edge; 20054 for no such node.
  Zelv::ErrorStatus getOutgoing(KyDbEvalNodeId id, KyDbEvalNodeIdArray& to) const;
  Zelv::ErrorStatus getIncoming(KyDbEvalNodeId id, KyDbEvalNodeIdArray& from) const;

  // Activates what the initial nodes reach: breadth first from them in their order, along
  // outgoing edges in the order they were made, a feedback edge only from an initial node.
  // - An empty list clears the activation and answers 0 (the lists are emptied).
  // - 20054 for a number that names no node; nothing is activated then.
  // - 20057 when the reached nodes hold a cycle (of edges other than feedback ones, a node's
  //   edge to itself included): `cycleNodes` gets the nodes on cycles (ascending) and
  //   `activeSubgraph` the reached nodes in the order they were reached.
  // - Otherwise 0, and `activeSubgraph` holds the initial nodes first, then the others in an
  //   order where each follows those it depends on (ties in the order they were reached).
  // The activation is not filed: it works on a graph open for read.
  Zelv::ErrorStatus activate(const KyDbEvalNodeIdArray& initial,
                             KyDbEvalNodeIdArray* activeSubgraph = nullptr,
                             KyDbEvalNodeIdArray* cycleNodes = nullptr) const;
  // The nodes of the last activation that answered 0 or 20057; empty once cleared.
  void getActiveNodes(KyDbEvalNodeIdArray& ids) const;

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  void getOwnedIds(std::vector<KyDbObjectId>& ids) const override;

  struct Adjacent {
    KyDbEvalNodeId other;
    KyDbEvalEdgeKind kind;
    std::uint32_t seq;  // order of making, over the whole graph
    int refs;           // kept on the outgoing side only
  };
  struct Node {
    KyDbObjectId object;
    std::vector<Adjacent> out, in;
  };

 private:
  const Node* find(KyDbEvalNodeId id) const;
  Node* find(KyDbEvalNodeId id);
  // Drops the node's entry, edges and the connections naming it. Neighbours are opened for
  // write when `strict`; otherwise (the erase cascade) a neighbour held elsewhere is changed in
  // place after its state was journalled, so that erasing never fails half way.
  Zelv::ErrorStatus dropNode(KyDbEvalNodeId id, bool strict, bool erasing);
  Zelv::ErrorStatus changeEdge(KyDbEvalNodeId from, KyDbEvalNodeId to, KyDbEvalEdgeKind kind,
                               int delta, bool strict);
  void linkEdge(KyDbEvalNodeId from, KyDbEvalNodeId to, KyDbEvalEdgeKind kind, int delta);
  friend class KyDbEvalExpr;
  friend class KyDbEvalConnectable;
  friend struct KyDbEvalGraphAccess;

  KyDbEvalNodeId nextId_ = 1;
  std::uint32_t nextSeq_ = 1;
  std::vector<KyDbEvalNodeId> order_;  // ascending
  std::vector<Node> nodes_;            // by number; a null object marks no node
  // Node numbers by object: an open-addressed table (linear probing, a power of two in size,
  // at most half full), one probe run in one block of memory whatever the graph's size.
  struct ObjectSlot {
    KyDbObjectId object;
    KyDbEvalNodeId node = kKyDbEvalNullNodeId;
  };
  std::vector<ObjectSlot> byObject_;
  size_t byObjectCount_ = 0;
  void indexObject(KyDbObjectId object, KyDbEvalNodeId node);
  void unindexObject(KyDbObjectId object);
  // Objects of removed nodes that their caller has not erased (yet): still owned and filed, so
  // that a drawing never holds an object its owner does not list.
  std::vector<KyDbObjectId> detached_;
  // Undo. Every change of the structure is one step of a tree of versions, and an undo image
  // holds only the version it was taken at: reading it back walks the tree there. An image thus
  // costs the same whatever the graph holds. Steps are kept once an image was taken.
  struct Change;
  struct Snapshot;
  struct Version {
    std::uint32_t parent = 0;
    std::uint32_t depth = 0;
    std::shared_ptr<const Change> change;  // from the parent here; null at the root
  };
  void commit(Change&& change);
  void apply(const Change& change, bool forward);
  void setEdge(const Change& change, int refs);
  void load(const Snapshot& state);
  std::shared_ptr<const Snapshot> snapshot() const;
  void moveTo(std::uint32_t version);
  std::vector<Version> versions_ = std::vector<Version>(1);
  std::uint32_t version_ = 0;
  mutable bool imaged_ = false;  // an undo image names a version

  mutable std::vector<KyDbEvalNodeId> active_;
  mutable std::vector<std::pair<std::uint32_t, int>> scratch_;  // activation's numbering
  mutable std::uint32_t generation_ = 0;
};
