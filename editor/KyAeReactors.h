// The three host reactors of the block editor that the registry owns. They pass on to the
// registry what it keeps current (view changes, the end of commands, documents going away or
// becoming active); the rest of what they watch arrives with the editor's reactor features.
#pragma once

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyed.h"

class KyAeEditorReactor : public KyEditorReactor {
 public:
  void viewChanged() override;
  void commandEnded(const wchar_t* cmdStr) override;

 private:
  bool flag_ = false;
};

class KyAeDocReactor : public KyApDocManagerReactor {
 public:
  void documentToBeDestroyed(KyApDocument* doc) override;
  void documentActivated(KyApDocument* doc) override;

 private:
  bool flag_ = false;
};

// Attached to each document's undo marker: every read-back of the marker by UNDO or REDO
// replays the editor state it carries.
class KyAeObjectReactor : public KyDbObjectReactor {
 public:
  void modifyUndone(const KyDbObject* obj) override;
};
