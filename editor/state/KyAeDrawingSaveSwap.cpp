#include "editor/util/KyAeUtilHost.h"
#include "editor/state/KyAeDrawingSaveSwap.h"

#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyedsvc.h"
#include "ky/kygi.h"

#include "KyAeResIds.h"
#include "editor/edit/KyAeEditorObj.h"
#include "editor/frame/KyAeModule.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/state/KyAeDocState.h"
#include "editor/util/KyAeRegen.h"

namespace {

// While the drawing is written the stash holds the edit: erased, it stays out of the file with
// the marker it carries, and it is unerased before the edit is swapped back in.
bool setStashErased(KyDbObjectId stash, bool erased) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(stash, KyDb::kForWrite, true);
  return rec.openStatus() == Zelv::eOk && rec->erase(erased) == Zelv::eOk;
}

void setLayerStates(KyAeDocState& record, bool asDrawingHasThem) {
  for (const auto& [id, was] : record.displayState().layerStates()) {
    KyDbLayerTableRecord* layer = nullptr;
    if (kydbOpenObject(layer, id, KyDb::kForWrite) != Zelv::eOk) continue;
    if (was.first) layer->setIsFrozen(asDrawingHasThem);
    if (was.second) layer->setIsOff(asDrawingHasThem);
    layer->close();
  }
}

// The commit and the taking up of the edit act on the database being saved, which need not be
// the current document's.
class WorkingDatabase {
 public:
  explicit WorkingDatabase(KyDbDatabase* db)
      : services_(kydbHostApplicationServices()), was_(services_->workingDatabase()) {
    if (db && db != was_) services_->setWorkingDatabase(db);
  }
  ~WorkingDatabase() {
    if (services_->workingDatabase() != was_) services_->setWorkingDatabase(was_);
  }
  WorkingDatabase(const WorkingDatabase&) = delete;
  WorkingDatabase& operator=(const WorkingDatabase&) = delete;

 private:
  KyDbHostApplicationServices* services_;
  KyDbDatabase* was_;
};

bool modifiedFlag(const KyApDocument* doc) {
  return (doc->blockEditMode() & KyEdBlockEditMode::kModified) != 0;
}

void setModifiedFlag(KyApDocument* doc, bool on) {
  const int mode = doc->blockEditMode() & ~KyEdBlockEditMode::kModified;
  doc->setBlockEditMode(on ? mode | KyEdBlockEditMode::kModified : mode);
}

void setShortVar(const wchar_t* name, short value) {
  KyResBuf rb;
  rb.restype = KyRb::kShort;
  rb.resval.rint = value;
  kyedSetVar(name, &rb);
}
}  // namespace

// The file gets the drawing's own variables and layer states, not the editor's: they live in the
// drawing, and a file written in the middle of an edit must open as the drawing it is. The
// variables are the current document's to set: those of a drawing saved in the background are
// left as they are.
void KyAeDrawingSaveSwap::putDrawingStateForSave(bool variables) {
  for (CASysVarInt* r : {static_cast<CASysVarInt*>(&record_.tileModeRestorer()),
                         &record_.perspectiveRestorer(), &record_.conStatusModeRestorer()}) {
    if (!variables || !r->changed()) continue;
    const std::optional<short> now = KyAeUtil::readVarAs<short>(r->name());
    if (!now) continue;
    if (kyedSetVar(r->name(), &r->remembered()) == KyRt::kNorm)
      keep_.editorShorts.push_back({r, *now});
  }
  CASysVarCAnno& scale = record_.annoScaleRestorer();
  if (variables && scale.holdsName()) {
    if (const std::optional<std::wstring> now = KyAeUtil::readVarAs<std::wstring>(L"CANNOSCALE")) {
      keep_.editorScale = KyString(now->c_str());
      keep_.scaleSwapped = kyedSetVar(L"CANNOSCALE", &scale.remembered()) == KyRt::kNorm;
    }
  }
  KyDbDatabase* db = record_.document()->database();
  keep_.editorLayer = db->clayer();
  setLayerStates(record_, true);
  if (record_.displayState().savedLayerId().isValid())
    db->setClayer(record_.displayState().savedLayerId());
}

// Only what putDrawingStateForSave changed: no variable of a drawing saved in the background.
void KyAeDrawingSaveSwap::putEditorStateAfterSave() {
  KyDbDatabase* db = record_.document()->database();
  setLayerStates(record_, false);
  if (keep_.editorLayer.isValid()) db->setClayer(keep_.editorLayer);
  if (keep_.scaleSwapped) {
    KyResBuf rb;
    rb.restype = KyRb::kString;
    rb.resval.rstring = keep_.editorScale.data();
    kyedSetVar(L"CANNOSCALE", &rb);
  }
  for (const auto& [r, value] : keep_.editorShorts) setShortVar(r->name(), value);
}

