// What the dynamic-block family shares inside the host: internal updates of the graph's
// structure that bypass the open protocol where they must not fail, and stay journalled.
#pragma once

#include "ky/kydbevalgraph.h"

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

}  // namespace kydbdyn
