#include "editor/state/KyAeDisplayState.h"

#include <cwctype>

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbtrans.h"
#include "ky/kyed.h"
#include "ky/kyparam.h"

#include "constraints/KyAePendingWatchSet.h"
#include "editor/edit/KyAeAnnoScales.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/frame/KyAeModule.h"
#include "editor/edit/KyAeRecovery.h"
#include "editor/util/KyAeRegen.h"
#include "editor/util/KyAeSiblingBridges.h"
#include "editor/util/KyAeUtil.h"

namespace {
constexpr wchar_t kAssocBackupLayer[] = L"*PWMT_ASSOC_ENTITY_BACKUPS";

bool sameNameNoCase(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b)
    if (std::towlower(*a) != std::towlower(*b)) return false;
  return *a == *b;
}

KyDbObjectId layerNamed(KyDbDatabase* db, const wchar_t* name) {
  KyDbObjectId id;
  KyDbLayerTable* table = nullptr;
  if (kydbOpenObject(table, db->layerTableId(), KyDb::kForRead) != Zelv::eOk) return id;
  if (table->getAt(name, id) != Zelv::eOk) id = KyDbObjectId::kNull;
  table->close();
  return id;
}
}  // namespace

Zelv::ErrorStatus kyAeEnterEditorUi(KyApDocument* doc, const wchar_t* blockName,
                                    const KyAeKeptSysVars* kept) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr) return Zelv::eNoEditorState;
  if (!doc) return Zelv::eNullObjectPointer;
  KyAeDocState* state = nullptr;
  {
    KyDbDisableAnnoAutoScale noAutoScale;
    if (const Zelv::ErrorStatus es = KyAeDocStateMgr::addDocument(doc); es != Zelv::eOk) return es;
    state = KyAeDocStateMgr::docState(doc);
    // Taken over before the set: a restorer that holds a change keeps the value it remembers.
    if (kept) state->displayState().takeKeptSysVars(*kept);
    state->displayState().setSysVars(blockName, mgr->tileModeHandOver());
  }
  KyAeUtil::showAuthorPalette(1);
  if (state->suppressAuthoringPalette()) KyAeUtil::showAuthorPalette(2);
  mgr->tileModeHandOver() = KyAeTileModeHandOver{};
  // The parameters manager uses the module's own resource handle: the resource module is loaded
  // once, with the module, and never again per entry.
  return Zelv::eOk;
}

void KyAeDisplayState::setSysVars(const wchar_t* blockName, const KyAeTileModeHandOver& handOver) {
  KyApDocument* doc = record_.document();
  {
    CASysVarInt allVisible(doc);
    allVisible.set(L"ANNOALLVISIBLE", 1);
    KyString scale;
    kyAeSmallestAnnotationScale(blockName, scale);
    record_.annoScaleRestorer().set(scale);
  }
  CASysTModeRestore& tileMode = record_.tileModeRestorer();
  if (handOver.handedOver && handOver.doc == doc) {
    tileMode.takeOver(handOver.tileModeChanged, handOver.viewportMaximized);
  } else {
    // Entering again keeps what the first entry saw: by now the viewport is no longer maximized.
    if (!tileMode.changed())
      tileMode.setWasMaximized(KyAeUtil::readVarAs<short>(L"VPMAXIMIZEDSTATE").value_or(0) == 1);
    tileMode.set(L"TILEMODE", 1);
  }
  record_.perspectiveRestorer().set(L"PERSPECTIVE", 0);
  record_.conStatusModeRestorer().set(L"BCONSTATUSMODE", 0);
  if (doc && !record_.alertFilterAdded() &&
      doc->inputPointManager()->addSubSelectFilter(record_.alertIconFilter()) == Zelv::eOk)
    record_.setAlertFilterAdded(true);
}

