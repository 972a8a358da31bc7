// The edit state's parameter operations: BPARAMETER and BTABLE, the creation of a new parameter
// (name, labels, graph node, placement prompt, and its removal when the placement fails) and the
// graph-node operations the authoring commands share.
#include <memory>
#include <string>

#include "ky/kydbdyn.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbevalgraph.h"
#include "ky/kymfc.h"
#include "ky/kysiblings.h"

#include "authoring/KyAeUsageKeywords.h"
#include "authoring/param/KyAeDefaultElementName.h"
#include "authoring/param/KyAePmtParameters.h"
#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/frame/KyAeModuleGlobals.h"
#include "editor/prompt/KyAePromptState.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilHost.h"

namespace {

// A missing recorder service counts as not operational, so a true answer also promises that
// kytuvUtil() gave a pointer.
bool recorderOperational() {
  KyTuvUtil* tuv = kytuvUtil();
  return tuv && tuv->isOperational();
}

// One usage record of a placement: the type keyword, then the options used, upper case.
void writeUsageRecord(const CString& typeKeyword, const CStringArray& options) {
  // Precondition: recorderOperational() answered true for this command. The pointer is used here
  // without a null test.
  KyTuvUtil* tuv = kytuvUtil();
  tuv->beginWaypointTransaction(L"WBParameter");
  // The state transaction sits inside the waypoint one, so the two are ended in reverse order
  // below.
  tuv->beginStateTransaction(L"SBParameterCreate");
  CString upper = typeKeyword;
  tuv->addStringAttToStateTrans(L"ABParameterType", upper.MakeUpper().GetString());
  for (INT_PTR i = 0; i < options.GetSize(); ++i) {
    // MakeUpper changes the string in place, so it works on a copy and the caller's list keeps its
    // spelling.
    CString option = options.GetAt(i);
    tuv->addStringAttToStateTrans(L"ABParameterOption", option.MakeUpper().GetString());
  }
  tuv->endStateTransaction(0);
  tuv->endWaypointTransaction(0);
}

// Where a new element's names are made unique: its own graph once it has one, the edited
// graph before.
Zelv::ErrorStatus openNamingGraph(const KyDbBlockElement* element, KyDbObjectId editedGraph,
                                  KyDbObjectPointer<KyDbEvalGraph>& graph) {
  // An own graph that is valid but cannot be opened also falls through to the edited graph, so the
  // status returned is then that of the second open.
  const KyDbObjectId own = element->graphId();
  if (own.isValid() && graph.open(own, KyDb::kForRead) == Zelv::eOk) return Zelv::eOk;
  return graph.open(editedGraph, KyDb::kForRead);
}

// The labels each parameter class carries, by the first row the parameter derives from.
constexpr int kTableName = -1;
// Classes are held as pointers to their desc functions and asked for when a row is compared, not
// when the table is initialised. The entity is null for classes without labels.
struct LabelRow {
  KyRxClass* (*element)();
  int labels;  // kTableName: the properties table's name
  KyRxClass* (*entity)();
};
// The search uses isKindOf and stops at the first hit, so a class derived from another listed one
// would need its row above its base. A parameter class without a row is refused by
// setDefaultPropertyLabels, which makes its placement fail; a class with no labels still needs a
// row with 0.
const LabelRow kLabelRows[] = {
    {&KyDbBlockFlipParameter::desc, 1, &KyDbBlockFlipParameterEntity::desc},
    {&KyDbBlockLinearParameter::desc, 1, &KyDbBlockLinearParameterEntity::desc},
    {&KyDbBlockLinearConstraintParameter::desc, 1, &KyDbBlockLinearConstraintParameterEntity::desc},
    {&KyDbBlockAngularConstraintParameter::desc, 1,
     &KyDbBlockAngularConstraintParameterEntity::desc},
    {&KyDbBlockRadialConstraintParameter::desc, 1, &KyDbBlockRadialConstraintParameterEntity::desc},
    {&KyDbBlockDiametricConstraintParameter::desc, 1,
     &KyDbBlockDiametricConstraintParameterEntity::desc},
    {&KyDbBlockLookupParameter::desc, 1, &KyDbBlockLookupParameterEntity::desc},
    {&KyDbBlockPointParameter::desc, 1, &KyDbBlockPointParameterEntity::desc},
    {&KyDbBlockPolarParameter::desc, 2, &KyDbBlockPolarParameterEntity::desc},
    {&KyDbBlockRotationParameter::desc, 1, &KyDbBlockRotationParameterEntity::desc},
    {&KyDbBlockVisibilityParameter::desc, 1, &KyDbBlockVisibilityParameterEntity::desc},
    {&KyDbBlockXYParameter::desc, 2, &KyDbBlockXYParameterEntity::desc},
    {&KyDbBlockAlignmentParameter::desc, 0, nullptr},
    {&KyDbBlockBasepointParameter::desc, 0, nullptr},
    {&KyDbBlockPropertiesTable::desc, kTableName, &KyDbBlockPropertiesTableEntity::desc},
};

// The table dialog of the managed bridge, looked up once and kept until the module goes. The
// host's loader finds the bridge by name among its own modules or beside the module only.
using KyMgdInvokeBTableDialogFn = int (*)(KyDbObjectId*, bool);
// The looked flag tells "not tried yet" from "tried and not found": in both cases library and fn
// are null.
struct TableDialogBridge {
  HMODULE library = nullptr;
  KyMgdInvokeBTableDialogFn fn = nullptr;
  bool looked = false;
};
TableDialogBridge gTableDialog;

// Resetting the whole struct after the unload leaves no function pointer into a freed library, and
// clears looked, so a later call would search again.
void releaseTableDialogBridge() {
  if (gTableDialog.library) FreeLibrary(gTableDialog.library);
  gTableDialog = TableDialogBridge();
}
KyAeExitHook gTableDialogRelease(&releaseTableDialogBridge);

// The dialog is optional: without the library or its export the call does nothing, and the caller
// is not told.
void invokeTableDialog(KyDbObjectId tableId) {
  if (!gTableDialog.looked) {
    // Set before the load, so that a failed lookup is not repeated on the next call.
    gTableDialog.looked = true;
    gTableDialog.library = LoadLibraryW(KySibling::kManagedBridgeLibrary);
    if (gTableDialog.library) {
      FARPROC p = GetProcAddress(gTableDialog.library, "InvokeBTableDialog3");
      gTableDialog.fn = reinterpret_cast<KyMgdInvokeBTableDialogFn>(reinterpret_cast<void*>(p));
    }
  }
  if (gTableDialog.fn) gTableDialog.fn(&tableId, true);
}

}  // namespace

