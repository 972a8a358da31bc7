// The census: a canonical text of a drawing's content, the same whatever the handles.
#include <algorithm>

#include "db/KyDbInternal.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbcensus.h"

namespace {

constexpr wchar_t kModuleApp[] = L"KYAUTHENVIRON";

std::wstring quoted(const std::wstring& s) {
  return L"\"" + s + L"\"";
}

// What a handle in extended data stands for, named by content rather than by handle.
std::wstring targetText(const KyDbDatabase* db, const std::wstring& hex) {
  KyDbObjectId id;
  if (db->getKyDbObjectId(id, false, KyDbHandle(hex.c_str())) != Zelv::eOk || !id.isValid() ||
      id.isEffectivelyErased())
    return L"<nothing>";
  KyDbObject* o = kydbi::peek(id);
  if (auto* b = KyDbBlockTableRecord::cast(o))
    return b->isAnonymous() ? L"<anonymous block>" : L"<block " + quoted(b->name()) + L">";
  if (auto* r = KyDbSymbolTableRecord::cast(o))
    return L"<" + std::wstring(o->isA()->name()) + L" " + quoted(r->name()) + L">";
  if (auto* e = KyDbEntity::cast(o)) return L"<" + kydbEntityDigest(e) + L">";
  return L"<" + std::wstring(o->isA() ? o->isA()->name() : L"object") + L">";
}

std::wstring moduleXData(const KyDbObject* o) {
  if (!KyDbOpenAccess::impl(o)) return L"";
  for (const auto& [app, groups] : KyDbOpenAccess::impl(o)->xdata) {
    if (!kydbi::sameNoCase(app, kModuleApp)) continue;
    std::wstring s = L" xdata " + std::wstring(kModuleApp) + L" [";
    bool first = true;
    for (const KyDbGroup& g : groups) {
      if (!first) s += L"; ";
      first = false;
      s += std::to_wstring(g.code) + L" ";
      switch (g.kind) {
        case KyDbGroup::kString:
          s += quoted(g.s);
          break;
        case KyDbGroup::kHandle:
          s += targetText(o->database(), g.s);
          break;
        case KyDbGroup::kReal:
          s += kydbRoundedText(g.p[0]);
          break;
        case KyDbGroup::kPoint:
          s += L"(" + kydbRoundedText(g.p[0]) + L"," + kydbRoundedText(g.p[1]) + L"," +
               kydbRoundedText(g.p[2]) + L")";
          break;
        case KyDbGroup::kShort:
        case KyDbGroup::kLong:
          s += std::to_wstring(g.l);
          break;
      }
    }
    return s + L"]";
  }
  return L"";
}

void blockText(std::wstring& out, const KyDbBlockTableRecord* b) {
  out += L"block " + quoted(b->name());
  if (!b->isLayout() && !(b->origin() == KyGePoint3d::kOrigin))
    out += L" origin (" + kydbRoundedText(b->origin().x) + L"," + kydbRoundedText(b->origin().y) +
           L"," + kydbRoundedText(b->origin().z) + L")";
  if (b->isFromExternalReference()) out += L" path " + quoted(b->pathName());
  out += moduleXData(b) + L"\n";
  std::vector<std::wstring> defs, others;
  for (const KyDbObjectId& id : b->entityIds()) {
    auto* e = kydbi::peekAs<KyDbEntity>(id);
    if (!e) continue;
    std::wstring line = kydbEntityDigest(e) + moduleXData(e);
    (KyDbAttributeDefinition::cast(e) ? defs : others).push_back(line);
  }
  // The order of attribute definitions is data (it is the prompting order); the rest is a set.
  std::sort(others.begin(), others.end());
  for (const std::wstring& l : defs) out += L"  " + l + L"\n";
  for (const std::wstring& l : others) out += L"  " + l + L"\n";
  auto* dict = kydbi::peekAs<KyDbDictionary>(b->extensionDictionary());
  if (dict) {
    std::vector<std::wstring> keys;
    for (const auto& e : dict->entries()) keys.push_back(quoted(e.first));
    std::sort(keys.begin(), keys.end());
    out += L"  extension dictionary";
    for (const std::wstring& k : keys) out += L" " + k;
    out += L"\n";
  }
}

}  // namespace

std::wstring kydbCensusOf(const KyDbDatabase* db) {
  std::wstring out = L"census 1\n";
  if (!db) return out;
  auto* bt = kydbi::peekAs<KyDbBlockTable>(db->blockTableId());
  std::vector<const KyDbBlockTableRecord*> layouts, named;
  int anonymous = 0;
  if (bt)
    for (const KyDbObjectId& id : bt->recordIds()) {
      auto* b = kydbi::peekAs<KyDbBlockTableRecord>(id);
      if (!b) continue;
      if (b->isAnonymous())
        ++anonymous;
      else
        (b->isLayout() ? layouts : named).push_back(b);
    }
  auto byName = [](const KyDbBlockTableRecord* a, const KyDbBlockTableRecord* b) {
    bool am = kydbi::sameNoCase(a->name(), KyDb::kModelSpace);
    bool bm = kydbi::sameNoCase(b->name(), KyDb::kModelSpace);
    if (am != bm) return am;
    return kyutUpper(a->name()) < kyutUpper(b->name());
  };
  std::sort(layouts.begin(), layouts.end(), byName);
  std::sort(named.begin(), named.end(), byName);
  for (auto* b : layouts) blockText(out, b);
  for (auto* b : named) blockText(out, b);
  out += L"anonymous blocks " + std::to_wstring(anonymous) + L"\n";
  auto* lt = kydbi::peekAs<KyDbLayerTable>(db->layerTableId());
  std::vector<std::wstring> layers;
  if (lt)
    for (const KyDbObjectId& id : lt->recordIds()) {
      auto* l = kydbi::peekAs<KyDbLayerTableRecord>(id);
      if (!l) continue;
      layers.push_back(L"layer " + quoted(l->name()) + (l->isOff() ? L" off" : L" on") +
                       (l->isFrozen() ? L" frozen" : L" thawed") +
                       (l->isLocked() ? L" locked" : L" unlocked") + L" color " +
                       std::to_wstring(l->colorIndex()) + moduleXData(l));
    }
  std::sort(layers.begin(), layers.end(), [](const std::wstring& a, const std::wstring& b) {
    return kyutUpper(a) < kyutUpper(b);
  });
  for (const std::wstring& l : layers) out += l + L"\n";
  return out;
}

Zelv::ErrorStatus kydbCensus(const wchar_t* path, std::wstring& out, std::wstring* errorText) {
  out.clear();
  KyDbDatabase db(false);
  Zelv::ErrorStatus es = db.readDwgFile(path, errorText);
  if (es != Zelv::eOk) return es;
  out = kydbCensusOf(&db);
  return Zelv::eOk;
}