Zelv::ErrorStatus KyAeDisplayState::prepareLayers() {
  KyDbDatabase* db = record_.document()->database();
  // A second preparation keeps the layer that was current before the first.
  if (!savedLayerId_.isValid()) savedLayerId_ = db->clayer();
  const KyDbObjectId zero = layerNamed(db, L"0");
  if (zero.isValid()) db->setClayer(zero);

  std::vector<std::pair<KyDbObjectId, KyDbObjectId>> entities;  // entity, layer
  KyDbBlockTableRecord* space = nullptr;
  if (kydbOpenObject(space, db->modelSpaceId(), KyDb::kForRead) == Zelv::eOk) {
    KyDbBlockTableRecordIterator* it = nullptr;
    if (space->newIterator(it) == Zelv::eOk && it) {
      std::unique_ptr<KyDbBlockTableRecordIterator> owned(it);
      for (; !it->done(); it->step()) {
        KyDbEntity* ent = nullptr;
        if (it->getEntity(ent, KyDb::kForRead) != Zelv::eOk || !ent) continue;
        entities.push_back({ent->objectId(), ent->layerId()});
        ent->close();
      }
    }
    space->close();
  }
  KyDbObjectIdArray redraw;
  for (const auto& [entity, layer] : entities)
    if (prepareLayer(layer) == KyAeLayerPrep::kThawed) redraw.append(entity);
  // The entity itself is unchanged: only its display is, so it is redrawn, not written.
  if (!redraw.isEmpty()) kydbQueueForRegen(redraw.asArrayPtr(), redraw.length());
  if (KyDbTransactionManager* tm = kyAeCurrentTransactionManager()) tm->flushGraphics();
  return Zelv::eOk;
}

KyAeLayerPrep KyAeDisplayState::prepareLayer(KyDbObjectId layerId) {
  if (auto found = layerStates_.find(layerId); found != layerStates_.end())
    return found->second.first ? KyAeLayerPrep::kThawed : KyAeLayerPrep::kLeftAlone;
  KyDbLayerTableRecord* layer = nullptr;
  if (kydbOpenObject(layer, layerId, KyDb::kForRead) != Zelv::eOk) return KyAeLayerPrep::kNotOpened;
  KyString name;
  layer->getName(name);
  const bool frozen = layer->isFrozen(), off = layer->isOff();
  if ((!frozen && !off) || sameNameNoCase(name, kAssocBackupLayer) ||
      layer->upgradeOpen() != Zelv::eOk) {
    layer->close();
    return KyAeLayerPrep::kLeftAlone;
  }
  layerStates_[layerId] = {frozen, off};
  if (frozen) layer->setIsFrozen(false);
  if (off) layer->setIsOff(false);
  layer->close();
  return frozen ? KyAeLayerPrep::kThawed : KyAeLayerPrep::kLeftAlone;
}

Zelv::ErrorStatus KyAeDisplayState::restoreLayers() {
  if (savedLayerId_.isValid()) record_.document()->database()->setClayer(savedLayerId_);
  savedLayerId_ = KyDbObjectId::kNull;
  for (const auto& [id, was] : layerStates_) {
    KyDbLayerTableRecord* layer = nullptr;
    if (kydbOpenObject(layer, id, KyDb::kForWrite) != Zelv::eOk) continue;
    if (was.first) layer->setIsFrozen(true);
    if (was.second) layer->setIsOff(true);
    layer->close();
  }
  layerStates_.clear();
  return Zelv::eOk;
}

void KyAeDisplayState::leave(bool afterUndo) {
  if (afterUndo) {
    // The undo has put the drawing's own variables back already; writing them again would land
    // in the undo history being replayed. BCONSTATUSMODE is the application's, which no undo of
    // a drawing restores: it is still put back.
    record_.tileModeRestorer().cancelRestore();
    record_.perspectiveRestorer().cancelRestore();
    record_.annoScaleRestorer().cancelRestore();
  }
  if (record_.renderMode() != 0) {
    kyAeSetCvportRenderMode(record_.renderMode());
    if (afterUndo) kyAeInvalidateGsModel();
  }
}

