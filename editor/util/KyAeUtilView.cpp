#include "editor/util/KyAeUtilView.h"

#include "KyAeResIds.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilHost.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "ky/kyap.h"
#include "ky/kydbanno.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbsymutil.h"
#include "ky/kydbundo.h"
#include "ky/kyed.h"

namespace {

using KyAeUtil::sameNoCase;
using KyAeUtil::workingDb;

// A side of the extents no longer than this is no size to zoom to.
constexpr double kNoViewSize = 1e-10;
constexpr wchar_t kDxfExtension[] = L".DXF";

// EXTMIN or EXTMAX; false when it is not a finite point.
bool readPoint(const wchar_t* var, KyGePoint3d& p) {
  const std::optional<KyGePoint3d> read = KyAeUtil::readVarAs<KyGePoint3d>(var);
  if (!read) return false;
  p = *read;
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool isStretchAction(const KyDbObject* obj) {
  return obj && (obj->isKindOf(KyDbBlockStretchActionEntity::desc()) ||
                 obj->isKindOf(KyDbBlockPolarStretchActionEntity::desc()));
}

bool isStretchAction(KyDbObjectId id) {
  KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
  return ent.openStatus() == Zelv::eOk && isStretchAction(ent.object());
}

// Sets the frame flag of a stretch action under the caller's document lock; a locked layer is
// unlocked for the open only. False when the entity cannot be had for write or is no stretch.
bool writeFrameFlag(KyDbObjectId id, bool show) {
  KyDbEntity* ent = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbEntity(ent, id, KyDb::kForWrite);
  if (es == Zelv::eOnLockedLayer) es = KyAeUtil::openForWriteOnLockedLayer(ent, id);
  if (es != Zelv::eOk) return false;
  if (auto* stretch = KyDbBlockStretchActionEntity::cast(ent))
    es = stretch->setShowStretchFrame(show);
  else if (auto* polar = KyDbBlockPolarStretchActionEntity::cast(ent))
    es = polar->setShowStretchFrame(show);
  else
    es = Zelv::eNotApplicable;
  ent->close();
  return es == Zelv::eOk;
}

// Every node of the graph that opens passes the test; nodes that do not open are handed to it
// as null. Answers whether any node made the test answer true.
template <class Test>
bool anyNode(const KyDbEvalGraph& graph, Test test) {
  KyDbEvalNodeIdArray nodes;
  graph.getAllNodes(nodes);
  for (int i = 0; i < nodes.length(); ++i) {
    KyDbEvalExpr* node = nullptr;
    if (graph.getNode(nodes[i], node, KyDb::kForRead) != Zelv::eOk) node = nullptr;
    const bool hit = test(node);
    if (node) node->close();
    if (hit) return true;
  }
  return false;
}

}  // namespace

int KyAeUtil::regenAllEntities(KyDbDatabase* db, bool dragging) {
  if (!db || dragging) return 0;
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->modelSpaceId(), KyDb::kForRead);
  if (space.openStatus() != Zelv::eOk) return 0;
  // Sized once for the whole space: a large drawing is not copied step by step.
  std::vector<KyDbObjectId> ids = space->entityIds();
  if (!ids.empty()) kydbQueueForRegen(ids.data(), static_cast<int>(ids.size()));
  return static_cast<int>(ids.size());
}

Zelv::ErrorStatus KyAeUtil::getOrCreateLinetypeRecord(const wchar_t* name, KyDbObjectId& id,
                                                      bool dashed) {
  KyDbDatabase* db = workingDb();
  if (!db) return Zelv::eNoDatabase;
  if (!name || !*name) return Zelv::eInvalidInput;
  KyDbLinetypeTable* table = nullptr;
  Zelv::ErrorStatus es = db->getSymbolTable(table, KyDb::kForWrite);
  if (es != Zelv::eOk) return es;
  KyDbObjectId found;
  if (table->getAt(name, found, true) == Zelv::eOk) {
    table->close();
    if (!found.isErased()) {
      id = found;
      return Zelv::eOk;
    }
    // The callers erase the record after each use: the next use gets it back, not erased.
    KyDbObject* rec = nullptr;
    es = kydbOpenKyDbObject(rec, found, KyDb::kForWrite, true);
    if (es != Zelv::eOk) return es;
    es = rec->erase(false);
    rec->close();
    if (es == Zelv::eOk) id = found;
    return es;
  }
  auto rec = std::make_unique<KyDbLinetypeTableRecord>();
  rec->setName(name);
  rec->setPatternLength(dashed ? 0.2 : 0.25);
  rec->setNumDashes(2);
  rec->setDashLengthAt(0, dashed ? 0.2 : 0.0);
  rec->setDashLengthAt(1, dashed ? -0.2 : -0.25);
  KyDbObjectId made;
  es = table->add(made, rec.get());
  // Added, the record belongs to the database; refused, it goes with the pointer.
  if (es == Zelv::eOk) {
    rec.release()->close();
    id = made;
  }
  table->close();
  return es;
}

