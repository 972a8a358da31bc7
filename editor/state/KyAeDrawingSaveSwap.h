// The drawing save of one edited document: from the start of the host's write to its end the
// file gets the drawing's own display, variables, layers and content, and the edit is put back
// afterwards. A write that failed is put back like a completed one, and the commit made for it is
// undone: the block and the edit as they were before the save.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyedframe.h"
#include "ky/kyedview.h"

#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/state/KyAeSysVarRestorers.h"

class KyAeDocState;

class KyAeDrawingSaveSwap {
 public:
  explicit KyAeDrawingSaveSwap(KyAeDocState& record) : record_(record) {}
  KyAeDrawingSaveSwap(const KyAeDrawingSaveSwap&) = delete;
  KyAeDrawingSaveSwap& operator=(const KyAeDrawingSaveSwap&) = delete;

  // Before the write of the record's edited drawing; a begin while active does nothing.
  void begin();
  // After the write (`written`), or after it failed: then the block committed for the write
  // gets its content from before the commit again.
  void complete(bool written);
  // Between begin and complete.
  bool active() const { return keep_.active; }

 private:
  void putDrawingStateForSave(bool variables);
  void putEditorStateAfterSave();

  // The editor's display, and the editor's values of the variables and layers that the file
  // gets as the drawing's own.
  struct Keep {
    bool active = false;
    bool savedDocIsActive = false;
    KyEdViewRecord view;
    bool viewSaved = false;
    KyGeMatrix3d ucs;
    bool ucsSaved = false;
    int visualStyle = -1;
    tagChildFrmSettings frame;
    bool frameSaved = false;
    std::vector<std::pair<CASysVarState<int>*, short>> editorShorts;
    KyString editorScale;
    bool scaleSwapped = false;
    KyDbObjectId editorLayer;
    bool modified = false;  // flag 4 before the commit
  };

  KyAeDocState& record_;
  Keep keep_;
  KyAeDrawingSaveCommit commit_;
  std::unique_ptr<CASysVarInt> thumbSave_;
};