void kyAeLeaveEditorUi(KyApDocument* doc, bool afterUndo) {
  KyAeUtil::showAuthorPalette(2);
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!doc || !mgr) return;
  if (KyAeDocState* state = KyAeDocStateMgr::docState(doc)) {
    state->displayState().leave(afterUndo);
    // The record of an edit goes, and with it everything the edit set up; an environment another
    // module holds stays valid, in a new record made as its request would make it.
    KyAeDocState::Handover held;
    if (state->environment() && state->environment()->handedOut())
      held = state->releaseEnvironment();
    (void)mgr->removeDocument(doc);
    if (held.environment && KyAeDocStateMgr::addDocument(doc) == Zelv::eOk)
      KyAeDocStateMgr::docState(doc)->adoptEnvironment(std::move(held));
  }
  KyAeTestBlockWindow& testBlock = mgr->testBlockWindow();
  if (doc == testBlock.opener && testBlock.testDoc) {
    KyApDocument* testDoc = testBlock.testDoc;
    testBlock = KyAeTestBlockWindow{};
    kyDocManagerPtr()->closeDocument(testDoc);
  }
}

void KyAeDisplayState::handOverTileMode(KyAeTileModeHandOver& handOver) {
  CASysTModeRestore& tileMode = record_.tileModeRestorer();
  handOver.handedOver = true;
  handOver.doc = record_.document();
  handOver.tileModeChanged = tileMode.changed();
  handOver.viewportMaximized = tileMode.wasMaximized();
  tileMode.cancelRestore();
}

KyAeKeptSysVars KyAeDisplayState::keptSysVars() const {
  KyAeKeptSysVars k;
  k.tileMode = record_.tileModeRestorer().kept();
  k.viewportMaximized = record_.tileModeRestorer().wasMaximized();
  k.perspective = record_.perspectiveRestorer().kept();
  k.annoScale = record_.annoScaleRestorer().kept();
  return k;
}

void KyAeDisplayState::takeKeptSysVars(const KyAeKeptSysVars& kept) {
  record_.tileModeRestorer().takeOver(L"TILEMODE", kept.tileMode);
  record_.tileModeRestorer().setWasMaximized(kept.tileMode.changed && kept.viewportMaximized);
  record_.perspectiveRestorer().takeOver(L"PERSPECTIVE", kept.perspective);
  record_.annoScaleRestorer().takeOver(L"CANNOSCALE", kept.annoScale);
}

void kyAeRestoreHandedOverTileMode(KyApDocument* doc) {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (!mgr || !mgr->tileModeHandOver().handedOver) return;
  const KyAeTileModeHandOver handed = mgr->tileModeHandOver();
  mgr->tileModeHandOver() = KyAeTileModeHandOver{};
  if (!doc || doc != handed.doc) return;
  CASysTModeRestore restore(doc);
  restore.takeOver(handed.tileModeChanged, handed.viewportMaximized);
}

namespace {
// The parameters manager's update lock, held for one refresh.
class ParameterManagerLock {
 public:
  ParameterManagerLock() { KyParameterManager::setQVTUpdateLock(true); }
  ~ParameterManagerLock() { KyParameterManager::setQVTUpdateLock(false); }
  ParameterManagerLock(const ParameterManagerLock&) = delete;
  ParameterManagerLock& operator=(const ParameterManagerLock&) = delete;
};
}  // namespace

void kyAeRefreshParameterManager() {
  // The rows and prompts of the parameters manager load their texts through the module's one
  // resource handle, which stays valid while the module is loaded.
  ParameterManagerLock lock;
  KyParameterCmdContextService* contexts = KyParameterCmdContextService::instance();
  if (contexts && contexts->isRegistered(kKyAeBlockParameterContext) &&
      !sameNameNoCase(contexts->activeContext().c_str(), kKyAeBlockParameterContext))
    contexts->activateContext(kKyAeBlockParameterContext);
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) mgr->countParameterContextUse();
  KyParameterManager::refreshQVT(true);
}

// The context is the parameters module's to register; leaving only takes back the activation
// that entering made.
void kyAeDeactivateParameterContext() {
  KyParameterCmdContextService* contexts = KyParameterCmdContextService::instance();
  if (contexts && sameNameNoCase(contexts->activeContext().c_str(), kKyAeBlockParameterContext))
    contexts->deactivateContext(kKyAeBlockParameterContext);
}

int kyAeBlockParameterContextUses() {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  return mgr ? mgr->parameterContextUses() : 0;
}

KyDbTransactionManager* kyAeCurrentTransactionManager() {
  KyApDocument* doc = kyAeCurrentDocument();
  return doc ? kydbTransactionManager(doc->database()) : nullptr;
}
