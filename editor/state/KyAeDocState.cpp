#include "editor/state/KyAeDocState.h"

#include <cstdlib>

#include "ky/kyed.h"
#include "ky/kygi.h"

#include "editor/util/KyAeUtilView.h"

KyAeDocManagers::KyAeDocManagers(KyApDocument* doc)
    : statusPane(new KyAeBConStatusModePane),
      visMgr(new KyAeVisMgr(doc)),
      actionBarMgr(new KyAeActionBarMgr(doc)) {}

KyAeDocManagers::~KyAeDocManagers() {
  delete actionBarMgr;
  delete visMgr;
  delete statusPane;
}

KyAeDocState::KyAeDocState(KyApDocument* doc)
    : managers_(new KyAeDocManagers(doc)),
      cannoScale_(doc),
      tileMode_(doc),
      perspective_(doc),
      conStatusMode_(doc),
      doc_(doc) {
  elementSetMgr_ = new KyElementSetMgrImp;
  visMgr_ = managers_->visMgr;
  actionBarMgr_ = managers_->actionBarMgr;
  statusPane_ = managers_->statusPane;
  environment_ = new KyAeEnvironment(doc);

  inputContextReactor_ = new KyAeInputContextReactor;
  if (doc_) doc_->inputPointManager()->addInputContextReactor(inputContextReactor_);

  // The render mode of viewport CVPORT, unless ZELV_NO_RENDERMODE asks to leave it alone.
  if (doc_ && doc_ == kyDocManagerPtr()->curDocument() && !std::getenv("ZELV_NO_RENDERMODE")) {
    KyResBuf cvport;
    if (kyedGetVar(L"CVPORT", &cvport) == KyRt::kNorm && cvport.restype == KyRb::kShort)
      if (KyGsView* view = kygsGetGsView(cvport.resval.rint, false))
        renderMode_ = view->renderMode();
  }

  alertToolTip_ = new AlertToolTipDisplayHelper(doc);
  alertToolTip_->registerWithDocument();
}

KyAeDocState::~KyAeDocState() {
  if (dialogBar_ && dialogBar_->hasWindow()) dialogBar_->destroyWindow();
  delete elementSetMgr_;
  delete environment_;
  if (doc_) doc_->inputPointManager()->removeInputContextReactor(inputContextReactor_);
  delete inputContextReactor_;
  if (keepSysVars_) {
    tileMode_.cancelRestore();
    perspective_.cancelRestore();
    cannoScale_.cancelRestore();
    conStatusMode_.cancelRestore();
  }
  alertToolTip_->unregisterFromDocument();
  delete alertToolTip_;
  delete managers_;
}

void KyAeDocState::showStretchFrame(KyDbObjectId actionId, bool show, bool& changed) {
  KyAeUtil::showRememberedStretchFrame(stretchFrameActionId_, actionId, show, changed);
}
