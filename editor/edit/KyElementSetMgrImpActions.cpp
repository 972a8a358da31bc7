// BACTION and BACTIONTOOL as the edit state carries them out: run the action prompts, create
// the action with its authoring entity, place it in the edited graph, wire it to its parameter
// and give it its selection, all under a validator whose undo mark takes the whole change back
// when it leaves the graph circular or fails half way.
#include <memory>

#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbdynsvc.h"
#include "ky/kywin.h"

#include "authoring/KyAeUsageKeywords.h"
#include "authoring/action/KyAeActionCreation.h"
#include "authoring/action/KyAePmtActions.h"
#include "authoring/jig/KyDbBlockActionJig.h"
#include "authoring/wiring/KyAeConnectionTables.h"
#include "authoring/wiring/KyAeLookupColumns.h"
#include "authoring/wiring/KyElementSetValidatorImp.h"
#include "editor/edit/KyAeTaskDialogs.h"
#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/frame/KyAeModuleGlobals.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilHost.h"
#include "ky/kysiblings.h"

namespace {

// What the creators of the eight kinds differ in.
struct ActionKindRow {
  std::uint32_t kind;
  KyRxClass* (*actionClass)();
  KyDbBlockActionEntity* (*newEntity)();
  KyAePmtAction* (*newPrompt)();
  bool basePointLink;
  bool stretchFrame;
};

template <class T>
KyRxClass* classOf() {
  return T::desc();
}
template <class T>
KyDbBlockActionEntity* makeEntity() {
  return new T();
}
template <class T>
KyAePmtAction* makePrompt() {
  return new T();
}

const ActionKindRow kActionKinds[] = {
    {kKyAeActionArray, classOf<KyDbBlockArrayAction>, makeEntity<KyDbBlockArrayActionEntity>,
     makePrompt<KyAePmtActionArray>, false, false},
    {kKyAeActionLookup, classOf<KyDbBlockLookupAction>, makeEntity<KyDbBlockLookupActionEntity>,
     makePrompt<KyAePmtActionLookup>, false, false},
    {kKyAeActionFlip, classOf<KyDbBlockFlipAction>, makeEntity<KyDbBlockFlipActionEntity>,
     makePrompt<KyAePmtActionFlip>, false, false},
    {kKyAeActionMove, classOf<KyDbBlockMoveAction>, makeEntity<KyDbBlockMoveActionEntity>,
     makePrompt<KyAePmtActionMove>, false, false},
    {kKyAeActionRotate, classOf<KyDbBlockRotateAction>, makeEntity<KyDbBlockRotateActionEntity>,
     makePrompt<KyAePmtActionRotate>, true, false},
    {kKyAeActionScale, classOf<KyDbBlockScaleAction>, makeEntity<KyDbBlockScaleActionEntity>,
     makePrompt<KyAePmtActionScale>, true, false},
    {kKyAeActionStretch, classOf<KyDbBlockStretchAction>, makeEntity<KyDbBlockStretchActionEntity>,
     makePrompt<KyAePmtActionStretch>, false, true},
    {kKyAeActionPolarStretch, classOf<KyDbBlockPolarStretchAction>,
     makeEntity<KyDbBlockPolarStretchActionEntity>, makePrompt<KyAePmtActionPolarStretch>, false,
     true},
};

const ActionKindRow* rowOf(std::uint32_t kind) {
  for (const ActionKindRow& row : kActionKinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

// The managed bridge's lookup-table dialog, looked up once through the host's loader (which
// never searches the current folder) and kept until the module goes.
// The action and, when the caller has it, its authoring entity; the answer is the dialog's.
using KyMgdInvokeLookupDialogFn = int (*)(const KyDbObjectId*, const KyDbObjectId*);
struct LookupBridge {
  HMODULE library = nullptr;
  KyMgdInvokeLookupDialogFn fn = nullptr;
  bool looked = false;
};
LookupBridge gLookup;

void releaseLookupBridge() {
  if (gLookup.library) FreeLibrary(gLookup.library);
  gLookup = LookupBridge();
}
KyAeExitHook gLookupRelease(&releaseLookupBridge);

// Without the module or its entry the dialog is skipped: the action is made all the same.
void invokeLookupDialog(KyDbObjectId actionId) {
  if (!gLookup.looked) {
    gLookup.looked = true;
    gLookup.library = LoadLibraryW(KySibling::kManagedBridgeLibrary);
    if (gLookup.library) {
      FARPROC p = GetProcAddress(gLookup.library, "InvokeLookupDialog");
      gLookup.fn = reinterpret_cast<KyMgdInvokeLookupDialogFn>(reinterpret_cast<void*>(p));
    }
  }
  if (gLookup.fn) (void)gLookup.fn(&actionId, nullptr);
}

// The parameter entity takes the data its element now holds (the lookup columns' labels).
void updateParameterEntity(KyDbObjectId entityId, KyDbObjectId parameterId) {
  KyDbObjectPointer<KyDbBlockParameterEntity> entity(entityId, KyDb::kForWrite);
  KyDbObjectPointer<KyDbBlockParameter> parameter(parameterId, KyDb::kForRead);
  if (entity.openStatus() != Zelv::eOk || parameter.openStatus() != Zelv::eOk) return;
  (void)entity->setData(parameter->data());
}

// The node of the edited graph opened for write, as an action.
Zelv::ErrorStatus openActionNode(KyDbObjectId graphId, KyDbEvalNodeId node,
                                 KyDbBlockAction*& action) {
  action = nullptr;
  KyDbObjectPointer<KyDbEvalGraph> graph(graphId, KyDb::kForRead);
  if (graph.openStatus() != Zelv::eOk) return graph.openStatus();
  KyDbEvalExpr* expr = nullptr;
  const Zelv::ErrorStatus es = graph->getNode(node, expr, KyDb::kForWrite);
  if (es != Zelv::eOk) return es;
  action = KyDbBlockAction::cast(expr);
  if (!action) {
    expr->close();
    return Zelv::eWrongObjectType;
  }
  return Zelv::eOk;
}

// Authoring entities stand for their elements; ids whose objects are gone are dropped rather
// than stored. The status of the last id that did not open, eOk when all did.
Zelv::ErrorStatus toElementIds(const KyDbObjectIdArray& in, KyDbObjectIdArray& out) {
  out = in;
  KyAeUtil::removeErasedIds(out);
  return KyAeUtil::convertElementIds(out, true);
}

}  // namespace

bool KyElementSetMgrImp::addAction() {
  KyAePmtAction prompt;
  KyAePromptState state;
  if (prompt.run(state) != KyRt::kNorm) return false;
  return createAction(state);
}

bool KyElementSetMgrImp::addActionFromTool() {
  kyAeUsageKeywords().RemoveAll();
  KyAePmtBActionTool prompt;
  KyAePromptState state;
  if (prompt.run(state) != KyRt::kNorm) return false;
  const bool created = createAction(state);
  KyTuvUtil* usage = kytuvUtil();
  CStringArray& keywords = kyAeUsageKeywords();
  if (usage->isOperational() && keywords.GetSize() > 0) {
    CString type = keywords[0];
    type.MakeUpper();
    usage->beginWaypointTransaction(L"WBActionTool");
    usage->beginStateTransaction(L"SBActionToolCreate");
    usage->addStringAttToStateTrans(L"ABActionToolType", type);
    usage->endStateTransaction(0);
    usage->endWaypointTransaction(0);
  }
  return created;
}

// An action is kept only whole: a circular dependency, reported by the host while creating or
// found afterwards, and a failure after the mark are taken back to the validator's mark, and
// the answer is false then.
bool KyElementSetMgrImp::createAction(KyAePromptState& state) {
  KyElementSetValidatorImp validator;
  if (!rowOf(state.actionKind)) return false;
  const Zelv::ErrorStatus es = createKindAction(state.actionKind, state);
  if (es == Zelv::eOk) return !kyAeRejectCircularDependency(validator);
  if (es == Zelv::eCyclicDependency) {
    (void)validator.undoToMark();
    KyAeResourceScope resources;
    kyAeCircularReferenceDialog();
    return false;
  }
  (void)validator.undoToMark();
  return false;
}

Zelv::ErrorStatus KyElementSetMgrImp::createArrayAction(KyAePromptState& state) {
  return createKindAction(kKyAeActionArray, state);
}
Zelv::ErrorStatus KyElementSetMgrImp::createLookupAction(KyAePromptState& state) {
  return createKindAction(kKyAeActionLookup, state);
}
Zelv::ErrorStatus KyElementSetMgrImp::createFlipAction(KyAePromptState& state) {
  return createKindAction(kKyAeActionFlip, state);
}
Zelv::ErrorStatus KyElementSetMgrImp::createMoveAction(KyAePromptState& state) {
  return createKindAction(kKyAeActionMove, state);
}
Zelv::ErrorStatus KyElementSetMgrImp::createRotateAction(KyAePromptState& state) {
  return createKindAction(kKyAeActionRotate, state);
}
Zelv::ErrorStatus KyElementSetMgrImp::createScaleAction(KyAePromptState& state) {
  return createKindAction(kKyAeActionScale, state);
}
Zelv::ErrorStatus KyElementSetMgrImp::createStretchAction(KyAePromptState& state) {
  return createKindAction(kKyAeActionStretch, state);
}
Zelv::ErrorStatus KyElementSetMgrImp::createPolarStretchAction(KyAePromptState& state) {
  return createKindAction(kKyAeActionPolarStretch, state);
}

Zelv::ErrorStatus KyElementSetMgrImp::createKindAction(std::uint32_t kind, KyAePromptState& state) {
  const ActionKindRow* row = rowOf(kind);
  if (!row) return kKyAeActionNotPlaced;
  std::unique_ptr<KyAePmtAction> prompt(row->newPrompt());
  prompt->setActionEntity(std::unique_ptr<KyDbBlockActionEntity>(row->newEntity()));
  prompt->promptState().actionKind = kind;
  if (row->stretchFrame) {
    static_cast<KyAePmtStretchBase*>(prompt.get())
        ->setPolygonJig(std::make_unique<KyDbBlockStretchPolygonJig>(KyAeUtil::workingDb()));
  }
  std::unique_ptr<KyDbBlockAction> action(KyDbBlockAction::cast(row->actionClass()->create()));
  if (!action) return kKyAeActionNotPlaced;
  KyDbEvalNodeId node = kKyDbEvalNullNodeId;
  KyDbObjectId parameterId;
  // From here the graph owns the action.
  if (!placeAction(action.release(), state, node, parameterId, prompt.get()))
    return kKyAeActionNotPlaced;
  if (kind != kKyAeActionLookup)
    return connectActionToParameter(node, parameterId, state, row->basePointLink);
  KyDbObjectId actionId;
  if (!kyAeBuildLookupColumns(this, node, state.parameterIds, actionId))
    return kKyAeActionNotPlaced;
  invokeLookupDialog(actionId);
  if (state.parameterIds.length() > 0) updateParameterEntity(state.parameterIds[0], parameterId);
  return Zelv::eOk;
}

bool KyElementSetMgrImp::placeAction(KyDbBlockAction* action, KyAePromptState& state,
                                     KyDbEvalNodeId& nodeId, KyDbObjectId& parameterId,
                                     KyAePmtAction* prompt) {
  std::unique_ptr<KyDbBlockAction> owned(action);
  if (!action || !action->isNewObject() || !prompt) return false;
  if (!nameNewElement(action, prompt->actionEntity())) return false;
  if (addGraphNode(action, nodeId) != Zelv::eOk) return false;
  owned.release();
  const KyDbObjectId actionId = action->objectId();
  prompt->setElementId(actionId);
  action->close();
  if (prompt->run(state) != KyRt::kNorm) {
    (void)eraseGraphNode(nodeId);
    return false;
  }
  {
    KyDbObjectPointer<KyDbBlockAction> placed(actionId, KyDb::kForWrite);
    if (placed.openStatus() != Zelv::eOk) return false;
    (void)placed->setLocation(state.actionLocation);
  }
  KyAeUtil::createOrEraseElementEntity(actionId, true);
  if (state.parameterIds.length() == 0) return false;
  KyDbObjectPointer<KyDbBlockParameterEntity> entity(state.parameterIds[0], KyDb::kForRead);
  if (entity.openStatus() != Zelv::eOk) return false;
  parameterId = entity->elementId();
  return true;
}

Zelv::ErrorStatus KyElementSetMgrImp::connectActionToParameter(KyDbEvalNodeId actionNode,
                                                               KyDbObjectId parameterId,
                                                               const KyAePromptState& state,
                                                               bool basePointLink) {
  KyDbObjectPointer<KyDbBlockParameter> parameter(parameterId, KyDb::kForRead);
  if (parameter.openStatus() != Zelv::eOk) return parameter.openStatus();
  const KyDbEvalNodeId parameterNode = parameter->nodeId();
  KyDbBlockAction* action = nullptr;
  Zelv::ErrorStatus es = openActionNode(graphId(), actionNode, action);
  if (es != Zelv::eOk) return es;
  if (basePointLink) {
    KyDbBlockActionWithBasePt* based = KyDbBlockActionWithBasePt::cast(action);
    const KyDbBlock2PtParameter* two = KyDbBlock2PtParameter::cast(parameter.object());
    if (based && two && based->dependent()) (void)based->setBasePoint(two->basePoint());
  }
  const KyRxClass* cls = action->isA();
  if (cls == KyDbBlockStretchAction::desc() || cls == KyDbBlockPolarStretchAction::desc()) {
    std::vector<KyGePoint2d> frame;
    for (int i = 0; i < state.stretchFrame.length(); ++i) frame.push_back(state.stretchFrame[i]);
    es = action->editData([&frame](KyDbBlockActionData& d) { d.frame = frame; });
  }
  const KyAeConnectionPair* table =
      kyAeConnectionTable(parameter.object(), static_cast<std::int32_t>(state.keyPoint), action);
  parameter.close();
  action->close();
  if (es != Zelv::eOk) return es;
  // An action that follows nothing is no action of its parameter: the creation fails rather
  // than leave an unwired action behind.
  if (!table) return Zelv::eInvalidInput;
  es = connectNodes(actionNode, parameterNode, table);
  if (es != Zelv::eOk) return es;
  return setActionSelection(actionNode, state);
}

Zelv::ErrorStatus KyElementSetMgrImp::setActionSelection(KyDbEvalNodeId actionNode,
                                                         const KyAePromptState& state) {
  KyDbBlockAction* action = nullptr;
  Zelv::ErrorStatus es = openActionNode(graphId(), actionNode, action);
  if (es != Zelv::eOk) return es;
  KyDbObjectIdArray selection;
  (void)toElementIds(state.selectedObjects, selection);
  es = action->setSelectionSet(selection);
  if (es == Zelv::eOk && action->isA() == KyDbBlockPolarStretchAction::desc()) {
    KyDbObjectIdArray rotateOnly;
    (void)toElementIds(state.rotateOnlyObjects, rotateOnly);
    es = action->setRotateOnlySet(rotateOnly);
  }
  action->close();
  return es;
}
