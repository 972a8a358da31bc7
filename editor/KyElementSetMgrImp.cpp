/*
 * Answers questions about the edit state from its members: whether the edit is on the model space,
 * which objects were cloned to which, and whether the annotative state changed. The begin, save,
 * stash and end operations, like the free functions for recovery, references and regeneration,
 * leave members and drawing as they were; those with an int result return 0. The drawing-save
 * commit is a single object that all callers share.
 */
#include "editor/KyElementSetMgrImp.h"

#include "ky/kydbsymtb.h"

#include "editor/KyAeRecovery.h"
#include "editor/KyAeRegen.h"

KyElementSetMgrImp::KyElementSetMgrImp() = default;

// The id maps in savedMaps_ are owned through raw pointers, so a pointer to one of them must not
// outlive this object.
KyElementSetMgrImp::~KyElementSetMgrImp() {
  for (int i = 0; i < savedMaps_.length(); ++i) delete savedMaps_[i];
}

// Case is ignored, so "*MODEL_SPACE" counts as the drawing itself; an empty block name does not.
bool KyElementSetMgrImp::editsModelSpace() const {
  return kyutCompareNoCase(blockName_.c_str(), KyDb::kModelSpace) == 0;
}

// Builds a fresh list on each call, source id first and clone id second. Pairs added to the
// cumulative map later don't show up in a list already returned; without a map the list is empty.
KyElementSetMgrImp::IdPairs KyElementSetMgrImp::cloneMap() const {
  IdPairs out;
  if (!cumulativeMap_) return out;
  for (const KyDbIdPair& p : cumulativeMap_->pairs()) out.emplace_back(p.key(), p.value());
  return out;
}

// The override has three states: negative means unset, 0 forces false and any positive value
// forces true. So -1 and 0 both answer false, and 1 answers true.
bool KyElementSetMgrImp::annotativeChanged() const {
  if (annotativeChangedOverride_ >= 0) return annotativeChangedOverride_ != 0;
  return false;
}

int KyElementSetMgrImp::beginEdit(const wchar_t*, bool) {
  return 0;
}
int KyElementSetMgrImp::findOrCreateBlock() {
  return 0;
}
int KyElementSetMgrImp::getOrCreateGraph() {
  return 0;
}
int KyElementSetMgrImp::stashModelSpace() {
  return 0;
}
int KyElementSetMgrImp::swapWithBlock(KyDbObjectId) {
  return 0;
}
int KyElementSetMgrImp::cloneIn(KyDbObjectId) {
  return 0;
}
int KyElementSetMgrImp::cloneInByName(const wchar_t*) {
  return 0;
}
int KyElementSetMgrImp::writeRecoveryMarker() {
  return 0;
}
int KyElementSetMgrImp::setAuthoringEntities(bool) {
  return 0;
}
int KyElementSetMgrImp::evaluateNetwork() {
  return 0;
}
int KyElementSetMgrImp::refreshGraphId() {
  return 0;
}
int KyElementSetMgrImp::saveBlock(const wchar_t*) {
  return 0;
}
int KyElementSetMgrImp::save() {
  return 0;
}
int KyElementSetMgrImp::saveIntoBlock(KyDbObjectId) {
  return 0;
}
int KyElementSetMgrImp::recordSavedBlock() {
  return 0;
}
void KyElementSetMgrImp::forgetSavedBlock(KyDbObjectId) {}
int KyElementSetMgrImp::commitForDrawingSave(bool) {
  return 0;
}
int KyElementSetMgrImp::discardModelSpaceContent() {
  return 0;
}
int KyElementSetMgrImp::saveElementLayers() {
  return 0;
}
int KyElementSetMgrImp::restoreElementLayers() {
  return 0;
}
int KyElementSetMgrImp::postProcessAnnotative() {
  return 0;
}
int KyElementSetMgrImp::endEdit(bool) {
  return 0;
}
int KyElementSetMgrImp::unstashModelSpace() {
  return 0;
}
int KyElementSetMgrImp::finishBlockGraph(bool) {
  return 0;
}
int KyElementSetMgrImp::refreshSavedBlocks(bool) {
  return 0;
}
int KyElementSetMgrImp::reenter(const wchar_t*, KyDbObjectId, KyDbObjectId, bool, const IdPairs&,
                                KyDbDatabase*) {
  return 0;
}
int KyElementSetMgrImp::swapStash(bool) {
  return 0;
}
int KyElementSetMgrImp::moveDictionaryEntries(KyDbObjectId, KyDbObjectId, bool) {
  return 0;
}
void KyElementSetMgrImp::rollBackEntry(bool) {}
void KyElementSetMgrImp::clearEdit() {}
int KyElementSetMgrImp::saveUnderName(const wchar_t*, bool&) {
  return 0;
}

// The function-local static is built on the first call and lives until the program ends, so state
// left in it by one drawing save is still there for the next caller.
KyAeDrawingSaveCommit& kyAeDrawingSaveCommit() {
  static KyAeDrawingSaveCommit commit;
  return commit;
}
void KyAeDrawingSaveEventGuard::finish() {
  done = true;
}
CAnnoScalePush::CAnnoScalePush() = default;
CAnnoScalePush::~CAnnoScalePush() = default;
// The out parameter is cleared as well as the result, so a caller never goes on with a stale
// record pointer; it must test for null before using or closing the record.
KyDbBlockTableRecord* kyAeOpenBlockByName(KyDbBlockTableRecord*& record, const wchar_t*,
                                          KyDb::OpenMode) {
  record = nullptr;
  return nullptr;
}
int kyAeClearRecoveryMarker() {
  return 0;
}
int kyAeSyncDynamicReferences(KyElementSetMgrImp*, KyDbObjectId) {
  return 0;
}
void kyAeAuditPropertiesTable(KyDbObjectId) {}
int kyAeStripBlock(const wchar_t*) {
  return 0;
}
int kyAeResetEntityDisplay() {
  return 0;
}
int kyAeRefreshBlockReferences(KyDbObjectId, const KyDbIdMapping*, bool) {
  return 0;
}
int kyAeRecoverInterruptedSession() {
  return 0;
}
void kyAeMaximizeViewportForEdit() {}
void kyAeInvalidateGsModel() {}
void kyAeRegenCurrentSpace(bool) {}
void kyAeRegenKeepingFlag() {}
void kyAeApplyVisibilityState() {}
