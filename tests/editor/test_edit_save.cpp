// Saving: which objects end where after a block save, the targets that need a dictionary made,
// the self-reference refusal, and the commit around a drawing save.
#include <gtest/gtest.h>

#include "ky/kyui.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kyhostui.h"

#include "edit_test_support.h"

class EditSave : public EditFixture {
 protected:
  // A line drawn in the editor, as a user would add one.
  KyDbObjectId drawInEditor(double y) {
    return kytest::addLine(db()->modelSpaceId(), {20, y, 0}, {21, y, 0});
  }
  KyDbObjectId markerTarget() {
    const auto groups = xdataOf(db()->modelSpaceId(), L"KYAUTHENVIRON");
    if (groups.size() != 1 || groups[0].rfind(L"1005:", 0) != 0) return KyDbObjectId::kNull;
    KyDbObjectId id;
    db()->getKyDbObjectId(id, false, KyDbHandle(groups[0].substr(5).c_str()));
    return id;
  }
};

TEST_F(EditSave, TheBlockTakesModelSpacesVeryObjectsAndModelSpaceFreshCopies) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  const KyDbObjectId added = drawInEditor(3);
  std::vector<KyDbObjectId> edited = kytest::entitiesOf(db()->modelSpaceId());
  const KyAeTestEditFacts before = facts();
  ASSERT_EQ(saveBlock(), 1);
  const KyAeTestEditFacts after = facts();
  // The swap kept the ids: X owns exactly what model space owned, the added line included.
  EXPECT_EQ(kytest::entitiesOf(x_), edited);
  EXPECT_FALSE(added.isErased());
  // X's graph is the graph model space had; model space has a new one.
  EXPECT_EQ(keysOf(x_), (std::set<std::wstring>{L"KyDbDynamicBlockRoundTripPurgePreventer",
                                                L"ZELV_ENHANCEDBLOCK"}));
  for (const auto& [key, id] : kytest::extensionEntries(x_))
    if (key == L"ZELV_ENHANCEDBLOCK") {
      EXPECT_EQ(id, before.graph);
    }
  EXPECT_NE(after.graph, before.graph);
  EXPECT_FALSE(after.graph.isNull());
  // Model space: copies with new ids, the same content.
  EXPECT_EQ(contentOf(db()->modelSpaceId()), contentOf(x_));
  for (const KyDbObjectId& id : kytest::entitiesOf(db()->modelSpaceId()))
    EXPECT_EQ(std::count(edited.begin(), edited.end(), id), 0);
  EXPECT_EQ(markerTarget(), before.stash);
  EXPECT_EQ(after.stash, before.stash);
  EXPECT_EQ(kytest::entitiesOf(after.stash), drawing_);
  EXPECT_EQ(after.savedBlocks, 1);
  // A second save keeps one entry for the block.
  drawInEditor(4);
  ASSERT_EQ(saveBlock(L"x"), 1);
  EXPECT_EQ(facts().savedBlocks, 1);
  EXPECT_EQ(contentOf(x_).size(), 4u);
  // X kept its dictionary from the first save: the second writes into it, with the same keys.
  EXPECT_EQ(keysOf(x_), (std::set<std::wstring>{L"KyDbDynamicBlockRoundTripPurgePreventer",
                                                L"ZELV_ENHANCEDBLOCK"}));
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

// The drawing's own space is saved into the stash, which needs a dictionary made for the graph;
// leaving then gives model space the saved content with its graph.
using EditSaveModelSpace = EditSave;

TEST_F(EditSaveModelSpace, ModelSpaceIsSavedIntoTheStashAndKeepsItsGraphAfterLeaving) {
  ASSERT_EQ(beginEdit(L"*Model_Space"), 1);
  drawInEditor(3);
  const KyAeTestEditFacts f = facts();
  KyDbObjectId node;
  {
    KyDbObjectPointer<KyDbEvalGraph> graph(f.graph, KyDb::kForWrite);
    ASSERT_EQ(graph.openStatus(), Zelv::eOk);
    auto* expr = new KyDbEvalExpr;
    KyDbEvalNodeId nodeId = 0;
    ASSERT_EQ(graph->addNode(expr, nodeId), Zelv::eOk);
    node = expr->objectId();
    expr->close();
  }
  // A save of the drawing's own space changes the drawing's own content, in the stash.
  invariant()->expectOwnContentChange();
  ASSERT_EQ(saveBlock(), 1);
  EXPECT_EQ(contentOf(f.stash).size(), 4u);
  EXPECT_EQ(keysOf(f.stash), std::set<std::wstring>{L"ZELV_ENHANCEDBLOCK"});
  EXPECT_FALSE(node.isErased());
  EXPECT_EQ(markerTarget(), f.stash);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(contentOf(db()->modelSpaceId()).size(), 4u);
  KyDbEvalGraph* graph = nullptr;
  ASSERT_EQ(
      KyDbEvalGraph::getGraph(db()->modelSpaceId(), L"ZELV_ENHANCEDBLOCK", graph, KyDb::kForRead),
      Zelv::eOk);
  EXPECT_FALSE(graph->objectId().isEffectivelyErased());
  EXPECT_EQ(graph->nodeCount(), 1);
  graph->close();
  EXPECT_TRUE(f.stash.isErased());
}

