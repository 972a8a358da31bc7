// The per-document parts of the editor's presentation that the editor-state registry makes,
// registers and deletes with the document's editor state; each knows its document.
#pragma once

#include "ky/kyap.h"

// Visibility states of the edited block.
class KyAeVisMgr {
 public:
  explicit KyAeVisMgr(KyApDocument* doc) : doc_(doc) {}
  KyApDocument* document() const { return doc_; }

 private:
  KyApDocument* doc_;
};

// Action bars of the edited block's parameters.
class KyAeActionBarMgr {
 public:
  explicit KyAeActionBarMgr(KyApDocument* doc) : doc_(doc) {}
  KyApDocument* document() const { return doc_; }

 private:
  KyApDocument* doc_;
};

// The constraint-status pane of the status bar.
class KyAeBConStatusModePane {};

// The constraint-status colours of one document.
class KyAeConstraintStatusDisplay {};

// Alert tooltips, a cursor monitor of the document once registered.
class AlertToolTipDisplayHelper : public KyEdInputPointMonitor {
 public:
  explicit AlertToolTipDisplayHelper(KyApDocument* doc) : doc_(doc) {}
  void registerWithDocument() {
    if (doc_) registered_ = doc_->inputPointManager()->addPointMonitor(this) == Zelv::eOk;
  }
  void unregisterFromDocument() {
    if (doc_ && registered_) doc_->inputPointManager()->removePointMonitor(this);
    registered_ = false;
  }

 private:
  KyApDocument* doc_;
  bool registered_ = false;
};

// The pick filter of the alert icons; the editor adds it to the document when entering.
class KyAeAlertIconSubSelectFilter : public KyEdSubSelectFilter {};
