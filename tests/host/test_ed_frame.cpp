// The drawing window of a document: its view object, frame settings, window configuration,
// UCS, visual style, graphics views and the window recorders.
#include <cmath>

#include "host_session.h"
#include "ky/kyedframe.h"
#include "ky/kyedview.h"
#include "ky/kygi.h"
#include "kyhost/kyedframectl.h"
#include "kytestsysvars.h"

namespace {

using Frame = HostSession;

// Records what the view answers while a document is being closed.
class ViewAtClose : public KyApDocManagerReactor {
 public:
  // Called from inside closeDocument, so the question is put while the document still exists but
  // is already on its way out.
  void documentToBeDestroyed(KyApDocument* doc) override {
    asked = true;
    view = kyedGetZelvDwgView(doc);
  }
  bool asked = false;
  // Starts as a non-null address that is never dereferenced, so a later nullptr can only have come
  // from the callback.
  KyEdZelvDwgView* view = reinterpret_cast<KyEdZelvDwgView*>(1);
};

TEST_F(Frame, EveryDocumentHasAViewUntilItIsBeingDestroyed) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d1 = doc();
  KyApDocument* d2 = m->newDocument();
  KyEdZelvDwgView* v1 = kyedGetZelvDwgView(d1);
  KyEdZelvDwgView* v2 = kyedGetZelvDwgView(d2);
  ASSERT_TRUE(v1 && v2);
  EXPECT_NE(v1, v2);
  EXPECT_EQ(v1->document(), d1);
  EXPECT_EQ(kyedGetZelvDwgView(), v2);  // the current document's
  ViewAtClose r;
  m->addReactor(&r);
  ASSERT_EQ(m->closeDocument(d2), Zelv::eOk);
  // Removed before d1 is closed below, so asked and view describe the closing of d2 alone and the
  // manager keeps no pointer to this local.
  m->removeReactor(&r);
  EXPECT_TRUE(r.asked);
  EXPECT_EQ(r.view, nullptr);
  // Closing the current document d2 made d1 current again, so the call without an argument answers
  // with d1's view.
  EXPECT_EQ(kyedGetZelvDwgView(), v1);
  m->closeDocument(d1);
  EXPECT_EQ(kyedGetZelvDwgView(), nullptr);
}

TEST_F(Frame, EditingWindowSettingsAreAppliedAndReadBack) {
  tagChildFrmSettings drawing;
  ASSERT_TRUE(kyedGetChildFrameSettings(&drawing));
  EXPECT_EQ(drawing.dialogBar, nullptr);
  EXPECT_EQ(drawing.editingWindow, 0);
  // Written into the local struct only, after the read. It reaches the window through the copy in
  // editing, so reading 0x5a back shows that the reserved bytes are stored along with the named
  // fields.
  drawing.reserved1[100] = 0x5a;  // a byte of the window's own that a module carries along

  // The changes an editing window makes, done through the named fields.
  tagChildFrmSettings editing = drawing;
  std::swap(editing.frameStyle, editing.alternateStyle);
  editing.layoutTabs = 0;
  // The settings hold a plain pointer to the bar, so the bar has to outlive their use. That is why
  // the old settings go back in before its window is destroyed.
  KyEdDialogBar bar;
  editing.dialogBar = &bar;
  editing.editingWindow = 1;
  // Naming the bar in the struct does nothing yet; its window is created when the settings are
  // applied.
  EXPECT_FALSE(bar.hasWindow());
  ASSERT_TRUE(kyedSetChildFrameSettings(&editing));
  EXPECT_TRUE(bar.hasWindow());

  tagChildFrmSettings now;
  ASSERT_TRUE(kyedGetChildFrameSettings(&now, doc()));
  EXPECT_EQ(now.frameStyle, drawing.alternateStyle);
  EXPECT_EQ(now.alternateStyle, drawing.frameStyle);
  EXPECT_EQ(now.layoutTabs, 0);
  EXPECT_EQ(now.dialogBar, &bar);
  EXPECT_EQ(now.editingWindow, 1);
  EXPECT_EQ(now.reserved1[100], 0x5a);

  // Back to the drawing's settings; the bar's window stays until its owner destroys it.
  ASSERT_TRUE(kyedSetChildFrameSettings(&drawing));
  // The struct is reused: before this call dialogBar still points to bar and frameStyle holds the
  // alternate style, so both checks below depend on the fields being rewritten.
  ASSERT_TRUE(kyedGetChildFrameSettings(&now));
  EXPECT_EQ(now.dialogBar, nullptr);
  EXPECT_EQ(now.frameStyle, drawing.frameStyle);
  bar.destroyWindow();
  EXPECT_FALSE(bar.hasWindow());
}

