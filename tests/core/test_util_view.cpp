// View and drawing helpers called directly, for the cases no command of the module reaches:
// - temporary linetypes and their absence from the undo history (no command makes them);
// - a zoom asked to use extents that were never set (entering and leaving ask only when the
//   block or the drawing has extents), and the view refusing bad values;
// - the attribute-definition flag of block extents (no caller reads it) and a missing block
//   (the edit makes the block before it measures it);
// - the regeneration batch of the whole space and its wait for a drag (no command calls it:
//   entering queues the current space its own way);
// - the names -BEDIT and BSAVEAS never pass on: an empty one (the prompt asks again first), a
//   "*" name that is no block (the name check refuses it first) and the rewriting of a name the
//   check then refuses; the existence check of a name no block has, and file types (no caller);
// - the annotative extension, stretch frames, proxies and graph parameters (no command
//   uses them);
// - sorting names that differ only in case (a drawing cannot hold two such blocks).
// What -BEDIT, BSAVE and BSAVEAS do reach is driven through them in tests/editor/test_edit_view.cpp
// and tests/editor/test_block_name_checks.cpp.
#include <gtest/gtest.h>

#include "ky/kydbanno.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kydbctl.h"

#include "KyAeResIds.h"
#include "editor/util/KyAeUtilView.h"
#include "core_session.h"
#include "kytestrecords.h"

namespace {

class ViewUtil : public CoreSession {
 protected:
  KyDbObjectId addLine(KyDbObjectId space, KyGePoint3d a, KyGePoint3d b) {
    KyDbObjectPointer<KyDbBlockTableRecord> btr(space, KyDb::kForWrite);
    auto* line = new KyDbLine(a, b);
    KyDbObjectId id;
    EXPECT_EQ(btr->appendKyDbEntity(id, line), Zelv::eOk);
    line->close();
    return id;
  }
  KyDbObjectId addBlock(const wchar_t* name, KyGePoint3d origin) {
    KyDbBlockTable* t = nullptr;
    EXPECT_EQ(db()->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
    auto* rec = new KyDbBlockTableRecord();
    rec->setName(name);
    rec->setOrigin(origin);
    KyDbObjectId id;
    EXPECT_EQ(t->add(id, rec), Zelv::eOk);
    rec->close();
    t->close();
    return id;
  }
  int linetypeCount() {
    KyDbLinetypeTable* t = nullptr;
    EXPECT_EQ(db()->getSymbolTable(t, KyDb::kForRead), Zelv::eOk);
    std::vector<KyDbObjectId> ids;
    t->getOwnedIds(ids);
    t->close();
    return static_cast<int>(ids.size());
  }
};

TEST_F(ViewUtil, TemporaryLinetypesAreMadeOnceAndComeBackUnerased) {
  const int before = linetypeCount();
  KyDbObjectId a, b;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{f72375cc}", a, false), Zelv::eOk);
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{f72375cc}", b, true), Zelv::eOk);
  EXPECT_EQ(a, b);
  EXPECT_EQ(linetypeCount(), before + 1);
  EXPECT_TRUE(kydbHostUndoController(db())->isRecording());  // put back as it was
  {
    KyDbObjectPointer<KyDbLinetypeTableRecord> lt(a, KyDb::kForRead);
    ASSERT_EQ(lt.openStatus(), Zelv::eOk);
    EXPECT_DOUBLE_EQ(lt->patternLength(), 0.25);
    ASSERT_EQ(lt->numDashes(), 2);
    EXPECT_DOUBLE_EQ(lt->dashLengthAt(0), 0.0);
    EXPECT_DOUBLE_EQ(lt->dashLengthAt(1), -0.25);
  }
  // The callers erase the record after use; the next request must not hand out an erased one.
  {
    KyDbUndoRecordingOff off(db());
    KyDbObjectPointer<KyDbLinetypeTableRecord> lt(a, KyDb::kForWrite);
    ASSERT_EQ(lt->erase(), Zelv::eOk);
  }
  KyDbObjectId c;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{f72375cc}", c, true), Zelv::eOk);
  EXPECT_EQ(c, a);
  EXPECT_FALSE(c.isErased());

  KyDbObjectId d;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"dashed", d, true), Zelv::eOk);
  KyDbObjectPointer<KyDbLinetypeTableRecord> lt(d, KyDb::kForRead);
  EXPECT_DOUBLE_EQ(lt->patternLength(), 0.2);
  EXPECT_DOUBLE_EQ(lt->dashLengthAt(0), 0.2);
  EXPECT_DOUBLE_EQ(lt->dashLengthAt(1), -0.2);
  lt.close();

