// The editor's display state: the system variables entering sets and leaving puts back (also
// after an undo, across a TILEMODE hand-over and between documents), the annotation scale chosen
// for the edited block, and the layers thawed for the edit and put back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kydbanno.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyedframe.h"
#include "ky/kyparam.h"
#include "ky/kysiblings.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kyedframectl.h"
#include "kyhost/kyparamctl.h"
#include "kyhost/kysiblingsctl.h"

#include "drawing.h"
#include "kytestsysvars.h"
#include "module_test_support.h"

namespace {

int displayOp(int op, const wchar_t* block = L"B") {
  return moduleDisplayOp(op, block);
}

class DisplayState : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
  }

  // A line in the block, annotative with the given scales when there are any.
  KyDbObjectId addLine(KyDbObjectId block, const std::vector<std::wstring>& scales,
                       KyDbObjectId layer = KyDbObjectId::kNull) {
    KyDbObjectPointer<KyDbBlockTableRecord> btr(block, KyDb::kForWrite);
    EXPECT_EQ(btr.openStatus(), Zelv::eOk);
    auto* line = new KyDbLine({0, 0, 0}, {1, 0, 0});
    KyDbObjectId id;
    EXPECT_EQ(btr->appendKyDbEntity(id, line), Zelv::eOk);
    if (layer.isValid()) {
      EXPECT_EQ(line->setLayer(layer), Zelv::eOk);
    }
    if (!scales.empty()) {
      EXPECT_EQ(KyDbAnnotativeObjectPE::of(line)->setAnnotative(line, true), Zelv::eOk);
      for (const std::wstring& name : scales) {
        KyDbAnnotationScale scale;
        EXPECT_TRUE(kydbFindAnnotationScale(db(), name.c_str(), &scale)) << name;
        EXPECT_EQ(KyDbObjectContextPE::of(line)->addContext(line, scale), Zelv::eOk);
      }
    }
    line->close();
    return id;
  }

  // -BEDIT of the block, then BCLOSE; CANNOSCALE as the editor set it. Empty when the editor did
  // not come up or did not go away.
  std::wstring scaleWhileEditing(const wchar_t* block) {
    type(L"-BEDIT\n" + std::wstring(block) + L"\n");
    if (shortVar(L"BLOCKEDITOR") != 1) return L"";
    const std::wstring scale = stringVar(L"CANNOSCALE");
    type(L"BCLOSE\n");
    return shortVar(L"BLOCKEDITOR") == 0 ? scale : L"";
  }

  int showSchemeCalls(int option) {
    const std::wstring line =
        L"KyTpShowScheme AuthorPaletteScheme " + std::to_wstring(option) + L" ";
    int n = 0;
    for (const std::wstring& l : KySiblings::log())
      if (l.rfind(line, 0) == 0) ++n;
    return n;
  }
};

}  // namespace

// Entering sets TILEMODE 1, PERSPECTIVE 0 and BCONSTATUSMODE 0 and leaves ANNOALLVISIBLE as it
// was; leaving puts each back, also when entering runs twice for the same edit.
TEST_F(DisplayState, EnteringSetsTheVariablesAndLeavingPutsThemBack) {
  kytest::addBlock(db(), L"B");
  for (int entries : {1, 2}) {
    SCOPED_TRACE(entries);
    setShortVar(L"TILEMODE", 0);
    setShortVar(L"PERSPECTIVE", 1);
    setShortVar(L"BCONSTATUSMODE", 1);
    setShortVar(L"ANNOALLVISIBLE", 0);
    // Entering twice for one edit is no command's doing: only the display entry does it.
    if (entries == 1) {
      type(L"-BEDIT\nB\n");
      ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
    } else {
      for (int i = 0; i < entries; ++i) ASSERT_EQ(displayOp(kKyAeTestEnterUi), 1);
    }
    EXPECT_EQ(shortVar(L"TILEMODE"), 1);
    EXPECT_EQ(shortVar(L"PERSPECTIVE"), 0);
    EXPECT_EQ(shortVar(L"BCONSTATUSMODE"), 0);
    EXPECT_EQ(shortVar(L"ANNOALLVISIBLE"), 0);
    // One record, one filter, however often the editor's user interface was entered.
    EXPECT_EQ(doc()->inputPointManager()->subSelectFilters().size(), 1u);
    if (entries == 1) {
      type(L"BCLOSE\n");
      ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 0);
    } else {
      ASSERT_EQ(displayOp(kKyAeTestLeaveUi), 1);
    }
    EXPECT_EQ(shortVar(L"TILEMODE"), 0);
    EXPECT_EQ(shortVar(L"PERSPECTIVE"), 1);
    EXPECT_EQ(shortVar(L"BCONSTATUSMODE"), 1);
    EXPECT_TRUE(doc()->inputPointManager()->subSelectFilters().empty());
  }
}

