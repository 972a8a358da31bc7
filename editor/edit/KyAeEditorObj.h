// The undo marker: one erased database object per edited document that carries the editor's
// state through the host's undo stream. Every step of an edit rewrites it, the host files its
// previous contents, and when UNDO or REDO reads older contents back, the marker compares the
// state it had with the state read and leaves, re-enters or re-synchronises the editor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "ky/kyap.h"
#include "ky/kydb.h"

#include "editor/edit/KyElementSetMgrImp.h"  // beside this header, also for the tests
#include "editor/state/KyAeDisplayState.h"

class KyAeEditorObj : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyAeEditorObj);

 public:
  // A copy of the edit's clone id map, with the database its values belong to.
  struct IdMap {
    KyElementSetMgrImp::IdPairs pairs;
    KyDbDatabase* destination = nullptr;
  };
  // The editor states, in the order an edit records them.
  enum State : std::uint16_t {
    kBeginContent = 1,  // begin: the content is in place
    kBegun = 2,         // begin: done
    kLeaving = 3,       // end: leaving starts
    kLeft = 4,          // end: right after
    kSaving = 5,        // save: before the block is written
    kSaved = 6,         // save: after the edit is cloned back or taken up again
  };
  enum class Replay { kNothing, kLeave, kReenter, kResync };
  // What a read-back from `previous` to `current` asks of the editor.
  static constexpr Replay replayFor(std::uint16_t previous, std::uint16_t current) {
    if (previous == current) return Replay::kNothing;
    if (previous == kSaving) return Replay::kResync;  // a save undone or redone
    if (previous == kBegun && current == kBeginContent) return Replay::kLeave;    // begin undone
    if (previous == kBeginContent && current == kBegun) return Replay::kReenter;  // begin redone
    if (previous == kLeft && current == kLeaving) return Replay::kReenter;        // leave undone
    if (previous == kLeaving && current == kLeft) return Replay::kLeave;          // leave redone
    return Replay::kNothing;
  }

  KyAeEditorObj();
  ~KyAeEditorObj() override;
  static KyRxObject* pseudoConstructor() { return new KyAeEditorObj; }
  // "KyAeEditorObj" under KyDbObject, with the DXF name "KYAECUSTOBJ".
  static void registerClass();
  static void removeClass();

  const KyString& blockName() const { return blockName_; }
  KyDbObjectId stashBlockId() const { return stashBlockId_; }
  KyDbObjectId graphId() const { return graphId_; }
  const IdMap* idMapping() const { return idMap_.get(); }  // null when none
  std::uint16_t state() const { return state_; }
  std::uint16_t previousState() const { return previousState_; }
  bool modified() const { return modified_; }

  // Set before the object is declared modified, so that the filed image holds it.
  void setModifiedFlag(bool on) { modified_ = on; }
  void setEditData(const KyString& blockName, KyDbObjectId stashBlockId, KyDbObjectId graphId);
  // Replaces the map by a copy of the pairs, whose values belong to `destination`.
  void setIdMapping(const KyElementSetMgrImp::IdPairs& pairs, KyDbDatabase* destination);
  void setState(std::uint16_t state);
  // Keeps, beside the filed fields and never filed, what the edit knows beyond them, under its
  // stash: a re-entry finds what the edit over that stash last recorded, and the drawing's values
  // of the variables the edit's restorers held.
  void keepReentry(const KyElementSetMgrImp& edit, const KyAeKeptSysVars& sysVars);
  const KyElementSetMgrImp::Reentry* keptReentry(KyDbObjectId stash) const;
  const KyAeKeptSysVars* keptSysVars(KyDbObjectId stash) const;

  // Only the host's undo filer reads or writes anything: the marker never reaches a drawing
  // file or a copy.
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  UndoReplay undoReplay() const override;

  virtual void leaveEditor();
  virtual void reenterEditor();
  virtual void resyncEditor();
  // After each read-back: acts on the pair (previous state, state), then previous := state.
  virtual void applyStateChange();

 private:
  KyString blockName_;
  KyDbObjectId stashBlockId_;
  KyDbObjectId graphId_;
  std::unique_ptr<IdMap> idMap_;
  std::uint16_t state_ = 0;
  std::uint16_t previousState_ = 0;
  bool modified_ = false;
  struct Kept {
    KyElementSetMgrImp::Reentry edit;
    KyAeKeptSysVars sysVars;
  };
  std::map<KyDbObjectId, Kept> kept_;
};

// Records one editor state of the document in its marker, making the marker on the first call.
// 1 when recorded; 0 when the document has no editor state or the marker cannot be made or
// opened (the edit goes on unrecorded).
int kyAeRecordEditorState(KyApDocument* doc, bool modified, std::uint16_t state);