Zelv::ErrorStatus KyAeUtil::getOrCreateLinetype(const wchar_t* name, KyDbObjectId& id,
                                                bool dashed) {
  KyDbDatabase* db = workingDb();
  if (!db) return Zelv::eNoDatabase;
  KyDbUndoRecordingOff off(db);
  return getOrCreateLinetypeRecord(name, id, dashed);
}

const KyApDocument::View* KyAeUtil::currentViewport() {
  return kyedCurrentViewport();
}

bool KyAeUtil::getCurrentView(KyGePoint2d& centre, double& width, double& height,
                              KyGeVector3d& direction, double& twist, KyGePoint3d& target) {
  KyEdViewRecord v;
  if (kyedGetCurrentView(v) != KyRt::kNorm) return false;
  centre = v.centerPoint();
  width = v.width();
  height = v.height();
  direction = v.viewDirection();
  twist = v.viewTwist();
  target = v.target();
  return true;
}

bool KyAeUtil::setCurrentView(const KyGePoint2d& centre, double width, double height,
                              const KyGeVector3d& direction, double twist,
                              const KyGePoint3d& target) {
  KyEdViewRecord v;
  if (kyedGetCurrentView(v) != KyRt::kNorm) return false;
  v.setCenterPoint(centre);
  v.setWidth(width);
  v.setHeight(height);
  v.setViewDirection(direction);
  v.setViewTwist(twist);
  v.setTarget(target);
  return kyedSetCurrentView(v) == KyRt::kNorm;
}

bool KyAeUtil::zoomToExtents(bool useExtents, double factor) {
  KyEdViewRecord v;
  if (kyedGetCurrentView(v) != KyRt::kNorm) return false;
  KyGePoint2d centre{0, 0};
  KyGePoint3d lo, hi;
  // Extents never set read as an inverted box; a single point has no size to show. Either
  // only centres the view.
  if (useExtents && std::isfinite(factor) && factor > 0 && readPoint(L"EXTMIN", lo) &&
      readPoint(L"EXTMAX", hi) && lo.x <= hi.x && lo.y <= hi.y) {
    lo.z = hi.z = 0;
    KyGePoint3d a, b;
    if (kyedTrans(lo, 0, 2, a) == KyRt::kNorm && kyedTrans(hi, 0, 2, b) == KyRt::kNorm) {
      centre = {(a.x + b.x) / 2, (a.y + b.y) / 2};
      double w = std::fabs(b.x - a.x) * factor, h = std::fabs(b.y - a.y) * factor;
      if (w > kNoViewSize || h > kNoViewSize) {
        v.setWidth(w > kNoViewSize ? w : h);
        v.setHeight(h > kNoViewSize ? h : w);
      }
    }
  }
  v.setCenterPoint(centre);
  kyedSetCurrentView(v);
  return true;
}

