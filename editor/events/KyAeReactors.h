// The three host reactors of the block editor that the registry owns. They pass on to the
// registry what it keeps current (view changes, the end of commands, documents going away or
// becoming active).
#pragma once

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyed.h"

class KyAeEditorReactor : public KyEditorReactor {
 public:
  void viewChanged() override;
  void commandEnded(const wchar_t* cmdStr) override;
  // A save of a drawing being edited: the drawing's own display and content for the write, the
  // edit back afterwards. A failed write is put back in the same way.
  void beginSave(KyDbDatabase* db, const wchar_t* intendedName) override;
  void saveComplete(KyDbDatabase* db, const wchar_t* actualName) override;
  void abortSave(KyDbDatabase* db) override;
};

class KyAeDocReactor : public KyApDocManagerReactor {
 public:
  void documentToBeDestroyed(KyApDocument* doc) override;
  void documentActivated(KyApDocument* doc) override;
};

// Attached to each document's undo marker: every read-back of the marker by UNDO or REDO
// replays the editor state it carries.
class KyAeObjectReactor : public KyDbObjectReactor {
 public:
  void modifyUndone(const KyDbObject* obj) override;
};
