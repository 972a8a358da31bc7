#include "ky/kydbevalgraph.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "db/KyDbInternal.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kyhost.h"

KY_RX_DEFINE_MEMBERS(KyDbEvalExpr)
KY_RX_DEFINE_MEMBERS(KyDbEvalGraph)

namespace {

// Numbers are filed as 32-bit signed values, so no number goes beyond their range.
constexpr KyDbEvalNodeId kMaxNodeId = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMaxFiledItems = 1 << 22;

bool badKey(const wchar_t* key) {
  return !key || !*key;
}

// A node opened for write for the length of an edit of its connections. A node its caller
// holds open for write already is used in place: the caller closes it.
class NodeForWrite {
 public:
  NodeForWrite() = default;
  NodeForWrite(const NodeForWrite&) = delete;
  NodeForWrite& operator=(const NodeForWrite&) = delete;
  ~NodeForWrite() {
    if (opened_) node_->close();
  }
  Zelv::ErrorStatus open(KyDbObjectId id) {
    KyDbObject* inPlace = id.isValid() ? id.stub()->obj : nullptr;
    if (inPlace && inPlace->isWriteEnabled() && !inPlace->isNewObject()) {
      node_ = KyDbEvalExpr::cast(inPlace);
      return node_ ? Zelv::eOk : Zelv::eWrongObjectType;
    }
    Zelv::ErrorStatus es = kydbOpenObject(node_, id, KyDb::kForWrite);
    opened_ = es == Zelv::eOk;
    return es;
  }
  KyDbEvalExpr* operator->() const { return node_; }
  KyDbEvalExpr* get() const { return node_; }

 private:
  KyDbEvalExpr* node_ = nullptr;
  bool opened_ = false;
};

}  // namespace

// ---- KyDbEvalExpr -----------------------------------------------------------------------------

KyDbObjectId KyDbEvalExpr::graphId() const {
  KyDbObjectId owner = ownerId();
  if (!owner.isValid() || !owner.stub()->obj) return KyDbObjectId::kNull;
  const KyDbEvalGraph* g = KyDbEvalGraph::cast(owner.stub()->obj);
  return g && g->nodeIdOf(objectId()) != kKyDbEvalNullNodeId ? owner : KyDbObjectId::kNull;
}

KyDbEvalNodeId KyDbEvalExpr::nodeId() const {
  KyDbObjectId owner = ownerId();
  if (!owner.isValid() || !owner.stub()->obj) return kKyDbEvalNullNodeId;
  const KyDbEvalGraph* g = KyDbEvalGraph::cast(owner.stub()->obj);
  return g ? g->nodeIdOf(objectId()) : kKyDbEvalNullNodeId;
}

void KyDbEvalExpr::connectionChanged() {
  recordCertainChange();
}

// ---- Reaching a graph -------------------------------------------------------------------------

