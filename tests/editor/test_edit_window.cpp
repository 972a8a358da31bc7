// The editing window: its frame settings and dialog bar, the view, render mode and palette sets
// it changes and gives back, and a save of the drawing while a block is edited, which writes the
// drawing as it is without the editor and then gives the editor its display back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ky/kydbanno.h"
#include "ky/kyedframe.h"
#include "ky/kyedview.h"
#include "ky/kygi.h"
#include "ky/kysiblings.h"
#include "ky/kyui.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kyedframectl.h"
#include "kyhost/kysiblingsctl.h"
#include "kyhost/kyuictl.h"

#include "edit_test_support.h"
#include "kytestsysvars.h"

namespace {

int displayOp(int op, const wchar_t* block = L"X") {
  return moduleDisplayOp(op, block);
}

size_t entityCount(KyDbObjectId block) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(block, KyDb::kForRead);
  EXPECT_EQ(rec.openStatus(), Zelv::eOk);
  return rec.openStatus() == Zelv::eOk ? rec->entityIds().size() : 0;
}

double viewHeight() {
  KyEdViewRecord v;
  EXPECT_EQ(kyedGetCurrentView(v), KyRt::kNorm);
  return v.height();
}

void setViewHeight(double h) {
  KyEdViewRecord v;
  ASSERT_EQ(kyedGetCurrentView(v), KyRt::kNorm);
  v.setHeight(h);
  v.setWidth(h * 1.5);
  ASSERT_EQ(kyedSetCurrentView(v), KyRt::kNorm);
}

tagChildFrmSettings frameSettings() {
  tagChildFrmSettings s;
  EXPECT_TRUE(kyedGetChildFrameSettings(&s));
  return s;
}

int gsRenderMode() {
  KyGsView* v = kygsGetGsView(shortVar(L"CVPORT"), true);
  return v ? v->renderMode() : -1;
}

}  // namespace

class EditWindow : public EditFixture {
 protected:
  void TearDown() override {
    unsetenv("ZELV_NO_RENDERMODE");
    EditFixture::TearDown();
  }
};

// Setting up replaces the window's settings by the editing window's and gives back the drawing's
// own afterwards; with the ribbon visible or the toolbar suppressed no dialog bar is made. After
// an undo the view is left as the undo put it.
TEST_F(EditWindow, TheEditingWindowAndItsDialogBar) {
  struct Case {
    const char* name;
    bool ribbon, suppressToolbar, afterUndo, bar;
  };
  const Case cases[] = {
      {"bar", false, false, false, true},
      {"ribbon", true, false, false, false},
      {"suppressed", false, true, false, false},
      {"after undo", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KySiblings::setRibbonVisible(c.ribbon);
    const tagChildFrmSettings drawing = frameSettings();
    setViewHeight(40);
    if (c.suppressToolbar) {
      ASSERT_EQ(displayOp(kKyAeTestSuppressToolbar), 1);
    }
    const int metrics = kyedHostWindowRecord().metricsCalls;
    ASSERT_EQ(beginEdit(L"X"), 1);
    // A second set-up, which no command asks for, keeps what the first saw as the drawing's.
    ASSERT_EQ(displayOp(kKyAeTestSetUpView), 1);
    const tagChildFrmSettings editing = frameSettings();
    EXPECT_EQ(editing.frameStyle, drawing.alternateStyle);
    EXPECT_EQ(editing.alternateStyle, drawing.frameStyle);
    EXPECT_EQ(editing.layoutTabs, 0);
    EXPECT_EQ(editing.editingWindow, 1);
    EXPECT_EQ(editing.dialogBar != nullptr, c.bar);
    if (editing.dialogBar) {
      EXPECT_TRUE(editing.dialogBar->hasWindow());
    }
    EXPECT_EQ(kyedHostWindowRecord().metricsCalls, metrics + (c.bar ? 1 : 0));
    EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
    EXPECT_TRUE(kyedHostWindowRecord().highlightOverride);

    setViewHeight(5);
    if (c.afterUndo) {
      type(L"U\n");
    } else {
      ASSERT_EQ(endEdit(false), 1);
    }
    EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
    const tagChildFrmSettings back = frameSettings();
    EXPECT_EQ(back.frameStyle, drawing.frameStyle);
    EXPECT_EQ(back.alternateStyle, drawing.alternateStyle);
    EXPECT_EQ(back.layoutTabs, drawing.layoutTabs);
    EXPECT_EQ(back.editingWindow, 0);
    EXPECT_EQ(back.dialogBar, nullptr);
    EXPECT_FALSE(kyedHostWindowRecord().highlightOverride);
    EXPECT_NEAR(viewHeight(), c.afterUndo ? 5 : 40, 1e-9);
    // Without a set-up there is no drawing window to give back.
    EXPECT_EQ(displayOp(kKyAeTestRestoreView), 0);
  }
}

// A failed application of the editing window's settings switches the window configuration back,
// and leaving the edit finds no editing window to give back.
TEST_F(EditWindow, AFailedSetUpLeavesTheDrawingWindow) {
  const tagChildFrmSettings drawing = frameSettings();
  kyedHostFailChildFrameSettings();
  type(L"-BEDIT\nX\n");
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0) << transcript();
  EXPECT_EQ(frameSettings().editingWindow, drawing.editingWindow);
  EXPECT_EQ(frameSettings().dialogBar, nullptr);
  // The edit itself goes on without its window, and leaving gives the drawing its content.
  type(L"BCLOSE\n");
  EXPECT_EQ(frameSettings().editingWindow, drawing.editingWindow);
  EXPECT_EQ(frameSettings().frameStyle, drawing.frameStyle);
  EXPECT_EQ(entityCount(db()->modelSpaceId()), drawing_.size()) << transcript();
}

