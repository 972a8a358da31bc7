// The edit state of one document: which block is edited, where the drawing's own model space
// is kept meanwhile, the evaluation graph of the edit and what was cloned and saved; and the
// operations that enter, save and leave an edit and repair a drawing whose edit was cut short.
//
// Every operation answers eOk when it did what it says, otherwise the reason it did not (the
// host's status of the step that failed); an operation that needs an edited block answers
// eNotInBlockEditor at once while the state holds no block name (a record made for another
// module's environment request holds none).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbclone.h"
#include "ky/kydbevalgraph.h"
#include "ky/kyge.h"
#include "ky/kytypes.h"

class KyAePmtParameter;
class KyAePromptState;
class KyApDocument;
class KyDbBlockElement;
class KyDbBlockElementEntity;
class KyDbBlockParameterEntity;
class KyDbBlockTableRecord;
class KyDbEvalExpr;
class KyDbAssocPersSubentManagerCloner;
struct KyAeConnectionPair;
class KyDbBlockAction;
class KyAePmtAction;

// The drawing-save commit as the end of the drawing save needs it: the document saved, the
// block and space kept for the listeners and whether the block was committed.
struct KyAeDrawingSaveCommit {
  KyApDocument* doc = nullptr;
  KyDbObjectId blockId;
  KyDbObjectId spaceId;
  bool committed = false;
};

class KyElementSetMgrImp {
 public:
  using IdPairs = std::vector<std::pair<KyDbObjectId, KyDbObjectId>>;

  KyElementSetMgrImp();
  virtual ~KyElementSetMgrImp();
  KyElementSetMgrImp(const KyElementSetMgrImp&) = delete;
  KyElementSetMgrImp& operator=(const KyElementSetMgrImp&) = delete;

  // --- entering ---
  // Enters the edit of the block (made when the name does not exist). A failure after the
  // drawing's content was moved aside puts the drawing back as it was before answering.
  [[nodiscard]] Zelv::ErrorStatus beginEdit(const wchar_t* blockName, bool closeDrawingAfterBClose);
  [[nodiscard]] Zelv::ErrorStatus findOrCreateBlock();
  [[nodiscard]] Zelv::ErrorStatus getOrCreateGraph();
  [[nodiscard]] Zelv::ErrorStatus stashModelSpace();
  // Exchanges model space's entities (and the record data the host swap carries) with the
  // block's. The drawing's extents are not touched here: they are kept once at the stash and
  // put back at the unstash and around a drawing save. The swap that follows a drawing-save
  // commit (swapping the stash back in) also gives model space its edit-time dictionary
  // entries and extents again.
  [[nodiscard]] Zelv::ErrorStatus swapWithBlock(KyDbObjectId blockId);
  // Clones the block's content into model space (never another space).
  [[nodiscard]] Zelv::ErrorStatus cloneIn(KyDbObjectId sourceBlockId);
  [[nodiscard]] Zelv::ErrorStatus cloneInByName(const wchar_t* blockName);
  [[nodiscard]] Zelv::ErrorStatus writeRecoveryMarker();
  [[nodiscard]] Zelv::ErrorStatus setAuthoringEntities(bool create);
  [[nodiscard]] Zelv::ErrorStatus evaluateNetwork();
  [[nodiscard]] Zelv::ErrorStatus refreshGraphId();

