#include "editor/KyAeDocState.h"

KyAeDocManagers::KyAeDocManagers(KyApDocument* doc)
    : statusPane(new KyAeBConStatusModePane),
      childFrameBuffer(new std::vector<unsigned char>),
      visMgr(new KyAeVisMgr(doc)),
      actionBarMgr(new KyAeActionBarMgr(doc)) {}

KyAeDocManagers::~KyAeDocManagers() {
  delete actionBarMgr;
  delete visMgr;
  delete childFrameBuffer;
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
  childFrameBuffer_ = managers_->childFrameBuffer;
  visMgr_ = managers_->visMgr;
  actionBarMgr_ = managers_->actionBarMgr;
  statusPane_ = managers_->statusPane;
  environment_ = new KyAeEnvironment(doc);

  inputContextReactor_ = new KyAeInputContextReactor;
  if (doc_) doc_->inputPointManager()->addInputContextReactor(inputContextReactor_);

  // The render mode and visual style of viewport CVPORT are remembered (unless
  // ZELV_NO_RENDERMODE is set) only where the host has a graphics view per viewport; this host
  // has none, so the record keeps "none saved".

  alertToolTip_ = new AlertToolTipDisplayHelper(doc);
  alertToolTip_->registerWithDocument();
}

KyAeDocState::~KyAeDocState() {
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
