// The small drawing the road's end-to-end tests share, and the few writes they make by hand.
//
// Model space: three lines, on layer A (frozen and off), layer B (locked) and layer 0, and one
// reference of block X; EXTMIN/EXTMAX (0,0,0)-(10,10,0). Block X: two lines, a non-constant
// attribute definition, comments "X-desc", extended data of "APP1", and extension-dictionary
// entries "MYKEY" and "ZELV_SORTENTS". Block Z: one circle, an existing target for saves.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbdict.h"
#include "ky/kydbdyn.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbgroup.h"
#include "ky/kydbsymtb.h"
#include "host_session.h"
#include "kydigest.h"

namespace road {

// The line the road's cases add in the editor, and its points as typed.
constexpr wchar_t kAddLine[] = L"LINE 20,20 21,22 \n";
inline const KyGePoint3d kLineFrom{20, 20, 0}, kLineTo{21, 22, 0};

inline KyDbObjectId addLayer(KyDbDatabase* db, const wchar_t* name, bool frozenOff, bool locked) {
  KyDbLayerTable* lt = nullptr;
  EXPECT_EQ(db->getSymbolTable(lt, KyDb::kForWrite), Zelv::eOk);
  auto* l = new KyDbLayerTableRecord();
  l->setName(name);
  if (frozenOff) {
    l->setIsFrozen(true);
    l->setIsOff(true);
  }
  l->setIsLocked(locked);
  KyDbObjectId id;
  EXPECT_EQ(lt->add(id, l), Zelv::eOk);
  l->close();
  lt->close();
  return id;
}

inline KyDbObjectId addBlock(KyDbDatabase* db, const wchar_t* name) {
  KyDbBlockTable* bt = nullptr;
  EXPECT_EQ(db->getSymbolTable(bt, KyDb::kForWrite), Zelv::eOk);
  auto* b = new KyDbBlockTableRecord();
  b->setName(name);
  KyDbObjectId id;
  EXPECT_EQ(bt->add(id, b), Zelv::eOk);
  b->close();
  bt->close();
  return id;
}

// Appends an entity to a record; its id.
inline KyDbObjectId append(KyDbObjectId record, KyDbEntity* e, const wchar_t* layer = nullptr) {
  KyDbObjectPointer<KyDbBlockTableRecord> b(record, KyDb::kForWrite);
  EXPECT_EQ(b.openStatus(), Zelv::eOk);
  if (b.openStatus() != Zelv::eOk) {
    delete e;
    return {};
  }
  if (layer) {
    EXPECT_EQ(e->setLayer(layer), Zelv::eOk);
  }
  KyDbObjectId id;
  EXPECT_EQ(b->appendKyDbEntity(id, e), Zelv::eOk);
  e->close();
  return id;
}

inline KyDbObjectId addLine(KyDbObjectId record, KyGePoint3d a, KyGePoint3d b,
                            const wchar_t* layer = nullptr) {
  return append(record, new KyDbLine(a, b), layer);
}

// Sets one application's extended data on an object: 1001 app, then a string, or a bare 1001
// group when text is null.
inline void setXString(KyDbObjectId id, const wchar_t* app, const wchar_t* text,
                       short code = 1000) {
  ASSERT_EQ(kydbRegAppIn(id.database(), app), Zelv::eOk);
  KyDbObject* o = nullptr;
  ASSERT_EQ(kydbOpenKyDbObject(o, id, KyDb::kForWrite, true), Zelv::eOk);
  KyResBuf* rb = kyutNewRb(1001);
  rb->resval.rstring = kyutNewString(app);
  if (text) {
    rb->rbnext = kyutNewRb(code);
    rb->rbnext->resval.rstring = kyutNewString(text);
  }
  EXPECT_EQ(o->setXData(rb), Zelv::eOk);
  kyutRelRb(rb);
  o->close();
}

// Writes model space's recovery marker naming the handle (as the editor writes it).
inline void setMarker(KyDbDatabase* db, const std::wstring& handle) {
  setXString(db->modelSpaceId(), kytest::kMarkerApp, handle.c_str(), 1005);
}

inline void erase(KyDbObjectId id, bool erasing = true) {
  KyDbObject* o = nullptr;
  ASSERT_EQ(kydbOpenKyDbObject(o, id, KyDb::kForWrite, true), Zelv::eOk);
  EXPECT_EQ(o->erase(erasing), Zelv::eOk);
  o->close();
}

inline void setHeaderPoint(KyDbDatabase* db, const wchar_t* name, KyGePoint3d p) {
  db->setHeaderVar(name, KyHostValue(p));
}

// A group of the entities under the name; its id.
inline KyDbObjectId addGroup(KyDbDatabase* db, const wchar_t* name,
                             std::initializer_list<KyDbObjectId> members) {
  KyDbObjectIdArray ids;
  for (const KyDbObjectId& m : members) ids.append(m);
  KyDbObjectId id;
  EXPECT_EQ(kydbAddGroup(db, name, ids, &id), Zelv::eOk);
  return id;
}

// A group's members, erased ones included when asked; empty when the group cannot be read.
inline std::vector<KyDbObjectId> groupMembers(KyDbObjectId group, bool includeErased) {
  KyDbObjectPointer<KyDbEntityGroup> g(group, KyDb::kForRead);
  EXPECT_EQ(g.openStatus(), Zelv::eOk);
  if (g.openStatus() != Zelv::eOk) return {};
  return g->allEntityIds(includeErased);
}

inline bool inAnyGroup(KyDbObjectId entity) {
  KyDbObjectIdArray groups;
  EXPECT_EQ(kydbGroupsOf(entity, groups), Zelv::eOk);
  return !groups.isEmpty();
}

// A dynamic block: one line and a graph under the block key holding one element node, without
// an authoring entity (the block holds none outside the editor), and an extension-dictionary
// entry "DXKEY" of its own. The element node's object id in `node`.
inline KyDbObjectId addDynamicBlock(KyDbDatabase* db, const wchar_t* name, KyDbObjectId* node) {
  KyDbObjectId b = addBlock(db, name);
  addLine(b, {0, 0, 0}, {5, 0, 0});
  KyDbObjectId graphId;
  EXPECT_EQ(KyDbEvalGraph::createGraph(b, KyDbEvalGraph::kEnhancedBlockKey, &graphId), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId, KyDb::kForWrite);
    EXPECT_EQ(graph.openStatus(), Zelv::eOk);
    auto* element = new KyDbBlockElement();
    KyDbEvalNodeId n = 0;
    EXPECT_EQ(graph->addNode(element, n), Zelv::eOk);
    *node = element->objectId();
    element->close();
  }
  KyDbObjectPointer<KyDbBlockTableRecord> rec(b, KyDb::kForWrite);
  KyDbObjectPointer<KyDbDictionary> d(rec->extensionDictionary(), KyDb::kForWrite);
  EXPECT_EQ(d.openStatus(), Zelv::eOk);
  auto* x = new KyDbXrecord();
  KyResBuf* rb = kyutNewRb(1);
  rb->resval.rstring = kyutNewString(L"dx-own");
  EXPECT_EQ(x->setFromRbChain(rb), Zelv::eOk);
  kyutRelRb(rb);
  KyDbObjectId id;
  EXPECT_EQ(d->setAt(L"DXKEY", x, id), Zelv::eOk);
  x->close();
  return b;
}

