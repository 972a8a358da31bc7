// The module's one store of editor state: a registry of documents, each with its KyAeDocState,
// the three host reactors of the editor, BEditContext and what must outlive one document's
// state (a drawing save under way, the test-block window).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyedframe.h"
#include "ky/kyedview.h"
#include "ky/kygi.h"

#include "editor/state/KyAeDocState.h"
#include "editor/events/KyAeReactors.h"

class BEditContext;
class CKyAeDlgBar;
class KyDbTransactionManager;

class KyAeDocStateMgr {
 public:
  KyAeDocStateMgr();
  ~KyAeDocStateMgr();
  KyAeDocStateMgr(const KyAeDocStateMgr&) = delete;
  KyAeDocStateMgr& operator=(const KyAeDocStateMgr&) = delete;

  void init();
  void term();

  int indexOf(const KyApDocument* doc) const;
  int documentCount() const { return documents_.length(); }
  KyApDocument* documentAt(int i) const { return documents_[i]; }
  KyElementSetMgrImp* elementSetMgr(const KyApDocument* doc) const;
  static KyAeDocState* docState(const KyApDocument* doc);
  static KyAeVisMgr* visMgr(const KyApDocument* doc);
  static KyAeConstraintStatusDisplay* constraintStatusDisplay(const KyApDocument* doc);
  static KyString savedAnnoScaleName();

  static void addDocument(KyApDocument* doc);
  void removeDocument(KyApDocument* doc);
  void removeAllDocuments();

  void viewChanged(KyApDocument* doc);
  void regenAfterCommand(KyApDocument* doc);
  void documentToBeDestroyed(KyApDocument* doc);
  void documentActivated(KyApDocument* doc);

  // The editor's display state: system variables, palette, context menus and layers, saved per
  // document on entering and put back on leaving (also when UNDO or REDO enters or leaves).
  // Entering twice for a document keeps what the first entry saved.
  bool enterEditorUi(const wchar_t* blockName);
  void saveAndSetSysVars(KyApDocument* doc, const wchar_t* blockName);
  bool prepareLayers();
  // 1 thawed for the edit, 0 left alone, 2 when the layer cannot be opened.
  int prepareLayer(KyDbObjectId layerId);
  bool restoreLayers();
  bool leaveEditorUi(bool afterUndo);
  void handOverTileMode();
  void restoreHandedOverTileMode();
  bool tileModeHandedOver() const { return tileModeHandOver_.handedOver; }

  // The editing window. Restoring acts on the given document's own window (the current document
  // when none is given); a document that is not current only loses its dialog bar.
  bool setUpEditorView(const wchar_t* blockName, bool afterUndo);
  bool restoreDrawingView(bool afterUndo, KyApDocument* doc = nullptr);
  // Around a save of the drawing while it is edited. A write that failed (abortSave) is put
  // back exactly like a completed one.
  void beginSave(KyApDocument* doc);
  void saveComplete(KyApDocument* doc);
  void enablePaletteSets(bool enable);
  void updateAnnoScaleStatusItem(bool enable);
  static int savedRenderMode(const KyApDocument* doc);
  // Whether a drawing save of the document is under way (between beginSave and saveComplete).
  bool drawingSaveActive() const { return drawingSaveKeep_.active; }

  BEditContext* editContext() const { return editContext_; }
  KyAeObjectReactor* objectReactor() const { return objectReactor_; }
  // Undo markers live in their drawing's undo history after their document's record is gone,
  // and their code is this module's: it stays loaded while a drawing holding one is open.
  void rememberUndoMarker(KyDbDatabase* db, KyDbObjectId id) { undoMarkers_.push_back({db, id}); }
  bool holdsUndoMarkers() const { return !undoMarkers_.empty(); }

  // The action whose action-bar menu started BACTIONSET; any document removal forgets it.
  KyDbObjectId actionSetLaunchId() const { return actionSetLaunchId_; }
  bool actionSetLaunchedFromBar() const { return actionSetFromBar_; }
  void setActionSetLaunch(KyDbObjectId action, bool fromBar) {
    actionSetLaunchId_ = action;
    actionSetFromBar_ = fromBar;
  }

  // The test-block window's documents.
  struct TestBlockWindow {
    KyApDocument* testDoc = nullptr;
    KyApDocument* opener = nullptr;
    KyApDocument* notifyDoc = nullptr;
    KyApDocument* savingDoc = nullptr;
    KyDbObjectId captureBlockId;
    KyString captureName;
    bool captureValid = false;
  };
  TestBlockWindow& testBlockWindow() { return testBlock_; }

 private:
  void clearTransientFields();

  KyAeEditorReactor* editorReactor_ = nullptr;
  KyAeDocReactor* docReactor_ = nullptr;
  KyAeObjectReactor* objectReactor_ = nullptr;
  std::vector<std::pair<KyDbDatabase*, KyDbObjectId>> undoMarkers_;
  KyArray<KyApDocument*> documents_{0, 8};
  KyArray<KyAeDocState*> records_{0, 8};

  // BEDIT while an edit is open hands TILEMODE over from the closing edit to the next one.
  struct TileModeHandOver {
    bool handedOver = false;
    bool tileModeChanged = false;
    bool viewportMaximized = false;
    KyApDocument* doc = nullptr;  // the state belongs to this drawing only
  } tileModeHandOver_;

  // Kept from the start of a drawing save of an edited document to its completion: the editor's
  // display, and the editor's values of the variables and layers that the file gets as the
  // drawing's own.
  struct DrawingSaveKeep {
    bool active = false;
    KyApDocument* doc = nullptr;
    bool savedDocIsActive = false;
    KyEdViewRecord view;
    bool viewSaved = false;
    KyGeMatrix3d ucs;
    bool ucsSaved = false;
    int visualStyle = -1;
    tagChildFrmSettings frame;
    bool frameSaved = false;
    std::vector<std::pair<CASysVarState<int>*, short>> editorShorts;
    KyString editorScale;
    bool scaleSwapped = false;
    KyDbObjectId editorLayer;
  } drawingSaveKeep_;
  std::unique_ptr<CASysVarInt> thumbSave_;

  void putDrawingStateForSave(KyAeDocState* state);
  void putEditorStateAfterSave(KyAeDocState* state);
  void finishDrawingSave(KyApDocument* doc);

  bool paletteSetFolded_[2] = {false, false};
  bool paletteSetsDisabled_ = false;
  KyDbObjectId actionSetLaunchId_;
  bool actionSetFromBar_ = false;
  TestBlockWindow testBlock_;
  BEditContext* editContext_ = nullptr;
  KyString commandText_;
};

// The block editor's collection in the parameters manager, refreshed with its update lock held:
// the command context "BLOCK" is made active (once it is registered) and its use counted.
constexpr wchar_t kKyAeBlockParameterContext[] = L"BLOCK";
void kyAeRefreshParameterManager();
int kyAeBlockParameterContextUses();
// The current document's transaction manager; null without a current document.
KyDbTransactionManager* kyAeCurrentTransactionManager();
// Status-bar item 0 for an edited current document.
void kyAeUpdateAnnoScaleStatusItem();
// The render mode of the current viewport's graphics view.
void kyAeSetCvportRenderMode(int mode);