// Leaving after an undo leaves what the undo put back alone, CANNOSCALE included; the
// application's BCONSTATUSMODE, which no undo of the drawing touches, is still put back.
TEST_F(DisplayState, LeavingAfterAnUndoLeavesTheVariablesAlone) {
  const KyDbObjectId b = kytest::addBlock(db(), L"B");
  addLine(b, {L"1:2"});
  setShortVar(L"TILEMODE", 0);
  setShortVar(L"PERSPECTIVE", 1);
  setShortVar(L"BCONSTATUSMODE", 1);
  ASSERT_EQ(displayOp(kKyAeTestEnterUi), 1);
  ASSERT_EQ(stringVar(L"CANNOSCALE"), L"1:2");
  ASSERT_EQ(shortVar(L"BCONSTATUSMODE"), 0);
  // What the undo of entering leaves: here values that differ from both sides.
  setStringVar(L"CANNOSCALE", L"1:4");
  setShortVar(L"TILEMODE", 1);
  setShortVar(L"PERSPECTIVE", 0);
  const size_t m = mark();
  ASSERT_EQ(displayOp(kKyAeTestLeaveUiAfterUndo), 1);
  EXPECT_EQ(stringVar(L"CANNOSCALE"), L"1:4");
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  EXPECT_EQ(shortVar(L"PERSPECTIVE"), 0);
  EXPECT_EQ(shortVar(L"BCONSTATUSMODE"), 1);
  EXPECT_EQ(since(m).find(L"_vpmax"), std::wstring::npos);
}

// A record removed while another drawing is current writes nothing into that drawing.
TEST_F(DisplayState, ARestorerNeverWritesIntoAnotherDrawing) {
  kytest::addBlock(db(), L"B");
  KyApDocument* first = doc();
  setShortVar(L"TILEMODE", 0);
  setShortVar(L"PERSPECTIVE", 1);
  type(L"-BEDIT\nB\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  KyApDocument* second = kyDocManagerPtr()->newDocument();
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(doc(), second);
  setShortVar(L"TILEMODE", 1);
  setShortVar(L"PERSPECTIVE", 0);
  ASSERT_EQ(testControl(kKyAeTestRemoveRecord, first), 1);
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  EXPECT_EQ(shortVar(L"PERSPECTIVE"), 0);
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(first), Zelv::eOk);
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
}

// BEDIT of another block while editing hands TILEMODE over: leaving the old edit keeps it, and
// either the next edit takes it or BEDIT ending without one puts it back.
TEST_F(DisplayState, TheTileModeHandOver) {
  kytest::addBlock(db(), L"B");
  kytest::addBlock(db(), L"C");
  // The values TILEMODE takes while the second BEDIT runs: the edit it leaves keeps what it
  // handed over, so TILEMODE does not change on the way to the next edit.
  struct Changes : KyEditorReactor {
    void sysVarChanged(const wchar_t* name, bool success) override {
      if (success && std::wstring(name) == L"TILEMODE") values.push_back(shortVar(L"TILEMODE"));
    }
    std::vector<short> values;
  } changes;
  for (bool newEdit : {false, true}) {
    SCOPED_TRACE(newEdit);
    setShortVar(L"TILEMODE", 0);
    type(L"-BEDIT\nB\n");
    ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
    EXPECT_EQ(shortVar(L"TILEMODE"), 1);
    changes.values.clear();
    kyedEditor()->addReactor(&changes);
    // Without a new edit (a name no edit can take) the hand-over is given back once.
    type(newEdit ? L"-BEDIT\nC\n" : L"-BEDIT\n*Paper_Space\n");
    kyedEditor()->removeReactor(&changes);
    EXPECT_EQ(changes.values, newEdit ? std::vector<short>{} : std::vector<short>{0});
    EXPECT_EQ(shortVar(L"BLOCKEDITOR"), newEdit ? 1 : 0);
    if (newEdit) {
      EXPECT_EQ(shortVar(L"TILEMODE"), 1);
      type(L"BCLOSE\n");
      EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
    }
    EXPECT_EQ(shortVar(L"TILEMODE"), 0);
  }
}