// Closing an edited drawing while another edited drawing is current gives the other window
// nothing of the closed one's: its settings and dialog bar stay.
TEST_F(EditWindow, ClosingADrawingLeavesTheCurrentWindowAlone) {
  KyApDocument* first = doc();
  ASSERT_EQ(beginEdit(L"X"), 1);
  KyApDocument* second = kyDocManagerPtr()->newDocument();
  ASSERT_EQ(doc(), second);
  kytest::addBlock(db(), L"X");
  ASSERT_EQ(beginEdit(L"X"), 1);
  const tagChildFrmSettings editing = frameSettings();
  ASSERT_NE(editing.dialogBar, nullptr);
  ASSERT_EQ(kyDocManagerPtr()->closeDocument(first), Zelv::eOk);
  ASSERT_EQ(doc(), second);
  const tagChildFrmSettings after = frameSettings();
  EXPECT_EQ(after.editingWindow, 1);
  EXPECT_EQ(after.dialogBar, editing.dialogBar);
  EXPECT_TRUE(after.dialogBar->hasWindow());
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(frameSettings().dialogBar, nullptr);
  EXPECT_EQ(frameSettings().editingWindow, 0);
}

// The annotation-scale status item is off in the editing window while the edited block is
// annotative, and the palette sets follow the activated drawing.
TEST_F(EditWindow, StatusItemAndPaletteSetsFollowTheEditingWindow) {
  CPuUiControlBar* palettes = CPuUiUtility::GetPuUiControlBars().at(0);
  palettes->SetFloating(false);
  for (bool annotative : {false, true}) {
    SCOPED_TRACE(annotative);
    {
      KyDbObjectPointer<KyDbBlockTableRecord> block(x_, KyDb::kForWrite);
      ASSERT_EQ(
          KyDbAnnotativeObjectPE::of(block.object())->setAnnotative(block.object(), annotative),
          Zelv::eOk);
    }
    KyApDocument* edited = doc();
    ASSERT_EQ(beginEdit(L"X"), 1);
    EXPECT_EQ(kyedHostStatusBarItemEnabled(0), !annotative);
    EXPECT_FALSE(palettes->IsWindowEnabled());
    KyApDocument* other = kyDocManagerPtr()->newDocument();
    ASSERT_EQ(doc(), other);
    EXPECT_TRUE(kyedHostStatusBarItemEnabled(0));
    EXPECT_TRUE(palettes->IsWindowEnabled());
    ASSERT_EQ(kyDocManagerPtr()->activateDocument(edited), Zelv::eOk);
    EXPECT_EQ(kyedHostStatusBarItemEnabled(0), !annotative);
    EXPECT_FALSE(palettes->IsWindowEnabled());
    ASSERT_EQ(endEdit(false), 1);
    EXPECT_TRUE(kyedHostStatusBarItemEnabled(0));
    EXPECT_TRUE(palettes->IsWindowEnabled());
    ASSERT_EQ(kyDocManagerPtr()->closeDocument(other), Zelv::eOk);
    ASSERT_EQ(doc(), edited);
  }
}

