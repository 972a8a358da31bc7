// The module's bridges to the host's sibling modules in the loaded module: -BEDIT, BCLOSE, BSAVE,
// BSAVEAS and the module's exports drive them. What no command or export shows is called
// directly in tests/core/test_bridges.cpp.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>

#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kysiblings.h"
#include "kyhost/kyhostui.h"
#include "kyhost/kysiblingsctl.h"

#include "edit_test_support.h"
#include "sibling_test_support.h"

namespace {

short apstate() {
  KyResBuf rb;
  EXPECT_EQ(kyedGetVar(L"APSTATE", &rb), KyRt::kNorm);
  return rb.resval.rint;
}

}  // namespace

using BridgeCommands = EditFixture;

TEST_F(BridgeCommands, TheLoadedModuleExportsThePaletteBridges) {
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
  EXPECT_EQ(facts().block, kytest::blockNamed(db(), L"NewBlk"));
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
  EXPECT_TRUE(kytest::blockNamed(db(), L"NewBlk").isNull());
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
  EXPECT_EQ(loadAttempts(KySibling::kBlockDialogsModule), 1);

  const KyDbObjectId y = kytest::addBlock(db(), L"Y");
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
    EXPECT_TRUE(kytest::entitiesOf(y).empty());
    EXPECT_TRUE(kytest::blockNamed(db(), L"Z").isNull());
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
