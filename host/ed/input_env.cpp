// The binding of the requests to the current document: its input stream and transcript, ERRNO
// and LASTPOINT through the system variables, entities through its database.
#include "ed/edstate.h"
#include "ed/input_engine.h"
#include "ky/kyap.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhostcmd.h"

namespace {

bool isEntity(KyDbObjectId id) {
  KyRxClass* cls = id.objectClass();
  return cls && cls->isDerivedFrom(KyDbEntity::desc());
}

// The point a pick stands on when none was typed: where the entity starts, as a user would
// pick it; the corner of its extents for kinds without one.
KyGePoint3d firstPoint(const KyDbEntity* ent) {
  if (auto* l = KyDbLine::cast(ent)) return l->startPoint();
  if (auto* a = KyDbArc::cast(ent)) return a->startPoint();
  if (auto* c = KyDbCircle::cast(ent)) return c->center();
  if (auto* p = KyDbPolyline::cast(ent)) {
    KyGePoint3d pt;
    if (p->numVerts() > 0 && p->getPointAt(0, pt) == Zelv::eOk) return pt;
  }
  if (auto* t = KyDbText::cast(ent)) return t->position();
  if (auto* r = KyDbBlockReference::cast(ent)) return r->position();
  KyDbExtents ext;
  if (ent->getGeomExtents(ext) == Zelv::eOk && !ext.isEmpty()) return ext.minPoint();
  return KyGePoint3d();
}

// Whether the layer of the entity answers true to the flag.
bool layerIs(KyDbObjectId id, bool (KyDbLayerTableRecord::*flag)() const) {
  KyDbObjectId layer;
  {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk) return false;
    layer = ent->layerId();
  }
  KyDbObjectPointer<KyDbLayerTableRecord> rec(layer, KyDb::kForRead);
  return rec.openStatus() == Zelv::eOk && (rec.object()->*flag)();
}

class DocumentEnv : public KyEdInputEnv {
 public:
  KyEdInputStream* stream() override {
    KyApDocument* doc = kyedCurrentDocument();
    return doc ? kyedHostInputStream(doc) : nullptr;
  }
  void write(int kind, const std::wstring& text) override {
    KyHostTranscript::get().add(kyedCurrentDocument(), static_cast<KyHostTranscript::Kind>(kind),
                                text);
  }
  std::wstring commandName() override {
    const wchar_t* cmd = kyedGetCurrentCmdStr();
    return cmd && *cmd ? std::wstring(cmd) : std::wstring(L"the command line");
  }
  void setErrnoValue(short v) override {
    KyResBuf rb;
    rb.restype = KyRb::kShort;
    rb.resval.rint = v;
    kyedSetVar(L"ERRNO", &rb);
  }
  bool lastPoint(double pt[3]) override {
    KyResBuf rb;
    if (kyedGetVar(L"LASTPOINT", &rb) != KyRt::kNorm || rb.restype != KyRb::kPoint3d) return false;
    for (int i = 0; i < 3; ++i) pt[i] = rb.resval.rpoint[i];
    return true;
  }
  void setLastPoint(const double pt[3]) override {
    KyResBuf rb;
    rb.restype = KyRb::kPoint3d;
    for (int i = 0; i < 3; ++i) rb.resval.rpoint[i] = pt[i];
    kyedSetVar(L"LASTPOINT", &rb);
  }
  bool entityByHandle(std::uint64_t handle, KyDbObjectId& id) override {
    KyDbDatabase* db = kyedCurrentDatabase();
    KyDbObjectId found;
    if (!db || handle == 0 || db->getKyDbObjectId(found, false, KyDbHandle(handle)) != Zelv::eOk)
      return false;
    if (found.isNull() || found.isEffectivelyErased() || !isEntity(found)) return false;
    id = found;
    return true;
  }
  bool entityAlive(KyDbObjectId id) override {
    return !id.isNull() && id.database() == kyedCurrentDatabase() && !id.isEffectivelyErased();
  }
  bool entityFromName(const KyEName ename, KyDbObjectId& id) override {
    return ename[1] == 0 && kydbGetObjectId(id, ename) == Zelv::eOk;
  }
  bool entityPoint(KyDbObjectId id, double pt[3]) override {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk) return false;
    KyGePoint3d p = firstPoint(ent.object());
    pt[0] = p.x;
    pt[1] = p.y;
    pt[2] = p.z;
    return true;
  }
  bool onLockedLayer(KyDbObjectId id) override {
    return layerIs(id, &KyDbLayerTableRecord::isLocked);
  }
  bool inCurrentSpace(KyDbObjectId id) override {
    KyDbDatabase* db = kyedCurrentDatabase();
    // One that cannot be opened now is judged by whoever opens it.
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk) return true;
    return db && ent->ownerId() == db->currentSpaceId();
  }
  // Every live entity of the current space that is not on a frozen layer: a frozen layer's
  // objects are not shown, so a user cannot mean them. Off layers stay selectable.
  std::vector<KyDbObjectId> selectableEntities() override {
    KyDbDatabase* db = kyedCurrentDatabase();
    if (!db) return {};
    std::vector<KyDbObjectId> ids;
    {
      KyDbObjectPointer<KyDbBlockTableRecord> space(db->currentSpaceId(), KyDb::kForRead);
      if (space.openStatus() != Zelv::eOk) return {};
      ids = space->entityIds();
    }
    std::erase_if(ids,
                  [](KyDbObjectId id) { return layerIs(id, &KyDbLayerTableRecord::isFrozen); });
    return ids;
  }
  // The rule is the selection's: of what a user can see, the nearest within the aperture.
  bool entityAt(const double pt[3], KyDbObjectId& id) override {
    return KyEdInputEngine::nearestShown(selectableEntities(), pt, id);
  }
  KyDbObjectId lastEntity() override {
    std::vector<KyDbObjectId> ids = selectableEntities();
    return ids.empty() ? KyDbObjectId::kNull : ids.back();
  }
  bool runTransparent(const std::wstring& token) override {
    return kyedHostTryTransparent(token.c_str());
  }
};

}  // namespace

namespace KyEdInputEngine {

KyEdInputEnv* documentEnv() {
  static DocumentEnv env;
  return kyedCurrentDocument() ? &env : nullptr;
}

}  // namespace KyEdInputEngine
