// The edit state of one document: which block is edited, where the drawing's own model space
// is kept meanwhile, the evaluation graph of the edit and what was cloned and saved. Beginning,
// saving and ending an edit arrive with the editor's edit feature.
#pragma once

#include <utility>
#include <vector>

#include "ky/kydb.h"
#include "ky/kytypes.h"

class KyElementSetMgrImp {
 public:
  using IdPairs = std::vector<std::pair<KyDbObjectId, KyDbObjectId>>;

  const KyString& blockName() const { return blockName_; }
  KyDbObjectId blockId() const { return blockId_; }
  KyDbObjectId graphId() const { return graphId_; }
  KyDbObjectId stashBlockId() const { return stashBlockId_; }
  const IdPairs& cloneMap() const { return cloneMap_; }
  const IdPairs& savedBlockMap() const { return savedBlockMap_; }

  bool blockCreatedByEdit() const { return blockCreated_; }
  bool graphCreatedByEdit() const { return graphCreated_; }
  bool closeDrawingAfterEdit() const { return closeDrawingAfterEdit_; }
  bool saveRefused() const { return saveRefused_; }
  void setSaveRefused(bool on) { saveRefused_ = on; }
  // Whether the annotative state of the edited content differs from the state at the begin.
  bool annotativeChanged() const { return annotativeChanged_; }
  void setAnnotativeChanged(bool on) { annotativeChanged_ = on; }
  // The block an edit works on; the begin of an edit sets it, with whether it made the graph.
  void setEditedBlock(const KyString& name, KyDbObjectId block, KyDbObjectId graph,
                      bool graphCreated) {
    blockName_ = name;
    blockId_ = block;
    graphId_ = graph;
    graphCreated_ = graphCreated;
  }

 private:
  KyString blockName_;  // empty for a record made for another module's environment request
  KyDbObjectId blockId_;
  KyDbObjectId graphId_;
  KyDbObjectId stashBlockId_;
  IdPairs cloneMap_;
  IdPairs savedBlockMap_;
  bool blockCreated_ = false;
  bool graphCreated_ = false;
  bool closeDrawingAfterEdit_ = false;
  bool saveRefused_ = false;
  bool annotativeChanged_ = false;
};