// Saving content that refers to the target would make the block contain itself: refused with
// the message naming the block, for the block's own name as for another one.
TEST_F(EditSave, ATargetTheEditedContentRefersToIsRefused) {
  const KyDbObjectId y = kytest::addBlock(db(), L"Y");
  kytest::addLine(y, {9, 9, 0}, {9, 8, 0});
  ASSERT_EQ(beginEdit(L"X"), 1);
  kytest::addReference(db()->modelSpaceId(), x_);
  kytest::addReference(db()->modelSpaceId(), y);
  const std::vector<KyDbObjectId> xBefore = kytest::entitiesOf(x_), yBefore = kytest::entitiesOf(y);
  struct Case {
    const wchar_t* name;
    const wchar_t* shown;
  };
  for (const Case& c : {Case{nullptr, L"X"}, Case{L"Y", L"Y"}, Case{L"y", L"y"}}) {
    const size_t mark = KyHostUi::get().mark();
    EXPECT_EQ(saveBlock(c.name), 0);
    ASSERT_EQ(KyHostUi::get().log().size(), mark + 1);
    const KyHostUi::Shown& box = KyHostUi::get().log().back();
    EXPECT_EQ(box.name, L"AfxMessageBox");
    EXPECT_NE(box.text.find(std::wstring(L"The block ") + c.shown + L" "), std::wstring::npos)
        << std::string(box.text.begin(), box.text.end());
    EXPECT_EQ(box.icon, 0x30);
  }
  EXPECT_EQ(kytest::entitiesOf(x_), xBefore);
  EXPECT_EQ(kytest::entitiesOf(y), yBefore);
  EXPECT_EQ(facts().block, x_);
}

TEST_F(EditSave, NamesThatCannotReceiveABlockAreRefused) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  drawInEditor(3);
  const std::vector<KyDbObjectId> ms = kytest::entitiesOf(db()->modelSpaceId());
  for (const wchar_t* name : {L"*Model_Space", L"*Paper_Space", L"*U1", L"A|B"}) {
    EXPECT_EQ(saveBlock(name), 0);
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), ms);
    EXPECT_EQ(facts().block, x_);
  }
  EXPECT_EQ(kytest::entitiesOf(db()->paperSpaceId()).size(), 0u);
}

// Save-as under a new name after editing a block the edit made: the unsaved block goes, the new
// one receives the content.
TEST_F(EditSave, SaveAsANewNameReplacesAnUnsavedCreatedBlock) {
  ASSERT_EQ(beginEdit(L"NEW"), 1);
  drawInEditor(3);
  ASSERT_EQ(saveBlock(L"W"), 1);
  EXPECT_TRUE(kytest::blockNamed(db(), L"NEW").isNull());
  const KyDbObjectId w = kytest::blockNamed(db(), L"W");
  ASSERT_FALSE(w.isNull());
  EXPECT_EQ(facts().block, w);
  EXPECT_EQ(contentOf(w), std::vector<std::wstring>{L"line 20.000000,3.000000"});
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_FALSE(kytest::blockNamed(db(), L"W").isNull());
}

// A block TABLE placed by the base point (10,2), its content drawn around it.
class EditSaveBasePoint : public EditSave {
 protected:
  void SetUp() override {
    EditSave::SetUp();
    table_ = kytest::addBlock(db(), L"TABLE");
    kytest::addLine(table_, {10, 2, 0}, {12, 2, 0});
    kytest::addLine(table_, {10, 3, 0}, {12, 3, 0});
    KyDbObjectPointer<KyDbBlockTableRecord> rec(table_, KyDb::kForWrite);
    ASSERT_EQ(rec.openStatus(), Zelv::eOk);
    ASSERT_EQ(rec->setOrigin({10, 2, 0}), Zelv::eOk);
  }
  static std::wstring originOf(KyDbObjectId record) {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(record, KyDb::kForRead);
    return rec.openStatus() == Zelv::eOk ? pt(rec->origin()) : L"<none>";
  }
  KyDbObjectId table_;
};

