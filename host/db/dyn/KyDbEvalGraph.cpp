/*
 * Keeps a directed graph of node objects under an owner's extension dictionary, and works out
 * which nodes a change reaches and in what order. A call that alters nodes or edges checks its
 * input, makes the touched objects writable through InternalWrite, and hands a Change to commit.
 * Commit applies it and, once an undo image has named a version, keeps it as a step in a tree of
 * versions that moveTo walks. Node numbers index the node table directly, and a hash table leads
 * from objects back to numbers. Connectable nodes also list their named connections, each made
 * together with an edge reference.
 */
#include "ky/kydbevalgraph.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <tuple>

#include "db/KyDbClassTable.h"
#include "db/KyDbInternal.h"
#include "db/dyn/KyDbDynInternal.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kyhost.h"

KY_RX_DEFINE_MEMBERS(KyDbEvalExpr)
KY_RX_DEFINE_MEMBERS(KyDbEvalConnectable)
KY_RX_DEFINE_MEMBERS(KyDbEvalGraph)

using kydbdyn::InternalWrite;

// Carries the free changeEdge below into the graph's own member with `strict` off, so nodes held
// open elsewhere do not refuse the change.
struct KyDbEvalGraphAccess {
  static Zelv::ErrorStatus changeEdge(KyDbEvalGraph* g, KyDbEvalNodeId from, KyDbEvalNodeId to,
                                      KyDbEvalEdgeKind kind, int delta) {
    return g->changeEdge(from, to, kind, delta, false);
  }
};

// ---- Internal updates -------------------------------------------------------------------------

kydbdyn::InternalWrite::~InternalWrite() {
  // Closes just what open itself opened. An object the caller already had open for write, or one
  // changed in place, is left in the state it was found in.
  if (opened_) obj_->close();
}

Zelv::ErrorStatus kydbdyn::InternalWrite::open(KyDbObjectId id, bool strict) {
  // The object is reached without being opened, so that its open state can be looked at first.
  obj_ = kydbi::peek(id);
  if (!obj_) return Zelv::eNullObjectId;
  if (obj_->isWriteEnabled()) return Zelv::eOk;
  KyDbObject* o = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbObject(o, id, KyDb::kForWrite, true);
  if (es == Zelv::eOk) {
    opened_ = true;
    obj_ = o;
    return es;
  }
  // On this return get() still gives the object although it is not writable, so callers must go by
  // the status.
  if (strict) return es;
  // The image has to be taken before the caller changes anything, or undo would bring back the
  // changed state.
  kydbHostUndoController(obj_->database())->recordImage(obj_);
  bypass_ = true;
  return Zelv::eOk;
}

Zelv::ErrorStatus kydbdyn::addNode(KyDbObjectId graph, KyDbEvalExpr* node, KyDbEvalNodeId& id) {
  InternalWrite w;
  // Strict: a graph held elsewhere refuses a new node. If the graph is opened here, it is closed
  // again when `w` goes out of scope.
  if (Zelv::ErrorStatus es = w.open(graph, true); es != Zelv::eOk) return es;
  auto* g = KyDbEvalGraph::cast(w.get());
  return g ? g->addNode(node, id) : Zelv::eWrongObjectType;
}

Zelv::ErrorStatus kydbdyn::addEdge(KyDbObjectId graph, KyDbEvalNodeId from, KyDbEvalNodeId to,
                                   KyDbEvalEdgeKind kind) {
  return changeEdge(graph, from, to, kind, 1);
}

Zelv::ErrorStatus kydbdyn::changeEdge(KyDbObjectId graph, KyDbEvalNodeId from, KyDbEvalNodeId to,
                                      KyDbEvalEdgeKind kind, int delta) {
  InternalWrite w;
  // Not strict, so a graph that cannot be opened is journalled and changed in place.
  if (Zelv::ErrorStatus es = w.open(graph, false); es != Zelv::eOk) return es;
  auto* g = KyDbEvalGraph::cast(w.get());
  if (!g) return Zelv::eWrongObjectType;
  return KyDbEvalGraphAccess::changeEdge(g, from, to, kind, delta);
}

namespace {

// Numbers are filed as 32-bit signed values, so no number goes beyond their range.
constexpr KyDbEvalNodeId kMaxNodeId = std::numeric_limits<std::int32_t>::max();
// Upper bound on the counts read for connections, nodes, edges and detached objects: 4,194,304.
constexpr std::int32_t kMaxFiledItems = 1 << 22;

bool badKey(const wchar_t* key) {
  return !key || !*key;
}

// Goes by ownership, since addNode makes the graph the owner of the node's object. Being owned is
// not the same as being a node: an object taken out by removeNode still has the graph as owner, so
// callers also ask for its number.
const KyDbEvalGraph* graphOf(const KyDbEvalExpr* node) {
  KyDbObjectId owner = node->ownerId();
  return owner.isValid() ? KyDbEvalGraph::cast(kydbi::peek(owner)) : nullptr;
}

}  // namespace

// ---- KyDbEvalExpr -----------------------------------------------------------------------------

KyDbObjectId KyDbEvalExpr::graphId() const {
  const KyDbEvalGraph* g = graphOf(this);
  // An object that its graph has detached has no number there and so gives a null id, though its
  // owner is still the graph.
  return g && g->nodeIdOf(objectId()) != kKyDbEvalNullNodeId ? g->objectId() : KyDbObjectId::kNull;
}

KyDbEvalNodeId KyDbEvalExpr::nodeId() const {
  const KyDbEvalGraph* g = graphOf(this);
  return g ? g->nodeIdOf(objectId()) : kKyDbEvalNullNodeId;
}

Zelv::ErrorStatus KyDbEvalExpr::getGraph(KyDbEvalGraph*& graph, KyDb::OpenMode mode) const {
  graph = nullptr;
  KyDbObjectId id = graphId();
  // Belonging to no graph is reported as eKeyNotFound, with `graph` already set to null.
  if (id.isNull()) return Zelv::eKeyNotFound;
  return kydbOpenObject(graph, id, mode);
}

void KyDbEvalExpr::connectionChanged() {
  recordCertainChange();
}

// A node erased while it is one of its graph's nodes leaves the graph first; undo brings the
// graph's state back with the node's.
Zelv::ErrorStatus KyDbEvalExpr::subErase(bool erasing) {
  // The base class is asked first, because it may refuse the erase and the graph must then stay as
  // it is.
  if (Zelv::ErrorStatus es = KyDbObject::subErase(erasing); es != Zelv::eOk) return es;
  if (!erasing) return Zelv::eOk;
  const KyDbEvalNodeId id = nodeId();
  if (id == kKyDbEvalNullNodeId) return Zelv::eOk;
  InternalWrite graph;
  // Not strict, so an erase goes through even while the graph is held elsewhere. The cast below
  // needs no test: a node number was found, which happens only when the owner is a graph.
  if (Zelv::ErrorStatus es = graph.open(ownerId(), false); es != Zelv::eOk) return es;
  auto* g = static_cast<KyDbEvalGraph*>(graph.get());
  // The last argument says the object is being erased, so it does not join the detached ones.
  return g->dropNode(id, false, true);
}

// ---- KyDbEvalConnectable ----------------------------------------------------------------------

namespace {

// The match is copied to `out` and the pointer returned points there, so it stays good after the
// list passed in is gone. A null name matches nothing.
const KyDbEvalPort* findPort(const std::vector<KyDbEvalPort>& ports, const wchar_t* name,
                             KyDbEvalPort& out) {
  if (!name) return nullptr;
  for (const KyDbEvalPort& p : ports)
    if (kydbi::sameNoCase(p.name, name)) {
      out = p;
      return &out;
    }
  return nullptr;
}

}  // namespace

