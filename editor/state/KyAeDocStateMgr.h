// The module's one store of editor state: the registry of documents' records (KyAeDocState),
// the three host reactors of the editor, BEditContext and what must outlive one document's
// record (the TILEMODE hand-over, the palette sets, the test-block window, undo markers).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "ky/kyap.h"
#include "ky/kydb.h"

#include "editor/state/KyAeDocState.h"

class BEditContext;
class KyAeDocReactor;
class KyAeEditorReactor;
class KyAeObjectReactor;

// The test-block window's documents.
struct KyAeTestBlockWindow {
  KyApDocument* testDoc = nullptr;
  KyApDocument* opener = nullptr;
  KyApDocument* notifyDoc = nullptr;
  KyApDocument* savingDoc = nullptr;
  KyDbObjectId captureBlockId;
  KyString captureName;
  bool captureValid = false;
};

class KyAeDocStateMgr {
 public:
  KyAeDocStateMgr();
  ~KyAeDocStateMgr();
  KyAeDocStateMgr(const KyAeDocStateMgr&) = delete;
  KyAeDocStateMgr& operator=(const KyAeDocStateMgr&) = delete;

  void init();
  void term();

  // The document's record; null without a registry or a record.
  static KyAeDocState* docState(const KyApDocument* doc);
  // Makes the document's record unless it has one: eNoEditorState without a registry,
  // eNullObjectPointer for no document.
  [[nodiscard]] static Zelv::ErrorStatus addDocument(KyApDocument* doc);
  // eKeyNotFound when the document has no record.
  [[nodiscard]] Zelv::ErrorStatus removeDocument(KyApDocument* doc);
  // Termination: no record puts a drawing's variables back on the way out.
  void removeAllDocuments();
  size_t documentCount() const { return records_.size(); }
  // Whether a drawing save of an edited document is under way.
  bool drawingSaveActive() const;
  // The CANNOSCALE the current document's edit saved on entering.
  static KyString savedAnnoScaleName();

  KyAeTileModeHandOver& tileModeHandOver() { return tileModeHandOver_; }
  KyAePaletteSets& paletteSets() { return paletteSets_; }
  KyAeTestBlockWindow& testBlockWindow() { return testBlock_; }
  BEditContext* editContext() const { return editContext_.get(); }
  KyAeObjectReactor* objectReactor() const { return objectReactor_.get(); }
  // Undo markers live in their drawing's undo history after their document's record is gone,
  // and their code is this module's: it stays loaded while a drawing holding one is open.
  void rememberUndoMarker(KyDbDatabase* db, KyDbObjectId id) { undoMarkers_.push_back({db, id}); }
  void forgetUndoMarkersOf(KyDbDatabase* db);
  bool holdsUndoMarkers() const { return !undoMarkers_.empty(); }
  // How often the block context of the parameters manager was refreshed.
  void countParameterContextUse() { ++parameterContextUses_; }
  int parameterContextUses() const { return parameterContextUses_; }

 private:
  std::vector<std::unique_ptr<KyAeDocState>> records_;
  std::unique_ptr<KyAeEditorReactor> editorReactor_;
  std::unique_ptr<KyAeDocReactor> docReactor_;
  std::unique_ptr<KyAeObjectReactor> objectReactor_;
  std::vector<std::pair<KyDbDatabase*, KyDbObjectId>> undoMarkers_;
  KyAeTileModeHandOver tileModeHandOver_;
  KyAePaletteSets paletteSets_;
  KyAeTestBlockWindow testBlock_;
  std::unique_ptr<BEditContext> editContext_;
  int parameterContextUses_ = 0;
};