  // --- saving ---
  // nullptr or the current name: a save under the block's own name. eCannotBeEdited when a
  // listener refused the save.
  [[nodiscard]] Zelv::ErrorStatus saveBlock(const wchar_t* newName = nullptr);
  [[nodiscard]] Zelv::ErrorStatus save();
  // Writes model space into the target, all or nothing: a step that fails gives the target and
  // model space back what they held. A target the edited content refers to (it would contain
  // itself) is refused with the message naming it (eCyclicDependency). On success the save
  // can still be undone (undoSave) until it is kept (keepSave) or another save begins.
  [[nodiscard]] Zelv::ErrorStatus saveIntoBlock(KyDbObjectId targetId);
  // Moves model space's content (the target's previous content, after saveIntoBlock) aside,
  // kept for undoSave until keepSave.
  [[nodiscard]] Zelv::ErrorStatus setPreviousContentAside();
  // Gives the target of the last saveIntoBlock, model space and the edit state what they held
  // before it; nothing when there is no save to undo.
  [[nodiscard]] Zelv::ErrorStatus undoSave();
  // The last save stays: what was kept to undo it goes.
  void keepSave();
  [[nodiscard]] Zelv::ErrorStatus recordSavedBlock();
  void forgetSavedBlock(KyDbObjectId blockId);
  // Before the host writes the drawing: commits the edit into the block and leaves the
  // drawing's own content in model space for the write. Whatever happens, model space holds
  // the drawing's content when it answers and the recovery marker is not on model space; see
  // drawingSaveSwapped() for whether the edit must be swapped back after the write. `commit`
  // names the document saved (its undo marker records the states) and receives what the end of
  // the drawing save needs. A refused or failed commit is undone: the file gets the block as
  // last committed.
  [[nodiscard]] Zelv::ErrorStatus commitForDrawingSave(KyAeDrawingSaveCommit& commit);
  // After the write (`written`) or its failure, with the edit back in model space: a failed
  // write undoes the commit (the block, its dictionary and the edit as before the save);
  // either way what was kept for it goes.
  [[nodiscard]] Zelv::ErrorStatus endDrawingSaveCommit(KyAeDrawingSaveCommit& commit, bool written);
  [[nodiscard]] Zelv::ErrorStatus discardModelSpaceContent();
  [[nodiscard]] Zelv::ErrorStatus saveElementLayers();
  [[nodiscard]] Zelv::ErrorStatus restoreElementLayers();
  [[nodiscard]] Zelv::ErrorStatus postProcessAnnotative();

  // --- leaving ---
  // A failure leaves the edit in place (a failed save when saving, a failed unstash): the caller
  // keeps the record and the editor.
  [[nodiscard]] Zelv::ErrorStatus endEdit(bool save);
  [[nodiscard]] Zelv::ErrorStatus unstashModelSpace();
  [[nodiscard]] Zelv::ErrorStatus finishBlockGraph();
  [[nodiscard]] Zelv::ErrorStatus refreshSavedBlocks(bool annotativeChanged);
  // What an edit knows beyond the undo marker's filed fields, kept by the marker beside them so
  // that an edit taken up again after UNDO still puts the drawing's extents back, refreshes the
  // blocks it saved and treats the block it created as its own.
  struct Reentry {
    bool drawingExtSet = false;
    KyGePoint3d drawingExtMin{0, 0, 0};
    KyGePoint3d drawingExtMax{-1, -1, -1};
    bool written = false;
    bool blockCreated = false;
    bool closeDrawingAfterBClose = false;
    bool blockAnnotative = false;
    std::vector<KyDbObjectId> savedBlocks;
  };
  Reentry reentry() const;
  // Takes up an edit again from what the undo marker kept; eInvalidInput without a name or
  // stash. `kept`
  // (when given) replaces the members the marker does not file.
  [[nodiscard]] Zelv::ErrorStatus reenter(const wchar_t* blockName, KyDbObjectId stashId,
                                          KyDbObjectId graphId, bool modified, const IdPairs& idMap,
                                          KyDbDatabase* destination, const Reentry* kept = nullptr);

