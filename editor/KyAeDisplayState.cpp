/*
 * Gives fixed answers for the display side of the editor state: the steps returning bool report
 * false, prepareLayer returns 2 and the transaction manager is null, so callers must test it
 * before use.
 */
#include "editor/KyAeAnnoScales.h"
#include "editor/KyAeDocStateMgr.h"

bool KyAeDocStateMgr::enterEditorUi(const wchar_t*) {
  return false;
}
void KyAeDocStateMgr::saveAndSetSysVars(KyApDocument*, const wchar_t*) {}
bool KyAeDocStateMgr::prepareLayers() {
  return false;
}
int KyAeDocStateMgr::prepareLayer(KyDbObjectId) {
  return 2;
}
bool KyAeDocStateMgr::restoreLayers() {
  return false;
}
bool KyAeDocStateMgr::leaveEditorUi(bool) {
  return false;
}
void KyAeDocStateMgr::handOverTileMode() {}
void KyAeDocStateMgr::restoreHandedOverTileMode() {}
void kyAeRefreshParameterManager() {}
KyDbTransactionManager* kyAeCurrentTransactionManager() {
  return nullptr;
}
