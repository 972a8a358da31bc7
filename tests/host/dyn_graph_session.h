// A session whose model space has a block graph, with the verbs the dynamic-block tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drawing.h"
#include "host_session.h"
#include "ky/kydbclone.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbundoctl.h"

class DynGraphSession : public HostSession {
 protected:
  static constexpr const wchar_t* kKey = KyDbEvalGraph::kEnhancedBlockKey;
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_EQ(KyDbEvalGraph::createGraph(db()->modelSpaceId(), kKey, &graph_), Zelv::eOk);
  }
  // Adds the element to model space's graph, with its resident entity when asked.
  KyDbEvalNodeId add(KyDbBlockElement* el, bool withEntity = true, KyDbObjectId* id = nullptr) {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForWrite);
    KyDbEvalNodeId node = 0;
    EXPECT_EQ(g->addNode(el, node), Zelv::eOk);
    g.close();
    if (withEntity) {
      KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
      EXPECT_TRUE(el->createElementEntity(ms));
    }
    if (id) *id = el->objectId();
    el->close();
    return node;
  }
  KyDbObjectId objectOf(KyDbEvalNodeId node) {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
    return g->nodeObjectId(node);
  }
  // The graph's lines of the census of model space.
  std::wstring graphCensus(const KyDbDatabase* d) {
    const std::wstring all = kydbCensusOf(d);
    const size_t from = all.find(L"  graph nodes");
    if (from == std::wstring::npos) return L"";
    const size_t to = all.find(L"block \"*Paper_Space\"", from);
    return all.substr(from, to - from);
  }
  // After one undo group made model space's graph (from `empty`, its census before): the
  // drawing's census is the golden one and comes back the same from a drawing file; a clone of
  // model space's content into a block brings the graph along with its node numbers; undo takes
  // the group back and redo brings it again.
  void expectTravels(const std::wstring& empty, const std::string& golden) {
    const std::wstring census = kydbCensusOf(db());
    EXPECT_TRUE(kytest::censusMatches(db(), golden));
    const std::unique_ptr<KyDbDatabase> back = kytest::readBack(db());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kydbCensusOf(back.get()), census);

    const KyDbObjectId target = kytest::addBlock(db(), L"COPY");
    kydbiRegDynaBlockCloneReactor();
    ASSERT_EQ(kydbiAddBlockInfo(db()->modelSpaceId(), target), Zelv::eOk);
    KyDbIdMapping map;
    KyDbObjectIdArray entities;
    for (const KyDbObjectId& id : kytest::entitiesOf(db()->modelSpaceId())) entities.append(id);
    ASSERT_EQ(db()->deepCloneObjects(entities, target, map), Zelv::eOk);
    kydbiUnregDynaBlockCloneReactor();
    const std::wstring all = kydbCensusOf(db());
    const size_t copy = all.find(L"block \"COPY\"");
    ASSERT_NE(copy, std::wstring::npos);
    EXPECT_NE(all.find(graphCensus(db()), copy), std::wstring::npos) << kytest::narrow(all);

    KyDbUndoController* undo = kydbHostUndoController(db());
    const std::wstring placed = graphCensus(db());
    ASSERT_EQ(undo->undoGroups(1), 1);
    EXPECT_EQ(graphCensus(db()), empty);
    ASSERT_EQ(undo->redoGroups(1), 1);
    EXPECT_EQ(graphCensus(db()), placed);
  }
  KyDbObjectId graph_;
};