bool KyAeUtil::blockExtents(const wchar_t* name, KyDbExtents& ext, bool& hasAttributeDefinitions) {
  KyDbDatabase* db = workingDb();
  if (!db || !name) return false;
  KyDbBlockTable* table = nullptr;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return false;
  KyDbObjectId btrId;
  Zelv::ErrorStatus es = table->getAt(name, btrId);
  table->close();
  if (es != Zelv::eOk) return false;
  KyDbObjectPointer<KyDbBlockTableRecord> btr(btrId, KyDb::kForRead);
  if (btr.openStatus() != Zelv::eOk) return false;
  KyGeVector3d shift = KyGePoint3d{0, 0, 0} - btr->origin();
  KyGeMatrix3d move = KyGeMatrix3d::translation(shift);
  bool any = false;
  for (const KyDbObjectId& id : btr->entityIds()) {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk) continue;
    if (!hasAttributeDefinitions && ent->isKindOf(KyDbAttributeDefinition::desc()))
      hasAttributeDefinitions = true;
    KyDbExtents e;
    es = ent->getGeomExtents(e);
    if (es == Zelv::eNullHandle || es == Zelv::eInvalidExtents) continue;
    if (es != Zelv::eOk) break;
    if (!shift.isEqualTo(KyGeVector3d{0, 0, 0})) e.transformBy(move);
    if (any) {
      ext.addExt(e);
    } else {
      ext = e;
      any = true;
    }
  }
  return any;
}

bool KyAeUtil::blockExists(const wchar_t* name, KyDbDatabase* db) {
  if (!db) db = workingDb();
  if (!db || !name) return false;
  KyDbBlockTable* table = nullptr;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return false;
  bool has = table->has(name);
  table->close();
  return has;
}

bool KyAeUtil::isEditableBlockName(const wchar_t* name) {
  KyDbDatabase* db = workingDb();
  if (!db || !name || !*name) return false;
  if (sameNoCase(name, KyDb::kModelSpace)) return true;
  KyDbBlockTable* table = nullptr;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return false;
  KyDbObjectId id;
  Zelv::ErrorStatus es = table->getAt(name, id);
  table->close();
  if (es != Zelv::eOk) return name[0] != L'*';  // the edit makes it; "*" names are the host's
  KyDbObjectPointer<KyDbBlockTableRecord> btr(id, KyDb::kForRead);
  if (btr.openStatus() != Zelv::eOk) return false;
  // A layout would bring its viewports into the edit; the others belong to other drawings.
  return !btr->isFromExternalReference() && !btr->isAnonymous() && !btr->isDependent() &&
         !btr->isLayout();
}

bool KyAeUtil::isDxfPath(const wchar_t* path) {
  if (!path) return false;
  std::wstring p(path);
  const size_t n = std::char_traits<wchar_t>::length(kDxfExtension);
  if (p.size() < n) return false;
  return sameNoCase(p.substr(p.size() - n).c_str(), kDxfExtension);
}

bool KyAeUtil::validateBlockName(CString& name, unsigned& messageId, CString& badCharacters) {
  messageId = 0;
  badCharacters = L"";
  if (name.IsEmpty()) {
    messageId = KyAeRes::kStrBlockNameEmpty;
    return false;
  }
  if (sameNoCase(name, KyDb::kModelSpace)) return true;
  KyDbDatabase* db = workingDb();
  const bool compat = KyDbSymbolUtilities::compatibilityMode(db);
  std::wstring rewritten = name.GetString();
  if (KyDbSymbolUtilities::preValidateSymbolName(rewritten) != Zelv::eOk) return false;
  name = rewritten.c_str();
  const bool asNew = !blockExists(name, db);
  Zelv::ErrorStatus es = KyDbSymbolUtilities::validateSymbolName(name, asNew, false, compat);
  if (es == Zelv::eOk) return true;
  if (es == Zelv::eInvalidSymbolName) {
    messageId = KyAeRes::kStrBlockNameBadCharacters;
    badCharacters = KyDbSymbolUtilities::invalidCharacters(name, asNew, false, compat).c_str();
  } else if (name.IsEmpty()) {
    messageId = KyAeRes::kStrBlockNameEmpty;  // nothing but blanks
  } else {
    messageId = compat ? KyAeRes::kStrBlockNameInvalidCompatible : KyAeRes::kStrBlockNameInvalid;
  }
  return false;
}

bool KyAeUtil::isAnnotative(const KyDbObject* obj) {
  const KyDbAnnotativeObjectPE* pe = obj ? KyDbAnnotativeObjectPE::of(obj) : nullptr;
  return pe && pe->annotative(obj);
}

void KyAeUtil::sortNoCase(CStringArray& strings) {
  // The host offers no collation of its own: its case-blind comparison orders the names.
  const INT_PTR n = strings.GetSize();
  for (INT_PTR gap = n / 2; gap > 0; gap /= 2) {
    for (INT_PTR i = gap; i < n; ++i) {
      for (INT_PTR j = i - gap; j >= 0; j -= gap) {
        if (kyutCompareNoCase(strings.GetAt(j + gap), strings.GetAt(j)) >= 0) break;
        CString t = strings.GetAt(j);
        strings.SetAt(j, strings.GetAt(j + gap));
        strings.SetAt(j + gap, t);
      }
    }
  }
}