void KyAeDrawingSaveSwap::begin() {
  KyElementSetMgrImp* edit = record_.edit();
  if (!edit || keep_.active) return;
  KyApDocument* doc = record_.document();
  const KyAeEditingWindow& window = record_.editingWindow();
  keep_ = Keep{};
  keep_.active = true;
  // The window, view and variables are the current document's: a drawing saved while another one
  // is current gets its content committed and its layer states put back, nothing else.
  keep_.savedDocIsActive = doc == kyDocManagerPtr()->curDocument();
  // Without the drawing view only the window parts are skipped: the content is committed all
  // the same, or the file would hold the edit as the drawing.
  if (keep_.savedDocIsActive && kyedGetZelvDwgView(doc)) {
    keep_.ucsSaved = kyedGetCurrentUCS(keep_.ucs) == KyRt::kNorm;
    keep_.viewSaved = kyedGetCurrentView(keep_.view) == KyRt::kNorm;
    keep_.visualStyle = kyedGetCvportVisualStyleId();
    if (window.isSetUp() && kyedGetChildFrameSettings(&keep_.frame, doc)) {
      keep_.frameSaved = true;
      kyedSetWindowConfig(false);
      tagChildFrmSettings drawing = window.drawingFrameSettings();
      drawing.editingWindow = 1;
      kyedSetChildFrameSettings(&drawing, doc);
    }
    if (window.drawingViewSaved()) {
      kyedSetCurrentView(window.drawingView());
      kyedSetCurrentUCS(window.drawingUcs());
    }
    if (window.drawingVisualStyle() >= 0) kyedSetCvportVisualStyleId(window.drawingVisualStyle());
  }
  // A refused or failed commit still leaves the drawing's content for the write; the end of the
  // save says what became of the edit. The commit's own writes do not make the edit modified.
  keep_.modified = modifiedFlag(doc);
  {
    WorkingDatabase saved(doc->database());
    commit_ = KyAeDrawingSaveCommit{};
    commit_.doc = doc;
    (void)edit->commitForDrawingSave(commit_);
    if (edit->drawingSaveSwapped()) setStashErased(edit->stashBlockId(), true);
  }
  setModifiedFlag(doc, keep_.modified);
  putDrawingStateForSave(keep_.savedDocIsActive);
  thumbSave_ = std::make_unique<CASysVarInt>(nullptr);
  thumbSave_->set(L"THUMBSAVE", 0);
}

void KyAeDrawingSaveSwap::complete(bool written) {
  if (!keep_.active) return;
  KyApDocument* doc = record_.document();
  KyElementSetMgrImp* edit = record_.edit();
  const bool current = doc == kyDocManagerPtr()->curDocument();
  if (keep_.frameSaved && current) {
    kyedSetChildFrameSettings(&keep_.frame, doc);
    kyedSetWindowConfig(true);
  }
  if (edit && (current || !keep_.savedDocIsActive)) putEditorStateAfterSave();
  {
    WorkingDatabase saved(doc->database());
    KyAeDrawingSaveEventGuard ended(commit_);
    // Only a commit that reached its own swap left the edit in the stash; swapping after any
    // other outcome would exchange the drawing's content for the edit.
    if (edit && edit->drawingSaveSwapped()) {
      if (setStashErased(edit->stashBlockId(), false) &&
          edit->swapWithBlock(edit->stashBlockId()) == Zelv::eOk) {
        kyedInternalServices()->afterModelSpaceSwap();
        // A write that failed undoes the commit: the block and the edit as before the save.
        (void)edit->endDrawingSaveCommit(commit_, written);
        (void)edit->getOrCreateGraph();
        (void)edit->setAuthoringEntities(true);
        (void)edit->restoreElementLayers();
        // Modified as the edit now stands against what the user saved: a commit of a block the
        // edit made and the user never saved leaves it as it was, so that leaving still asks.
        const bool committed = commit_.committed;
        const bool modified =
            committed && (!edit->blockCreatedByEdit() || edit->written()) ? false : keep_.modified;
        kyAeRecordEditorState(doc, modified, KyAeEditorObj::kSaved);
        (void)edit->evaluateNetwork();
        kyAeRegenCurrentSpace(false);
        ended.aborted = !committed;
        setModifiedFlag(doc, modified);
      } else {
        (void)edit->endDrawingSaveCommit(commit_, true);
        kyutPrintf(L"%s", kyAeLoadString(KyAeRes::kStrDrawingSaveEditNotBack).GetString());
      }
    }
    if (edit && !commit_.committed)
      kyutPrintf(L"%s", kyAeLoadString(KyAeRes::kStrDrawingSaveNotCommitted).GetString());
  }
  thumbSave_.reset();
  if (keep_.savedDocIsActive && current) {
    if (keep_.viewSaved) kyedSetCurrentView(keep_.view);
    if (keep_.visualStyle >= 0) kyedSetCvportVisualStyleId(keep_.visualStyle);
    if (keep_.ucsSaved) kyedSetCurrentUCS(keep_.ucs);
  }
  keep_ = Keep{};
}
