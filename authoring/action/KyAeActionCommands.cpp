// BACTION and BACTIONTOOL: each finds the current document's edit state and starts its driver.
#include "KyAeResIds.h"
#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/frame/KyAeCommands.h"
#include "editor/util/KyAeUtil.h"

using namespace KyAeRes;

namespace {

// The edit state of a block being edited. A record made for another module's environment
// request counts as the editor but holds no block, so there is nothing to add an action to:
// nothing is asked then.
KyElementSetMgrImp* editedBlock(unsigned localNameId) {
  if (!kyAeRequireBlockEditor(localNameId)) return nullptr;
  KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
  return edit && edit->editing() ? edit : nullptr;
}

}  // namespace

void kyAeCmdBAction() {
  if (KyElementSetMgrImp* edit = editedBlock(kCmdBAction)) (void)edit->addAction();
}

void kyAeCmdBActionTool() {
  if (KyElementSetMgrImp* edit = editedBlock(kCmdBActionTool)) (void)edit->addActionFromTool();
}