// Three causes of refusal are tried: a null struct, a failure ordered from the host, and no
// document to address.
TEST_F(Frame, SettingsRefusedChangeNothing) {
  tagChildFrmSettings before;
  ASSERT_TRUE(kyedGetChildFrameSettings(&before));
  EXPECT_FALSE(kyedGetChildFrameSettings(nullptr));
  EXPECT_FALSE(kyedSetChildFrameSettings(nullptr));

  tagChildFrmSettings editing = before;
  KyEdDialogBar bar;
  editing.dialogBar = &bar;
  editing.editingWindow = 1;
  // Makes the next application fail. The refused call must leave no trace, neither a window for
  // the bar nor a changed field, which the fresh read into now confirms.
  kyedHostFailChildFrameSettings();
  EXPECT_FALSE(kyedSetChildFrameSettings(&editing));
  EXPECT_FALSE(bar.hasWindow());
  tagChildFrmSettings now;
  ASSERT_TRUE(kyedGetChildFrameSettings(&now));
  EXPECT_EQ(now.dialogBar, nullptr);
  EXPECT_EQ(now.editingWindow, 0);
  // The failure was for one application only.
  EXPECT_TRUE(kyedSetChildFrameSettings(&editing));

  // With its only document closed the session has no current one, so even a valid struct is
  // refused for reading and for setting.
  kyDocManagerPtr()->closeDocument(doc());
  EXPECT_FALSE(kyedGetChildFrameSettings(&now));
  EXPECT_FALSE(kyedSetChildFrameSettings(&before));
}

// A document's own window is addressed whichever document is current.
TEST_F(Frame, SettingsAndVisualStyleOfADocumentThatIsNotCurrent) {
  // Fetched before newDocument, because doc() follows the current document and would return other
  // afterwards.
  KyApDocument* edited = doc();
  KyApDocument* other = kyDocManagerPtr()->newDocument();
  tagChildFrmSettings s;
  // The get and set calls take the document and the struct in either order. This test uses both
  // forms, and a null document stands for the current one.
  ASSERT_TRUE(kyedGetChildFrameSettings(edited, &s));
  s.editingWindow = 1;
  ASSERT_TRUE(kyedSetChildFrameSettings(edited, &s));
  ASSERT_EQ(kyedSetCvportVisualStyleId(KyGiVisualStyle::kHidden, edited), Zelv::eOk);
  tagChildFrmSettings mine;
  ASSERT_TRUE(kyedGetChildFrameSettings(nullptr, &mine));  // the current document: other
  EXPECT_EQ(mine.editingWindow, 0);
  EXPECT_EQ(kyedGetCvportVisualStyleId(), KyGiVisualStyle::k2dWireframe);
  ASSERT_TRUE(kyedGetChildFrameSettings(&mine, edited));
  EXPECT_EQ(mine.editingWindow, 1);
  EXPECT_EQ(kyedGetCvportVisualStyleId(edited), KyGiVisualStyle::kHidden);
  // Reading and changing edited through its pointer must not have activated it.
  EXPECT_EQ(kyDocManagerPtr()->curDocument(), other);
}

// The result of kyedSetWindowConfig says whether the call switched anything, not which state is in
// force: off to off gives false, off to on true, on to on false.
TEST_F(Frame, BlockEditorFollowsTheWindowConfigurationAndUndoPutsItBack) {
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
  EXPECT_FALSE(kyedSetWindowConfig(false));  // already off: nothing switched
  EXPECT_TRUE(kyedSetWindowConfig(true));
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  EXPECT_FALSE(kyedSetWindowConfig(true));
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  // Another document has its own configuration.
  KyApDocument* d1 = doc();
  KyApDocument* d2 = kyDocManagerPtr()->newDocument();
  // BLOCKEDITOR is read for the current document, which is d2 since newDocument. d1 is still on,
  // as its activation below shows.
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
  kyDocManagerPtr()->activateDocument(d1);
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  EXPECT_TRUE(kyedSetWindowConfig(false));
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
  EXPECT_FALSE(kyedGetWindowConfiguration(d2));

  // With both documents gone there is no window to configure, so a request to switch on reports
  // that nothing was switched.
  kyDocManagerPtr()->closeDocument(d2);
  kyDocManagerPtr()->closeDocument(d1);
  EXPECT_FALSE(kyedSetWindowConfig(true));
}

// A free function, since the command is registered by function pointer. The result is dropped
// because the test reads BLOCKEDITOR instead.
void switchOn() {
  kyedSetWindowConfig(true);
}

