#include <cwctype>

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbtrans.h"
#include "ky/kyed.h"
#include "ky/kyparam.h"

#include "editor/edit/KyAeAnnoScales.h"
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

short shortVar(const wchar_t* name, short fallback) {
  KyResBuf rb;
  if (kyedGetVar(name, &rb) != KyRt::kNorm || rb.restype != KyRb::kShort) {
    if (rb.restype == KyRb::kString) delete[] rb.resval.rstring;
    return fallback;
  }
  return rb.resval.rint;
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

bool KyAeDocStateMgr::enterEditorUi(const wchar_t* blockName) {
  KyApDocument* doc = kyAeCurrentDocument();
  if (!doc) return false;
  saveAndSetSysVars(doc, blockName);
  KyAeDocState* state = docState(doc);
  if (!state) return false;
  KyAeUtil::showAuthorPalette(1);
  if (state->suppressAuthoringPalette()) KyAeUtil::showAuthorPalette(2);
  tileModeHandOver_ = TileModeHandOver{};
  // The parameters manager uses the module's own resource handle: the resource module is loaded
  // once, with the module, and never again per entry.
  return true;
}

void KyAeDocStateMgr::saveAndSetSysVars(KyApDocument* doc, const wchar_t* blockName) {
  if (!doc) return;
  KyDbDisableAnnoAutoScale noAutoScale;
  addDocument(doc);
  KyAeDocState* state = docState(doc);
  if (!state) return;
  {
    CASysVarInt allVisible(doc);
    allVisible.set(L"ANNOALLVISIBLE", 1);
    KyString scale;
    kyAeSmallestAnnotationScale(blockName, scale);
    state->annoScaleRestorer().set(scale);
  }
  CASysTModeRestore& tileMode = state->tileModeRestorer();
  if (tileModeHandOver_.handedOver && tileModeHandOver_.doc == doc) {
    tileMode.takeOver(tileModeHandOver_.tileModeChanged, tileModeHandOver_.viewportMaximized);
  } else {
    // Entering again keeps what the first entry saw: by now the viewport is no longer maximized.
    if (!tileMode.changed()) tileMode.setWasMaximized(shortVar(L"VPMAXIMIZEDSTATE", 0) == 1);
    tileMode.set(L"TILEMODE", 1);
  }
  state->perspectiveRestorer().set(L"PERSPECTIVE", 0);
  state->conStatusModeRestorer().set(L"BCONSTATUSMODE", 0);
  if (!state->alertFilterAdded() &&
      doc->inputPointManager()->addSubSelectFilter(state->alertIconFilter()) == Zelv::eOk)
    state->setAlertFilterAdded(true);
}

bool KyAeDocStateMgr::prepareLayers() {
  KyApDocument* doc = kyAeCurrentDocument();
  KyAeDocState* state = docState(doc);
  if (!state) return false;
  KyDbDatabase* db = doc->database();
  // A second preparation keeps the layer that was current before the first.
  if (!state->savedLayerId().isValid()) state->setSavedLayerId(db->clayer());
  const KyDbObjectId zero = layerNamed(db, L"0");
  if (zero.isValid()) db->setClayer(zero);

  std::vector<std::pair<KyDbObjectId, KyDbObjectId>> entities;  // entity, layer
  KyDbBlockTableRecord* space = nullptr;
  if (kydbOpenObject(space, db->modelSpaceId(), KyDb::kForRead) == Zelv::eOk) {
    KyDbBlockTableRecordIterator* it = nullptr;
    if (space->newIterator(it) == Zelv::eOk && it) {
      for (; !it->done(); it->step()) {
        KyDbEntity* ent = nullptr;
        if (it->getEntity(ent, KyDb::kForRead) != Zelv::eOk || !ent) continue;
        entities.push_back({ent->objectId(), ent->layerId()});
        ent->close();
      }
      delete it;
    }
    space->close();
  }
  KyDbObjectIdArray redraw;
  for (const auto& [entity, layer] : entities)
    if (prepareLayer(layer) == 1) redraw.append(entity);
  // The entity itself is unchanged: only its display is, so it is redrawn, not written.
  if (!redraw.isEmpty()) kydbQueueForRegen(redraw.asArrayPtr(), redraw.length());
  if (KyDbTransactionManager* tm = kyAeCurrentTransactionManager()) tm->flushGraphics();
  return true;
}

int KyAeDocStateMgr::prepareLayer(KyDbObjectId layerId) {
  KyAeDocState* state = docState(kyAeCurrentDocument());
  if (!state) return 2;
  auto& map = state->layerStates();
  if (auto found = map.find(layerId); found != map.end()) return found->second.first ? 1 : 0;
  KyDbLayerTableRecord* layer = nullptr;
  if (kydbOpenObject(layer, layerId, KyDb::kForRead) != Zelv::eOk) return 2;
  KyString name;
  layer->getName(name);
  const bool frozen = layer->isFrozen(), off = layer->isOff();
  if ((!frozen && !off) || sameNameNoCase(name, kAssocBackupLayer) ||
      layer->upgradeOpen() != Zelv::eOk) {
    layer->close();
    return 0;
  }
  map[layerId] = {frozen, off};
  if (frozen) layer->setIsFrozen(false);
  if (off) layer->setIsOff(false);
  layer->close();
  return frozen ? 1 : 0;
}

bool KyAeDocStateMgr::restoreLayers() {
  KyApDocument* doc = kyAeCurrentDocument();
  KyAeDocState* state = docState(doc);
  if (!state) return false;
  if (state->savedLayerId().isValid()) doc->database()->setClayer(state->savedLayerId());
  state->setSavedLayerId(KyDbObjectId::kNull);
  for (const auto& [id, was] : state->layerStates()) {
    KyDbLayerTableRecord* layer = nullptr;
    if (kydbOpenObject(layer, id, KyDb::kForWrite) != Zelv::eOk) continue;
    if (was.first) layer->setIsFrozen(true);
    if (was.second) layer->setIsOff(true);
    layer->close();
  }
  state->layerStates().clear();
  return true;
}

bool KyAeDocStateMgr::leaveEditorUi(bool afterUndo) {
  KyApDocument* doc = kyAeCurrentDocument();
  KyAeUtil::showAuthorPalette(2);
  KyAeDocState* state = docState(doc);
  if (state && afterUndo) {
    // The undo has put the drawing's own variables back already; writing them again would land
    // in the undo history being replayed. BCONSTATUSMODE is the application's, which no undo of
    // a drawing restores: it is still put back.
    state->tileModeRestorer().cancelRestore();
    state->perspectiveRestorer().cancelRestore();
    state->annoScaleRestorer().cancelRestore();
  }
  if (state && state->renderMode() != 0) {
    kyAeSetCvportRenderMode(state->renderMode());
    if (afterUndo) kyAeInvalidateGsModel();
  }
  if (doc) removeDocument(doc);
  if (doc && doc == testBlock_.opener && testBlock_.testDoc) {
    KyApDocument* testDoc = testBlock_.testDoc;
    testBlock_ = TestBlockWindow{};
    kyDocManagerPtr()->closeDocument(testDoc);
  }
  return true;
}

void KyAeDocStateMgr::handOverTileMode() {
  KyAeDocState* state = docState(kyAeCurrentDocument());
  if (!state) return;
  CASysTModeRestore& tileMode = state->tileModeRestorer();
  tileModeHandOver_.handedOver = true;
  tileModeHandOver_.doc = state->document();
  tileModeHandOver_.tileModeChanged = tileMode.changed();
  tileModeHandOver_.viewportMaximized = tileMode.wasMaximized();
  tileMode.cancelRestore();
}

void KyAeDocStateMgr::restoreHandedOverTileMode() {
  if (!tileModeHandOver_.handedOver) return;
  KyApDocument* doc = kyAeCurrentDocument();
  const TileModeHandOver handed = tileModeHandOver_;
  tileModeHandOver_ = TileModeHandOver{};
  if (!doc || doc != handed.doc) return;
  CASysTModeRestore restore(doc);
  restore.takeOver(handed.tileModeChanged, handed.viewportMaximized);
}

namespace {
int gBlockContextUses = 0;
}  // namespace

void kyAeRefreshParameterManager() {
  // The rows and prompts of the parameters manager load their texts through the module's one
  // resource handle, which stays valid while the module is loaded.
  KyParameterManager::setQVTUpdateLock(true);
  KyParameterCmdContextService* contexts = KyParameterCmdContextService::instance();
  if (contexts && contexts->isRegistered(kKyAeBlockParameterContext) &&
      !sameNameNoCase(contexts->activeContext().c_str(), kKyAeBlockParameterContext))
    contexts->activateContext(kKyAeBlockParameterContext);
  ++gBlockContextUses;
  KyParameterManager::refreshQVT(true);
  KyParameterManager::setQVTUpdateLock(false);
}

int kyAeBlockParameterContextUses() {
  return gBlockContextUses;
}

KyDbTransactionManager* kyAeCurrentTransactionManager() {
  KyApDocument* doc = kyAeCurrentDocument();
  return doc ? kydbTransactionManager(doc->database()) : nullptr;
}