// The live keys of a record's extension dictionary, in order.
inline std::vector<std::wstring> dictKeys(KyDbObjectId record) {
  KyDbObjectPointer<KyDbObject> rec(record, KyDb::kForRead);
  if (rec.openStatus() != Zelv::eOk || rec->extensionDictionary().isNull()) return {};
  KyDbObjectPointer<KyDbDictionary> d(rec->extensionDictionary(), KyDb::kForRead);
  std::vector<std::wstring> keys;
  if (d.openStatus() == Zelv::eOk)
    for (const auto& e : d->entries()) keys.push_back(e.first);
  return keys;
}

struct Fixture {
  KyDbObjectId x, z, xRef, lineA, lineB, line0;
};

inline Fixture buildFixture(KyDbDatabase* db) {
  Fixture f;
  addLayer(db, L"A", true, false);
  addLayer(db, L"B", false, true);
  f.x = addBlock(db, L"X");
  addLine(f.x, {0, 0, 0}, {2, 0, 0});
  addLine(f.x, {0, 0, 0}, {0, 3, 0});
  auto* def = new KyDbAttributeDefinition();
  def->setTag(L"TAG");
  def->setPrompt(L"Value");
  def->setTextString(L"v0");
  def->setPosition({1, 1, 0});
  append(f.x, def);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> b(f.x, KyDb::kForWrite);
    EXPECT_EQ(b->setComments(L"X-desc"), Zelv::eOk);
    EXPECT_EQ(b->createExtensionDictionary(), Zelv::eOk);
    KyDbObjectPointer<KyDbDictionary> d(b->extensionDictionary(), KyDb::kForWrite);
    for (const wchar_t* key : {L"MYKEY", L"ZELV_SORTENTS"}) {
      auto* x = new KyDbXrecord();
      KyResBuf* rb = kyutNewRb(1);
      rb->resval.rstring = kyutNewString(key);
      EXPECT_EQ(x->setFromRbChain(rb), Zelv::eOk);
      kyutRelRb(rb);
      KyDbObjectId id;
      EXPECT_EQ(d->setAt(key, x, id), Zelv::eOk);
      x->close();
    }
  }
  setXString(f.x, L"APP1", L"x-data");
  f.z = addBlock(db, L"Z");
  append(f.z, new KyDbCircle({5, 5, 0}, 1));
  KyDbObjectId ms = db->modelSpaceId();
  f.lineA = addLine(ms, {0, 0, 0}, {10, 0, 0}, L"A");
  f.lineB = addLine(ms, {0, 0, 0}, {0, 10, 0}, L"B");
  f.line0 = addLine(ms, {0, 0, 0}, {10, 10, 0}, L"0");
  f.xRef = append(ms, new KyDbBlockReference({4, 4, 0}, f.x));
  setHeaderPoint(db, L"EXTMIN", {0, 0, 0});
  setHeaderPoint(db, L"EXTMAX", {10, 10, 0});
  return f;
}

// A session over the fixture with the module loaded, and what the cases compare against: the
// drawing's digest, model space's identity and block X's content as built.
class Session : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    f_ = buildFixture(db());
    before_ = kytest::dbDigest(db());
    msIdentity_ = kytest::identity(db()->modelSpaceId());
    x0_ = kytest::contentDigest(f_.x);
  }

  Fixture f_;
  std::wstring before_;
  kytest::Identity msIdentity_;
  std::vector<std::wstring> x0_;
};

}  // namespace road