// ---- BPARAMETER and BTABLE ---------------------------------------------------------------------

bool KyElementSetMgrImp::addParameter() {
  KyAePmtParameter typeQuestion;
  KyAePromptState state;
  // Asked once, before the prompt, so that clearing the list, taking the type and writing the
  // record all follow the same answer.
  const bool recording = recorderOperational();
  CStringArray& keywords = kyAeUsageKeywords();
  // Keywords left by an earlier command would otherwise be taken for this placement's type and
  // options.
  if (recording) keywords.RemoveAll();
  if (typeQuestion.run(state) != KyRt::kNorm) return false;
  CString typeKeyword;
  // The first keyword is the answer to the type question; what follows belongs to the options. If
  // the list holds "Linear" here and the placement prompt adds "Name", the record gets LINEAR as
  // type and NAME as its one option.
  if (recording && !keywords.IsEmpty()) {
    typeKeyword = keywords.GetAt(0);
    keywords.RemoveAt(0);
  }
  bool placed = false;
  switch (state.parameterKind) {
    case kKyAeParamAlignment:
      placed = createAlignmentParameter();
      break;
    case kKyAeParamLinear:
      placed = createLinearParameter();
      break;
    case kKyAeParamPolar:
      placed = createPolarParameter();
      break;
    case kKyAeParamFlip:
      placed = createFlipParameter();
      break;
    case kKyAeParamPoint:
      placed = createPointParameter();
      break;
    case kKyAeParamXY:
      placed = createXYParameter();
      break;
    case kKyAeParamRotation:
      placed = createRotationParameter();
      break;
    case kKyAeParamVisibility:
      placed = createVisibilityParameter();
      break;
    case kKyAeParamLookup:
      placed = createLookupParameter();
      break;
    case kKyAeParamBase:
      placed = createBasepointParameter();
      break;
    // A kind without a creator places nothing, and the command answers false.
    default:
      break;
  }
  // Written whether or not the placement succeeded; the record does not carry the outcome. The
  // list is read after the creator ran, so it includes keywords added by its prompts.
  if (recording && !typeKeyword.IsEmpty()) {
    writeUsageRecord(typeKeyword, keywords);
    keywords.RemoveAll();
  }
  return placed;
}