  EXPECT_EQ(KyAeUtil::getOrCreateLinetype(L"", d, true), Zelv::eInvalidInput);
  kydbHostApplicationServices()->setWorkingDatabase(nullptr);
  EXPECT_EQ(KyAeUtil::getOrCreateLinetype(L"x", d, true), Zelv::eNoDatabase);
  kydbHostApplicationServices()->setWorkingDatabase(db());
}

// Extents never set read as an inverted box: the view is only centred.
TEST_F(ViewUtil, ZoomToUnsetExtentsOnlyCentresTheView) {
  KyEdViewRecord v;
  ASSERT_EQ(kyedGetCurrentView(v), KyRt::kNorm);
  v.setCenterPoint({5, 7});
  ASSERT_EQ(kyedSetCurrentView(v), KyRt::kNorm);
  ASSERT_TRUE(KyAeUtil::zoomToExtents(true, 1.4));
  KyEdViewRecord after;
  ASSERT_EQ(kyedGetCurrentView(after), KyRt::kNorm);
  EXPECT_EQ(after.centerPoint(), (KyGePoint2d{0, 0}));
  EXPECT_DOUBLE_EQ(after.height(), v.height());
  EXPECT_DOUBLE_EQ(after.width(), v.width());
}

TEST_F(ViewUtil, SetViewRefusesBadValuesAndChangesNothing) {
  KyGePoint2d c;
  double w = 0, h = 0, twist = 0;
  KyGeVector3d dir;
  KyGePoint3d target;
  ASSERT_TRUE(KyAeUtil::getCurrentView(c, w, h, dir, twist, target));
  EXPECT_FALSE(KyAeUtil::setCurrentView({1, 1}, 0, h, dir, twist, target));
  EXPECT_FALSE(KyAeUtil::setCurrentView({1, 1}, w, h, {0, 0, 0}, twist, target));
  EXPECT_FALSE(KyAeUtil::setCurrentView({std::nan(""), 1}, w, h, dir, twist, target));
  KyGePoint2d c2;
  double h2 = 0;
  ASSERT_TRUE(KyAeUtil::getCurrentView(c2, w, h2, dir, twist, target));
  EXPECT_EQ(c2, c);
  EXPECT_DOUBLE_EQ(h2, h);
}

TEST_F(ViewUtil, BlockExtentsNoteAttributeDefinitionsAndMissBlocksThatAreNotThere) {
  KyDbObjectId blk = addBlock(L"Door", {10, 0, 0});
  addLine(blk, {10, 0, 0}, {20, 0, 0});
  KyDbExtents ext;
  bool attdefs = false;
  ASSERT_TRUE(KyAeUtil::blockExtents(L"Door", ext, attdefs));
  EXPECT_FALSE(attdefs);
  KyDbObjectId tag = addBlock(L"Tag", {0, 0, 0});
  {
    KyDbObjectPointer<KyDbBlockTableRecord> btr(tag, KyDb::kForWrite);
    auto* def = new KyDbAttributeDefinition();
    ASSERT_EQ(def->setTag(L"NUMBER"), Zelv::eOk);
    ASSERT_EQ(btr->appendKyDbEntity(def), Zelv::eOk);
    def->close();
  }
  ASSERT_TRUE(KyAeUtil::blockExtents(L"Tag", ext, attdefs));
  EXPECT_TRUE(attdefs);
  attdefs = false;
  EXPECT_FALSE(KyAeUtil::blockExtents(L"Missing", ext, attdefs));
  EXPECT_FALSE(attdefs);
}

TEST_F(ViewUtil, RegenerationIsOneBatchOfTheWholeSpaceAndNoneWhileDragging) {
  KyDbObjectId a = addLine(db()->modelSpaceId(), {0, 0, 0}, {1, 0, 0});
  KyDbObjectId b = addLine(db()->modelSpaceId(), {0, 1, 0}, {1, 1, 0});
  kydbHostFlushRegen();
  EXPECT_EQ(KyAeUtil::regenAllEntities(db(), true), 0);
  EXPECT_TRUE(kydbHostFlushRegen().empty());
  EXPECT_EQ(KyAeUtil::regenAllEntities(db(), false), 2);
  EXPECT_EQ(kydbHostFlushRegen(), (std::vector<KyDbObjectId>{a, b}));
}