  // --- state ---
  const KyString& blockName() const { return blockName_; }
  bool editing() const { return !blockName_.isEmpty(); }
  bool editsModelSpace() const;
  KyDbObjectId blockId() const { return blockId_; }
  KyDbObjectId graphId() const { return graphId_; }
  KyDbObjectId stashBlockId() const { return stashId_; }
  // The cumulative map as pairs (block object -> its copy in model space).
  IdPairs cloneMap() const;
  const KyDbIdMapping* cumulativeIdMap() const { return cumulativeMap_.get(); }
  const KyDbIdMapping* lastIdMap() const { return lastMap_.get(); }
  // The blocks saved during the edit, each with the clone map its references are refreshed by.
  int savedBlockCount() const { return static_cast<int>(savedBlocks_.size()); }
  const std::map<KyDbObjectId, KyDbObjectId>& elementLayers() const { return elementLayers_; }
  bool written() const { return written_; }
  bool blockCreatedByEdit() const { return blockCreated_; }
  bool graphCreatedByEdit() const { return graphCreated_; }
  bool closeDrawingAfterEdit() const { return closeDrawingAfterBClose_; }
  bool blockAnnotative() const { return blockAnnotative_; }
  // Whether model space's annotative state differs from the block's at the begin.
  bool annotativeChanged() const;
  // The drawing's EXTMIN/EXTMAX kept when its content was moved aside; valid when max.x > min.x.
  const KyGePoint3d& drawingExtMin() const { return drawingExtMin_; }
  const KyGePoint3d& drawingExtMax() const { return drawingExtMax_; }
  // True from a drawing-save commit that left the edit in the stash until the swap back.
  bool drawingSaveSwapped() const { return drawingSaveSwapped_; }

 private:
  [[nodiscard]] Zelv::ErrorStatus swapStash(bool toDrawing);
  void rollBackEntry();
  void clearEdit();
  // Answers true, with the message naming it (as given, or the record's name), when the edited
  // content refers to the block.
  bool refusesSelfReference(KyDbObjectId blockId, const wchar_t* name = nullptr) const;
  void rememberBeforeSave(KyDbObjectId targetId, bool hadDictionary);

  std::map<KyDbObjectId, KyDbObjectId> elementLayers_;
  KyString blockName_;
  KyDbObjectId graphId_;
  KyDbObjectId stashId_;
  KyDbObjectId blockId_;
  std::unique_ptr<KyDbIdMapping> cumulativeMap_;
  std::unique_ptr<KyDbIdMapping> lastMap_;
  KyDbAssocPersSubentManagerCloner* cloner_ = nullptr;  // not owned: the host's
  struct SavedBlock {
    KyDbObjectId block;
    std::unique_ptr<KyDbIdMapping> map;
  };
  std::vector<SavedBlock> savedBlocks_;  // in the order they were first saved
  bool written_ = false;
  bool blockCreated_ = false;
  bool graphCreated_ = false;
  bool closeDrawingAfterBClose_ = false;
  KyGePoint3d drawingExtMin_{0, 0, 0};
  KyGePoint3d drawingExtMax_{-1, -1, -1};
  bool blockAnnotative_ = false;
  // The edit-time extents kept across a drawing save, and whether the edit waits in the stash
  // for the swap back.
  KyGePoint3d editExtMin_{0, 0, 0};
  KyGePoint3d editExtMax_{-1, -1, -1};
  bool drawingSaveSwapped_ = false;
  bool drawingExtSet_ = false;  // the drawing had extents when its content was moved aside
  // What the last save into a block changed, until it is kept or undone.
  using Entries = std::vector<std::pair<std::wstring, KyDbObjectId>>;
  struct SaveUndo {
    bool active = false;
    KyDbObjectId target;
    bool targetHadDictionary = true;
    KyDbObjectId previous;  // the target's previous content, set aside (erased)
    Entries targetEntries, modelSpaceEntries;
    bool written = false;
    KyDbObjectId graphId;
    std::unique_ptr<KyDbIdMapping> cumulative, last;
    std::map<KyDbObjectId, KyDbObjectId> elementLayers;
    std::vector<SavedBlock> savedBlocks;
    std::unique_ptr<KyDbIdMapping> carried;  // the references carried to a saved model space
  };
  SaveUndo undo_;