// Reuses the table the graph already has and places a new one only when none is found. A cancelled
// placement ends the command before the dialog; once a table exists the answer is true, even if
// the dialog could not be shown.
bool KyElementSetMgrImp::editPropertiesTable() {
  KyDbObjectId tableId;
  {
    // The inner scope closes the graph before a placement below, which has to open the same graph
    // for write.
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForRead);
    if (graph.openStatus() != Zelv::eOk) return false;
    if (const KyDbEvalNodeId n = KyDbBlockPropertiesTable::bptNodeId(graph.object())) {
      KyDbEvalExpr* node = nullptr;
      if (graph->getNode(n, node, KyDb::kForRead) == Zelv::eOk) {
        // A node that is not a properties table leaves the id null, which leads to a new
        // placement. The node is closed either way.
        if (KyDbBlockPropertiesTable::cast(node)) tableId = node->objectId();
        node->close();
      }
    }
  }
  if (tableId.isNull()) {
    KyAePmtBlockPropertiesTable prompt;
    if (!placeElement(prompt, KyDbBlockPropertiesTable::desc(),
                      std::make_unique<KyDbBlockPropertiesTableEntity>(), false))
      return false;
    // insertAndPlace handed the prompt this id before running it, so it is known here although the
    // element itself is closed again.
    tableId = prompt.elementId();
  }
  invokeTableDialog(tableId);
  // Opened only after the dialog returns, so this function does not hold the table open while the
  // dialog works on it by id.
  KyDbObjectPointer<KyDbBlockPropertiesTable> table(tableId, KyDb::kForWrite);
  if (table.openStatus() == Zelv::eOk) table->refresh();
  return true;
}

// ---- Creators -----------------------------------------------------------------------------------

bool KyElementSetMgrImp::placeElement(KyAePmtParameter& prompt, KyRxClass* elementClass,
                                      std::unique_ptr<KyDbBlockParameterEntity> entity,
                                      bool twoPoint) {
  // A null class, a failed creation and an object that is not a block element all end in the same
  // refusal; deleting a null pointer is harmless.
  KyRxObject* made = elementClass ? elementClass->create() : nullptr;
  KyDbBlockElement* element = KyDbBlockElement::cast(made);
  if (!element) {
    delete made;
    return false;
  }
  // The prompt owns the entity from here on. addElement gets it back through parameterEntity() to
  // put the name and labels on it.
  prompt.setAuthoringEntity(std::move(entity));
  return twoPoint ? addTwoPointElement(&prompt, element) : addOnePointElement(&prompt, element);
}

bool KyElementSetMgrImp::createAlignmentParameter() {
  KyAePmtParameterAlignment prompt;
  return placeElement(prompt, KyDbBlockAlignmentParameter::desc(),
                      std::make_unique<KyDbBlockAlignmentParameterEntity>(), true);
}

bool KyElementSetMgrImp::createLinearParameter() {
  KyAePmtParameterLinear prompt;
  return placeElement(prompt, KyDbBlockLinearParameter::desc(),
                      std::make_unique<KyDbBlockLinearParameterEntity>(), true);
}

bool KyElementSetMgrImp::createPolarParameter() {
  KyAePmtParameterPolar prompt;
  auto entity = std::make_unique<KyDbBlockPolarParameterEntity>();
  // The value set is a local copy, so the angle direction takes effect only once the set is
  // written back to the entity. Without a working database the direction is 0.
  KyDbBlockParamValueSet angles = entity->angleValueSet();
  KyDbDatabase* db = KyAeUtil::workingDb();
  angles.setAngDir(db ? db->angdir() : 0);
  (void)entity->setAngleValueSet(angles);
  return placeElement(prompt, KyDbBlockPolarParameter::desc(), std::move(entity), true);
}

bool KyElementSetMgrImp::createFlipParameter() {
  KyAePmtParameterFlip prompt;
  return placeElement(prompt, KyDbBlockFlipParameter::desc(),
                      std::make_unique<KyDbBlockFlipParameterEntity>(), true);
}

bool KyElementSetMgrImp::createPointParameter() {
  KyAePmtParameterPoint prompt;
  return placeElement(prompt, KyDbBlockPointParameter::desc(),
                      std::make_unique<KyDbBlockPointParameterEntity>(), false);
}