void KyAeUtil::showRememberedStretchFrame(KyDbObjectId& remembered, KyDbObjectId actionId,
                                          bool show, bool& changed) {
  changed = false;
  if (!show) {
    if (remembered.isNull()) return;
    // The frame shown belongs to the remembered action: its document is the one to lock, the
    // caller may have no id at all.
    KyAxDocLock lock(remembered);
    if (lock.lockStatus() != Zelv::eOk || !isStretchAction(remembered)) return;
    if (!writeFrameFlag(remembered, false)) return;
    changed = true;
    remembered = KyDbObjectId::kNull;
    return;
  }
  if (actionId.isNull()) return;
  KyAxDocLock lock(actionId);
  if (lock.lockStatus() != Zelv::eOk || !isStretchAction(actionId)) return;
  // One frame at a time: the one shown before is hidden rather than forgotten while shown.
  if (!remembered.isNull() && remembered != actionId) {
    bool hidden = false;
    showRememberedStretchFrame(remembered, KyDbObjectId::kNull, false, hidden);
    changed = hidden;
  }
  remembered = KyDbObjectId::kNull;
  if (!writeFrameFlag(actionId, true)) return;
  changed = true;
  remembered = actionId;
}

void KyAeUtil::setShowStretchFrame(KyDbObjectId actionId, bool show, bool& changed) {
  changed = false;
  if (actionId.isNull() || !isStretchAction(actionId)) return;
  KyAxDocLock lock(actionId);
  if (lock.lockStatus() != Zelv::eOk) return;
  changed = writeFrameFlag(actionId, show);
}

bool KyAeUtil::hasProxyObjects(const wchar_t* blockName) {
  KyDbDatabase* db = workingDb();
  if (!db || !blockName) return false;
  KyDbBlockTable* table = nullptr;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return false;
  KyDbBlockTableRecord* block = nullptr;
  const Zelv::ErrorStatus es = table->getAt(blockName, block, KyDb::kForRead);
  table->close();
  if (es != Zelv::eOk) return false;
  KyDbBlockTableRecordIterator* made = nullptr;
  if (block->newIterator(made) != Zelv::eOk || !made) {
    block->close();
    return false;
  }
  const std::unique_ptr<KyDbBlockTableRecordIterator> it(made);
  bool found = false;
  for (; !found && !it->done(); it->step()) {
    KyDbEntity* ent = nullptr;
    if (it->getEntity(ent, KyDb::kForRead) != Zelv::eOk) continue;
    found = ent->isAProxy() || ent->isKindOf(KyDbProxyEntity::desc());
    ent->close();
  }
  if (!found) {
    KyDbEvalGraph* graph = nullptr;
    const Zelv::ErrorStatus ges =
        KyDbEvalGraph::getGraph(block, KyDbEvalGraph::kEnhancedBlockKey, graph, KyDb::kForRead);
    if (ges == Zelv::eOk && graph) {
      // A node that cannot be read might be a proxy: the block counts as holding one.
      found = anyNode(*graph, [](const KyDbEvalExpr* node) { return !node || node->isAProxy(); });
      graph->close();
    } else if (ges != Zelv::eKeyNotFound) {
      found = true;
    }
  }
  block->close();
  return found;
}

int KyAeUtil::graphHasParameters(KyDbObjectId graphId) {
  if (graphId.isNull()) return 0;
  KyDbObjectPointer<KyDbEvalGraph> graph(graphId, KyDb::kForRead);
  // A graph that does not open holds no parameter anyone could ask about.
  if (graph.openStatus() != Zelv::eOk) return 0;
  return anyNode(*graph,
                 [](const KyDbEvalExpr* node) {
                   return node && node->isKindOf(KyDbBlockParameter::desc()) &&
                          !node->isKindOf(KyDbBlockPropertiesTable::desc()) &&
                          !node->isKindOf(KyDbBlockUserParameter::desc());
                 })
             ? 1
             : 0;
}
