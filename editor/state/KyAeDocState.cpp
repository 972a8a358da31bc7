/*
 * Builds and tears down the record that holds one document's editor objects. Construction creates
 * the presentation objects and restorers, registers the input-context reactor and, for the current
 * document, may read the viewport's render mode. Destruction unwinds this by hand, because the
 * restorers act only afterwards, when the members themselves go.
 */
#include "editor/util/KyAeUtilHost.h"
#include "editor/state/KyAeDocState.h"

#include <cstdlib>

#include "ky/kyed.h"
#include "ky/kygi.h"

KyAeDocManagers::KyAeDocManagers(KyApDocument* doc)
    : statusPane(std::make_unique<KyAeBConStatusModePane>()),
      visMgr(std::make_unique<KyAeVisMgr>(doc)),
      actionBarMgr(std::make_unique<KyAeActionBarMgr>(doc)) {}

KyAeDocState::KyAeDocState(KyApDocument* doc)
    : doc_(doc),
      managers_(std::make_unique<KyAeDocManagers>(doc)),
      cannoScale_(doc),
      tileMode_(doc),
      perspective_(doc),
      conStatusMode_(doc),
      elementSetMgr_(std::make_unique<KyElementSetMgrImp>()),
      environment_(std::make_unique<KyAeEnvironment>(doc)),
      inputContextReactor_(std::make_unique<KyAeInputContextReactor>()) {
  // The input point manager gets a bare pointer while the record keeps ownership, so the
  // destructor must unregister the reactor before freeing it.
  if (doc_) doc_->inputPointManager()->addInputContextReactor(inputContextReactor_.get());

  // The render mode of viewport CVPORT, unless ZELV_NO_RENDERMODE asks to leave it alone.
  if (doc_ && doc_ == kyDocManagerPtr()->curDocument() && !std::getenv("ZELV_NO_RENDERMODE"))
    if (const std::optional<short> cvport = KyAeUtil::readVarAs<short>(L"CVPORT"))
      if (KyGsView* view = kygsGetGsView(*cvport, false)) renderMode_ = view->renderMode();

  alertToolTip_ = std::make_unique<AlertToolTipDisplayHelper>(doc);
  alertToolTip_->registerWithDocument();
}

// The presentation objects go before the restorers write back, as they were made before them.
KyAeDocState::~KyAeDocState() {
  editingWindow_.dropDialogBar();
  elementSetMgr_.reset();
  // Already null when releaseEnvironment() has moved it out for the next record; reset() then does
  // nothing.
  environment_.reset();
  if (doc_) doc_->inputPointManager()->removeInputContextReactor(inputContextReactor_.get());
  inputContextReactor_.reset();
  if (keepSysVars_) {
    tileMode_.cancelRestore();
    perspective_.cancelRestore();
    cannoScale_.cancelRestore();
    conStatusMode_.cancelRestore();
  }
  alertToolTip_->unregisterFromDocument();
  alertToolTip_.reset();
  managers_.reset();
}
