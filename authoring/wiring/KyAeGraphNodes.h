// Reading a graph's nodes as the wiring and the queries do: through the graph's node query, so
// that a node held open elsewhere counts as one that cannot be read.
#pragma once

#include "ky/kydb.h"
#include "ky/kydbevalgraph.h"

// The object of the node, opened for read and closed again; null when it does not open.
inline KyDbObjectId kyAeNodeObjectId(const KyDbEvalGraph* graph, KyDbEvalNodeId id) {
  KyDbEvalExpr* node = nullptr;
  if (!graph || graph->getNode(id, node, KyDb::kForRead) != Zelv::eOk) return KyDbObjectId::kNull;
  const KyDbObjectId object = node->objectId();
  node->close();
  return object;
}

// Whether the id's object is of the class or derives from it, read without opening it.
inline bool kyAeIsKindOf(KyDbObjectId id, const KyRxClass* cls) {
  return !id.isNull() && id.objectClass() && id.objectClass()->isDerivedFrom(cls);
}