bool KyElementSetMgrImp::createXYParameter() {
  KyAePmtParameterXY prompt;
  return placeElement(prompt, KyDbBlockXYParameter::desc(),
                      std::make_unique<KyDbBlockXYParameterEntity>(), true);
}

bool KyElementSetMgrImp::createRotationParameter() {
  KyAePmtParameterRotation prompt;
  auto entity = std::make_unique<KyDbBlockRotationParameterEntity>();
  // As for the polar parameter, the changed copy must be written back before the entity moves to
  // the prompt.
  KyDbBlockParamValueSet angles = entity->valueSet();
  KyDbDatabase* db = KyAeUtil::workingDb();
  angles.setAngDir(db ? db->angdir() : 0);
  (void)entity->setValueSet(angles);
  return placeElement(prompt, KyDbBlockRotationParameter::desc(), std::move(entity), true);
}

// The visibility states are the visibility manager's to write into the new parameter once that
// manager keeps states; the placement itself is the one-point one.
bool KyElementSetMgrImp::createVisibilityParameter() {
  KyAePmtParameterVisibility prompt;
  return placeElement(prompt, KyDbBlockVisibilityParameter::desc(),
                      std::make_unique<KyDbBlockVisibilityParameterEntity>(), false);
}

bool KyElementSetMgrImp::createLookupParameter() {
  KyAePmtParameterLookup prompt;
  return placeElement(prompt, KyDbBlockLookupParameter::desc(),
                      std::make_unique<KyDbBlockLookupParameterEntity>(), false);
}

bool KyElementSetMgrImp::createBasepointParameter() {
  KyAePmtParameterBasepoint prompt;
  return placeElement(prompt, KyDbBlockBasepointParameter::desc(),
                      std::make_unique<KyDbBlockBasepointParameterEntity>(), false);
}

// ---- The shared steps -----------------------------------------------------------------------

bool KyElementSetMgrImp::addOnePointElement(KyAePmtParameter* prompt, KyDbBlockElement* element) {
  return addElement(prompt, element);
}

// The constraint parameters' completion of name and expression joins here with their creation.
bool KyElementSetMgrImp::addTwoPointElement(KyAePmtParameter* prompt, KyDbBlockElement* element) {
  return addElement(prompt, element);
}

// The element is the creator's until the graph takes it: a new element that is refused before
// is deleted here.
bool KyElementSetMgrImp::addElement(KyAePmtParameter* prompt, KyDbBlockElement* element) {
  // Takes ownership before the argument check, so that a null prompt does not leak the element.
  std::unique_ptr<KyDbBlockElement> owned(element);
  if (!prompt || !element) return false;
  KyAePromptState state;
  // Naming comes before the insertion, while a refusal can still be settled by deleting the
  // element.
  if (!nameNewElement(element, prompt->parameterEntity())) return false;
  // insertAndPlace changes this pointer to tell who owns the element, which a unique_ptr could not
  // follow: ownership is given up first and settled by the result.
  KyDbBlockElement* placing = owned.release();
  if (!insertAndPlace(placing, prompt, state)) {
    delete placing;  // set only when the graph never took it
    return false;
  }
  // A successful placement returns the element open for write. Its id is read and the element
  // closed before the following steps, which reach it through the graph or by id.
  const KyDbObjectId id = placing->objectId();
  placing->close();
  (void)kydbResequenceParameterOrders(graphId_, 0);
  KyAeUtil::createOrEraseElementEntity(id, true);
  // A palette tool's actions come with the parameter it places.
  const CString toolActions = state.executingTool().actionList();
  // The result of adding the actions becomes the result of the placement, but nothing here removes
  // the parameter when they fail.
  if (!toolActions.IsEmpty()) return addToolActions(toolActions, id);
  return true;
}