TEST_F(ViewUtil, BlockNameChecks) {
  struct Row {
    const wchar_t* name;
    bool editable;
  };
  const Row rows[] = {{L"*U", false}, {L"", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::string(r.name, r.name + wcslen(r.name)));
    EXPECT_EQ(KyAeUtil::isEditableBlockName(r.name), r.editable);
  }
  addBlock(L"Door", {0, 0, 0});
  EXPECT_TRUE(KyAeUtil::blockExists(L"door"));
  EXPECT_FALSE(KyAeUtil::blockExists(L"Window"));
  EXPECT_TRUE(KyAeUtil::isDxfPath(L"a/b/plan.dXf"));
  EXPECT_FALSE(KyAeUtil::isDxfPath(L"plan.dwg"));
  EXPECT_FALSE(KyAeUtil::isDxfPath(nullptr));
}

}  // namespace

namespace {

std::wstring joined(const std::vector<std::wstring>& lines) {
  std::wstring all;
  for (const std::wstring& l : lines) all += l + L"\n";
  return all;
}

TEST_F(ViewUtil, TemporaryLinetypesLeaveNoTraceInTheUndoHistory) {
  KyDbUndoController* undo = kydbHostUndoController(db());
  ASSERT_EQ(undo->beginGroup(L"DRAW"), Zelv::eOk);
  KyDbObjectId lt;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{CF5FEAFE}", lt, true), Zelv::eOk);
  KyDbObjectId line = addLine(db()->modelSpaceId(), {0, 0, 0}, {1, 0, 0});
  {
    KyDbUndoRecordingOff off(db());
    KyDbObjectPointer<KyDbLinetypeTableRecord> rec(lt, KyDb::kForWrite);
    ASSERT_EQ(rec->erase(), Zelv::eOk);
  }
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  const std::wstring history = joined(undo->describeUndo());
  EXPECT_NE(history.find(L"KyDbLine"), std::wstring::npos)
      << std::string(history.begin(), history.end());
  EXPECT_EQ(history.find(L"KyDbLinetypeTableRecord"), std::wstring::npos);
  EXPECT_EQ(history.find(L"KyDbLinetypeTable "), std::wstring::npos);

  // UNDO takes the line back and neither restores nor removes the linetype.
  ASSERT_EQ(undo->undoGroups(1), 1);
  EXPECT_TRUE(line.isErased());
  EXPECT_TRUE(lt.isErased());
  ASSERT_EQ(undo->redoGroups(1), 1);
  EXPECT_FALSE(line.isErased());
  KyDbObjectId again;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{CF5FEAFE}", again, true), Zelv::eOk);
  EXPECT_EQ(again, lt);
  EXPECT_EQ(undo->undoCount(), 1);
}

}  // namespace