bool KyDbEvalConnectable::canConnectTo(const wchar_t* input, KyDbEvalNodeId source,
                                       const wchar_t* output) const {
  // A connection needs two different nodes of the same graph, an input that exists and has no
  // connection yet, and an output of the same type on a live connectable node. Cycles are not
  // looked for here; activate reports them.
  const KyDbEvalGraph* g = graphOf(this);
  const KyDbEvalNodeId self = nodeId();
  if (!g || self == kKyDbEvalNullNodeId || source == self || !g->hasNode(source)) return false;
  KyDbEvalPort in{}, out{};
  if (!findPort(inputPorts(), input, in)) return false;
  for (const KyDbEvalConnection& c : connections_)
    if (kydbi::sameNoCase(c.input, input)) return false;
  const auto* src = KyDbEvalConnectable::cast(kydbi::peek(g->nodeObjectId(source)));
  if (!src || g->nodeObjectId(source).isErased()) return false;
  return findPort(src->outputPorts(), output, out) && out.type == in.type;
}

Zelv::ErrorStatus KyDbEvalConnectable::connectTo(const wchar_t* input, KyDbEvalNodeId source,
                                                 const wchar_t* output) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!canConnectTo(input, source, output)) return Zelv::eInvalidInput;
  // The test above has shown that the ports and the source exist, so the lookups that follow are
  // used without checking. They are repeated to get the names as the ports spell them: an input
  // passed as "WIDTH" is stored as "Width" if the port says so.
  KyDbEvalPort in{}, out{};
  findPort(inputPorts(), input, in);
  const auto* src = KyDbEvalConnectable::cast(kydbi::peek(graphOf(this)->nodeObjectId(source)));
  findPort(src->outputPorts(), output, out);
  InternalWrite graph;
  if (Zelv::ErrorStatus es = graph.open(ownerId(), false); es != Zelv::eOk) return es;
  auto* g = static_cast<KyDbEvalGraph*>(graph.get());
  // The edge comes first. If it is refused the connection is not listed, and the two records still
  // agree.
  Zelv::ErrorStatus es = g->changeEdge(source, nodeId(), KyDbEvalEdgeKind::kConnection, 1, false);
  if (es != Zelv::eOk) return es;
  connectionChanged();
  connections_.push_back({in.name, source, out.name});
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalConnectable::disconnect(const wchar_t* input) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [&](const auto& c) { return input && kydbi::sameNoCase(c.input, input); });
  // A null input matches no connection and ends here too.
  if (it == connections_.end()) return Zelv::eKeyNotFound;
  // A node that is in no graph has no edge to give back and just loses its list entry.
  if (graphOf(this) && nodeId() != kKyDbEvalNullNodeId) {
    InternalWrite graph;
    if (Zelv::ErrorStatus es = graph.open(ownerId(), false); es != Zelv::eOk) return es;
    auto* g = static_cast<KyDbEvalGraph*>(graph.get());
    // Takes back one reference, not the whole edge. Two inputs fed from the same source share one
    // connection edge with a count of 2; the first disconnect leaves it at 1 and the second
    // removes it.
    g->changeEdge(it->source, nodeId(), KyDbEvalEdgeKind::kConnection, -1, false);
  }
  connectionChanged();
  connections_.erase(it);
  return Zelv::eOk;
}

void KyDbEvalConnectable::dropConnectionsFrom(KyDbEvalNodeId source) {
  // Touches the node's own list alone. It is called from dropNode, which takes the edges out of
  // the graph itself, so changing them here as well would count them twice.
  std::erase_if(connections_, [source](const auto& c) { return c.source == source; });
}