// Leaving without giving the window back (the module going away mid-edit) takes the dialog bar
// out of the window's settings before the bar goes.
TEST_F(EditWindow, AWindowNeverNamesADialogBarThatIsGone) {
  ASSERT_EQ(displayOp(kKyAeTestEnterUi), 1);
  ASSERT_EQ(displayOp(kKyAeTestSetUpView), 1);
  ASSERT_NE(frameSettings().dialogBar, nullptr);
  ASSERT_EQ(displayOp(kKyAeTestLeaveUi), 1);
  EXPECT_EQ(frameSettings().dialogBar, nullptr);
  ASSERT_TRUE(kyedSetWindowConfig(false));
}

// The render mode of the current viewport is 0 while editing and comes back on leaving, unless
// ZELV_NO_RENDERMODE asks to leave it alone.
TEST_F(EditWindow, TheRenderModeWhileEditing) {
  for (bool leftAlone : {false, true}) {
    SCOPED_TRACE(leftAlone);
    if (leftAlone) setenv("ZELV_NO_RENDERMODE", "1", 1);
    kygsGetGsView(shortVar(L"CVPORT"), true)->setRenderMode(3);
    ASSERT_EQ(beginEdit(L"X"), 1);
    EXPECT_EQ(gsRenderMode(), leftAlone ? 3 : 0);
    ASSERT_EQ(endEdit(false), 1);
    EXPECT_EQ(gsRenderMode(), 3);
  }
}

// The drawing's visual style is taken when the editor is entered, not when the document was
// first seen: a style chosen between two edits is the one the second edit gives back.
TEST_F(EditWindow, TheVisualStyleComesBackAsEachEditFoundIt) {
  for (int style : {KyGiVisualStyle::kRealistic, KyGiVisualStyle::kConceptual}) {
    SCOPED_TRACE(style);
    ASSERT_EQ(kyedSetCvportVisualStyleId(style), Zelv::eOk);
    ASSERT_EQ(beginEdit(L"X"), 1);
    ASSERT_EQ(endEdit(false), 1);
    EXPECT_EQ(kyedGetCvportVisualStyleId(), style);
  }
}

// The host's two palette sets are disabled in the editor: a floating one is rolled up for the
// edit and unrolled afterwards, one rolled up already stays so, and a floating bar of another
// kind with the same GUID is left alone without ending the pass.
TEST_F(EditWindow, PaletteSetsAreRolledUpAndBack) {
  const std::vector<CPuUiControlBar*>& bars = CPuUiUtility::GetPuUiControlBars();
  ASSERT_GE(bars.size(), 2u);
  CPuUiControlBar* docked = bars[0];
  auto* floating = dynamic_cast<CPuUiPaletteSet*>(bars[1]);
  ASSERT_NE(floating, nullptr);
  docked->SetFloating(false);
  floating->SetFloating(true);
  floating->SetAutoRollup(false);
  CPuUiControlBar* other = kyuiHostAddControlBar(kPuUiPropertiesPaletteGuid, true, false);
  auto* rolled =
      dynamic_cast<CPuUiPaletteSet*>(kyuiHostAddControlBar(kPuUiToolPaletteGuid, true, true));
  ASSERT_NE(rolled, nullptr);
  rolled->SetAutoRollup(true);

  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_FALSE(docked->IsWindowEnabled());
  EXPECT_FALSE(floating->IsWindowEnabled());
  EXPECT_TRUE(floating->GetAutoRollup());
  EXPECT_TRUE(other->IsWindowEnabled());
  EXPECT_FALSE(rolled->IsWindowEnabled());
  EXPECT_TRUE(rolled->GetAutoRollup());

  ASSERT_EQ(endEdit(false), 1);
  EXPECT_TRUE(docked->IsWindowEnabled());
  EXPECT_TRUE(floating->IsWindowEnabled());
  EXPECT_FALSE(floating->GetAutoRollup());
  EXPECT_TRUE(rolled->IsWindowEnabled());
  EXPECT_TRUE(rolled->GetAutoRollup());
}