// A hand-over that no BEDIT gave back belongs to its own drawing: an edit in another drawing
// switches TILEMODE itself and puts it back.
TEST_F(DisplayState, AHandOverStaysWithItsDrawing) {
  kytest::addBlock(db(), L"B");
  ASSERT_EQ(displayOp(kKyAeTestEnterUi), 1);
  ASSERT_EQ(displayOp(kKyAeTestHandOverTileMode), 1);
  ASSERT_EQ(displayOp(kKyAeTestLeaveUi), 1);
  KyApDocument* second = kyDocManagerPtr()->newDocument();
  ASSERT_EQ(doc(), second);
  kytest::addBlock(db(), L"B");
  setShortVar(L"TILEMODE", 0);
  type(L"-BEDIT\nB\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  type(L"BCLOSE\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 0);
  EXPECT_EQ(shortVar(L"TILEMODE"), 0);
}

// CANNOSCALE gets the smallest scale of the block's annotative content, nested references
// included, or the unit scale; leaving puts the drawing's scale back.
TEST_F(DisplayState, TheScaleChosenForTheBlock) {
  struct Case {
    const wchar_t* name;
    std::vector<std::vector<std::wstring>> lines;
    bool blockAnnotative;
    const wchar_t* nested;  // scale of a line in a nested block, or null
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"Halves", {{L"1:2"}, {L"1:4"}}, false, nullptr, L"1:4"},
      {L"Larger", {{L"1:1", L"2:1"}}, false, nullptr, L"1:1"},
      {L"Plain", {{}}, false, nullptr, L"1:1"},
      {L"Annotative", {{L"1:4"}}, true, nullptr, L"1:1"},
      {L"Nested", {{L"1:2"}}, false, L"1:8", L"1:8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KyDbObjectId b = kytest::addBlock(db(), c.name);
    for (const auto& scales : c.lines) addLine(b, scales);
    if (c.nested) {
      const KyDbObjectId inner = kytest::addBlock(db(), (std::wstring(c.name) + L"Inner").c_str());
      addLine(inner, {c.nested});
      kytest::addReference(b, inner);
      kytest::addReference(inner, b);  // a circular definition must not recurse without end
    }
    if (c.blockAnnotative) {
      KyDbObjectPointer<KyDbBlockTableRecord> rec(b, KyDb::kForWrite);
      ASSERT_EQ(KyDbAnnotativeObjectPE::of(rec.object())->setAnnotative(rec.object(), true),
                Zelv::eOk);
    }
    setStringVar(L"CANNOSCALE", L"1:10");
    EXPECT_EQ(scaleWhileEditing(c.name), c.expected);
    EXPECT_EQ(stringVar(L"CANNOSCALE"), L"1:10");
  }
  // A block the edit makes gets the unit scale.
  setStringVar(L"CANNOSCALE", L"1:10");
  EXPECT_EQ(scaleWhileEditing(L"NoSuchBlock"), L"1:1");
  EXPECT_EQ(stringVar(L"CANNOSCALE"), L"1:10");
}