// On true, element is open for write and the caller must close it. On false, a non-null element
// was never taken by the graph and is still the caller's to delete; null means that the graph took
// it and the caller must not touch it.
bool KyElementSetMgrImp::insertAndPlace(KyDbBlockElement*& element, KyAePmtParameter* prompt,
                                        KyAePromptState& state) {
  if (!element || !prompt) return false;
  KyDbEvalNodeId id = kKyDbEvalNullNodeId;
  if (addGraphNode(element, id) != Zelv::eOk) return false;
  // Kept in a member, not just in the local id, because the prompt may put another node in its
  // place; the steps after the prompt therefore use the member.
  placingNodeId_ = id;
  const KyDbObjectId objectId = element->objectId();
  // Read before the close: the object may be gone once the prompt ran.
  const bool constraint = element->isKindOf(KyDbBlockConstraintParameter::desc());
  // The prompt works on the element by id, so the element must not stay open for write while it
  // runs. The pointer is cleared at once, as it no longer belongs to this call.
  element->close();
  element = nullptr;
  prompt->setElementId(objectId);
  if (prompt->run(state) == KyRt::kNorm) {
    KyDbEvalExpr* node = nullptr;
    if (getGraphNode(placingNodeId_, node) != Zelv::eOk) return false;
    element = KyDbBlockElement::cast(node);
    // A node of another kind cannot be handed back through element, so it is closed here or it
    // would stay open.
    if (!element) node->close();
    return element != nullptr;
  }
  // A constraint prompt may have replaced the placing node or erased the element already: the
  // node goes when the graph still has it, else the element by its id.
  bool hasNode = false;
  {
    // The scope closes the graph again before eraseGraphNode opens it for write.
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForRead);
    hasNode = graph.openStatus() == Zelv::eOk && graph->hasNode(placingNodeId_);
  }
  // Other parameters go this way even without a node: eraseGraphNode then returns an error, which
  // is ignored. Only a constraint whose node is gone goes on to the erase by id.
  if (hasNode || !constraint) {
    (void)eraseGraphNode(placingNodeId_);
    return false;
  }
  KyDbObjectPointer<KyDbBlockElement> placed(objectId, KyDb::kForWrite);
  if (placed.openStatus() == Zelv::eOk && !placed->isErased()) (void)placed->erase();
  return false;
}

// Labels are not tried when the name fails. Either failure makes addElement delete the element
// before it reaches the graph.
bool KyElementSetMgrImp::nameNewElement(KyDbBlockElement* element, KyDbBlockElementEntity* entity) {
  return setUniqueElementName(element, entity) && setDefaultPropertyLabels(element, entity);
}

// With an entity, the unique name goes to the entity and the element's own name is emptied;
// without one, the element carries the name itself.
bool KyElementSetMgrImp::setUniqueElementName(KyDbBlockElement* element,
                                              KyDbBlockElementEntity* entity) {
  if (!element) return false;
  const CString name = kyAeDefaultElementName(element);
  // Starts as the default name, so there is a usable value if the check below writes no other.
  // That is why the check's return value is not needed.
  std::wstring unique = name.GetString();
  {
    KyDbObjectPointer<KyDbEvalGraph> graph;
    if (openNamingGraph(element, graphId_, graph) != Zelv::eOk) return false;
    KyDbBlockElement::isNameUnique(graph.object(), name, &unique);
  }
  if (entity) {
    return entity->setName(unique.c_str()) == Zelv::eOk && element->setName(L"") == Zelv::eOk;
  }
  return element->setName(unique.c_str()) == Zelv::eOk;
}

bool KyElementSetMgrImp::setDefaultPropertyLabels(KyDbBlockElement* element,
                                                  KyDbBlockElementEntity* entity) {
  if (!element) return false;
  auto* parameter = KyDbBlockParameter::cast(element);
  // Elements that are not parameters have no labels, which counts as success.
  if (!parameter) return true;
  const LabelRow* row = nullptr;
  for (const LabelRow& r : kLabelRows)
    if (element->isKindOf(r.element())) {
      row = &r;
      break;
    }
  if (!row) return false;
  // The entity takes the labels only if it is of the class the row names, which is also what makes
  // the casts to that class valid. Otherwise they go onto the parameter.
  auto* onEntity = row->entity && entity && entity->isKindOf(row->entity())
                       ? static_cast<KyDbBlockParameterEntity*>(entity)
                       : nullptr;
  if (row->labels == kTableName) {
    auto* table = static_cast<KyDbBlockPropertiesTable*>(parameter);
    // Preset with the current name because makeUniquePropertyLabel leaves result alone for an
    // empty name or a graph that cannot be opened.
    std::wstring result = table->tableName();
    (void)makeUniquePropertyLabel(element, table->tableName().c_str(), result);
    if (!onEntity) return table->setTableName(result.c_str()) == Zelv::eOk;
    return table->setTableName(L"") == Zelv::eOk &&
           static_cast<KyDbBlockPropertiesTableEntity*>(onEntity)->setTableName(result.c_str()) ==
               Zelv::eOk;
  }
  // For a polar or XY parameter this runs for indexes 0 and 1; for alignment and base point
  // parameters it does not run, and the function answers true.
  for (int i = 0; i < row->labels; ++i) {
    // The label is read before the parameter's copy is emptied below, since it is the base of the
    // new one.
    std::wstring result = parameter->label(i);
    (void)makeUniquePropertyLabel(element, parameter->label(i).c_str(), result);
    const bool set = onEntity ? parameter->setLabel(L"", i) == Zelv::eOk &&
                                    onEntity->setLabel(result.c_str(), i) == Zelv::eOk
                              : parameter->setLabel(result.c_str(), i) == Zelv::eOk;
    if (!set) return false;
  }
  return true;
}

