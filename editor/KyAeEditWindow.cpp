#include "editor/KyAeDocStateMgr.h"

bool KyAeDocStateMgr::setUpEditorView(const wchar_t*, bool) {
  return false;
}
bool KyAeDocStateMgr::restoreDrawingView(bool, KyApDocument*) {
  return false;
}
void KyAeDocStateMgr::beginSave(KyApDocument*) {}
void KyAeDocStateMgr::saveComplete(KyApDocument*) {}
void KyAeDocStateMgr::enablePaletteSets(bool) {}
void KyAeDocStateMgr::updateAnnoScaleStatusItem(bool) {}
int KyAeDocStateMgr::savedRenderMode(const KyApDocument* doc) {
  KyAeDocState* state = docState(doc);
  return state ? state->renderMode() : 0;
}
void kyAeUpdateAnnoScaleStatusItem() {}
void kyAeSetCvportRenderMode(int) {}
