// The editor reactor the registry installs: view changes and the end of commands regenerate the
// edit's element entities, and a save of a drawing being edited writes the drawing's own display
// and content, the edit back afterwards. A failed write is put back in the same way, and the
// block committed for it gets its previous content again.
#pragma once

#include "ky/kydb.h"
#include "ky/kyed.h"

class KyAeEditorReactor : public KyEditorReactor {
 public:
  void viewChanged() override;
  void commandEnded(const wchar_t* cmdStr) override;
  void sysVarWillChange(const wchar_t* varName) override;
  void beginSave(KyDbDatabase* db, const wchar_t* intendedName) override;
  void saveComplete(KyDbDatabase* db, const wchar_t* actualName) override;
  void abortSave(KyDbDatabase* db) override;

 private:
  static void endSave(KyDbDatabase* db, bool written);
};
