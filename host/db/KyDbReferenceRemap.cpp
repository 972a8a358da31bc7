// Translation of references through an id map: the step the clone engine runs on its copies,
// and the same translation for the objects of a database that took no part in a clone.
#include <unordered_set>

#include "db/KyDbInternal.h"
#include "ky/kydbclone.h"

namespace {

bool anyTranslated(const KyDbMemoryFiler& f, const kydbi::IdXlate& xlate) {
  for (const KyDbFiledValue& v : f.values())
    if (const auto* id = std::get_if<KyDbObjectId>(&v.v))
      if (xlate(*id) != *id) return true;
  return false;
}

bool namesAKey(const std::vector<KyDbGroup>& groups, const kydbi::HandleXlate& byHandle) {
  for (const KyDbGroup& g : groups)
    if (g.kind == KyDbGroup::kHandle && byHandle.count(KyDbHandle(g.s.c_str()).value()))
      return true;
  return false;
}

// Whether translating the object would change it: a filed id, an extended-data handle or an
// xrecord handle naming a key.
bool needsTranslation(const KyDbObject* obj, const kydbi::IdXlate& xlate,
                      const kydbi::HandleXlate& byHandle) {
  KyDbMemoryFiler f(obj->database(), KyDb::kCopyFiler);
  if (obj->dwgOutFields(&f) == Zelv::eOk && anyTranslated(f, xlate)) return true;
  if (const KyDbObject::Impl* im = KyDbOpenAccess::impl(obj))
    for (const auto& app : im->xdata)
      if (namesAKey(app.second, byHandle)) return true;
  const auto* x = KyDbXrecord::cast(obj);
  return x && namesAKey(x->groups(), byHandle);
}

}  // namespace

namespace kydbi {

Zelv::ErrorStatus XlateFiler::readId(KyDbObjectId* id) {
  Zelv::ErrorStatus es = KyDbMemoryFiler::readId(id);
  if (es == Zelv::eOk && id) *id = xlate_(*id);
  return es;
}

Zelv::ErrorStatus refile(KyDbObject* obj, const IdXlate& xlate) {
  XlateFiler f(obj->database(), xlate);
  if (Zelv::ErrorStatus es = obj->dwgOutFields(&f); es != Zelv::eOk) return es;
  // Nothing to translate leaves the object untouched, so that it is not counted as modified.
  if (!anyTranslated(f, xlate)) return Zelv::eOk;
  f.rewind();
  return obj->dwgInFields(&f);
}

// A handle naming a key of the map names its value. Into another database, a handle the map
// does not know would name whatever has that handle there: it names nothing instead.
std::wstring translatedHandle(const std::wstring& text, const HandleXlate& byHandle, bool across) {
  auto it = byHandle.find(KyDbHandle(text.c_str()).value());
  if (it != byHandle.end()) return it->second.handle().toString();
  return across ? KyDbHandle().toString() : text;
}

void translateXdataHandles(KyDbObject* obj, const HandleXlate& byHandle, bool across) {
  KyDbObject::Impl* im = KyDbOpenAccess::impl(obj);
  if (!im) return;
  for (auto& app : im->xdata) {
    for (KyDbGroup& g : app.second) {
      if (g.kind != KyDbGroup::kHandle) continue;
      std::wstring text = translatedHandle(g.s, byHandle, across);
      if (text == g.s) continue;
      obj->assertWriteEnabled();
      g.s = text;
    }
  }
}

Zelv::ErrorStatus translateXrecordHandles(KyDbXrecord* x, const HandleXlate& byHandle,
                                          bool across) {
  std::vector<KyDbGroup> groups = x->groups();
  bool any = false;
  for (KyDbGroup& g : groups) {
    if (g.kind != KyDbGroup::kHandle) continue;
    std::wstring text = translatedHandle(g.s, byHandle, across);
    if (text != g.s) any = true;
    g.s = text;
  }
  if (!any) return Zelv::eOk;
  KyResBuf* chain = KyDbGroup::toResBuf(groups);
  Zelv::ErrorStatus es = x->setFromRbChain(chain);
  kyutRelRb(chain);
  return es;
}

Zelv::ErrorStatus translateObject(KyDbObject* obj, const IdXlate& xlate,
                                  const HandleXlate& byHandle, bool across) {
  Zelv::ErrorStatus es = refile(obj, xlate);
  if (es == Zelv::eOk) translateXdataHandles(obj, byHandle, across);
  if (auto* x = KyDbXrecord::cast(obj); x && es == Zelv::eOk)
    es = translateXrecordHandles(x, byHandle, across);
  return es;
}

}  // namespace kydbi

// Decided here: the objects that took part in the clone are left out (its sources are what the
// map replaces, its copies were translated by the clone itself), and so is what they own; a
// reference an object holds to something it owns is its ownership, not a pointer, and is never
// moved. All the objects to change are opened for write before the first is changed, so that an
// object held open elsewhere leaves the whole database as it was.
Zelv::ErrorStatus kydbTranslateReferences(KyDbDatabase* db, const KyDbIdMapping& idMap) {
  if (!db) return Zelv::eNoDatabase;
  std::unordered_set<const KyDbStub*> inClone;
  kydbi::HandleXlate byHandle;
  for (const KyDbIdPair& p : idMap.pairs()) {
    if (!p.isCloned() || p.value().isNull()) continue;
    if (p.key().database() != db || p.value().database() != db) continue;
    inClone.insert(p.key().stub());
    inClone.insert(p.value().stub());
    byHandle[p.key().handle().value()] = p.value();
  }
  if (byHandle.empty()) return Zelv::eOk;
  // A reference to a key names its value, except where the object owns what it names.
  auto xlateFor = [&](KyDbObjectId self) {
    return [&byHandle, db, self](KyDbObjectId ref) {
      if (ref.isNull() || ref.database() != db || ref.stub()->owner == self.stub()) return ref;
      auto it = byHandle.find(ref.handle().value());
      return it != byHandle.end() ? it->second : ref;
    };
  };
  auto takesPart = [&](const KyDbStub* s) {
    for (; s; s = s->owner)
      if (inClone.count(s)) return true;
    return false;
  };

  // Looked at without opening, so that only the objects that change need to be free.
  std::vector<KyDbObjectId> toChange;
  for (KyDbStub& s : db->impl()->stubs) {
    const KyDbObjectId id(&s);
    if (!s.obj || takesPart(&s) || id.isEffectivelyErased()) continue;
    if (needsTranslation(s.obj, xlateFor(id), byHandle)) toChange.push_back(id);
  }
  std::vector<KyDbObject*> opened;
  auto closeAll = [&] {
    for (KyDbObject* o : opened) o->close();
    opened.clear();
  };
  for (const KyDbObjectId& id : toChange) {
    KyDbObject* obj = nullptr;
    if (Zelv::ErrorStatus es = kydbOpenKyDbObject(obj, id, KyDb::kForWrite); es != Zelv::eOk) {
      closeAll();
      return es;
    }
    opened.push_back(obj);
  }
  Zelv::ErrorStatus result = Zelv::eOk;
  for (KyDbObject* obj : opened) {
    if (Zelv::ErrorStatus es =
            kydbi::translateObject(obj, xlateFor(obj->objectId()), byHandle, false);
        es != Zelv::eOk && result == Zelv::eOk)
      result = es;
  }
  closeAll();
  return result;
}
