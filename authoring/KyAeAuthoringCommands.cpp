// The authoring commands: each works only in the block editor, and outside it says so.
#include "KyAeResIds.h"
#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/frame/KyAeCommands.h"
#include "editor/util/KyAeUtil.h"
#include "editor/util/KyAeUtilHost.h"

using namespace KyAeRes;

// A document another module registered counts as in the editor; while its edit state holds no
// block there is no graph to place into, so nothing is asked.
void kyAeCmdBParameter() {
  if (!kyAeRequireBlockEditor(kCmdBParameter)) return;
  KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
  if (edit && edit->editing()) edit->addParameter();
}
void kyAeCmdBCParameter() {
  if (!kyAeRequireBlockEditor(kCmdBCParameter)) return;
}
void kyAeCmdDashBCParameter() {
  if (!kyAeRequireBlockEditor(kCmdDashBCParameter)) return;
}
void kyAeCmdBTable() {
  if (!kyAeRequireBlockEditor(kCmdBTable)) return;
  KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
  if (edit && edit->editing()) edit->editPropertiesTable();
}
void kyAeCmdBAssociate() {
  if (!kyAeRequireBlockEditor(kCmdBAssociate)) return;
}
void kyAeCmdBActionSet() {
  if (!kyAeRequireBlockEditor(kCmdBActionSet)) return;
}
void kyAeCmdBGripSet() {
  if (!kyAeRequireBlockEditor(kCmdBGripSet)) return;
}
void kyAeCmdBVState() {
  if (!kyAeRequireBlockEditor(kCmdBVState)) return;
}
void kyAeCmdDashBVState() {
  if (!kyAeRequireBlockEditor(kCmdDashBVState)) return;
}
void kyAeCmdBVHide() {
  if (!kyAeRequireBlockEditor(kCmdBVHide)) return;
}
void kyAeCmdDashBVHide() {
  if (!kyAeRequireBlockEditor(kCmdDashBVHide)) return;
}
void kyAeCmdBVShow() {
  if (!kyAeRequireBlockEditor(kCmdBVShow)) return;
}
void kyAeCmdDashBVShow() {
  if (!kyAeRequireBlockEditor(kCmdDashBVShow)) return;
}
void kyAeCmdBCycleOrder() {
  if (!kyAeRequireBlockEditor(kCmdBCycleOrder)) return;
}
void kyAeCmdBTestBlock() {
  if (!kyAeRequireBlockEditor(kCmdBTestBlock)) return;
}
void kyAeCmdBActionBar() {
  if (!kyAeRequireBlockEditor(kCmdBActionBar)) return;
}
void kyAeCmdBConstruction() {
  if (!kyAeRequireBlockEditor(kCmdBConstruction)) return;
}
