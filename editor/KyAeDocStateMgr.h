// The module's one store of editor state: a registry of documents, each with its KyAeDocState,
// the three host reactors of the editor, BEditContext and what must outlive one document's
// state (a drawing save under way, the test-block window).
#pragma once

#include <utility>
#include <vector>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kygi.h"

#include "editor/KyAeDocState.h"
#include "editor/KyAeReactors.h"

class BEditContext;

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
  } tileModeHandOver_;

  // Kept from the start of a drawing save of an edited document to its completion.
  struct DrawingSaveKeep {
    std::vector<unsigned char> childFrameSettings;
    bool savedDocIsActive = false;
    KyGePoint3d viewCentre;
    double viewHeight = 0.0, viewWidth = 0.0;
    KyGeVector3d viewDirection;
    KyGePoint3d viewTarget;
    double viewTwist = 0.0;
    KyGeMatrix3d ucs;
    KyDbObjectId visualStyleId;
    bool thumbSaveArmed = false;
  } drawingSaveKeep_;

  bool paletteSetFolded_[2] = {false, false};
  KyDbObjectId actionSetLaunchId_;
  bool actionSetFromBar_ = false;
  TestBlockWindow testBlock_;
  BEditContext* editContext_ = nullptr;
  KyString commandText_;
};
