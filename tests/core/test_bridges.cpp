// The module's bridges to the host's sibling modules, called directly for the answers no command
// or export shows: each reaches its sibling by name, loads it where allowed, and fails quietly
// with its fixed answer when the sibling is missing. -BEDIT, BCLOSE, BSAVE, BSAVEAS and the
// module's exports drive them in the loaded module (tests/editor/test_bridges.cpp).
#include <gtest/gtest.h>

#include <algorithm>

#include "kyhost/kysiblingsctl.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

#include "editor/util/KyAeSiblingBridges.h"
#include "core_session.h"
#include "tests/editor/sibling_test_support.h"

class Bridges : public CoreSession {
 protected:
  KyDbObjectId addBlock(const wchar_t* name) {
    KyDbBlockTable* t = nullptr;
    EXPECT_EQ(db()->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
    auto* rec = new KyDbBlockTableRecord();
    rec->setName(name);
    KyDbObjectId id;
    EXPECT_EQ(t->add(id, rec), Zelv::eOk);
    rec->close();
    t->close();
    return id;
  }
  void addReference(KyDbObjectId into, KyDbObjectId block) {
    KyDbBlockTableRecord* btr = nullptr;
    ASSERT_EQ(kydbOpenObject(btr, into, KyDb::kForWrite), Zelv::eOk);
    auto* ref = new KyDbBlockReference(KyGePoint3d(), block);
    EXPECT_EQ(btr->appendKyDbEntity(ref), Zelv::eOk);
    ref->close();
    btr->close();
  }
};

// No command fetches the executing tool.
TEST_F(Bridges, AMissingToolPaletteGivesNoExecutingTool) {
  KySiblings::setAvailable(KySibling::kToolPaletteModule, false);
  KyAePaletteTool tool;
  EXPECT_FALSE(tool.fetch());
}

TEST_F(Bridges, TheExecutingToolIsNotWorthLoadingThePalette) {
  KySiblings::setExecutingTool({L"Linear", L"Move", L"Move,Stretch", 2});
  KyAePaletteTool tool;
  EXPECT_FALSE(tool.fetch());
  EXPECT_EQ(loadAttempts(KySibling::kToolPaletteModule), 0);
  EXPECT_FALSE(tool.hasTool());
  EXPECT_EQ(KySiblings::liveToolObjects(), 0);
}

TEST_F(Bridges, NoExecutingToolLeavesTheToolStringsEmpty) {
  ASSERT_TRUE(kyrxLoadModule(KySibling::kToolPaletteModule, false));
  KyAePaletteTool tool;
  EXPECT_FALSE(tool.fetch());
  EXPECT_FALSE(tool.hasTool());
  EXPECT_TRUE(tool.parameterType().IsEmpty());
  EXPECT_TRUE(tool.actionType().IsEmpty());
  EXPECT_TRUE(tool.actionList().IsEmpty());
  unsigned grips = 9;
  EXPECT_FALSE(tool.gripCount(grips));
  EXPECT_EQ(grips, 0u);
}

TEST_F(Bridges, TheExecutingToolIsSharedByCopiesAndReleasedByAll) {
  ASSERT_TRUE(kyrxLoadModule(KySibling::kToolPaletteModule, false));
  KySiblings::setExecutingTool({L"Linear", L"Move", L"Move,Stretch", 2});
  {
    KyAePaletteTool tool;
    ASSERT_TRUE(tool.fetch());
    // The handed-out object was released once queried: only the holder's reference is left.
    EXPECT_EQ(KySiblings::toolReferences(), 1);
    EXPECT_EQ(tool.parameterType(), CString(L"Linear"));
    EXPECT_EQ(tool.actionType(), CString(L"Move"));
    EXPECT_EQ(tool.actionList(), CString(L"Move,Stretch"));
    unsigned grips = 0;
    EXPECT_TRUE(tool.gripCount(grips));
    EXPECT_EQ(grips, 2u);
    EXPECT_EQ(kyHostLiveBstrCount(), 0);

    KyAePaletteTool copy(tool);
    EXPECT_EQ(copy.tool(), tool.tool());
    EXPECT_EQ(KySiblings::toolReferences(), 2);
    KyAePaletteTool assigned;
    assigned = copy;
    assigned = assigned;
    EXPECT_EQ(KySiblings::toolReferences(), 3);

    // A new fetch lets go of the old tool first.
    ASSERT_TRUE(tool.fetch());
    EXPECT_NE(tool.tool(), copy.tool());
    EXPECT_EQ(KySiblings::liveToolObjects(), 2);
    EXPECT_EQ(KySiblings::toolReferences(), 3);
  }
  EXPECT_EQ(KySiblings::liveToolObjects(), 0);
  EXPECT_EQ(KySiblings::toolReferences(), 0);
}

// -BEDIT makes a record only for a name not yet in use; these inputs are no command's.
TEST_F(Bridges, ABlockRecordNeedsANameADatabaseAndAnUnusedName) {
  EXPECT_FALSE(kyAeMakeBlockTableRecord(nullptr, db()));
  EXPECT_FALSE(kyAeMakeBlockTableRecord(L"NewBlk", nullptr));
  EXPECT_EQ(loadAttempts(KySibling::kBlockDialogsModule), 0);
  addBlock(L"NewBlk");
  EXPECT_FALSE(kyAeMakeBlockTableRecord(L"NewBlk", db()));
}

// Nothing in the module asks whether a block is referenced in plain yes or no, nor makes a
// preview.
TEST_F(Bridges, MissingBlockDialogsGiveTheQuestionsNoCommandAsksTheirFailureAnswer) {
  KySiblings::setAvailable(KySibling::kBlockDialogsModule, false);
  KyDbObjectId a = addBlock(L"A");
  addReference(db()->modelSpaceId(), a);
  EXPECT_FALSE(KyAeUtil::isBlockReferenced(a, db()->modelSpaceId()));
  EXPECT_EQ(KyAeUtil::checkBlockReferenced(a, db()->modelSpaceId()), KyAeUtil::kCannotCheck);
  EXPECT_EQ(static_cast<int>(KyAeUtil::makeDrawingPreview(db())), 393);
}

TEST_F(Bridges, BlockReferencesAreFoundThroughNestedBlocks) {
  KyDbObjectId a = addBlock(L"A"), b = addBlock(L"B"), c = addBlock(L"C");
  addReference(b, a);
  addReference(db()->modelSpaceId(), b);
  struct Row {
    KyDbObjectId block;
    KyAeUtil::BlockReferenceCheck check;
  };
  const Row rows[] = {{b, KyAeUtil::kReferenced},
                      {a, KyAeUtil::kReferenced},
                      {c, KyAeUtil::kUnreferenced},
                      {KyDbObjectId(), KyAeUtil::kCannotCheck}};
  for (const Row& r : rows) {
    EXPECT_EQ(KyAeUtil::checkBlockReferenced(r.block, db()->modelSpaceId()), r.check);
    EXPECT_EQ(KyAeUtil::isBlockReferenced(r.block, db()->modelSpaceId()),
              r.check == KyAeUtil::kReferenced);
  }
  // The space that holds nothing refers to nothing.
  EXPECT_FALSE(KyAeUtil::isBlockReferenced(a, c));
}

TEST_F(Bridges, APreviewIsMadeForADatabaseAndANullOneLoadsNothing) {
  EXPECT_EQ(KyAeUtil::makeDrawingPreview(nullptr), Zelv::eInvalidInput);
  EXPECT_EQ(loadAttempts(KySibling::kBlockDialogsModule), 0);
  KySiblings::DrawingPreview p;
  EXPECT_FALSE(KySiblings::drawingPreview(db(), p));
  EXPECT_EQ(KyAeUtil::makeDrawingPreview(db()), Zelv::eOk);
  EXPECT_TRUE(KySiblings::drawingPreview(db(), p));
  EXPECT_TRUE(std::find(KySiblings::log().begin(), KySiblings::log().end(),
                        L"kydbMakeDrawingPreview 0 -> 0") != KySiblings::log().end());
}

TEST_F(Bridges, TheRibbonBridgeIsLookedUpOnceAndKeptUntilReleased) {
  EXPECT_FALSE(kyAeIsRibbonVisible());
  KySiblings::setRibbonVisible(true);
  EXPECT_TRUE(kyAeIsRibbonVisible());
  // The library found first stays in use, even once the name would find nothing.
  KySiblings::setAvailable(KySibling::kManagedBridgeLibrary, false);
  EXPECT_TRUE(kyAeIsRibbonVisible());
  kyAeReleaseRibbonBridge();
  EXPECT_FALSE(kyAeIsRibbonVisible());
  KySiblings::setAvailable(KySibling::kManagedBridgeLibrary, true);
  EXPECT_TRUE(kyAeIsRibbonVisible());
}

TEST_F(Bridges, ARibbonBridgeWithoutItsEntryAnswersFalse) {
  KySiblings::removeSymbol(KySibling::kManagedBridgeLibrary, "IsRibbonVisible");
  KySiblings::setRibbonVisible(true);
  EXPECT_FALSE(kyAeIsRibbonVisible());
  EXPECT_TRUE(KySiblings::log().empty());
}
