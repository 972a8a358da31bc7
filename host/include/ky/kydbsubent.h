// Subentities: paths to an edge, a vertex or an axis of an entity, also inside nested block
// references, and the protocol extensions that answer their geometry.
//
// Subentity ids are (type, index) with indexes from 1, stable for the entity's kind:
//   line            edge 1 (line segment); vertices 1 start, 2 end, 3 mid
//   arc             edge 1 (open circular arc); vertices 1 start, 2 end, 3 centre, 4 mid
//   circle          edge 1 (closed circular arc); vertex 1 centre
//   polyline (n)    edge i = segment i (line segment, or circular arc for a bulge); vertex i the
//                   i-th vertex, n + i the midpoint of segment i, 2n + i the centre of arc
//                   segment i
//   text, attribute definition, attribute
//                   vertex 1 insertion point; axis 1 the baseline (line segment, as long as the
//                   text's extents)
//   block reference vertex 1 insertion point; picks go into its nested entities
#pragma once

#include <cstdint>
#include <vector>

#include "ky/kydb.h"
#include "ky/kygecurve.h"
#include "ky/kyrx.h"

class KyDbEntity;

namespace KyDb {
enum SubentType {
  kNullSubentType = 0,
  kFaceSubentType = 1,
  kEdgeSubentType = 2,
  kVertexSubentType = 3,
  kAxisSubentType = 6,
};
}  // namespace KyDb

class KY_HOST_API KyDbSubentId {
 public:
  KyDbSubentId() = default;
  KyDbSubentId(KyDb::SubentType type, std::int64_t index) : type_(type), index_(index) {}
  KyDb::SubentType type() const { return type_; }
  std::int64_t index() const { return index_; }
  void setType(KyDb::SubentType t) { type_ = t; }
  void setIndex(std::int64_t i) { index_ = i; }
  bool isNull() const { return type_ == KyDb::kNullSubentType; }
  bool operator==(const KyDbSubentId& o) const { return type_ == o.type_ && index_ == o.index_; }
  bool operator!=(const KyDbSubentId& o) const { return !(*this == o); }
  static const KyDbSubentId kNull;

 private:
  KyDb::SubentType type_ = KyDb::kNullSubentType;
  std::int64_t index_ = 0;
};
inline const KyDbSubentId KyDbSubentId::kNull{};

// The object ids from the outermost block reference to the picked entity, and the subentity.
class KY_HOST_API KyDbFullSubentPath {
 public:
  KyDbFullSubentPath() = default;
  KyDbFullSubentPath(KyDbObjectId entity, KyDb::SubentType type, std::int64_t index);
  KyDbFullSubentPath(KyDbObjectId entity, const KyDbSubentId& id);
  KyDbFullSubentPath(const KyDbObjectIdArray& ids, const KyDbSubentId& id);
  KyDbObjectIdArray& objectIds() { return ids_; }
  const KyDbObjectIdArray& objectIds() const { return ids_; }
  KyDbSubentId& subentId() { return sub_; }
  const KyDbSubentId& subentId() const { return sub_; }
  // The picked entity, the last id; null for an empty path.
  KyDbObjectId entityId() const;
  bool operator==(const KyDbFullSubentPath& o) const;
  bool operator!=(const KyDbFullSubentPath& o) const { return !(*this == o); }

 private:
  KyDbObjectIdArray ids_;
  KyDbSubentId sub_;
};
typedef KyArray<KyDbFullSubentPath> KyDbFullSubentPathArray;

// An object reached through a path of block references: the leaf and the references above it.
class KY_HOST_API KyDbCompoundObjectId {
 public:
  KyDbCompoundObjectId() = default;
  // The ids from the outermost reference to the leaf. eNullObjectId for an empty path or a
  // null id in it; eAmbiguousInput (4) when the path cannot be followed: an id before the last
  // that is no block reference, or an id that does not lie in the block of the reference
  // before it, or that does not open; eWrongObjectType when `db` is given and the path lies in
  // another database. The compound id is unchanged on failure.
  Zelv::ErrorStatus setFullPath(const KyDbObjectIdArray& ids, KyDbDatabase* db = nullptr);
  Zelv::ErrorStatus getFullPath(KyDbObjectIdArray& ids) const;
  KyDbObjectId leafId() const;
  KyDbObjectId topId() const;
  bool isEmpty() const { return path_.isEmpty(); }
  void setEmpty() { path_.removeAll(); }
  bool operator==(const KyDbCompoundObjectId& o) const;

 private:
  KyDbObjectIdArray path_;
};

// What an entity class answers about its subentities; attached to each class that has them.
// Every operation answers eInvalidInput for a subentity the entity does not have, and
// eNotApplicable where the class has no such operation.
class KY_HOST_API KyDbAssocPersSubentIdPE : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbAssocPersSubentIdPE);

 public:
  // Every subentity of a type, in index order.
  virtual Zelv::ErrorStatus getAllSubentities(const KyDbEntity* ent, KyDb::SubentType type,
                                              std::vector<KyDbSubentId>& ids) const;
  // The vertices at an edge's start and end (null where there is none, as for a circle) and
  // its other vertices.
  virtual Zelv::ErrorStatus getEdgeVertexSubentities(const KyDbEntity* ent,
                                                     const KyDbSubentId& edge, KyDbSubentId& start,
                                                     KyDbSubentId& end,
                                                     std::vector<KyDbSubentId>& others) const;
  virtual Zelv::ErrorStatus getVertexSubentityGeometry(const KyDbEntity* ent,
                                                       const KyDbSubentId& vertex,
                                                       KyGePoint3d& p) const;
  // The curve of an edge or an axis, new; the caller deletes it.
  virtual Zelv::ErrorStatus getEdgeSubentityGeometry(const KyDbEntity* ent,
                                                     const KyDbSubentId& edge,
                                                     KyGeCurve3d*& curve) const;
  // The transform from the picked entity's coordinates to those of the path's outermost space:
  // the product of the block transforms of the references along the path (the identity for a
  // path of one id). `ent` is the outermost entity of the path.
  virtual Zelv::ErrorStatus getTransformOfPath(const KyDbEntity* ent,
                                               const KyDbFullSubentPath& path,
                                               KyGeMatrix3d& m) const;
  // True for block references: a pick selects an entity inside.
  virtual bool picksGoIntoNestedEntities(const KyDbEntity* ent) const;
};

// Whether an entity may take part in an associative action.
class KY_HOST_API KyDbAssocDependencyPE : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbAssocDependencyPE);

 public:
  // Refuses proxies and entities of external references; every other entity is allowed, for
  // any action class, reading or writing.
  virtual bool isDependencyAllowed(const KyDbObject* obj, bool isWriteDependency,
                                   const KyRxClass* actionClass,
                                   const KyDbFullSubentPath* subentPath,
                                   const KyRxObject* additionalInfo) const;
};