namespace {
// What the drawing looks like when the host writes it, and right after the save has ended.
struct Probe : KyEditorReactor {
  struct Seen {
    short thumbSave = -1, perspective = -1, blockEditor = -1;
    std::wstring scale;
    double height = 0;
    std::pair<bool, bool> layerA;
    size_t modelSpace = 0;
  };
  Seen atWrite, after;
  KyDbObjectId layerA, modelSpace;
  bool written = false, ended = false;
  Seen look() const {
    Seen s;
    s.thumbSave = shortVar(L"THUMBSAVE");
    s.perspective = shortVar(L"PERSPECTIVE");
    s.blockEditor = shortVar(L"BLOCKEDITOR");
    s.scale = stringVar(L"CANNOSCALE");
    s.height = viewHeight();
    s.layerA = layerState(layerA);
    s.modelSpace = entityCount(modelSpace);
    return s;
  }
  void beginSave(KyDbDatabase*, const wchar_t*) override {
    atWrite = look();
    written = true;
  }
  void saveComplete(KyDbDatabase*, const wchar_t*) override { end(); }
  void abortSave(KyDbDatabase*) override { end(); }
  void end() {
    after = look();
    ended = true;
  }
};
}  // namespace

// A drawing saved while a block is edited is written with the drawing's own content, view,
// variables and layer states and THUMBSAVE 0; afterwards (also after a failed write) the editor
// has its content, view and settings back and THUMBSAVE its old value.
TEST_F(EditWindow, ADrawingSavedWhileEditingHoldsTheDrawingAndTheEditComesBack) {
  const std::filesystem::path& folder = scratch().path();
  // The block has content on the frozen, off layer: the editor shows it.
  kytest::addLine(x_, {5, 7, 0}, {6, 7, 0}, L"A");
  const size_t blockSize = 3;
  for (bool writeFails : {false, true}) {
    SCOPED_TRACE(writeFails);
    setShortVar(L"THUMBSAVE", 1);
    setShortVar(L"PERSPECTIVE", 1);
    setStringVar(L"CANNOSCALE", L"1:10");
    setViewHeight(40);
    type(L"-BEDIT\nX\n");
    setViewHeight(5);
    ASSERT_EQ(entityCount(db()->modelSpaceId()), blockSize);
    const auto inEditor = std::make_pair(false, false);
    ASSERT_EQ(layerState(layerA_), inEditor);
    const std::wstring editorScale = stringVar(L"CANNOSCALE");

    Probe probe;
    probe.layerA = layerA_;
    probe.modelSpace = db()->modelSpaceId();
    kyedEditor()->addReactor(&probe);
    const std::filesystem::path file =
        writeFails ? folder / (std::string(300, 'n') + ".dwg") : folder / "d.dwg";  // too long
    type(L"SAVEAS\n" + file.wstring() + L"\n");
    kyedEditor()->removeReactor(&probe);
    ASSERT_TRUE(probe.written);
    ASSERT_TRUE(probe.ended);

    EXPECT_EQ(probe.atWrite.thumbSave, 0);
    EXPECT_EQ(probe.atWrite.perspective, 1);
    EXPECT_EQ(probe.atWrite.scale, L"1:10");
    EXPECT_EQ(probe.atWrite.blockEditor, 0);
    EXPECT_NEAR(probe.atWrite.height, 40, 1e-9);
    EXPECT_EQ(probe.atWrite.layerA, std::make_pair(true, true));
    EXPECT_EQ(probe.atWrite.modelSpace, drawing_.size());

    EXPECT_EQ(probe.after.thumbSave, 1);
    EXPECT_EQ(probe.after.perspective, 0);
    EXPECT_EQ(probe.after.scale, editorScale);
    EXPECT_EQ(probe.after.blockEditor, 1);
    EXPECT_NEAR(probe.after.height, 5, 1e-9);
    EXPECT_EQ(probe.after.layerA, inEditor);
    EXPECT_EQ(probe.after.modelSpace, blockSize);
    // A write that failed leaves the edit as it was before the save: here it was unchanged.
    EXPECT_EQ(doc()->blockEditMode() & 4, 0);

    if (!writeFails) {
      // The file opens as the drawing: its own content and layer states.
      KyApDocument* saved = kyDocManagerPtr()->openDocument(file.wstring().c_str());
      ASSERT_NE(saved, nullptr);
      KyDbDatabase* sdb = saved->database();
      EXPECT_EQ(entityCount(sdb->modelSpaceId()), drawing_.size());
      KyDbObjectId a;
      {
        KyDbObjectPointer<KyDbLayerTable> t(sdb->layerTableId(), KyDb::kForRead);
        ASSERT_EQ(t->getAt(L"A", a), Zelv::eOk);
      }
      EXPECT_EQ(layerState(a), std::make_pair(true, true));
      ASSERT_EQ(kyDocManagerPtr()->closeDocument(saved), Zelv::eOk);
    }
    type(writeFails ? L"BCLOSE\n_Discard\n" : L"BCLOSE\n");
    EXPECT_EQ(layerState(layerA_), std::make_pair(true, true));
    EXPECT_NEAR(viewHeight(), 40, 1e-9);
    EXPECT_EQ(stringVar(L"CANNOSCALE"), L"1:10");
    EXPECT_EQ(shortVar(L"PERSPECTIVE"), 1);
    EXPECT_EQ(entityCount(db()->modelSpaceId()), drawing_.size());
  }
}

