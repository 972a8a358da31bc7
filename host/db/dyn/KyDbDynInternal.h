// What the dynamic-block family shares inside the host: internal updates of the graph's
// structure that bypass the open protocol where they must not fail, and stay journalled.
#pragma once

#include "db/KyDbInternal.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbfiler.h"

namespace kydbdyn {

// Makes an object writable for an internal update. An object its caller holds open for write
// is changed in place. Otherwise it is opened for write; when that fails and the update must
// not (`strict` false: the erase cascade, a connection), the object held elsewhere has its
// filed state journalled and is changed in place, so that undo still takes the change back.
class InternalWrite {
 public:
  InternalWrite() = default;
  InternalWrite(const InternalWrite&) = delete;
  InternalWrite& operator=(const InternalWrite&) = delete;
  ~InternalWrite();
  Zelv::ErrorStatus open(KyDbObjectId id, bool strict);
  KyDbObject* get() const { return obj_; }
  bool bypassed() const { return bypass_; }

 private:
  KyDbObject* obj_ = nullptr;
  bool opened_ = false;
  bool bypass_ = false;
};

// A new node joins the graph (opened for write for it, in place when open already); the node
// stays open for write.
Zelv::ErrorStatus addNode(KyDbObjectId graph, KyDbEvalExpr* node, KyDbEvalNodeId& id);
// One reference more on the edge, never refused for the nodes being held elsewhere.
Zelv::ErrorStatus addEdge(KyDbObjectId graph, KyDbEvalNodeId from, KyDbEvalNodeId to,
                          KyDbEvalEdgeKind kind);
// References added (delta > 0) or taken away, the same way; 22 when a reference to take away is
// not there.
Zelv::ErrorStatus changeEdge(KyDbObjectId graph, KyDbEvalNodeId from, KyDbEvalNodeId to,
                             KyDbEvalEdgeKind kind, int delta);

// Lists of references the elements keep (selections, visibility states): a count, then the
// members; a count read is refused above kMaxListItems before anything is allocated.
constexpr std::int32_t kMaxListItems = 1 << 20;
inline void writeIds(KyDbDwgFiler* f, const std::vector<KyDbObjectId>& ids, const char* count,
                     const char* member) {
  f->setFieldName(count);
  f->writeInt32(static_cast<std::int32_t>(ids.size()));
  f->setFieldName(member);
  for (const KyDbObjectId& id : ids) f->writeSoftPointerId(id);
}
inline void readIds(KyDbDwgFiler* f, std::vector<KyDbObjectId>& ids, const char* count,
                    const char* member) {
  kydbi::readList(f, ids, count, kMaxListItems, [&](KyDbObjectId& id) {
    f->setFieldName(member);
    f->readSoftPointerId(&id);
  });
}

}  // namespace kydbdyn