  // --- parameters and graph nodes (editor/edit/KyElementSetMgrImpParams.cpp) ---
 public:
  // BPARAMETER: asks the type, places a parameter of it and writes the usage record; true when
  // a parameter was placed.
  bool addParameter();
  // BTABLE: places the block's properties table when it has none, then opens the table dialog;
  // false only when a new table was not placed.
  bool editPropertiesTable();
  bool createAlignmentParameter();
  bool createLinearParameter();
  bool createPolarParameter();
  bool createFlipParameter();
  bool createPointParameter();
  bool createXYParameter();
  bool createRotationParameter();
  bool createVisibilityParameter();
  bool createLookupParameter();
  bool createBasepointParameter();
  // Names the element, adds it to the graph and runs the prompt; on success the parameter
  // orders are renumbered and the authoring graphics made. The element is the graph's then.
  bool addOnePointElement(KyAePmtParameter* prompt, KyDbBlockElement* element);
  bool addTwoPointElement(KyAePmtParameter* prompt, KyDbBlockElement* element);
  // Adds the element to the graph, closes it and runs the prompt on it: true when placed, the
  // element then open for write again; otherwise its node is erased and element is null.
  bool insertAndPlace(KyDbBlockElement*& element, KyAePmtParameter* prompt, KyAePromptState& state);
  bool nameNewElement(KyDbBlockElement* element, KyDbBlockElementEntity* entity);
  // The default name made unique in the graph: on the entity when there is one (the element's
  // own name emptied, as the entity's data reaches it at the end of the placement), else on
  // the element. False for a null element or without a graph.
  bool setUniqueElementName(KyDbBlockElement* element, KyDbBlockElementEntity* entity);
  // The parameter's labels (a properties table's name) made unique in the graph, set as the
  // name is; true with nothing done for an element that is no parameter.
  bool setDefaultPropertyLabels(KyDbBlockElement* element, KyDbBlockElementEntity* entity);
  // The label followed by "1" when no parameter has that, else the host's free variant; an
  // empty label stays empty.
  Zelv::ErrorStatus makeUniquePropertyLabel(KyDbBlockElement* element, const wchar_t* label,
                                            std::wstring& result);
  // The node opened for write through the edited graph.
  [[nodiscard]] Zelv::ErrorStatus getGraphNode(KyDbEvalNodeId id, KyDbEvalExpr*& node);
  // Adds a new element to the edited graph; it stays open for write.
  [[nodiscard]] Zelv::ErrorStatus addGraphNode(KyDbBlockElement* element, KyDbEvalNodeId& id);
  // Takes the node out of the edited graph, erases its object and renumbers the parameters.
  [[nodiscard]] Zelv::ErrorStatus eraseGraphNode(KyDbEvalNodeId id);
  KyDbEvalNodeId placingNodeId() const { return placingNodeId_; }
  void setPlacingNodeId(KyDbEvalNodeId id) { placingNodeId_ = id; }

 private:
  bool placeElement(KyAePmtParameter& prompt, KyRxClass* elementClass,
                    std::unique_ptr<KyDbBlockParameterEntity> entity, bool twoPoint);
  bool addElement(KyAePmtParameter* prompt, KyDbBlockElement* element);
  KyDbEvalNodeId placingNodeId_ = 0;

  // --- wiring: actions connected to parameters, palette-tool actions, action icons ---
 public:
  // Connects the action node to the parameter node by the table (see kyAeAddConnections). The
  // status of opening the graph or the action node; eInvalidInput when the host refused a pair
  // that the parameter's kind offers, or when no pair could be made at all: an action wired
  // that far does not follow its parameter. A refusal of an output the parameter's kind lacks
  // (a scale on a linear parameter has no XScale) ends the wiring as it is.
  [[nodiscard]] Zelv::ErrorStatus connectNodes(KyDbEvalNodeId actionNode,
                                               KyDbEvalNodeId parameterNode,
                                               const KyAeConnectionPair* table);
  // A palette tool's action list ("Move:EndPoint;Scale"): each action is made at its key
  // point's icon place, a further one on the same point stacked below. False when the
  // parameter cannot be read or is no one- or two-point parameter.
  bool addToolActions(const wchar_t* actionList, KyDbObjectId parameterId);
  // True when the action was made and connected (a lookup action: given its column).
  bool addToolAction(const wchar_t* actionKeyword, std::int32_t keyPoint, KyDbObjectId parameterId,
                     const KyGePoint3d& location);
  // Before the edit ends and before a save: actions that follow no parameter are erased.
  void arrangeActionIcons();