// The status is eOk on all paths, so callers ignore it and rely on result, which changes only when
// a candidate could be checked against the graph.
Zelv::ErrorStatus KyElementSetMgrImp::makeUniquePropertyLabel(KyDbBlockElement* element,
                                                              const wchar_t* label,
                                                              std::wstring& result) {
  // An empty label (a properties table starts without a name) stays empty: a bare number is no
  // label.
  if (!element || !label || !*label) return Zelv::eOk;
  KyDbObjectPointer<KyDbEvalGraph> graph;
  if (openNamingGraph(element, graphId_, graph) != Zelv::eOk) return Zelv::eOk;
  CString candidate;
  // The number is added even if the plain label is free: "Distance" is tried as "Distance1", and
  // if that is taken the graph check's suggestion is used instead.
  candidate.Format(L"%s1", label ? label : L"");
  std::wstring suggestion;
  result = KyDbBlockParameter::isPropertyLabelUnique(graph.object(), candidate, &suggestion)
               ? std::wstring(candidate.GetString())
               : suggestion;
  return Zelv::eOk;
}

// ---- Graph nodes --------------------------------------------------------------------------------

Zelv::ErrorStatus KyElementSetMgrImp::getGraphNode(KyDbEvalNodeId id, KyDbEvalExpr*& node) {
  // Cleared first, so a graph that cannot be opened leaves the caller with null and not an old
  // pointer.
  node = nullptr;
  KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForRead);
  if (graph.openStatus() != Zelv::eOk) return graph.openStatus();
  // The node is returned open for write and outlives the graph pointer, which closes on return.
  // The caller must close it.
  return graph->getNode(id, node, KyDb::kForWrite);
}

// insertAndPlace relies on the status for ownership: eOk means the graph has the element, and
// after an error it still belongs to the caller.
Zelv::ErrorStatus KyElementSetMgrImp::addGraphNode(KyDbBlockElement* element, KyDbEvalNodeId& id) {
  KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForWrite);
  if (graph.openStatus() != Zelv::eOk) return graph.openStatus();
  return graph->addNode(element, id);
}

// Takes the node out of the graph first and then erases its object. An unknown id returns the
// graph's error before anything has changed.
Zelv::ErrorStatus KyElementSetMgrImp::eraseGraphNode(KyDbEvalNodeId id) {
  KyDbObjectId objectId;
  {
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForWrite);
    if (graph.openStatus() != Zelv::eOk) return graph.openStatus();
    KyDbEvalExpr* node = nullptr;
    if (const Zelv::ErrorStatus es = graph->getNode(id, node, KyDb::kForRead); es != Zelv::eOk)
      return es;
    // The id is kept because after removeNode the graph can no longer lead to the object.
    objectId = node->objectId();
    // The node is closed before its removal, so that this function does not hold it open during
    // that step.
    node->close();
    if (const Zelv::ErrorStatus es = graph->removeNode(id); es != Zelv::eOk) return es;
  }
  {
    // By now the node has left the graph, so an error from here on means that just the object
    // could not be erased. The parameter order is then not renumbered either.
    KyDbObjectPointer<KyDbObject> object(objectId, KyDb::kForWrite);
    if (object.openStatus() != Zelv::eOk) return object.openStatus();
    if (const Zelv::ErrorStatus es = object->erase(); es != Zelv::eOk) return es;
  }
  (void)kydbResequenceParameterOrders(graphId_, 0);
  return Zelv::eOk;
}