// UNDO of the command that switched the configuration gives BLOCKEDITOR back without the
// module's help, as the undo of an edit's entering needs; REDO switches it again.
TEST_F(Frame, UndoAndRedoOfTheCommandFollowTheWindowConfiguration) {
  kyedHostDefineFunctionCommand(L"WINON", &switchOn);
  type(L"WINON\n");
  ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  type(L"_U\n");
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);
  type(L"_REDO\n");
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 1);
  kyedHostRemoveFunctionCommand(L"WINON");
}

TEST_F(Frame, RecordersKeepWhatTheyWereTold) {
  // The position is taken before the four calls, so the comparison below sees just their lines, in
  // call order.
  size_t e = KyHostEventLog::get().mark();
  kyedMDIMetricsChanged(0, 26, 0, 0);
  trackEntHighlightOverride(true);
  kyedSuppressNewViewRegen();
  kyedEnableStatusBarItem(0, false);
  const KyEdHostWindowRecord& r = kyedHostWindowRecord();
  EXPECT_EQ(r.metrics[1], 26);
  // An exact count, so nothing earlier in the test, session set-up included, may have reported
  // metrics.
  EXPECT_EQ(r.metricsCalls, 1);
  EXPECT_TRUE(r.highlightOverride);
  EXPECT_EQ(r.suppressedViewRegens, 1);
  EXPECT_FALSE(kyedHostStatusBarItemEnabled(0));
  EXPECT_TRUE(kyedHostStatusBarItemEnabled(1));
  EXPECT_EQ(eventsSince(e),
            (std::vector<std::wstring>{L"mdiMetricsChanged 0 26 0 0", L"entHighlightOverride on",
                                       L"suppressNewViewRegen", L"statusBarItem 0 off"}));
  kyedEnableStatusBarItem(0, true);
  trackEntHighlightOverride(false);
  EXPECT_TRUE(kyedHostStatusBarItemEnabled(0));
  EXPECT_FALSE(kyedHostWindowRecord().highlightOverride);
}

TEST_F(Frame, OpenForBlockEditingSetsFlagTwoOnThatDocumentOnly) {
  KyApDocument* d1 = doc();
  KyApDocument* d2 = kyDocManagerPtr()->newDocument();
  // The mode is a set of bits. With 4 already there, opening for block editing adds 2 and gives 6;
  // plain assignment of 2 would lose the 4.
  d1->setBlockEditMode(4);
  kyedHostOpenForBlockEditing(d1);
  EXPECT_EQ(d1->blockEditMode(), 6);
  EXPECT_EQ(d2->blockEditMode(), 0);
  EXPECT_EQ(kyedGetBlockEditMode(), 0);  // d2 is current
}

TEST_F(Frame, UcsIsPerDocumentAndRefusesWhatIsNoCoordinateSystem) {
  KyGeMatrix3d ucs;
  ASSERT_EQ(kyedGetCurrentUCS(ucs), KyRt::kNorm);
  // A new document starts with the identity: 1 on the diagonal and no translation.
  EXPECT_EQ(ucs.entry[0][0], 1);
  EXPECT_EQ(ucs.entry[0][3], 0);
  // acos(0) is a quarter turn, applied before the move by (5, 6, 0). The x axis turns into (0, 1,
  // 0), so entry[1][0] is 1 within rounding, and the translation puts exactly 5 into entry[0][3].
  KyGeMatrix3d turned =
      KyGeMatrix3d::translation({5, 6, 0}) * KyGeMatrix3d::rotation(std::acos(0.0));
  ASSERT_EQ(kyedSetCurrentUCS(turned), KyRt::kNorm);
  ASSERT_EQ(kyedGetCurrentUCS(ucs), KyRt::kNorm);
  EXPECT_EQ(ucs.entry[0][3], 5);
  EXPECT_NEAR(ucs.entry[1][0], 1, 1e-12);

  // Each matrix breaks one condition: axes of length 2, a y axis (0.5, 1, 0) that is not
  // perpendicular to x, a last row other than 0 0 0 1, and a translation that is not a number. NaN
  // fails every ordered comparison, so a tolerance check alone could let it pass.
  KyGeMatrix3d scaled = KyGeMatrix3d::scaling(2);
  KyGeMatrix3d sheared;
  sheared.entry[0][1] = 0.5;
  KyGeMatrix3d projective;
  projective.entry[3][0] = 1;
  KyGeMatrix3d notFinite;
  notFinite.entry[1][3] = NAN;
  for (const KyGeMatrix3d* bad : {&scaled, &sheared, &projective, &notFinite}) {
    EXPECT_EQ(kyedSetCurrentUCS(*bad), KyRt::kError);
    ASSERT_EQ(kyedGetCurrentUCS(ucs), KyRt::kNorm);
    EXPECT_EQ(ucs.entry[0][3], 5);  // unchanged
  }
  KyApDocument* d1 = doc();
  // The UCS calls take no document, so the test changes the current document to reach another
  // one's UCS.
  kyDocManagerPtr()->newDocument();
  ASSERT_EQ(kyedGetCurrentUCS(ucs), KyRt::kNorm);
  EXPECT_EQ(ucs.entry[0][3], 0);  // the new document's own
  kyDocManagerPtr()->activateDocument(d1);
  ASSERT_EQ(kyedGetCurrentUCS(ucs), KyRt::kNorm);
  EXPECT_EQ(ucs.entry[0][3], 5);
}

