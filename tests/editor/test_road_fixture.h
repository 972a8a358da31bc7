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
#include "drawing.h"
#include "kydigest.h"

namespace road {

// The line the road's cases add in the editor, and its points as typed.
constexpr wchar_t kAddLine[] = L"LINE 20,20 21,22 \n";
inline const KyGePoint3d kLineFrom{20, 20, 0}, kLineTo{21, 22, 0};

// Sets one application's extended data on an object: 1001 app, then a string, or a bare 1001
// group when text is null.
inline void setXString(KyDbObjectId id, const wchar_t* app, const wchar_t* text,
                       short code = 1000) {
  ASSERT_EQ(kydbRegAppIn(id.database(), app), Zelv::eOk);
  kytest::setXData(
      id, text ? kytest::chain({{1001, app}, {code, text}}) : kytest::chain({{1001, app}}));
}

// Writes model space's recovery marker naming the handle (as the editor writes it).
inline void setMarker(KyDbDatabase* db, const std::wstring& handle) {
  setXString(db->modelSpaceId(), kytest::kMarkerApp, handle.c_str(), 1005);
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
  KyDbObjectId b = kytest::addBlock(db, name);
  kytest::addLine(b, {0, 0, 0}, {5, 0, 0});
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
  kytest::addExtensionEntry(b, L"DXKEY", {{1, L"dx-own"}});
  return b;
}

// The live keys of a record's extension dictionary, in order.
inline std::vector<std::wstring> dictKeys(KyDbObjectId record) {
  std::vector<std::wstring> keys;
  for (const auto& e : kytest::extensionEntries(record)) keys.push_back(e.first);
  return keys;
}

struct Fixture {
  KyDbObjectId x, z, xRef, lineA, lineB, line0;
};

inline Fixture buildFixture(KyDbDatabase* db) {
  Fixture f;
  kytest::addLayer(db, L"A", {.frozen = true, .off = true});
  kytest::addLayer(db, L"B", {.locked = true});
  f.x = kytest::addBlock(db, L"X");
  kytest::addLine(f.x, {0, 0, 0}, {2, 0, 0});
  kytest::addLine(f.x, {0, 0, 0}, {0, 3, 0});
  auto* def = new KyDbAttributeDefinition();
  def->setTag(L"TAG");
  def->setPrompt(L"Value");
  def->setTextString(L"v0");
  def->setPosition({1, 1, 0});
  kytest::append(def, f.x);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> b(f.x, KyDb::kForWrite);
    EXPECT_EQ(b->setComments(L"X-desc"), Zelv::eOk);
  }
  for (const wchar_t* key : {L"MYKEY", L"ZELV_SORTENTS"})
    kytest::addExtensionEntry(f.x, key, {{1, key}});
  setXString(f.x, L"APP1", L"x-data");
  f.z = kytest::addBlock(db, L"Z");
  kytest::addCircle(f.z, {5, 5, 0}, 1);
  KyDbObjectId ms = db->modelSpaceId();
  f.lineA = kytest::addLine(ms, {0, 0, 0}, {10, 0, 0}, L"A");
  f.lineB = kytest::addLine(ms, {0, 0, 0}, {0, 10, 0}, L"B");
  f.line0 = kytest::addLine(ms, {0, 0, 0}, {10, 10, 0}, L"0");
  f.xRef = kytest::addReference(ms, f.x, {4, 4, 0});
  db->setHeaderVar(L"EXTMIN", KyHostValue(KyGePoint3d{0, 0, 0}));
  db->setHeaderVar(L"EXTMAX", KyHostValue(KyGePoint3d{10, 10, 0}));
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