namespace {

TEST_F(ViewUtil, BlockNameValidationTable) {
  struct Row {
    const wchar_t* name;
    bool ok;
    const wchar_t* after;  // the name as the caller has it afterwards
    unsigned message;
    const wchar_t* bad;
  };
  using namespace KyAeRes;
  const Row rows[] = {
      {L"", false, L"", kStrBlockNameEmpty, L""},
      {L"\tTab\x01", false, L"Tab\x01", kStrBlockNameBadCharacters, L"\x01"},
  };
  for (const Row& r : rows) {
    CString name = r.name;
    SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
    unsigned id = 99;
    CString bad;
    EXPECT_EQ(KyAeUtil::validateBlockName(name, id, bad), r.ok);
    EXPECT_EQ(name, r.after);
    EXPECT_EQ(id, r.message);
    EXPECT_EQ(bad, r.bad);
  }
}

TEST_F(ViewUtil, AnnotativeIsWhatTheAnnotativeExtensionSays) {
  const KyDbObjectId plain = addLine(db()->modelSpaceId(), {0, 0, 0}, {1, 0, 0});
  const KyDbObjectId anno = addLine(db()->modelSpaceId(), {0, 1, 0}, {1, 1, 0});
  const KyDbObjectId block = addBlock(L"Tag", {0, 0, 0});
  const KyDbObjectId layer = kyTestAddLayer(db(), L"Notes", false, false, false);
  for (KyDbObjectId id : {anno, block}) {
    KyDbObjectPointer<KyDbObject> o(id, KyDb::kForWrite);
    ASSERT_EQ(KyDbAnnotativeObjectPE::of(o.object())->setAnnotative(o.object(), true), Zelv::eOk);
  }
  {
    // The same extended data on a class without the extension does not make it annotative.
    KyDbObjectPointer<KyDbObject> line(anno, KyDb::kForRead);
    KyResBuf* xd = line->xData(KyDbAnnotativeObjectPE::kAppName);
    ASSERT_NE(xd, nullptr);
    KyDbObjectPointer<KyDbObject> rec(layer, KyDb::kForWrite);
    ASSERT_EQ(KyDbAnnotativeObjectPE::of(rec.object()), nullptr);
    EXPECT_EQ(rec->setXData(xd), Zelv::eOk);
    kyutRelRb(xd);
  }
  EXPECT_FALSE(KyAeUtil::isAnnotative(nullptr));
  struct Row {
    const char* what;
    KyDbObjectId id;
    bool annotative;
  };
  const Row rows[] = {{"plain line", plain, false},
                      {"annotative line", anno, true},
                      {"annotative block", block, true},
                      {"layer without the extension", layer, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KyDbObjectPointer<KyDbObject> o(r.id, KyDb::kForRead);
    ASSERT_EQ(o.openStatus(), Zelv::eOk);
    EXPECT_EQ(KyAeUtil::isAnnotative(o.object()), r.annotative);
  }
}

TEST_F(ViewUtil, SortWithoutRegardToCaseAsTheShellSortOrdersThem) {
  using List = std::vector<std::wstring>;
  struct Row {
    List in, out;
  };
  const Row rows[] = {
      {{}, {}},
      {{L"x"}, {L"x"}},
      {{L"b", L"A", L"a"}, {L"A", L"a", L"b"}},
      // The gap of 2 moves "A" past "a", which a stable sort would keep first.
      {{L"c", L"a", L"A", L"b"}, {L"A", L"a", L"b", L"c"}},
      {{L"b", L"A", L"a", L"door2", L"Door", L"c"}, {L"A", L"a", L"b", L"c", L"Door", L"door2"}},
      {{L"a", L"B", L"c"}, {L"a", L"B", L"c"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
    CStringArray a;
    for (const std::wstring& s : r.in) a.Add(s.c_str());
    KyAeUtil::sortNoCase(a);
    List got;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) got.push_back(a.GetAt(i).GetString());
    EXPECT_EQ(got, r.out);
  }
}

}  // namespace

namespace {

template <class Ent>
class TestAction : public KyDbBlockElement {
 public:
  KyDbBlockElementEntity* newElementEntity() const override { return new Ent(); }
};

class StretchFrames : public ViewUtil {
 protected:
  // An action of the given entity class with its authoring entity in model space, on a layer.
  template <class Ent>
  KyDbObjectId addAction(const wchar_t* layer = L"0") {
    auto* el = new TestAction<Ent>();
    KyDbObjectId element;
    EXPECT_EQ(db()->addKyDbObject(element, el), Zelv::eOk);
    KyDbObjectPointer<KyDbBlockTableRecord> space(db()->modelSpaceId(), KyDb::kForWrite);
    EXPECT_TRUE(el->createElementEntity(space));
    const KyDbObjectId entity = el->elementEntityId();
    el->close();
    space.close();
    KyDbObjectPointer<KyDbEntity> ent(entity, KyDb::kForWrite);
    EXPECT_EQ(ent.openStatus(), Zelv::eOk);
    if (ent.openStatus() == Zelv::eOk) {
      EXPECT_EQ(ent->setLayer(layer), Zelv::eOk);
    }
    return entity;
  }
  static bool frameShown(KyDbObjectId id) {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk) return false;
    if (auto* s = KyDbBlockStretchActionEntity::cast(ent.object())) return s->showStretchFrame();
    if (auto* p = KyDbBlockPolarStretchActionEntity::cast(ent.object()))
      return p->showStretchFrame();
    return false;
  }
  void show(KyDbObjectId id, bool on, bool expectChanged) {
    bool changed = !expectChanged;
    KyAeUtil::showRememberedStretchFrame(remembered_, id, on, changed);
    EXPECT_EQ(changed, expectChanged);
  }
  KyDbObjectId remembered_;
};

}  // namespace

TEST_F(StretchFrames, OneRememberedFrameAtATime) {
  const KyDbObjectId a = addAction<KyDbBlockStretchActionEntity>();
  const KyDbObjectId b = addAction<KyDbBlockPolarStretchActionEntity>();
  const KyDbObjectId move = addAction<KyDbBlockMoveActionEntity>();

  show(KyDbObjectId(), false, false);  // nothing remembered: nothing to hide
  EXPECT_TRUE(remembered_.isNull());
  show(a, true, true);
  EXPECT_EQ(remembered_, a);
  EXPECT_TRUE(frameShown(a));
  show(move, true, false);  // no stretch: nothing changes, the shown frame stays remembered
  EXPECT_EQ(remembered_, a);
  EXPECT_TRUE(frameShown(a));
  show(b, true, true);  // the first is hidden, not forgotten while shown
  EXPECT_FALSE(frameShown(a));
  EXPECT_TRUE(frameShown(b));
  EXPECT_EQ(remembered_, b);
  show(KyDbObjectId(), false, true);  // hiding needs no id: the remembered one goes
  EXPECT_FALSE(frameShown(b));
  EXPECT_TRUE(remembered_.isNull());
  show(KyDbObjectId(), false, false);
  show(KyDbObjectId(), true, false);
  EXPECT_TRUE(remembered_.isNull());
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(StretchFrames, ALockedLayerStaysLocked) {
  const KyDbObjectId layer = kyTestAddLayer(db(), L"Locked", false, false, true);
  const KyDbObjectId a = addAction<KyDbBlockStretchActionEntity>(L"Locked");
  auto locked = [&] {
    KyDbObjectPointer<KyDbLayerTableRecord> l(layer, KyDb::kForRead);
    return l.openStatus() == Zelv::eOk && l->isLocked();
  };
  show(a, true, true);
  EXPECT_TRUE(frameShown(a));
  EXPECT_TRUE(locked());
  show(KyDbObjectId(), false, true);
  EXPECT_FALSE(frameShown(a));
  EXPECT_TRUE(locked());
  bool changed = false;
  KyAeUtil::setShowStretchFrame(a, true, changed);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(frameShown(a));
  EXPECT_TRUE(locked());
}

// The unremembered form changes one frame and never touches the remembered one.
TEST_F(StretchFrames, OneFrameWithoutRemembering) {
  const KyDbObjectId a = addAction<KyDbBlockStretchActionEntity>();
  const KyDbObjectId b = addAction<KyDbBlockPolarStretchActionEntity>();
  const KyDbObjectId move = addAction<KyDbBlockMoveActionEntity>();
  show(a, true, true);
  struct Row {
    const char* what;
    KyDbObjectId id;
    bool on;
    bool changed;
  };
  const Row rows[] = {
      {"polar stretch shown", b, true, true},
      {"polar stretch hidden", b, false, true},
      {"not a stretch", move, true, false},
      {"no id", KyDbObjectId(), true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    bool changed = !r.changed;
    KyAeUtil::setShowStretchFrame(r.id, r.on, changed);
    EXPECT_EQ(changed, r.changed);
    if (r.changed) {
      EXPECT_EQ(frameShown(r.id), r.on);
    }
    EXPECT_TRUE(frameShown(a));
    EXPECT_EQ(remembered_, a);
  }
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

namespace {

class BlockChecks : public ViewUtil {
 protected:
  // A graph of the block's own with nodes made by the factories; its id.
  using Factories = std::vector<KyDbEvalExpr* (*)()>;
  KyDbObjectId addGraph(KyDbObjectId block, const Factories& nodes) {
    KyDbObjectId graphId;
    EXPECT_EQ(KyDbEvalGraph::createGraph(block, KyDbEvalGraph::kEnhancedBlockKey, &graphId),
              Zelv::eOk);
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId, KyDb::kForWrite);
    EXPECT_EQ(graph.openStatus(), Zelv::eOk);
    if (graph.openStatus() != Zelv::eOk) return graphId;
    for (auto make : nodes) {
      KyDbEvalExpr* node = make();
      KyDbEvalNodeId id = 0;
      EXPECT_EQ(graph->addNode(node, id), Zelv::eOk);
      node->close();
    }
    return graphId;
  }
  template <class Node>
  static KyDbEvalExpr* make() {
    return new Node();
  }
};

}  // namespace

TEST_F(BlockChecks, ProxiesInTheBlockOrItsGraph) {
  struct Row {
    const wchar_t* name;
    bool proxyEntity;
    Factories nodes;  // empty: no graph
    bool expected;
  };
  const std::vector<Row> rows = {
      {L"Plain", false, {}, false},
      {L"ProxyEntity", true, {}, true},
      {L"ProxyNode", false, {&make<KyDbBlockParameter>, &make<KyDbProxyEvalExpr>}, true},
      {L"PlainGraph", false, {&make<KyDbBlockParameter>, &make<KyDbBlockUserParameter>}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const KyDbObjectId block = addBlock(r.name, {0, 0, 0});
    addLine(block, {0, 0, 0}, {1, 0, 0});
    if (r.proxyEntity) {
      auto* proxy = new KyDbProxyEntity();
      ASSERT_EQ(proxy->setOriginalClassName(L"SomeApplicationEntity"), Zelv::eOk);
      KyDbObjectPointer<KyDbBlockTableRecord> btr(block, KyDb::kForWrite);
      ASSERT_EQ(btr->appendKyDbEntity(proxy), Zelv::eOk);
      proxy->close();
    }
    if (!r.nodes.empty()) addGraph(block, r.nodes);
    EXPECT_EQ(KyAeUtil::hasProxyObjects(r.name), r.expected);
  }
  EXPECT_FALSE(KyAeUtil::hasProxyObjects(L"Missing"));
  EXPECT_FALSE(KyAeUtil::hasProxyObjects(nullptr));
  {
    // A graph that cannot be read might hold one: the block counts as holding a proxy.
    KyDbEvalGraph* graph = nullptr;
    KyDbBlockTable* table = nullptr;
    ASSERT_EQ(db()->getSymbolTable(table, KyDb::kForRead), Zelv::eOk);
    KyDbObjectId plainGraph;
    ASSERT_EQ(table->getAt(L"PlainGraph", plainGraph), Zelv::eOk);
    table->close();
    ASSERT_EQ(KyDbEvalGraph::getGraph(plainGraph, KyDbEvalGraph::kEnhancedBlockKey, graph,
                                      KyDb::kForWrite),
              Zelv::eOk);
    EXPECT_TRUE(KyAeUtil::hasProxyObjects(L"PlainGraph"));
    graph->close();
  }
  EXPECT_FALSE(KyAeUtil::hasProxyObjects(L"PlainGraph"));
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

// Only 0 or 1: a graph that cannot be read holds no parameter, so no save waits on it.
TEST_F(BlockChecks, GraphParametersAnswerZeroOrOne) {
  struct Row {
    const wchar_t* name;
    Factories nodes;
    int expected;
  };
  const std::vector<Row> rows = {
      {L"None", {}, 0},
      {L"Parameter", {&make<KyDbBlockParameter>}, 1},
      {L"UserParameterOnly", {&make<KyDbBlockUserParameter>}, 0},
      {L"PropertiesTableOnly", {&make<KyDbBlockPropertiesTable>}, 0},
      {L"AllThree",
       {&make<KyDbBlockUserParameter>, &make<KyDbBlockPropertiesTable>, &make<KyDbBlockParameter>},
       1},
      {L"OtherNodes", {&make<KyDbBlockElement>, &make<KyDbProxyEvalExpr>}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const KyDbObjectId block = addBlock(r.name, {0, 0, 0});
    const KyDbObjectId graphId = addGraph(block, r.nodes);
    EXPECT_EQ(KyAeUtil::graphHasParameters(graphId), r.expected);
    if (r.expected == 1) {
      // Open for write elsewhere it does not open here: none, not a status.
      KyDbObjectPointer<KyDbEvalGraph> busy(graphId, KyDb::kForWrite);
      ASSERT_EQ(busy.openStatus(), Zelv::eOk);
      EXPECT_EQ(KyAeUtil::graphHasParameters(graphId), 0);
    }
  }
  EXPECT_EQ(KyAeUtil::graphHasParameters(KyDbObjectId()), 0);
  // Not a graph at all.
  EXPECT_EQ(KyAeUtil::graphHasParameters(addLine(db()->modelSpaceId(), {0, 0, 0}, {1, 0, 0})), 0);
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}