Zelv::ErrorStatus KyDbEvalGraph::getGraph(const KyDbObject* owner, const wchar_t* key,
                                          KyDbEvalGraph*& graph, KyDb::OpenMode mode) {
  graph = nullptr;
  if (!owner) return Zelv::eNullObjectPointer;
  if (badKey(key)) return Zelv::eInvalidInput;
  KyDbObjectId dictId = owner->extensionDictionary();
  if (dictId.isNull() || dictId.isErased()) return Zelv::eKeyNotFound;
  KyDbDictionary* dict = nullptr;
  Zelv::ErrorStatus es = kydbOpenObject(dict, dictId, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  KyDbObjectId id;
  es = dict->getAt(key, id);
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
  es = getGraph(obj, key, graph, mode);
  obj->close();
  return es;
}

bool KyDbEvalGraph::hasGraph(KyDbObjectId owner, const wchar_t* key) {
  KyDbEvalGraph* g = nullptr;
  if (getGraph(owner, key, g, KyDb::kForRead) != Zelv::eOk) return false;
  g->close();
  return true;
}

Zelv::ErrorStatus KyDbEvalGraph::createGraph(KyDbObject* owner, const wchar_t* key,
                                             KyDbObjectId* graphId) {
  if (graphId) *graphId = KyDbObjectId::kNull;
  if (kydbHostFaultFires(KyDbHostStep::kCreateGraph)) return Zelv::eOutOfMemory;
  if (!owner) return Zelv::eNullObjectPointer;
  if (badKey(key)) return Zelv::eInvalidInput;
  if (owner->isNewObject()) return Zelv::eNoDatabase;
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
  if (es == Zelv::eOk && dict->has(key)) es = Zelv::eDuplicateKey;
  KyDbObjectId id;
  if (es == Zelv::eOk) {
    auto* g = new KyDbEvalGraph();
    es = dict->setAt(key, g, id);
    if (es == Zelv::eOk)
      g->close();
    else
      delete g;
  }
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
  for (const auto& n : g->nodes_) {
    if (n.second.isErased()) continue;
    KyDbObject* node = nullptr;
    es = kydbOpenKyDbObject(node, n.second, KyDb::kForWrite);
    if (es != Zelv::eOk) break;
    nodes.push_back(node);
  }
  if (es == Zelv::eOk)
    for (KyDbObject* node : nodes) node->erase();
  for (KyDbObject* node : nodes) node->close();
  if (es == Zelv::eOk) es = g->erase();
  g->close();
  return es;
}

Zelv::ErrorStatus KyDbEvalGraph::removeGraph(KyDbObjectId owner, const wchar_t* key) {
  KyDbObject* obj = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbObject(obj, owner, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  es = removeGraph(obj, key);
  obj->close();
  return es;
}

// ---- Nodes ------------------------------------------------------------------------------------

long KyDbEvalGraph::find(KyDbEvalNodeId id) const {
  auto it = std::lower_bound(nodes_.begin(), nodes_.end(), id,
                             [](const auto& n, KyDbEvalNodeId v) { return n.first < v; });
  return it != nodes_.end() && it->first == id ? static_cast<long>(it - nodes_.begin()) : -1;
}

Zelv::ErrorStatus KyDbEvalGraph::addNode(KyDbEvalExpr* node, KyDbEvalNodeId& id) {
  id = kKyDbEvalNullNodeId;
  if (!node) return Zelv::eNullObjectPointer;
  if (isNewObject()) return Zelv::eNoDatabase;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!node->isNewObject()) return Zelv::eInvalidInput;
  if (nextId_ > kMaxNodeId) return Zelv::eOutOfMemory;
  KyDbObjectId objId;
  Zelv::ErrorStatus es = database()->addKyDbObject(objId, node, objectId());
  if (es != Zelv::eOk) return es;
  assertWriteEnabled();
  id = nextId_++;
  nodes_.emplace_back(id, objId);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::removeNode(KyDbEvalNodeId id) {
  assertReadEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  long at = find(id);
  if (at < 0) return Zelv::eKeyNotFound;
  std::set<KyDbEvalNodeId> neighbours;
  for (const auto& e : edges_) {
    if (e.first == id) neighbours.insert(e.second);
    if (e.second == id) neighbours.insert(e.first);
  }
  // A node erased by other means leaves only its entry to drop.
  const KyDbObjectId nodeObj = nodes_[static_cast<size_t>(at)].second;
  const bool live = !nodeObj.isErased();
  NodeForWrite self;
  Zelv::ErrorStatus es = live ? self.open(nodeObj) : Zelv::eOk;
  if (es != Zelv::eOk) return es;
  std::vector<std::unique_ptr<NodeForWrite>> others;
  for (KyDbEvalNodeId n : neighbours) {
    if (nodeObjectId(n).isErased()) continue;
    others.push_back(std::make_unique<NodeForWrite>());
    es = others.back()->open(nodeObjectId(n));
    if (es != Zelv::eOk) return es;
  }
  // The graph keeps its state before the node goes: its filed state leaves erased nodes out.
  assertWriteEnabled();
  if (live && (es = self->erase()) != Zelv::eOk) return es;
  for (auto& o : others) o->get()->connectionChanged();
  std::erase_if(edges_, [id](const auto& e) { return e.first == id || e.second == id; });
  nodes_.erase(nodes_.begin() + at);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::getNode(KyDbEvalNodeId id, KyDbEvalExpr*& node,
                                         KyDb::OpenMode mode) const {
  node = nullptr;
  long at = find(id);
  if (at < 0) return Zelv::eKeyNotFound;
  return kydbOpenObject(node, nodes_[static_cast<size_t>(at)].second, mode);
}

KyDbObjectId KyDbEvalGraph::nodeObjectId(KyDbEvalNodeId id) const {
  long at = find(id);
  return at < 0 ? KyDbObjectId::kNull : nodes_[static_cast<size_t>(at)].second;
}

KyDbEvalNodeId KyDbEvalGraph::nodeIdOf(KyDbObjectId nodeObject) const {
  if (nodeObject.isNull()) return kKyDbEvalNullNodeId;
  for (const auto& n : nodes_)
    if (n.second == nodeObject) return n.first;
  return kKyDbEvalNullNodeId;
}

bool KyDbEvalGraph::hasNode(KyDbEvalNodeId id) const {
  return find(id) >= 0;
}

void KyDbEvalGraph::getAllNodes(KyDbEvalNodeIdArray& ids) const {
  ids.setLogicalLength(0);
  for (const auto& n : nodes_) ids.append(n.first);
}

int KyDbEvalGraph::nodeCount() const {
  return static_cast<int>(nodes_.size());
}

// ---- Edges ------------------------------------------------------------------------------------

bool KyDbEvalGraph::reaches(KyDbEvalNodeId from, KyDbEvalNodeId to) const {
  std::set<KyDbEvalNodeId> seen{from};
  std::vector<KyDbEvalNodeId> stack{from};
  while (!stack.empty()) {
    KyDbEvalNodeId n = stack.back();
    stack.pop_back();
    if (n == to) return true;
    for (const auto& e : edges_)
      if (e.first == n && seen.insert(e.second).second) stack.push_back(e.second);
  }
  return false;
}

Zelv::ErrorStatus KyDbEvalGraph::addEdge(KyDbEvalNodeId from, KyDbEvalNodeId to) {
  assertReadEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!hasNode(from) || !hasNode(to)) return Zelv::eKeyNotFound;
  if (hasEdge(from, to)) return Zelv::eDuplicateKey;
  if (reaches(to, from)) return Zelv::eCyclicDependency;
  NodeForWrite a, b;
  Zelv::ErrorStatus es = a.open(nodeObjectId(from));
  if (es == Zelv::eOk) es = b.open(nodeObjectId(to));
  if (es != Zelv::eOk) return es;
  a->connectionChanged();
  b->connectionChanged();
  assertWriteEnabled();
  edges_.emplace_back(from, to);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::removeEdge(KyDbEvalNodeId from, KyDbEvalNodeId to) {
  assertReadEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto it = std::find(edges_.begin(), edges_.end(), std::make_pair(from, to));
  if (it == edges_.end()) return Zelv::eKeyNotFound;
  NodeForWrite a, b;
  Zelv::ErrorStatus es = a.open(nodeObjectId(from));
  if (es == Zelv::eOk) es = b.open(nodeObjectId(to));
  if (es != Zelv::eOk) return es;
  a->connectionChanged();
  b->connectionChanged();
  assertWriteEnabled();
  edges_.erase(it);
  return Zelv::eOk;
}

bool KyDbEvalGraph::hasEdge(KyDbEvalNodeId from, KyDbEvalNodeId to) const {
  return std::find(edges_.begin(), edges_.end(), std::make_pair(from, to)) != edges_.end();
}

std::vector<std::pair<KyDbEvalNodeId, KyDbEvalNodeId>> KyDbEvalGraph::edges() const {
  return edges_;
}

int KyDbEvalGraph::edgeCount() const {
  return static_cast<int>(edges_.size());
}

Zelv::ErrorStatus KyDbEvalGraph::getOutgoing(KyDbEvalNodeId id, KyDbEvalNodeIdArray& to) const {
  to.setLogicalLength(0);
  if (!hasNode(id)) return Zelv::eKeyNotFound;
  for (const auto& e : edges_)
    if (e.first == id) to.append(e.second);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::getIncoming(KyDbEvalNodeId id, KyDbEvalNodeIdArray& from) const {
  from.setLogicalLength(0);
  if (!hasNode(id)) return Zelv::eKeyNotFound;
  for (const auto& e : edges_)
    if (e.second == id) from.append(e.first);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbEvalGraph::activate(const KyDbEvalNodeIdArray& from,
                                          KyDbEvalNodeIdArray& order) const {
  order.setLogicalLength(0);
  std::vector<KyDbEvalNodeId> starts;
  if (from.isEmpty())
    for (const auto& n : nodes_) starts.push_back(n.first);
  for (KyDbEvalNodeId id : from) {
    if (!hasNode(id)) return Zelv::eKeyNotFound;
    starts.push_back(id);
  }
  // Depth first with an explicit stack: a node is placed once all it leads to is placed, and
  // meeting a node still on the path is a cycle. The order is reversed at the end.
  enum : char { kNew, kOnPath, kDone };
  std::map<KyDbEvalNodeId, char> state;
  std::vector<KyDbEvalNodeId> post;
  for (KyDbEvalNodeId s : starts) {
    if (state[s] != kNew) continue;
    std::vector<std::pair<KyDbEvalNodeId, size_t>> path{{s, 0}};
    state[s] = kOnPath;
    while (!path.empty()) {
      auto& [n, next] = path.back();
      bool descended = false;
      while (next < edges_.size()) {
        const auto& e = edges_[next++];
        if (e.first != n) continue;
        char& st = state[e.second];
        if (st == kOnPath) return Zelv::eCyclicDependency;
        if (st == kDone) continue;
        st = kOnPath;
        path.emplace_back(e.second, 0);
        descended = true;
        break;
      }
      if (descended) continue;
      state[n] = kDone;
      post.push_back(n);
      path.pop_back();
    }
  }
  for (auto it = post.rbegin(); it != post.rend(); ++it) order.append(*it);
  return Zelv::eOk;
}

// ---- Filing -----------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbEvalGraph::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  // A file holds live nodes only; the undo history keeps erased ones in place for an undone
  // erase, as a dictionary does.
  const bool all = f->filerType() == KyDb::kUndoFiler;
  std::vector<std::pair<KyDbEvalNodeId, KyDbObjectId>> nodes;
  for (const auto& n : nodes_)
    if (all || !n.second.isEffectivelyErased()) nodes.push_back(n);
  auto kept = [&](KyDbEvalNodeId id) {
    return std::any_of(nodes.begin(), nodes.end(), [id](const auto& n) { return n.first == id; });
  };
  std::vector<std::pair<KyDbEvalNodeId, KyDbEvalNodeId>> edges;
  for (const auto& e : edges_)
    if (all || (kept(e.first) && kept(e.second))) edges.push_back(e);
  f->setFieldName("next node id");
  f->writeInt32(static_cast<std::int32_t>(nextId_));
  f->setFieldName("nodes");
  f->writeInt32(static_cast<std::int32_t>(nodes.size()));
  for (const auto& n : nodes) {
    f->setFieldName("node id");
    f->writeInt32(static_cast<std::int32_t>(n.first));
    f->setFieldName("node");
    f->writeHardOwnershipId(n.second);
  }
  f->setFieldName("edges");
  f->writeInt32(static_cast<std::int32_t>(edges.size()));
  for (const auto& e : edges) {
    f->setFieldName("from");
    f->writeInt32(static_cast<std::int32_t>(e.first));
    f->setFieldName("to");
    f->writeInt32(static_cast<std::int32_t>(e.second));
  }
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbEvalGraph::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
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
  std::set<std::pair<KyDbEvalNodeId, KyDbEvalNodeId>> seen;
  std::vector<std::pair<KyDbEvalNodeId, KyDbEvalNodeId>> edges;
  kydbi::readList(f, edges, "edges", kMaxFiledItems, [&](auto& edge) {
    std::int32_t a = 0, b = 0;
    f->setFieldName("from");
    f->readInt32(&a);
    f->setFieldName("to");
    f->readInt32(&b);
    edge = {static_cast<KyDbEvalNodeId>(a), static_cast<KyDbEvalNodeId>(b)};
    if (f->filerStatus() != Zelv::eOk) return;
    if (a < 1 || b < 1 || !known.count(edge.first) || !known.count(edge.second))
      f->setError(Zelv::eBadDwgFile, L"expected an edge between nodes of the graph");
    else if (!seen.insert(edge).second)
      f->setError(Zelv::eBadDwgFile, L"expected each edge once");
  });
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  nextId_ = static_cast<KyDbEvalNodeId>(next);
  nodes_ = std::move(nodes);
  edges_ = std::move(edges);
  return Zelv::eOk;
}

void KyDbEvalGraph::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbObject::getOwnedIds(ids);
  for (const auto& n : nodes_) ids.push_back(n.second);
}

// ---- Classes ----------------------------------------------------------------------------------

namespace {

template <class T>
KyRxObject* make() {
  return new T();
}

void graphInit() {
  KyDbEvalExpr::gpDesc =
      newKyRxClass(L"KyDbEvalExpr", L"KyDbObject", 0, 0, 0, &make<KyDbEvalExpr>, nullptr, nullptr);
  KyDbEvalGraph::gpDesc = newKyRxClass(L"KyDbEvalGraph", L"KyDbObject", 0, 0, 0,
                                       &make<KyDbEvalGraph>, nullptr, nullptr);
  kyrxBuildClassHierarchy();
}

void graphTerm() {
  for (KyRxClass** slot : {&KyDbEvalGraph::gpDesc, &KyDbEvalExpr::gpDesc}) {
    if (*slot) deleteKyRxClass(*slot);
    *slot = nullptr;
  }
}

// After the database's classes, before the block elements that derive from the node class.
KyHostSubsystemRegistrar gGraphSubsystem({"db-graph", 21, &graphInit, nullptr, nullptr, nullptr,
                                          &graphTerm});

}  // namespace
