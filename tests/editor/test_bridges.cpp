// The module's bridges to the host's sibling modules: each reaches its sibling by name, loads
// it where allowed, and fails quietly with its fixed answer when the sibling is missing. -BEDIT,
// BCLOSE, BSAVE, BSAVEAS and the module's exports drive the loaded module; the bridges are
// compiled in here only for the answers no command or export shows yet.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>

#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhostui.h"
#include "kyhost/kysiblingsctl.h"

#include "editor/util/KyAeSiblingBridges.cpp"
#include "edit_test_support.h"

namespace {

int loadAttempts(const wchar_t* module) {
  const std::wstring failed = L"Unable to load " + std::wstring(module);
  const std::wstring loaded = L"load " + std::wstring(module);
  int n = 0;
  for (const std::wstring& line : kyrxDynamicLinker()->log())
    if (line.rfind(failed, 0) == 0 || line.rfind(loaded, 0) == 0) ++n;
  return n;
}

short apstate() {
  KyResBuf rb;
  EXPECT_EQ(kyedGetVar(L"APSTATE", &rb), KyRt::kNorm);
  return rb.resval.rint;
}

}  // namespace

class Bridges : public HostSession {
 protected:
  void TearDown() override {
    kyAeReleaseRibbonBridge();
    HostSession::TearDown();
  }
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

// No command fetches the executing tool yet: the prompts that ask for it come later.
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
// preview, yet.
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

TEST_F(Bridges, TheLoadedModuleExportsThePaletteBridges) {
  ASSERT_TRUE(loadModule());
  KyRxModule* m = moduleRecord();
  ASSERT_TRUE(m && m->dl);
  auto show = reinterpret_cast<int (*)(int)>(dlsym(m->dl, "_ZN8KyAeUtil17showAuthorPaletteEi"));
  auto visible =
      reinterpret_cast<int (*)()>(dlsym(m->dl, "_ZN8KyAeUtil22isAuthorPaletteVisibleEv"));
  auto learn = reinterpret_cast<void (*)()>(dlsym(m->dl, "_ZN8KyAeUtil16learnBlockEditorEv"));
  ASSERT_TRUE(show && visible && learn);
  EXPECT_EQ(show(KySibling::kShowScheme), 1);
  EXPECT_EQ(visible(), 1);
  EXPECT_EQ(show(KySibling::kHideScheme), 1);
  EXPECT_EQ(visible(), 0);
}

namespace {

// The palette bridges as the loaded module exports them.
int showScheme(int option) {
  auto fn = requiredEntry<int (*)(int)>("_ZN8KyAeUtil17showAuthorPaletteEi");
  return fn ? fn(option) : -1;
}
int paletteVisible() {
  auto fn = requiredEntry<int (*)()>("_ZN8KyAeUtil22isAuthorPaletteVisibleEv");
  return fn ? fn() : -1;
}
void learnBlockEditor() {
  auto fn = requiredEntry<void (*)()>("_ZN8KyAeUtil16learnBlockEditorEv");
  if (fn) fn();
}

}  // namespace

using BridgeCommands = EditFixture;

TEST_F(BridgeCommands, TheAuthorPaletteIsShownByBeditAndHiddenByBclose) {
  EXPECT_EQ(paletteVisible(), 0);
  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_EQ(loadAttempts(KySibling::kToolPaletteModule), 1);
  EXPECT_EQ(apstate(), 1);
  EXPECT_EQ(paletteVisible(), 1);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(apstate(), 0);
  EXPECT_EQ(paletteVisible(), 0);
  // Loaded once: the service answers from then on.
  EXPECT_EQ(loadAttempts(KySibling::kToolPaletteModule), 1);
}

TEST_F(BridgeCommands, AMissingToolPaletteLeavesTheEditorUpAndIsTriedOnEachCall) {
  KySiblings::setAvailable(KySibling::kToolPaletteModule, false);
  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_EQ(loadAttempts(KySibling::kToolPaletteModule), 1);
  EXPECT_EQ(apstate(), 0);
  EXPECT_EQ(paletteVisible(), 0);
  EXPECT_EQ(showScheme(KySibling::kShowScheme), 0);
  EXPECT_EQ(loadAttempts(KySibling::kToolPaletteModule), 2);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(loadAttempts(KySibling::kToolPaletteModule), 3);
}

TEST_F(BridgeCommands, AToolPaletteWithoutTheShowEntryShowsNothing) {
  KySiblings::removeSymbol(KySibling::kToolPaletteModule, "KyTpShowScheme");
  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_TRUE(kyrxServiceIsRegistered(KySibling::kToolPaletteService));
  EXPECT_EQ(apstate(), 0);
  EXPECT_EQ(showScheme(KySibling::kShowScheme), 0);
}

TEST_F(BridgeCommands, ANewBlockNamedToBeditIsMadeByTheBlockDialogs) {
  EXPECT_EQ(loadAttempts(KySibling::kBlockDialogsModule), 0);
  ASSERT_EQ(beginEdit(L"NewBlk"), 1);
  EXPECT_EQ(facts().block, blockNamed(L"NewBlk"));
  EXPECT_FALSE(facts().block.isNull());
  EXPECT_TRUE(facts().blockCreated);
}

// Without the block dialogs no block is made and no save can tell whether the content refers
// to its target: -BEDIT of a new name does not begin, and BSAVE and BSAVEAS refuse and write
// nothing, saying why.
TEST_F(BridgeCommands, MissingBlockDialogsRefuseANewBlockAndEverySave) {
  KySiblings::setAvailable(KySibling::kBlockDialogsModule, false);
  size_t m = mark();
  EXPECT_EQ(beginEdit(L"NewBlk"), 0);
  EXPECT_NE(since(m).find(kyFormat(res(KyAeRes::kStrEditNotBegun).c_str(), L"NewBlk")),
            std::wstring::npos)
      << kyutToUtf8(since(m));
  EXPECT_TRUE(blockNamed(L"NewBlk").isNull());
  EXPECT_EQ(entitiesOf(db()->modelSpaceId()), drawing_);
  EXPECT_EQ(loadAttempts(KySibling::kBlockDialogsModule), 1);

  const KyDbObjectId y = makeBlock(L"Y");
  ASSERT_EQ(beginEdit(L"X"), 1);
  type(L"LINE 20,3 21,3 \n");
  const std::vector<std::wstring> xBefore = contentOf(x_);
  struct Case {
    const wchar_t* name;   // null: BSAVE
    const wchar_t* shown;  // the block the message names; null: no message
  };
  for (const Case& c : {Case{nullptr, L"X"}, Case{L"Y", L"Y"}, Case{L"Z", nullptr}}) {
    SCOPED_TRACE(c.name ? kyutToUtf8(c.name) : "BSAVE");
    const size_t boxes = KyHostUi::get().mark();
    EXPECT_EQ(saveBlock(c.name), 0);
    if (c.shown) {
      ASSERT_EQ(KyHostUi::get().log().size(), boxes + 1);
      const KyHostUi::Shown& box = KyHostUi::get().log().back();
      EXPECT_EQ(box.name, L"AfxMessageBox");
      EXPECT_NE(box.text.find(std::wstring(L"The block ") + c.shown + L" "), std::wstring::npos)
          << kyutToUtf8(box.text);
    } else {
      EXPECT_EQ(KyHostUi::get().log().size(), boxes);
    }
    EXPECT_EQ(contentOf(x_), xBefore);
    EXPECT_TRUE(entitiesOf(y).empty());
    EXPECT_TRUE(blockNamed(L"Z").isNull());
    EXPECT_EQ(facts().block, x_);
    EXPECT_NE(kyedGetBlockEditMode() & 4, 0);  // the change is still unsaved
  }
}

TEST_F(BridgeCommands, LearningTheBlockEditorOpensItsTopicWhenAQuickStartHostIsCurrent) {
  size_t m = KyHostEventLog::get().mark();
  learnBlockEditor();
  EXPECT_TRUE(eventsSince(m).empty());
  KySiblings::setQuickStartHost(true);
  learnBlockEditor();
  EXPECT_EQ(eventsSince(m), std::vector<std::wstring>{L"quickstart DBDEMO"});
}