// The content keeps the edited block's coordinates, so the new block takes its base point: a
// reference of either block shows the content at the same place.
TEST_F(EditSaveBasePoint, SaveAsANewNameKeepsTheEditedBlocksBasePoint) {
  const std::vector<std::wstring> content = kytest::contentDigest(table_);
  type(L"-BEDIT\nTABLE\nBSAVEAS\nTABLE2\n");
  ASSERT_TRUE(inEditor());
  const KyDbObjectId table2 = kytest::blockNamed(db(), L"TABLE2");
  ASSERT_FALSE(table2.isNull());
  EXPECT_EQ(originOf(table2), pt({10, 2, 0}));
  EXPECT_EQ(kytest::contentDigest(table2), content);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(originOf(table2), pt({10, 2, 0}));
  EXPECT_EQ(originOf(table_), pt({10, 2, 0}));
  EXPECT_EQ(kytest::contentDigest(table2), content);
  EXPECT_EQ(kytest::contentDigest(table_), content);
}

// A drawing save whose write fails leaves the block as it was before the save; the edit goes
// on with the change, which is still the user's to keep or discard.
TEST_F(EditSaveBasePoint, AFailedDrawingWriteGivesTheBlockItsContentBack) {
  const std::vector<std::wstring> content = kytest::contentDigest(table_);
  const kytest::Identity same = kytest::identity(table_);
  type(L"-BEDIT\nTABLE\nCIRCLE\n11,3\n0.2\n");
  ASSERT_TRUE(inEditor());
  const std::vector<std::wstring> edited = kytest::contentDigest(db()->modelSpaceId());
  ASSERT_EQ(edited.size(), 3u);
  // A name longer than the file system takes: the write itself fails.
  const std::filesystem::path file = scratch().file(std::string(300, 'n') + ".dwg");
  const size_t m = mark();
  type(L"SAVEAS\n" + file.wstring() + L"\n");
  EXPECT_NE(since(m).find(L"could not be saved"), std::wstring::npos) << since(m);
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    EXPECT_NE(entry.path().extension(), ".dwg") << entry.path().filename();
  EXPECT_EQ(kytest::contentDigest(table_), content);
  EXPECT_EQ(kytest::identity(table_), same);
  EXPECT_TRUE(inEditor());
  EXPECT_FALSE(facts().swapped);
  EXPECT_EQ(kytest::contentDigest(db()->modelSpaceId()), edited);
  // The content kept for the failure went with it: the stash is the only anonymous record.
  EXPECT_EQ(liveAnonymous(), std::vector<KyDbObjectId>{facts().stash});
  // The edit goes on: another circle joins the one drawn before the save.
  type(L"CIRCLE\n11,2.5\n0.1\n");
  EXPECT_EQ(kytest::contentDigest(db()->modelSpaceId()).size(), 4u);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(kytest::contentDigest(table_), content);
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
  EXPECT_TRUE(liveAnonymous().empty());
}

// The content the block had before a write that completes is gone with the commit: neither
// the drawing nor its file keeps it.
TEST_F(EditSaveBasePoint, ACompletedDrawingWriteKeepsNothingOfTheBlocksPreviousContent) {
  type(L"-BEDIT\nTABLE\nCIRCLE\n11,3\n0.2\n");
  ASSERT_TRUE(inEditor());
  const std::vector<std::wstring> edited = kytest::contentDigest(db()->modelSpaceId());
  const std::filesystem::path file = scratch().file("table.dwg");
  type(L"SAVEAS\n" + file.wstring() + L"\n");
  EXPECT_EQ(kytest::contentDigest(table_), edited);
  EXPECT_EQ(liveAnonymous(), std::vector<KyDbObjectId>{facts().stash});
  EXPECT_EQ(doc()->blockEditMode() & 4, 0);
  KyApDocument* saved = kyDocManagerPtr()->openDocument(file.wstring().c_str());
  ASSERT_NE(saved, nullptr);
  int anonymous = 0;
  for (const KyDbObjectId& id : kytest::blockRecords(saved->database(), true))
    if (kytest::isAnonymousRecord(id)) ++anonymous;
  EXPECT_EQ(anonymous, 0);
  EXPECT_EQ(kytest::contentDigest(kytest::blockNamed(saved->database(), L"TABLE")), edited);
  ASSERT_EQ(kyDocManagerPtr()->closeDocument(saved), Zelv::eOk);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(kytest::contentDigest(table_), edited);
}