Zelv::ErrorStatus KyDbEvalConnectable::dwgOutFields(KyDbDwgFiler* f) const {
  // The order input, source, output within each connection is the format that dwgInFields expects.
  KyDbEvalExpr::dwgOutFields(f);
  f->setFieldName("connections");
  f->writeInt32(static_cast<std::int32_t>(connections_.size()));
  for (const KyDbEvalConnection& c : connections_) {
    f->setFieldName("input");
    f->writeString(c.input);
    f->setFieldName("source");
    f->writeInt32(static_cast<std::int32_t>(c.source));
    f->setFieldName("output");
    f->writeString(c.output);
  }
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbEvalConnectable::dwgInFields(KyDbDwgFiler* f) {
  KyDbEvalExpr::dwgInFields(f);
  assertWriteEnabled();
  // Read apart and moved in after the status check, so a bad file leaves the old connections in
  // place.
  std::vector<KyDbEvalConnection> read;
  kydbi::readList(f, read, "connections", kMaxFiledItems, [&](KyDbEvalConnection& c) {
    std::int32_t src = 0;
    f->setFieldName("input");
    f->readString(&c.input);
    f->setFieldName("source");
    f->readInt32(&src);
    f->setFieldName("output");
    f->readString(&c.output);
    // The status is tested first so that an earlier error is not replaced by this one. Node
    // numbers start at 1, which makes a smaller source invalid.
    if (f->filerStatus() == Zelv::eOk && (src < 1 || c.input.empty() || c.output.empty()))
      f->setError(Zelv::eBadDwgFile, L"expected a connection from a node to a named input");
    c.source = static_cast<KyDbEvalNodeId>(src);
  });
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  connections_ = std::move(read);
  return Zelv::eOk;
}

// ---- Reaching a graph -------------------------------------------------------------------------

Zelv::ErrorStatus KyDbEvalGraph::getGraph(const KyDbObject* owner, const wchar_t* key,
                                          KyDbEvalGraph*& graph, KyDb::OpenMode mode) {
  graph = nullptr;
  if (!owner) return Zelv::eNullObjectPointer;
  if (badKey(key)) return Zelv::eInvalidInput;
  KyDbObjectId dictId = owner->extensionDictionary();
  // No dictionary, an erased dictionary and an absent key all give eKeyNotFound; a dictionary that
  // cannot be opened gives its own status.
  if (dictId.isNull() || dictId.isErased()) return Zelv::eKeyNotFound;
  KyDbDictionary* dict = nullptr;
  Zelv::ErrorStatus es = kydbOpenObject(dict, dictId, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  KyDbObjectId id;
  es = dict->getAt(key, id);
  // Closed before the graph is opened, so the caller is left with nothing open but the graph.
  dict->close();
  if (es != Zelv::eOk) return Zelv::eKeyNotFound;
  return kydbOpenObject(graph, id, mode);
}

Zelv::ErrorStatus KyDbEvalGraph::getGraph(KyDbObjectId owner, const wchar_t* key,
                                          KyDbEvalGraph*& graph, KyDb::OpenMode mode) {
  graph = nullptr;
  KyDbObject* obj = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbObject(obj, owner, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  // The owner is open just for the lookup. On success the graph stays open in the mode asked for,
  // and the caller has to close it.
  es = getGraph(obj, key, graph, mode);
  obj->close();
  return es;
}

bool KyDbEvalGraph::hasGraph(KyDbObjectId owner, const wchar_t* key) {
  KyDbEvalGraph* g = nullptr;
  // Answers by opening the graph, so one that exists but cannot be opened for read also counts as
  // absent.
  if (getGraph(owner, key, g, KyDb::kForRead) != Zelv::eOk) return false;
  g->close();
  return true;
}

Zelv::ErrorStatus KyDbEvalGraph::createGraph(KyDbObject* owner, const wchar_t* key,
                                             KyDbObjectId* graphId) {
  if (graphId) *graphId = KyDbObjectId::kNull;
  // The fault hook comes before anything is touched, so a simulated failure leaves the owner
  // unchanged.
  if (kydbHostFaultFires(KyDbHostStep::kCreateGraph)) return Zelv::eOutOfMemory;
  if (!owner) return Zelv::eNullObjectPointer;
  if (badKey(key)) return Zelv::eInvalidInput;
  // An owner that is not in a database yet cannot hold an extension dictionary.
  if (owner->isNewObject()) return Zelv::eNoDatabase;
  // Remembers whether the dictionary was made here, so that a later failure takes away that one
  // and not one the owner already had.
  bool madeDict = false;
  KyDbObjectId dictId = owner->extensionDictionary();
  if (dictId.isNull() || dictId.isErased()) {
    if (!owner->isWriteEnabled()) return Zelv::eInvalidOpenState;
    Zelv::ErrorStatus es = owner->createExtensionDictionary();
    if (es != Zelv::eOk) return es;
    madeDict = true;
    dictId = owner->extensionDictionary();
  }
  KyDbDictionary* dict = nullptr;
  Zelv::ErrorStatus es = kydbOpenObject(dict, dictId, KyDb::kForWrite);
  // Looked up before a graph is made, so the entry already under the key is not replaced.
  if (es == Zelv::eOk && dict->has(key)) es = Zelv::eDuplicateKey;
  KyDbObjectId id;
  if (es == Zelv::eOk) {
    auto* g = new KyDbEvalGraph();
    // Once setAt succeeds the database owns the graph and it is closed; after a failure it is
    // still this function's object and has to be deleted.
    es = dict->setAt(key, g, id);
    if (es == Zelv::eOk)
      g->close();
    else
      delete g;
  }
  // The pointer is null when the dictionary could not be opened. Closing comes before the release
  // below, which takes the dictionary away.
  if (dict) dict->close();
  if (es != Zelv::eOk) {
    if (madeDict) owner->releaseExtensionDictionary();
    return es;
  }
  if (graphId) *graphId = id;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::createGraph(KyDbObjectId owner, const wchar_t* key,
                                             KyDbObjectId* graphId) {
  if (graphId) *graphId = KyDbObjectId::kNull;
  KyDbObject* obj = nullptr;
  // Opened for write because the owner may need an extension dictionary made for it.
  Zelv::ErrorStatus es = kydbOpenKyDbObject(obj, owner, KyDb::kForWrite);
  if (es != Zelv::eOk) return es;
  es = createGraph(obj, key, graphId);
  obj->close();
  return es;
}

Zelv::ErrorStatus KyDbEvalGraph::removeGraph(KyDbObject* owner, const wchar_t* key) {
  KyDbEvalGraph* g = nullptr;
  Zelv::ErrorStatus es = getGraph(owner, key, g, KyDb::kForWrite);
  if (es != Zelv::eOk) return es;
  // Every node is opened first, so that a node held elsewhere leaves the graph whole.
  std::vector<KyDbObject*> nodes;
  // The nodes are collected before any is erased, because each erase runs subErase and dropNode,
  // which removes the node from order_ and would upset a loop over that list.
  for (KyDbEvalNodeId id : g->order_) {
    const KyDbObjectId obj = g->nodeObjectId(id);
    if (obj.isErased()) continue;
    KyDbObject* node = nullptr;
    es = kydbOpenKyDbObject(node, obj, KyDb::kForWrite);
    // The nodes opened so far are closed below without being erased, and the graph stays.
    if (es != Zelv::eOk) break;
    nodes.push_back(node);
  }
  if (es == Zelv::eOk)
    for (KyDbObject* node : nodes) node->erase();
  for (KyDbObject* node : nodes) node->close();
  // The graph goes last, since erasing a node changes it. It is open for write here, so those
  // erases work on it in place.
  if (es == Zelv::eOk) es = g->erase();
  g->close();
  return es;
}

Zelv::ErrorStatus KyDbEvalGraph::removeGraph(KyDbObjectId owner, const wchar_t* key) {
  KyDbObject* obj = nullptr;
  // Read access is enough, because the dictionary is only looked up and the graph is opened for
  // write by itself.
  Zelv::ErrorStatus es = kydbOpenKyDbObject(obj, owner, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  es = removeGraph(obj, key);
  obj->close();
  return es;
}

// ---- Steps of undo (applied with the filing, below) ---------------------------------------

struct KyDbEvalGraph::Snapshot {
  // Holds all that load needs to replace a graph's state. The object index is left out because
  // load rebuilds it from the order and the nodes.
  KyDbEvalNodeId nextId = 1;
  std::uint32_t nextSeq = 1;
  std::vector<KyDbEvalNodeId> order;
  std::vector<Node> nodes;
  std::vector<KyDbObjectId> detached;
};

// One step between two versions, holding what both sides need: a step is walked either way.
struct KyDbEvalGraph::Change {
  // The first three are single edits that apply can make or take back; kReplace swaps whole
  // snapshots and serves a graph that is read again from a file.
  enum Kind { kAddNode, kDropNode, kEdge, kReplace };
  explicit Change(Kind k) : kind(k) {}
  Kind kind;
  KyDbEvalNodeId node = kKyDbEvalNullNodeId;  // kAddNode, kDropNode
  KyDbObjectId object;                        // kAddNode
  Node gone;                                  // kDropNode: the node with its edges
  // kDropNode: the other nodes' outgoing entries to it (the counts live on that side).
  std::vector<std::pair<KyDbEvalNodeId, Adjacent>> outOfOthers;
  bool detached = false;  // kDropNode: its object joined the detached ones
  KyDbEvalNodeId from = kKyDbEvalNullNodeId, to = kKyDbEvalNullNodeId;  // kEdge
  KyDbEvalEdgeKind edgeKind = KyDbEvalEdgeKind::kConnection;
  // Both counts are totals, not differences, so either direction just sets the one it needs. An
  // edge going from 2 references to 1 holds 2 and 1.
  int refsBefore = 0, refsAfter = 0;  // 0: no such edge
  // The edge's place in the order of making, kept so that undo puts it back at the same position
  // in its lists.
  std::uint32_t seq = 0;
  std::shared_ptr<const Snapshot> before, after;  // kReplace
};

// ---- Nodes ------------------------------------------------------------------------------------

const KyDbEvalGraph::Node* KyDbEvalGraph::find(KyDbEvalNodeId id) const {
  // The number is the index into nodes_, and a slot with a null object is vacant, as after a drop.
  // The pointer lasts until nodes_ is resized or replaced, so it must not be held across a commit.
  return id < nodes_.size() && !nodes_[id].object.isNull() ? &nodes_[id] : nullptr;
}

KyDbEvalGraph::Node* KyDbEvalGraph::find(KyDbEvalNodeId id) {
  return id < nodes_.size() && !nodes_[id].object.isNull() ? &nodes_[id] : nullptr;
}

Zelv::ErrorStatus KyDbEvalGraph::addNode(KyDbEvalExpr* node, KyDbEvalNodeId& id) {
  // Set first, so that a refused call leaves the null number.
  id = kKyDbEvalNullNodeId;
  if (!node) return Zelv::eNullObjectPointer;
  // The node enters the database with the graph as its owner, so the graph has to be there
  // already.
  if (isNewObject()) return Zelv::eNoDatabase;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!node->isNewObject()) return Zelv::eInvalidInput;
  // The largest number that can be filed is still given out; the next call is refused.
  if (nextId_ > kMaxNodeId) return Zelv::eOutOfMemory;
  KyDbObjectId objId;
  Zelv::ErrorStatus es = database()->addKyDbObject(objId, node, objectId());
  if (es != Zelv::eOk) return es;
  recordCertainChange();
  id = nextId_;
  // The number is not advanced here: apply does it, so that redo and undo move nextId_ the same
  // way.
  Change added{Change::kAddNode};
  added.node = id;
  added.object = objId;
  commit(std::move(added));
  // Told after the commit, so that nodeId and graphId already answer when the node asks.
  node->joinedGraph();
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::removeNode(KyDbEvalNodeId id) {
  assertReadEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!find(id)) return Zelv::eKeyNotFound;
  // Strict, so a neighbour held elsewhere refuses the removal. The node's object is not erased but
  // joins the detached ones, which the graph still owns.
  return dropNode(id, true, false);
}

Zelv::ErrorStatus KyDbEvalGraph::dropNode(KyDbEvalNodeId id, bool strict, bool erasing) {
  const Node* node = find(id);
  if (!node) return Zelv::eKeyNotFound;
  // Each neighbour is listed once even when several edges join the two nodes, and the node itself
  // is left out when it has an edge to itself.
  std::vector<KyDbEvalNodeId> neighbours;
  for (const auto* side : {&node->out, &node->in})
    for (const Adjacent& a : *side)
      if (a.other != id &&
          std::find(neighbours.begin(), neighbours.end(), a.other) == neighbours.end())
        neighbours.push_back(a.other);
  // Every neighbour is made writable before anything changes, so that a refusal changes nothing.
  std::vector<std::unique_ptr<InternalWrite>> others;
  for (KyDbEvalNodeId n : neighbours) {
    const KyDbObjectId obj = nodeObjectId(n);
    // An erased neighbour needs no notice and could not be opened in the usual way.
    if (obj.isErased()) continue;
    others.push_back(std::make_unique<InternalWrite>());
    if (Zelv::ErrorStatus es = others.back()->open(obj, strict); es != Zelv::eOk) return es;
  }
  // During an erase the graph may have been reached in place without being open for write. Its
  // image was then recorded by InternalWrite, so recording is skipped.
  if (isWriteEnabled()) recordCertainChange();
  for (auto& o : others) {
    auto* expr = KyDbEvalExpr::cast(o->get());
    if (!expr) continue;
    // A neighbour changed in place was journalled when it was reached; only one open for write
    // reports the change itself.
    if (!o->bypassed()) expr->connectionChanged();
    expr->dropConnectionsFrom(id);
  }
  Change dropped{Change::kDropNode};
  dropped.node = id;
  // A copy, because apply clears the slot while it still needs the edges and undo needs them
  // later.
  dropped.gone = nodes_[id];
  // Counts are kept on the outgoing side, so for incoming edges the source's own entries are saved
  // as well. Without them undo could bring the edges back but not their counts.
  for (const Adjacent& a : dropped.gone.in)
    if (const Node* n = find(a.other); n && a.other != id)
      for (const Adjacent& b : n->out)
        if (b.other == id && b.kind == a.kind) dropped.outOfOthers.emplace_back(a.other, b);
  // Without this record a removed but live object would be missing from the graph's owned ids.
  dropped.detached = !erasing && !dropped.gone.object.isErased();
  commit(std::move(dropped));
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::getNode(KyDbEvalNodeId id, KyDbEvalExpr*& node,
                                         KyDb::OpenMode mode) const {
  node = nullptr;
  const Node* n = find(id);
  if (!n) return Zelv::eKeyNotFound;
  return kydbOpenObject(node, n->object, mode);
}

KyDbObjectId KyDbEvalGraph::nodeObjectId(KyDbEvalNodeId id) const {
  const Node* n = find(id);
  return n ? n->object : KyDbObjectId::kNull;
}

// Open addressing with linear probing. The table's size is a power of two, which lets the mask
// stand for a remainder, and it is at most half full, so the search meets an empty slot when the
// object is absent.
KyDbEvalNodeId KyDbEvalGraph::nodeIdOf(KyDbObjectId nodeObject) const {
  if (byObject_.empty() || nodeObject.isNull()) return kKyDbEvalNullNodeId;
  const size_t mask = byObject_.size() - 1;
  for (size_t i = KyDbObjectIdHash()(nodeObject) & mask;; i = (i + 1) & mask) {
    const ObjectSlot& slot = byObject_[i];
    if (slot.object == nodeObject) return slot.node;
    if (slot.object.isNull()) return kKyDbEvalNullNodeId;
  }
}

void KyDbEvalGraph::indexObject(KyDbObjectId object, KyDbEvalNodeId node) {
  // Keeps the table at most half full. Sixteen slots take eight objects; the ninth makes 18 > 16
  // and the table grows to 32. The calls made while refilling do not grow it again, as the old
  // members fill at most a quarter of the new table.
  if (2 * (byObjectCount_ + 1) > byObject_.size()) {
    std::vector<ObjectSlot> old = std::move(byObject_);
    byObject_.assign(std::max<size_t>(16, 2 * old.size()), ObjectSlot());
    byObjectCount_ = 0;
    for (const ObjectSlot& s : old)
      if (!s.object.isNull()) indexObject(s.object, s.node);
  }
  const size_t mask = byObject_.size() - 1;
  size_t i = KyDbObjectIdHash()(object) & mask;
  while (!byObject_[i].object.isNull() && byObject_[i].object != object) i = (i + 1) & mask;
  // An object already present gets the new number and is not counted twice.
  if (byObject_[i].object.isNull()) ++byObjectCount_;
  byObject_[i] = {object, node};
}

// Removal shifts the later members of the probe run back, so that no run is broken.
void KyDbEvalGraph::unindexObject(KyDbObjectId object) {
  if (byObject_.empty()) return;
  const size_t mask = byObject_.size() - 1;
  size_t i = KyDbObjectIdHash()(object) & mask;
  // The empty slot that ends a probe run means the object was not indexed, and nothing changes.
  while (byObject_[i].object != object) {
    if (byObject_[i].object.isNull()) return;
    i = (i + 1) & mask;
  }
  byObject_[i] = ObjectSlot();
  --byObjectCount_;
  // For example, A and B have home 3 and sit at 3 and 4, and C sits at its home 5. Removing A
  // leaves a hole at 3; B moves there, since its home is not past the hole, and the hole is now 4.
  // C stays, because its home 5 lies after it. Without the shift, a search for B would stop at the
  // empty slot 3. When i > j the run has wrapped past the end of the table.
  for (size_t j = (i + 1) & mask; !byObject_[j].object.isNull(); j = (j + 1) & mask) {
    const size_t home = KyDbObjectIdHash()(byObject_[j].object) & mask;
    // The member at j may move to the hole at i when its home does not lie in (i, j].
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    byObject_[i] = byObject_[j];
    byObject_[j] = ObjectSlot();
    i = j;
  }
}

bool KyDbEvalGraph::hasNode(KyDbEvalNodeId id) const {
  return find(id) != nullptr;
}

void KyDbEvalGraph::getAllNodes(KyDbEvalNodeIdArray& ids) const {
  // The numbers come out ascending, because order_ is kept that way by adding, reading and undo
  // alike.
  ids.setLogicalLength(0);
  for (KyDbEvalNodeId id : order_) ids.append(id);
}

int KyDbEvalGraph::nodeCount() const {
  return static_cast<int>(order_.size());
}

// ---- Edges ------------------------------------------------------------------------------------

void KyDbEvalGraph::linkEdge(KyDbEvalNodeId from, KyDbEvalNodeId to, KyDbEvalEdgeKind kind,
                             int delta) {
  // Used when a filed graph is built up; edits go through setEdge instead. An edge is one entry in
  // the source's `out` and one in the target's `in`, and both must come and go together.
  Node& a = nodes_[from];
  auto out = std::find_if(a.out.begin(), a.out.end(),
                          [&](const Adjacent& e) { return e.other == to && e.kind == kind; });
  if (out != a.out.end()) {
    out->refs += delta;
    if (out->refs > 0) return;
    a.out.erase(out);
    std::erase_if(nodes_[to].in,
                  [&](const Adjacent& e) { return e.other == from && e.kind == kind; });
    return;
  }
  if (delta <= 0) return;
  const std::uint32_t seq = nextSeq_++;
  a.out.push_back({to, kind, seq, delta});
  // The count of 0 is a filler: the real count is on the outgoing side, and getIncomingEdges looks
  // it up there. The sequence number is the same on both sides.
  nodes_[to].in.push_back({from, kind, seq, 0});
}

Zelv::ErrorStatus KyDbEvalGraph::changeEdge(KyDbEvalNodeId from, KyDbEvalNodeId to,
                                            KyDbEvalEdgeKind kind, int delta, bool strict) {
  // Both ends must be nodes, and a reference can be taken from an existing edge of the same kind
  // alone.
  if (!hasNode(from) || !hasNode(to)) return Zelv::eKeyNotFound;
  if (delta < 0 && !hasEdge(from, to, kind)) return Zelv::eKeyNotFound;
  // The edge is stored in the graph, yet both nodes are made writable so that they can record the
  // change to their connections. For an edge from a node to itself `b` stays empty, and the loop
  // below passes over it.
  InternalWrite a, b;
  Zelv::ErrorStatus es = a.open(nodeObjectId(from), strict);
  if (es == Zelv::eOk && to != from) es = b.open(nodeObjectId(to), strict);
  // Nothing has been changed up to here, so a refusal leaves the graph and both nodes as they
  // were.
  if (es != Zelv::eOk) return es;
  for (InternalWrite* w : {&a, &b})
    if (w->get() && !w->bypassed())
      if (auto* expr = KyDbEvalExpr::cast(w->get())) expr->connectionChanged();
  if (isWriteEnabled()) recordCertainChange();
  Change edge{Change::kEdge};
  edge.from = from;
  edge.to = to;
  edge.edgeKind = kind;
  // A new edge takes the next number, while an existing one keeps its own through the loop below,
  // so changing a count does not move the edge in the order.
  edge.seq = nextSeq_;
  for (const Adjacent& e : nodes_[from].out)
    if (e.other == to && e.kind == kind) {
      edge.refsBefore = e.refs;
      edge.seq = e.seq;
    }
  // As linkEdge counts: the edge goes at 0 and is made only by a reference added.
  edge.refsAfter = std::max(0, edge.refsBefore + delta);
  if (edge.refsBefore == 0 && delta <= 0) edge.refsAfter = 0;
  // An unchanged count would add an empty step to the history, so it is not committed.
  if (edge.refsAfter != edge.refsBefore) commit(std::move(edge));
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::addEdge(KyDbEvalNodeId from, KyDbEvalNodeId to,
                                         KyDbEvalEdgeKind kind) {
  assertReadEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // Adding the same edge again raises its count, and it then takes as many removeEdge calls to
  // make it go.
  return changeEdge(from, to, kind, 1, true);
}

Zelv::ErrorStatus KyDbEvalGraph::removeEdge(KyDbEvalNodeId from, KyDbEvalNodeId to,
                                            KyDbEvalEdgeKind kind) {
  assertReadEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  return changeEdge(from, to, kind, -1, true);
}

bool KyDbEvalGraph::hasEdge(KyDbEvalNodeId from, KyDbEvalNodeId to) const {
  const Node* a = find(from);
  return a && std::any_of(a->out.begin(), a->out.end(),
                          [to](const Adjacent& e) { return e.other == to; });
}

bool KyDbEvalGraph::hasEdge(KyDbEvalNodeId from, KyDbEvalNodeId to, KyDbEvalEdgeKind kind) const {
  const Node* a = find(from);
  return a && std::any_of(a->out.begin(), a->out.end(),
                          [&](const Adjacent& e) { return e.other == to && e.kind == kind; });
}

int KyDbEvalGraph::edgeCount() const {
  size_t n = 0;
  // Edges are counted by their outgoing entries, so one with several references counts once.
  for (KyDbEvalNodeId id : order_) n += nodes_[id].out.size();
  return static_cast<int>(n);
}

namespace {

std::unique_ptr<KyDbEvalEdgeInfo> info(KyDbEvalNodeId from, const KyDbEvalGraph::Adjacent& e,
                                       int refs) {
  return std::make_unique<KyDbEvalEdgeInfo>(from, e.other, e.kind, refs);
}

}  // namespace

KyDbEvalEdgeInfoArray KyDbEvalGraph::edges() const {
  // The lists are ordered within each node alone, so the edges are gathered with their sequence
  // numbers and sorted to give the order of making over the whole graph. dwgOutFields files them
  // in this order.
  std::vector<std::pair<std::uint32_t, std::unique_ptr<KyDbEvalEdgeInfo>>> all;
  for (KyDbEvalNodeId id : order_)
    for (const Adjacent& e : nodes_[id].out) all.emplace_back(e.seq, info(id, e, e.refs));
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  KyDbEvalEdgeInfoArray out;
  for (auto& [seq, e] : all) out.push_back(std::move(e));
  return out;
}

Zelv::ErrorStatus KyDbEvalGraph::getOutgoingEdges(KyDbEvalNodeId id,
                                                  KyDbEvalEdgeInfoArray& edges) const {
  edges.clear();
  const Node* n = find(id);
  if (!n) return Zelv::eGraphNodeNotFound;
  for (const Adjacent& e : n->out) edges.push_back(info(id, e, e.refs));
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::getIncomingEdges(KyDbEvalNodeId id,
                                                  KyDbEvalEdgeInfoArray& edges) const {
  edges.clear();
  const Node* n = find(id);
  if (!n) return Zelv::eGraphNodeNotFound;
  for (const Adjacent& e : n->in) {
    // The source is a node for certain, because dropping a node takes its entries out of its
    // neighbours on both sides.
    const Node* src = find(e.other);
    int refs = 0;
    for (const Adjacent& o : src->out)
      if (o.other == id && o.kind == e.kind) refs = o.refs;
    edges.push_back(std::make_unique<KyDbEvalEdgeInfo>(e.other, id, e.kind, refs));
  }
  return Zelv::eOk;
}

namespace {

void appendOnce(KyDbEvalNodeIdArray& ids, KyDbEvalNodeId id) {
  // Two nodes can be joined by edges of several kinds; the neighbour is still listed once.
  int at = 0;
  if (!ids.find(id, at)) ids.append(id);
}

}  // namespace

Zelv::ErrorStatus KyDbEvalGraph::getOutgoing(KyDbEvalNodeId id, KyDbEvalNodeIdArray& to) const {
  to.setLogicalLength(0);
  const Node* n = find(id);
  if (!n) return Zelv::eGraphNodeNotFound;
  for (const Adjacent& e : n->out) appendOnce(to, e.other);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::getIncoming(KyDbEvalNodeId id, KyDbEvalNodeIdArray& from) const {
  from.setLogicalLength(0);
  const Node* n = find(id);
  if (!n) return Zelv::eGraphNodeNotFound;
  for (const Adjacent& e : n->in) appendOnce(from, e.other);
  return Zelv::eOk;
}

// ---- Activation -------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbEvalGraph::activate(const KyDbEvalNodeIdArray& initial,
                                          KyDbEvalNodeIdArray* activeSubgraph,
                                          KyDbEvalNodeIdArray* cycleNodes) const {
  // Both results and the kept list are emptied first, so a refused call does not leave those of an
  // earlier activation behind.
  if (activeSubgraph) activeSubgraph->setLogicalLength(0);
  if (cycleNodes) cycleNodes->setLogicalLength(0);
  active_.clear();
  if (initial.isEmpty()) return Zelv::eOk;
  // All starts are checked before the walk, which uses find without testing its result.
  for (KyDbEvalNodeId id : initial)
    if (!hasNode(id)) return Zelv::eGraphNodeNotFound;

  // Breadth first; `indexOf` numbers the reached nodes in the order they were reached. The
  // numbering lives in a scratch table by node number, stamped per activation, so that an
  // activation costs what it reaches, not what the graph holds.
  if (scratch_.size() < nodes_.size()) scratch_.resize(nodes_.size());
  // A slot counts when its stamp equals the present generation, so the table needs no clearing
  // between calls. Fresh slots carry 0, which is why 0 is skipped: when the counter wraps, the old
  // stamps are wiped and counting starts again at 1.
  if (++generation_ == 0) {
    std::fill(scratch_.begin(), scratch_.end(), std::make_pair(0u, 0));
    generation_ = 1;
  }
  auto indexOf = [&](KyDbEvalNodeId id) {
    const auto& slot = scratch_[id];
    return slot.first == generation_ ? slot.second : -1;
  };
  std::vector<KyDbEvalNodeId> reached;
  std::vector<char> isStart;
  reached.reserve(static_cast<size_t>(initial.length()) * 4);
  isStart.reserve(reached.capacity());
  // A start listed twice gets one index. All starts go in before the walk begins, so isStart is
  // settled by the time the edges are followed.
  auto reach = [&](KyDbEvalNodeId id, bool start) {
    const int at = indexOf(id);
    if (at < 0) {
      scratch_[id] = {generation_, static_cast<int>(reached.size())};
      reached.push_back(id);
      isStart.push_back(start);
    } else if (start) {
      isStart[static_cast<size_t>(at)] = 1;
    }
  };
  for (KyDbEvalNodeId id : initial) reach(id, true);
  // The list grows while it is walked, hence the index. A feedback edge is followed from a start
  // node alone: with start S and feedback edges S to A and A to B, A is reached but B is not.
  for (size_t i = 0; i < reached.size(); ++i) {
    const Node& n = *find(reached[i]);
    for (const Adjacent& e : n.out)
      if (e.kind != KyDbEvalEdgeKind::kFeedback || isStart[i]) reach(e.other, false);
  }
  const int count = static_cast<int>(reached.size());
  // Out-edges among the reached nodes that count for dependency (no feedback), by index, each
  // node's in one run of `succ` from `first[i]` to `first[i + 1]`.
  std::vector<int> succ, first(static_cast<size_t>(count) + 1, 0);
  bool selfEdge = false;
  std::vector<char> onSelf(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    // With edges 0 to 1, 0 to 2 and 1 to 2, `succ` is 1, 2, 2 and `first` is 0, 2, 3, 3. The
    // successors of 1 are then the entries from 2 up to 3, which is node 2.
    first[static_cast<size_t>(i)] = static_cast<int>(succ.size());
    for (const Adjacent& e : find(reached[static_cast<size_t>(i)])->out) {
      if (e.kind == KyDbEvalEdgeKind::kFeedback) continue;
      const int j = indexOf(e.other);
      if (j < 0) continue;
      // Left out of `succ`, where it would keep the node's own in-degree above zero, but
      // remembered so that the node is still reported as a cycle.
      if (j == i) {
        selfEdge = true;
        onSelf[static_cast<size_t>(i)] = 1;
        continue;
      }
      succ.push_back(j);
    }
  }
  first[static_cast<size_t>(count)] = static_cast<int>(succ.size());
  auto successors = [&](int i) {
    return std::span<const int>(succ.data() + first[static_cast<size_t>(i)],
                                succ.data() + first[static_cast<size_t>(i) + 1]);
  };

  // Kahn's order, seeded and tied in the order of reaching; what it cannot place lies on or
  // behind a cycle.
  std::vector<int> indegree(static_cast<size_t>(count), 0);
  // Two edges of different kinds between the same nodes count twice here and are taken off twice
  // below, so they balance.
  for (int j : succ) ++indegree[static_cast<size_t>(j)];
  std::vector<int> queue;
  for (int i = 0; i < count; ++i)
    if (indegree[static_cast<size_t>(i)] == 0) queue.push_back(i);
  std::vector<int> topo;
  for (size_t q = 0; q < queue.size(); ++q) {
    const int i = queue[q];
    topo.push_back(i);
    for (int j : successors(i))
      if (--indegree[static_cast<size_t>(j)] == 0) queue.push_back(j);
  }

  // An edge from a node to itself does not hold up the ordering, so it has to be asked for
  // separately.
  if (static_cast<int>(topo.size()) < count || selfEdge) {
    // Strongly connected components (Tarjan, without recursion) name the nodes on cycles.
    std::vector<int> low(static_cast<size_t>(count)), num(static_cast<size_t>(count), -1);
    std::vector<char> onStack(static_cast<size_t>(count), 0);
    std::vector<int> stack;
    // Stands in for the call stack: a node and the position of its next successor to visit. A long
    // chain of nodes then costs heap and not stack depth.
    std::vector<std::pair<int, size_t>> path;
    std::vector<KyDbEvalNodeId> cycle;
    int counter = 0;
    for (int root = 0; root < count; ++root) {
      if (num[static_cast<size_t>(root)] >= 0) continue;
      path.emplace_back(root, 0);
      while (!path.empty()) {
        // These refer into `path`, and pushing a successor may move its storage. That is why the
        // loop goes round at once after a push and does not use them again.
        auto& [v, next] = path.back();
        const size_t vi = static_cast<size_t>(v);
        if (next == 0 && num[vi] < 0) {
          num[vi] = low[vi] = counter++;
          stack.push_back(v);
          onStack[vi] = 1;
        }
        if (next < successors(v).size()) {
          const int w = successors(v)[next++];
          const size_t wi = static_cast<size_t>(w);
          if (num[wi] < 0)
            path.emplace_back(w, 0);
          else if (onStack[wi])
            low[vi] = std::min(low[vi], num[wi]);
          continue;
        }
        // The node is the first visited of its component, whose members are on the stack down to
        // it. With 0 to 1, 1 to 2 and 2 to 1, node 2 gets low 1, so 1 closes the component {2, 1}.
        // Node 0 then closes one of its own, which is no cycle.
        if (low[vi] == num[vi]) {
          std::vector<int> component;
          int w = -1;
          do {
            w = stack.back();
            stack.pop_back();
            onStack[static_cast<size_t>(w)] = 0;
            component.push_back(w);
          } while (w != v);
          if (component.size() > 1 || onSelf[vi])
            for (int c : component) cycle.push_back(reached[static_cast<size_t>(c)]);
        }
        // Copied before the pop, which ends the life of what `v` refers to.
        const int done = v;
        path.pop_back();
        if (!path.empty()) {
          const size_t pi = static_cast<size_t>(path.back().first);
          low[pi] = std::min(low[pi], low[static_cast<size_t>(done)]);
        }
      }
    }
    // Sorted by number, so the answer does not depend on where the walk began.
    std::sort(cycle.begin(), cycle.end());
    if (cycleNodes)
      for (KyDbEvalNodeId id : cycle) cycleNodes->append(id);
    if (activeSubgraph)
      for (KyDbEvalNodeId id : reached) activeSubgraph->append(id);
    // After a cycle the kept list is in the order of reaching, not of evaluation. It includes
    // nodes that merely lie behind the cycle, which cycleNodes leaves out.
    active_ = reached;
    return Zelv::eCyclicDependency;
  }

  // The initial nodes first, as the callers read "the start node, then what it drives".
  std::vector<char> placed(static_cast<size_t>(count), 0);
  // The starts keep the caller's order, even where an edge runs between them, and a repeated one
  // is placed once: 5, 5, 2 gives 5, 2. The others follow in dependency order.
  for (KyDbEvalNodeId id : initial) {
    char& p = placed[static_cast<size_t>(indexOf(id))];
    if (!p) active_.push_back(id);
    p = 1;
  }
  for (int i : topo)
    if (!isStart[static_cast<size_t>(i)]) active_.push_back(reached[static_cast<size_t>(i)]);
  if (activeSubgraph)
    for (KyDbEvalNodeId id : active_) activeSubgraph->append(id);
  return Zelv::eOk;
}

void KyDbEvalGraph::getActiveNodes(KyDbEvalNodeIdArray& ids) const {
  // Gives what the last activate call left, including the reached nodes after a cycle.
  ids.setLogicalLength(0);
  for (KyDbEvalNodeId id : active_) ids.append(id);
}

// ---- Undo -------------------------------------------------------------------------------------

void KyDbEvalGraph::commit(Change&& change) {
  apply(change, true);
  // Until an undo image has named a version, no one can ask for an earlier state, so the step is
  // applied and not kept.
  if (!imaged_) return;
  // The new version hangs under the present one, not under the newest. After 0, 1, 2 and an undo
  // back to 1, a change makes version 3 with parent 1, and 2 stays as a branch of its own.
  versions_.push_back(
      {version_, versions_[version_].depth + 1, std::make_shared<const Change>(std::move(change))});
  version_ = static_cast<std::uint32_t>(versions_.size() - 1);
}

namespace {

// Each list of a node's edges is kept in the order of making.
template <class Adj>
void insertBySeq(std::vector<Adj>& list, const Adj& e) {
  // Undo can bring back an edge from the middle: 3 put into 2, 5 gives 2, 3, 5.
  list.insert(std::lower_bound(list.begin(), list.end(), e,
                               [](const Adj& a, const Adj& b) { return a.seq < b.seq; }),
              e);
}

}  // namespace

// Sets the total instead of adding to it, so that apply can use it in both directions. A count of
// 0 removes the edge from both sides.
void KyDbEvalGraph::setEdge(const Change& c, int refs) {
  Node& a = nodes_[c.from];
  auto same = [&](KyDbEvalNodeId other) {
    return [&c, other](const Adjacent& e) { return e.other == other && e.kind == c.edgeKind; };
  };
  auto out = std::find_if(a.out.begin(), a.out.end(), same(c.to));
  if (refs == 0) {
    if (out == a.out.end()) return;
    a.out.erase(out);
    std::erase_if(nodes_[c.to].in, same(c.from));
    return;
  }
  if (out != a.out.end()) {
    out->refs = refs;
    return;
  }
  insertBySeq(a.out, Adjacent{c.to, c.edgeKind, c.seq, refs});
  insertBySeq(nodes_[c.to].in, Adjacent{c.from, c.edgeKind, c.seq, 0});
}

// Each step must be undone to exactly the state before it, numbering included, because the steps
// next to it on the path assume that state.
void KyDbEvalGraph::apply(const Change& c, bool forward) {
  switch (c.kind) {
    case Change::kAddNode:
      if (forward) {
        order_.push_back(c.node);
        if (nodes_.size() <= c.node) nodes_.resize(c.node + 1);
        nodes_[c.node].object = c.object;
        indexObject(c.object, c.node);
        nextId_ = c.node + 1;
      } else {
        // Steps are taken back in the reverse order of making, so this node is the last in order_
        // and popping is enough. Its number becomes free again for a change made from here.
        nodes_[c.node] = Node();
        unindexObject(c.object);
        order_.pop_back();
        nextId_ = c.node;
      }
      return;
    case Change::kDropNode: {
      const KyDbEvalNodeId id = c.node;
      if (forward) {
        // The node's edges to itself are passed over, since they vanish with its slot.
        for (const Adjacent& a : c.gone.out)
          if (a.other != id)
            std::erase_if(nodes_[a.other].in, [id](auto& b) { return b.other == id; });
        for (const Adjacent& a : c.gone.in)
          if (a.other != id)
            std::erase_if(nodes_[a.other].out, [id](auto& b) { return b.other == id; });
        nodes_[id] = Node();
        unindexObject(c.gone.object);
        // The binary search depends on order_ being ascending.
        order_.erase(std::lower_bound(order_.begin(), order_.end(), id));
        if (c.detached) detached_.push_back(c.gone.object);
      } else {
        // By the same reverse order, the object to take back is the last of the detached ones.
        if (c.detached) detached_.pop_back();
        order_.insert(std::lower_bound(order_.begin(), order_.end(), id), id);
        nodes_[id] = c.gone;
        indexObject(c.gone.object, id);
        // The neighbours' incoming entries are rebuilt from the node's own outgoing ones, and
        // their outgoing entries come from the saved copies, which carry the counts.
        for (const Adjacent& a : c.gone.out)
          if (a.other != id) insertBySeq(nodes_[a.other].in, Adjacent{id, a.kind, a.seq, 0});
        for (const auto& [other, e] : c.outOfOthers) insertBySeq(nodes_[other].out, e);
      }
      return;
    }
    case Change::kEdge:
      setEdge(c, forward ? c.refsAfter : c.refsBefore);
      // Only a step that made the edge used up a sequence number, so only such a step moves the
      // counter, forward or back.
      if (c.refsBefore == 0) nextSeq_ = forward ? c.seq + 1 : c.seq;
      return;
    case Change::kReplace:
      load(forward ? *c.after : *c.before);
      return;
  }
}

std::shared_ptr<const KyDbEvalGraph::Snapshot> KyDbEvalGraph::snapshot() const {
  return std::make_shared<const Snapshot>(Snapshot{nextId_, nextSeq_, order_, nodes_, detached_});
}

void KyDbEvalGraph::load(const Snapshot& state) {
  nextId_ = state.nextId;
  nextSeq_ = state.nextSeq;
  order_ = state.order;
  nodes_ = state.nodes;
  detached_ = state.detached;
  // The index is derived from the nodes, so it is made afresh to match the state just loaded.
  byObject_.clear();
  byObjectCount_ = 0;
  for (KyDbEvalNodeId id : order_) indexObject(nodes_[id].object, id);
}

// Up from the present version to the first one shared with the target, each step taken back,
// then down to the target, each step made again.
void KyDbEvalGraph::moveTo(std::uint32_t target) {
  // Example: versions 2 and 3 are both children of 1. Going from 2 to 3, step 2 is taken back,
  // which leads to 1; 3 is noted in `down`, its parent is 1 as well, and step 3 is then made.
  std::vector<std::uint32_t> down;
  std::uint32_t up = version_;
  while (versions_[target].depth > versions_[up].depth) {
    down.push_back(target);
    target = versions_[target].parent;
  }
  while (up != target) {
    if (versions_[up].depth >= versions_[target].depth) {
      apply(*versions_[up].change, false);
      up = versions_[up].parent;
    } else {
      down.push_back(target);
      target = versions_[target].parent;
    }
  }
  for (auto it = down.rbegin(); it != down.rend(); ++it) apply(*versions_[*it].change, true);
  // The first version noted is the target asked for. With none noted, the target was the present
  // version or one of its ancestors.
  version_ = down.empty() ? up : down.front();
}

// ---- Filing -----------------------------------------------------------------------------------

namespace {

bool validKind(std::int32_t k) {
  // Relies on the edge kinds having consecutive values from the first named here to the last; a
  // kind added outside that range would be refused on reading.
  return k >= static_cast<std::int32_t>(KyDbEvalEdgeKind::kConnection) &&
         k <= static_cast<std::int32_t>(KyDbEvalEdgeKind::kLookupColumn);
}

// An edge as it stands in the file, held until the whole graph has been checked.
struct FiledEdge {
  KyDbEvalNodeId from = 0, to = 0;
  std::int32_t kind = 0, refs = 0;
};

}  // namespace

Zelv::ErrorStatus KyDbEvalGraph::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  if (f->filerType() == KyDb::kUndoFiler) {
    // From here on commit keeps its steps, because the undo record holds just the version number
    // and needs the tree to find the state again.
    imaged_ = true;
    f->setFieldName("version");
    f->writeInt32(static_cast<std::int32_t>(version_));
    return f->filerStatus();
  }
  // A file holds live objects only.
  auto kept = [&](KyDbEvalNodeId id) { return !find(id)->object.isEffectivelyErased(); };
  std::vector<KyDbEvalNodeId> nodes;
  for (KyDbEvalNodeId id : order_)
    if (kept(id)) nodes.push_back(id);
  f->setFieldName("next node id");
  // Filed by itself, because the highest number may belong to a node that is gone: after 1, 2, 3
  // with 3 dropped, 4 is filed and 3 is not given out again.
  f->writeInt32(static_cast<std::int32_t>(nextId_));
  f->setFieldName("nodes");
  f->writeInt32(static_cast<std::int32_t>(nodes.size()));
  for (KyDbEvalNodeId id : nodes) {
    f->setFieldName("node id");
    f->writeInt32(static_cast<std::int32_t>(id));
    f->setFieldName("node");
    f->writeHardOwnershipId(find(id)->object);
  }
  KyDbEvalEdgeInfoArray edges = this->edges();
  // An edge goes when either end is not filed, since dwgInFields refuses one whose ends are not
  // among the nodes.
  std::erase_if(edges, [&](const auto& e) { return !kept(e->from()) || !kept(e->to()); });
  f->setFieldName("edges");
  f->writeInt32(static_cast<std::int32_t>(edges.size()));
  for (const auto& e : edges) {
    f->setFieldName("from");
    f->writeInt32(static_cast<std::int32_t>(e->from()));
    f->setFieldName("to");
    f->writeInt32(static_cast<std::int32_t>(e->to()));
    f->setFieldName("kind");
    f->writeInt32(static_cast<std::int32_t>(e->kind()));
    f->setFieldName("references");
    f->writeInt32(e->refCount());
  }
  std::vector<KyDbObjectId> detached;
  for (const KyDbObjectId& id : detached_)
    if (!id.isEffectivelyErased()) detached.push_back(id);
  f->setFieldName("detached");
  f->writeInt32(static_cast<std::int32_t>(detached.size()));
  // Filed as owned, because an object taken out of the graph without being erased still has the
  // graph as its owner.
  for (const KyDbObjectId& id : detached) f->writeHardOwnershipId(id);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbEvalGraph::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
  if (f->filerType() == KyDb::kUndoFiler) {
    // An undo record is a version number alone. It must name a version this graph holds, because
    // moveTo indexes the list with it unchecked.
    std::int32_t version = -1;
    f->setFieldName("version");
    f->readInt32(&version);
    if (f->filerStatus() == Zelv::eOk &&
        (version < 0 || static_cast<size_t>(version) >= versions_.size()))
      f->setError(Zelv::eBadDwgFile, L"expected a version of the graph");
    if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
    moveTo(static_cast<std::uint32_t>(version));
    return Zelv::eOk;
  }
  std::int32_t next = 0;
  f->setFieldName("next node id");
  f->readInt32(&next);
  if (f->filerStatus() == Zelv::eOk && next < 1)
    f->setError(Zelv::eBadDwgFile, L"expected a next node id of at least 1");
  std::vector<std::pair<KyDbEvalNodeId, KyDbObjectId>> nodes;
  KyDbEvalNodeId last = kKyDbEvalNullNodeId;
  kydbi::readList(f, nodes, "nodes", kMaxFiledItems, [&](auto& node) {
    std::int32_t id = 0;
    f->setFieldName("node id");
    f->readInt32(&id);
    // Ascending order also rules out duplicates, and order_ is filled in this order and searched
    // as sorted.
    if (f->filerStatus() == Zelv::eOk && (id <= static_cast<std::int32_t>(last) || id >= next))
      f->setError(Zelv::eBadDwgFile,
                  L"expected node ids in ascending order, each below the next node id");
    last = static_cast<KyDbEvalNodeId>(id);
    node.first = last;
    f->setFieldName("node");
    kydbi::readOwnedId(f, node.second, L"a node");
  });
  std::set<KyDbEvalNodeId> known;
  for (const auto& n : nodes) known.insert(n.first);
  // Source, target and kind together identify an edge; several references belong in its count and
  // not in a second entry.
  std::set<std::tuple<KyDbEvalNodeId, KyDbEvalNodeId, std::int32_t>> seen;
  std::vector<FiledEdge> edges;
  kydbi::readList(f, edges, "edges", kMaxFiledItems, [&](FiledEdge& edge) {
    std::int32_t a = 0, b = 0;
    f->setFieldName("from");
    f->readInt32(&a);
    f->setFieldName("to");
    f->readInt32(&b);
    f->setFieldName("kind");
    f->readInt32(&edge.kind);
    f->setFieldName("references");
    f->readInt32(&edge.refs);
    edge.from = static_cast<KyDbEvalNodeId>(a);
    edge.to = static_cast<KyDbEvalNodeId>(b);
    // After a read error the values mean nothing, and testing them would replace the filer's own
    // error.
    if (f->filerStatus() != Zelv::eOk) return;
    if (a < 1 || b < 1 || !known.count(edge.from) || !known.count(edge.to))
      f->setError(Zelv::eBadDwgFile, L"expected an edge between nodes of the graph");
    else if (!validKind(edge.kind) || edge.refs < 1)
      f->setError(Zelv::eBadDwgFile, L"expected an edge kind from 1 to 5 and a count of 1 or more");
    else if (!seen.insert({edge.from, edge.to, edge.kind}).second)
      f->setError(Zelv::eBadDwgFile, L"expected each edge once");
  });
  std::vector<KyDbObjectId> detached;
  kydbi::readList(f, detached, "detached", kMaxFiledItems,
                  [&](KyDbObjectId& id) { kydbi::readOwnedId(f, id, L"a detached node"); });
  // One check covers all the lists. The graph's own state has not been touched yet, so a bad file
  // leaves it as it was.
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  // Read into a state of its own first: a graph that the undo history names keeps its old state
  // as a step.
  std::shared_ptr<const Snapshot> before = imaged_ ? snapshot() : nullptr;
  nextId_ = static_cast<KyDbEvalNodeId>(next);
  // Edges are numbered afresh from 1 as they are linked below. They were filed in the order of
  // making, so that order holds although the numbers may differ.
  nextSeq_ = 1;
  order_.clear();
  // Sized by the highest number, not by the count, because numbers are indexes: nodes 2 and 10
  // need 11 slots.
  nodes_.assign(nodes.empty() ? 0 : nodes.back().first + 1, Node());
  byObject_.clear();
  byObjectCount_ = 0;
  for (const auto& [id, obj] : nodes) {
    order_.push_back(id);
    nodes_[id].object = obj;
    indexObject(obj, id);
  }
  for (const FiledEdge& e : edges)
    linkEdge(e.from, e.to, static_cast<KyDbEvalEdgeKind>(e.kind), e.refs);
  detached_ = std::move(detached);
  if (before) {
    // Committing loads the `after` snapshot over the state it was just taken from, which changes
    // nothing, and puts the step into the history.
    Change replaced{Change::kReplace};
    replaced.before = std::move(before);
    replaced.after = snapshot();
    commit(std::move(replaced));
  }
  return Zelv::eOk;
}

void KyDbEvalGraph::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbObject::getOwnedIds(ids);
  for (KyDbEvalNodeId id : order_) ids.push_back(find(id)->object);
  // Detached objects are listed as well, because they still belong to the graph.
  for (const KyDbObjectId& id : detached_)
    if (!id.isErased()) ids.push_back(id);
}

// ---- Classes ----------------------------------------------------------------------------------

namespace {

// A base class stands before the class derived from it.
const KyDbClassDef kClasses[] = {
    kydbClassWithMaker<KyDbEvalExpr>(L"KyDbEvalExpr", L"KyDbObject"),
    kydbClassWithMaker<KyDbEvalConnectable>(L"KyDbEvalConnectable", L"KyDbEvalExpr"),
    kydbClassWithMaker<KyDbEvalGraph>(L"KyDbEvalGraph", L"KyDbObject"),
};

void graphInit() {
  kydbRegisterClasses(kClasses);
}

void graphTerm() {
  kydbUnregisterClasses(kClasses);
}

// After the database's classes, before the block elements that derive from the node class.
KyHostSubsystemRegistrar gGraphSubsystem({"db-graph", 21, &graphInit, nullptr, nullptr, nullptr,
                                          &graphTerm});

}  // namespace