TEST_F(Frame, VisualStyleOfTheCurrentViewport) {
  // Zero means a 2D style here, kKyVSNot2d another style, and without a document an error status
  // comes back through the same int. The result cannot be read as a plain yes or no.
  EXPECT_EQ(KyVSUtil::isCvpVS2dType(), 0);
  EXPECT_EQ(kyedGetCvportVisualStyleId(), KyGiVisualStyle::k2dWireframe);
  ASSERT_EQ(kyedSetCvportVisualStyleId(KyGiVisualStyle::kRealistic), Zelv::eOk);
  EXPECT_EQ(KyVSUtil::isCvpVS2dType(), kKyVSNot2d);
  // The style is read again after each refusal, so a number stored before it was checked would
  // show up in place of kRealistic.
  for (int bad : {-1, 5, 99}) {
    EXPECT_EQ(kyedSetCvportVisualStyleId(bad), Zelv::eInvalidInput);
    EXPECT_EQ(kyedGetCvportVisualStyleId(), KyGiVisualStyle::kRealistic);
  }
  ASSERT_EQ(KyVSUtil::setCvpVS2d(), Zelv::eOk);
  EXPECT_EQ(KyVSUtil::isCvpVS2dType(), 0);
  // Without a document the type query and the setter give eNoDatabase, while the getter gives -1,
  // a number the setter refused above as a style.
  kyDocManagerPtr()->closeDocument(doc());
  EXPECT_EQ(KyVSUtil::isCvpVS2dType(), Zelv::eNoDatabase);
  EXPECT_EQ(kyedGetCvportVisualStyleId(), -1);
  EXPECT_EQ(kyedSetCvportVisualStyleId(0), Zelv::eNoDatabase);
}

TEST_F(Frame, GraphicsViewOfAViewportIsMadeOnceWhenAskedTo) {
  // With false the call only looks up and creates nothing. Viewport 0 gets no view even when
  // creation is asked for.
  EXPECT_EQ(kygsGetGsView(2, false), nullptr);
  EXPECT_EQ(kygsGetGsView(0, true), nullptr);
  KyGsView* v = kygsGetGsView(2, true);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(kygsGetGsView(2, false), v);
  EXPECT_EQ(kygsGetGsView(2, true), v);
  EXPECT_EQ(v->viewport(), 2);
  v->setRenderMode(3);
  // With all three flags false the update is counted once for this view and leaves its render mode
  // at 3.
  ASSERT_EQ(kygsSetViewParameters(v, false, false, false), Zelv::eOk);
  EXPECT_EQ(kygsHostViewParameterUpdates(v), 1);
  EXPECT_EQ(kygsGetGsView(2, false)->renderMode(), 3);
  EXPECT_EQ(kygsSetViewParameters(nullptr, false, false, false), Zelv::eNullObjectPointer);
  // The lookup goes by the current document, so number 2 finds nothing here although the first
  // document still has its view.
  kyDocManagerPtr()->newDocument();
  EXPECT_EQ(kygsGetGsView(2, false), nullptr);  // each document has its own
}

TEST_F(Frame, EachShownDrawingHasAGraphicsModel) {
  KyDbDatabase* own = db();
  KyGsModel* model = kygsGetGsModel(own);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(kygsCurrentGsModel(), model);
  KyDbDatabase loose;  // a database no document shows
  EXPECT_EQ(kygsGetGsModel(&loose), nullptr);
  EXPECT_EQ(kygsGetGsModel(nullptr), nullptr);
  size_t e = KyHostEventLog::get().mark();
  // Reached through the current document but counted on the model itself. The next document's
  // model therefore starts at 0.
  kygsCurrentGsModel()->invalidate();
  EXPECT_EQ(kygsHostModelInvalidations(model), 1);
  EXPECT_EQ(eventsSince(e), (std::vector<std::wstring>{L"gsModel invalidated"}));
  kyDocManagerPtr()->newDocument();
  EXPECT_NE(kygsCurrentGsModel(), model);
  EXPECT_EQ(kygsHostModelInvalidations(kygsCurrentGsModel()), 0);
}

}  // namespace