// Before the write model space holds the drawing's own content, dictionary entries and extents,
// and no marker; the swap back gives the edit all of it again.
TEST_F(EditSave, TheDrawingSaveCommitLeavesTheDrawingsOwnHalfForTheWrite) {
  const KyDbObjectId own = kytest::addExtensionEntry(db()->modelSpaceId(), L"OWN");
  ASSERT_EQ(beginEdit(L"X"), 1);
  drawInEditor(3);
  setExtents({20, 3, 0}, {21, 3, 0});
  const KyAeTestEditFacts f = facts();
  const size_t m = mark();
  ASSERT_TRUE(saveDrawing([&] {
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
    EXPECT_TRUE(xdataOf(db()->modelSpaceId(), L"KYAUTHENVIRON").empty());
    const auto dict = kytest::extensionEntries(db()->modelSpaceId());
    ASSERT_EQ(dict.size(), 1u);
    EXPECT_EQ(dict[0].second, own);
    EXPECT_EQ(pt(extents().second), pt({10, 10, 0}));
    EXPECT_EQ(contentOf(x_).size(), 3u);
    EXPECT_TRUE(xdataOf(x_, L"KYAUTHENVIRON").empty());
    EXPECT_TRUE(facts().swapped);
  }));
  EXPECT_EQ(since(m).find(res(KyAeRes::kStrDrawingSaveNotCommitted)), std::wstring::npos);
  // After the write.
  EXPECT_TRUE(inEditor());
  EXPECT_FALSE(facts().swapped);
  EXPECT_EQ(contentOf(db()->modelSpaceId()), contentOf(x_));
  EXPECT_EQ(markerTarget(), f.stash);
  EXPECT_EQ(pt(extents().second), pt({21, 3, 0}));
  EXPECT_EQ(keysOf(db()->modelSpaceId()), std::set<std::wstring>{L"ZELV_ENHANCEDBLOCK"});
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
  EXPECT_EQ(pt(extents().second), pt({10, 10, 0}));
}

// A commit that fails half way still leaves the drawing's content in model space for the write,
// and the edit can be left afterwards with the drawing intact.
TEST_F(EditSave, AFailedCommitStillWritesTheDrawingsOwnContent) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  drawInEditor(3);
  kydbHostFailAt(KyDbHostStep::kDeepCloneObjects, 1);
  const size_t m = mark();
  ASSERT_TRUE(saveDrawing([&] {
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
    EXPECT_TRUE(xdataOf(db()->modelSpaceId(), L"KYAUTHENVIRON").empty());
    EXPECT_TRUE(facts().swapped);
  }));
  kydbHostDisarmFaults();
  EXPECT_NE(since(m).find(res(KyAeRes::kStrDrawingSaveNotCommitted)), std::wstring::npos);
  EXPECT_TRUE(inEditor());
  EXPECT_FALSE(facts().swapped);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
  EXPECT_TRUE(liveAnonymous().empty());
}

// A block whose graph has nodes is dynamic: entering brings a copy of its graph, and a save
// forces the representation of its first reference and tags the block's representation
// entities.
TEST_F(EditSave, ADynamicBlockKeepsItsGraphAndHasItsReferencesSynchronised) {
  KyDbObjectId graphId;
  ASSERT_EQ(KyDbEvalGraph::createGraph(x_, KyDbEvalGraph::kEnhancedBlockKey, &graphId), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId, KyDb::kForWrite);
    ASSERT_EQ(graph.openStatus(), Zelv::eOk);
    auto* expr = new KyDbEvalExpr;
    KyDbEvalNodeId node = 0;
    ASSERT_EQ(graph->addNode(expr, node), Zelv::eOk);
    expr->close();
  }
  const KyDbObjectId ref = kytest::addReference(db()->modelSpaceId(), x_);
  ASSERT_EQ(beginEdit(L"X"), 1);
  const KyAeTestEditFacts f = facts();
  EXPECT_FALSE(f.graphCreated);
  {
    KyDbObjectPointer<KyDbEvalGraph> copy(f.graph, KyDb::kForRead);
    ASSERT_EQ(copy.openStatus(), Zelv::eOk);
    EXPECT_EQ(copy->nodeCount(), 1);
  }
  // The save check asks about the block's references first; the answer is to save.
  expectDialog(L"KyAuthEnviron.ParameterChangesNotSaved", 1001);
  const size_t m = KyHostEventLog::get().mark();
  ASSERT_EQ(saveBlock(), 1);
  int forced = 0, tagged = 0;
  for (const std::wstring& line : eventsSince(m)) {
    if (line == L"forceRepresentation " + ref.handle().toString()) ++forced;
    if (line == L"kydbBlockRepresentationTagBlockEntities " + x_.handle().toString()) ++tagged;
  }
  EXPECT_EQ(forced, 1);
  EXPECT_EQ(tagged, 1);
  // The block's graph is the edit's, with its node.
  KyDbEvalGraph* saved = nullptr;
  ASSERT_EQ(KyDbEvalGraph::getGraph(x_, KyDbEvalGraph::kEnhancedBlockKey, saved, KyDb::kForRead),
            Zelv::eOk);
  EXPECT_EQ(saved->objectId(), f.graph);
  EXPECT_EQ(saved->nodeCount(), 1);
  saved->close();
  EXPECT_TRUE(graphId.isErased());
}
