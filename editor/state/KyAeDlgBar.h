// The editor's dialog bar in the editing window. The record of the edited document owns it; the
// window's frame settings only name it.
#pragma once

#include "ky/kyedframe.h"
#include "ky/kymfc.h"

class KyAeVisMgr;

class CKyAeDlgBar : public KyEdDialogBar {
 public:
  CKyAeDlgBar(KyAeVisMgr* visMgr, const CString& shownName) : visMgr_(visMgr), name_(shownName) {}
  KyAeVisMgr* visMgr() const { return visMgr_; }
  // The edited block's name as the bar shows it.
  const CString& shownName() const { return name_; }

 private:
  KyAeVisMgr* visMgr_;
  CString name_;
};