// A drawing save whose commit fails says so, and the edit and the drawing's content both stay
// where they belong: the editor keeps the edit and leaving gives the drawing its own content.
TEST_F(EditWindow, ACommitThatFailsIsReportedAndNothingIsExchanged) {
  const std::filesystem::path file = scratch().file("edit-window-commit.dwg");
  kytest::addLine(x_, {5, 7, 0}, {6, 7, 0});
  type(L"-BEDIT\nX\n");
  kytest::addLine(db()->modelSpaceId(), {7, 7, 0}, {8, 7, 0});
  const size_t edited = entityCount(db()->modelSpaceId());
  ASSERT_EQ(edited, 4u);
  // The save into the block fails at its first exchange.
  kydbHostFailAt(KyDbHostStep::kSwapBlockEntities, 1);
  const size_t m = mark();
  type(L"SAVEAS\n" + file.wstring() + L"\n");
  kydbHostDisarmFaults();
  EXPECT_NE(since(m).find(res(KyAeRes::kStrDrawingSaveNotCommitted)), std::wstring::npos);
  EXPECT_EQ(entityCount(db()->modelSpaceId()), edited);
  EXPECT_EQ(entityCount(x_), 3u);
  type(L"BCLOSE\n_Discard\n");
  EXPECT_EQ(entityCount(db()->modelSpaceId()), drawing_.size());
}

// UNDO of BEDIT: the undo puts the drawing's variables back and leaving writes nothing over them.
TEST_F(EditWindow, UndoOfEnteringLeavesTheVariablesAsTheUndoLeftThem) {
  setShortVar(L"TILEMODE", 0);
  setShortVar(L"PERSPECTIVE", 1);
  setShortVar(L"BCONSTATUSMODE", 1);
  setStringVar(L"CANNOSCALE", L"1:10");
  type(L"-BEDIT\nX\n");
  ASSERT_EQ(shortVar(L"TILEMODE"), 1);
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  type(L"U\n");
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0) << transcript();
  EXPECT_EQ(shortVar(L"TILEMODE"), 0);
  EXPECT_EQ(shortVar(L"PERSPECTIVE"), 1);
  EXPECT_EQ(shortVar(L"BCONSTATUSMODE"), 1);
  EXPECT_EQ(stringVar(L"CANNOSCALE"), L"1:10");
  EXPECT_EQ(entityCount(db()->modelSpaceId()), drawing_.size());
}