  // --- actions: BACTION and BACTIONTOOL, the creators of the eight kinds and their steps ---
 public:
  // Each answers whether an action was created, placed and wired and is kept: false when the
  // dialogue was cancelled or failed, and after a circular dependency was rolled back.
  bool addAction();
  bool addActionFromTool();
  bool createAction(KyAePromptState& state);
  // The creators: 0 when the action was placed and wired, kKyAeActionNotPlaced when it was not
  // created or not placed, else the status of the step that failed.
  [[nodiscard]] Zelv::ErrorStatus createArrayAction(KyAePromptState& state);
  [[nodiscard]] Zelv::ErrorStatus createLookupAction(KyAePromptState& state);
  [[nodiscard]] Zelv::ErrorStatus createFlipAction(KyAePromptState& state);
  [[nodiscard]] Zelv::ErrorStatus createMoveAction(KyAePromptState& state);
  [[nodiscard]] Zelv::ErrorStatus createRotateAction(KyAePromptState& state);
  [[nodiscard]] Zelv::ErrorStatus createScaleAction(KyAePromptState& state);
  [[nodiscard]] Zelv::ErrorStatus createStretchAction(KyAePromptState& state);
  [[nodiscard]] Zelv::ErrorStatus createPolarStretchAction(KyAePromptState& state);
  // Names the new action, adds it to the edited graph and runs the prompt; a dialogue that does
  // not end with 5100 takes the node out again. On success the action stands at the dragged
  // location with its authoring entity, and parameterId names the parameter element.
  bool placeAction(KyDbBlockAction* action, KyAePromptState& state, KyDbEvalNodeId& nodeId,
                   KyDbObjectId& parameterId, KyAePmtAction* prompt);
  [[nodiscard]] Zelv::ErrorStatus connectActionToParameter(KyDbEvalNodeId actionNode,
                                                           KyDbObjectId parameterId,
                                                           const KyAePromptState& state,
                                                           bool basePointLink);
  [[nodiscard]] Zelv::ErrorStatus setActionSelection(KyDbEvalNodeId actionNode,
                                                     const KyAePromptState& state);

 private:
  [[nodiscard]] Zelv::ErrorStatus createKindAction(std::uint32_t kind, KyAePromptState& state);
};

// The end of a drawing save as the listeners hear it: made with done false and aborted true;
// finish() does nothing once done, otherwise tells every listener saveAborted (aborted) or
// saveEnded, with the block and space the commit kept, and sets done. The destructor finishes.
struct KyAeDrawingSaveEventGuard {
  explicit KyAeDrawingSaveEventGuard(const KyAeDrawingSaveCommit& commit) : commit(commit) {}
  KyAeDrawingSaveEventGuard(const KyAeDrawingSaveEventGuard&) = delete;
  KyAeDrawingSaveEventGuard& operator=(const KyAeDrawingSaveEventGuard&) = delete;
  const KyAeDrawingSaveCommit& commit;
  bool done = false;
  bool aborted = true;
  void finish();
  ~KyAeDrawingSaveEventGuard() { finish(); }
};

// Makes the scale named as the drawing's CANNOSCALE before the edit current for its lifetime.
class CAnnoScalePush {
 public:
  CAnnoScalePush();
  virtual ~CAnnoScalePush();
  CAnnoScalePush(const CAnnoScalePush&) = delete;
  CAnnoScalePush& operator=(const CAnnoScalePush&) = delete;

 private:
  KyString previous_;
  bool pushed_ = false;
};

// The record of that name in the working database, opened; null when it does not open.
KyDbBlockTableRecord* kyAeOpenBlockByName(KyDbBlockTableRecord*& record, const wchar_t* name,
                                          KyDb::OpenMode mode);
[[nodiscard]] Zelv::ErrorStatus kyAeClearRecoveryMarker();
[[nodiscard]] Zelv::ErrorStatus kyAeSyncDynamicReferences(KyElementSetMgrImp* edit,
                                                          KyDbObjectId targetId);
void kyAeAuditPropertiesTable(KyDbObjectId blockId);
[[nodiscard]] Zelv::ErrorStatus kyAeResetEntityDisplay();
[[nodiscard]] Zelv::ErrorStatus kyAeRefreshBlockReferences(KyDbObjectId blockId,
                                                           const KyDbIdMapping* idMap,
                                                           bool annotativeChanged);