// An entity of the edited block on a frozen, off layer: the layer is thawed and on while editing,
// with layer "0" current, and frozen and off again afterwards; a plain layer is never opened for
// write.
TEST_F(DisplayState, LayersAreThawedForTheEditAndPutBack) {
  const KyDbObjectId b = kytest::addBlock(db(), L"B");
  const KyDbObjectId hidden = kytest::addLayer(db(), L"Hidden", {.frozen = true, .off = true});
  const KyDbObjectId offOnly = kytest::addLayer(db(), L"OffOnly", {.off = true});
  const KyDbObjectId plain = kytest::addLayer(db(), L"Plain");
  const KyDbObjectId unused = kytest::addLayer(db(), L"Unused", {.frozen = true});
  for (KyDbObjectId layer : {hidden, hidden, offOnly, plain}) addLine(b, {}, layer);
  ASSERT_EQ(db()->setClayer(plain), Zelv::eOk);

  kydbHostFailOpenForWrite(plain, 1);
  type(L"-BEDIT\nB\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  EXPECT_EQ(kydbHostFaultsFired(KyDbHostStep::kOpenForWrite), 0);
  kydbHostDisarmFaults();
  EXPECT_EQ(layerState(hidden), std::make_pair(false, false));
  EXPECT_EQ(layerState(offOnly), std::make_pair(false, false));
  EXPECT_EQ(layerState(unused), std::make_pair(true, false));
  KyDbObjectId zero;
  {
    KyDbObjectPointer<KyDbLayerTable> t(db()->layerTableId(), KyDb::kForRead);
    ASSERT_EQ(t->getAt(L"0", zero), Zelv::eOk);
  }
  EXPECT_EQ(db()->clayer(), zero);

  type(L"BCLOSE\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 0);
  EXPECT_EQ(layerState(hidden), std::make_pair(true, true));
  EXPECT_EQ(layerState(offOnly), std::make_pair(false, true));
  EXPECT_EQ(layerState(plain), std::make_pair(false, false));
  EXPECT_EQ(db()->clayer(), plain);
  // Without a record there is nothing to prepare or put back.
  EXPECT_EQ(displayOp(kKyAeTestPrepareLayers), 0);
  EXPECT_EQ(displayOp(kKyAeTestRestoreLayers), 0);
}

// The authoring palette is shown on entering (and hidden again when the record suppresses it)
// and hidden on leaving.
TEST_F(DisplayState, TheAuthoringPalette) {
  kytest::addBlock(db(), L"B");
  for (bool suppressed : {false, true}) {
    SCOPED_TRACE(suppressed);
    const int shown = showSchemeCalls(1), hidden = showSchemeCalls(2);
    if (suppressed) {
      ASSERT_EQ(displayOp(kKyAeTestSuppressPalette), 1);
    }
    type(L"-BEDIT\nB\n");
    ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
    EXPECT_EQ(showSchemeCalls(1), shown + 1);
    EXPECT_EQ(showSchemeCalls(2), hidden + (suppressed ? 1 : 0));
    EXPECT_EQ(KySiblings::authorPaletteShown(), !suppressed);
    type(L"BCLOSE\n");
    ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 0);
    EXPECT_FALSE(KySiblings::authorPaletteShown());
  }
}

// Refreshing the parameters manager runs under its update lock, makes the block editor's command
// context active once that context exists, and counts each use.
TEST_F(DisplayState, RefreshingTheParametersManager) {
  KyParameterCmdContextService* contexts = KyParameterCmdContextService::instance();
  for (bool registered : {false, true}) {
    SCOPED_TRACE(registered);
    if (registered) {
      ASSERT_TRUE(contexts->registerContext(L"BLOCK"));
    }
    const int refreshes =
        kyedHostParameterManagerRecord().refreshes + kyedHostParameterManagerRecord().deferred;
    const int uses = displayOp(kKyAeTestRefreshParameterManager);
    EXPECT_EQ(displayOp(kKyAeTestRefreshParameterManager), uses + 1);
    EXPECT_EQ(kyedHostParameterManagerRecord().lockDepth, 0);
    EXPECT_EQ(
        kyedHostParameterManagerRecord().refreshes + kyedHostParameterManagerRecord().deferred,
        refreshes + 2);
    EXPECT_EQ(contexts->activeContext(), registered ? L"BLOCK" : L"");
    EXPECT_EQ(kyedHostParameterContextCounts(L"BLOCK").activated, registered ? 1 : 0);
  }
  ASSERT_TRUE(contexts->unregisterContext(L"BLOCK"));
}

// Entering from a layout with a maximized viewport switches to model space; leaving switches back
// and maximizes the viewport again, with one floating viewport and with two. A BEDIT while
// editing that ends without a new edit does the same with the handed-over state.
TEST_F(DisplayState, TileModeFromAMaximizedLayout) {
  kytest::addBlock(db(), L"B");
  for (bool handOver : {false, true}) {
    for (int viewports : {1, 2}) {
      SCOPED_TRACE(std::to_string(viewports) + (handOver ? " handed over" : ""));
      setShortVar(L"TILEMODE", 0);
      while (kyedGetCurrentLayout()->floatingViewportCount() < viewports)
        kyedHostAddFloatingViewport(doc());
      type(L"_MSPACE\n_VPMAX\n");
      ASSERT_EQ(shortVar(L"VPMAXIMIZEDSTATE"), 1) << transcript();
      if (handOver) {
        ASSERT_EQ(displayOp(kKyAeTestEnterUi), 1);
      } else {
        type(L"-BEDIT\nB\n");
        ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
      }
      EXPECT_EQ(shortVar(L"TILEMODE"), 1);
      const size_t m = mark();
      if (handOver) {
        ASSERT_EQ(displayOp(kKyAeTestHandOverTileMode), 1);
        ASSERT_EQ(displayOp(kKyAeTestLeaveUi), 1);
        type(L"");
        EXPECT_EQ(shortVar(L"TILEMODE"), 1);
        EXPECT_EQ(since(m).find(L"_vpmax"), std::wstring::npos);
        ASSERT_EQ(displayOp(kKyAeTestRestoreHandedOverTileMode), 1);
      } else {
        type(L"BCLOSE\n");
        ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 0);
      }
      EXPECT_EQ(shortVar(L"TILEMODE"), 0);
      type(L"");  // runs what leaving queued
      EXPECT_EQ(shortVar(L"VPMAXIMIZEDSTATE"), 1) << since(m);
      EXPECT_NE(since(m).find(L"_vpmax"), std::wstring::npos);
      type(L"_PSPACE\n");
    }
  }
}
