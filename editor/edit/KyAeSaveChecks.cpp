/*
 * Decides whether saving a block edit needs a question first, and which dialog puts it. The main
 * check tests the document's state, then opens the block to count its references and look for
 * remaining degrees of freedom, and only then chooses a dialog. The block and its table are closed
 * before a dialog appears. The helpers in the unnamed namespace only read the drawing.
 */
#include "editor/edit/KyAeSaveChecks.h"

#include "ky/kydbblockrep.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/frame/KyAeModule.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/edit/KyAeTaskDialogs.h"
#include "editor/util/KyAeUtil.h"
#include "editor/util/KyAeUtilView.h"

namespace {

// A variable that cannot be read counts as 0, which silences nothing.
bool silencedByCmdActive() {
  const short active = KyAeUtil::readVarAs<short>(L"CMDACTIVE").value_or(0);
  return (active & KyAeSaveCheck::kSilentCmdActive) != 0;
}

// Degrees of freedom matter only once the edit's graph holds block parameters. The group of the
// edited space is looked up, never made; without one, or when it cannot be read, the block
// counts as constrained so that the save goes ahead unasked.
bool underConstrained(const KyElementSetMgrImp& edit) {
  if (KyAeUtil::graphHasParameters(edit.graphId()) != 1) return false;
  KyDbObjectId groupId;
  if (CConstraintParameterUtils::getConstraintGroup(groupId, false) != Zelv::eOk) return false;
  KyDbObjectPointer<KyDbAssoc2dConstraintGroup> group(groupId, KyDb::kForRead);
  int dof = 0;
  return group.openStatus() == Zelv::eOk && group->getDOF(dof) == Zelv::eOk && dof > 0;
}

// The references whose owner still opens.
bool countValidReferences(const KyDbBlockTableRecord& block, int& count) {
  KyDbObjectIdArray ids;
  if (block.getBlockReferenceIds(ids) != Zelv::eOk) return false;
  // The validity test yields 1 or 0, so it is summed directly. The count is added to, not reset,
  // which lets the caller total several blocks.
  for (int i = 0; i < ids.length(); ++i) count += kyAeIsReferenceOwnerValid(ids[i]);
  return true;
}

// The valid references of the block and of its representation blocks. Without the protocol
// extension, or when it cannot answer, the direct references are the whole count: a block
// without dynamic references still gets its warnings.
bool countAllReferences(const KyDbBlockTableRecord& block, int& count) {
  count = 0;
  if (!countValidReferences(block, count)) return false;
  const KyDbBlockRepresentation* pe = KyDbBlockRepresentation::cast(
      KyDbBlockReference::desc()->queryX(KyDbBlockRepresentation::desc()));
  KyDbObjectIdArray representations;
  if (!pe || pe->getRepresentations(block.objectId(), representations) != Zelv::eOk) return true;
  // With 2 valid direct references and representations holding 3 and 1, the total is 6. A
  // representation that does not open adds nothing.
  for (int i = 0; i < representations.length(); ++i) {
    KyDbObjectPointer<KyDbBlockTableRecord> rep(representations[i], KyDb::kForRead);
    if (rep.openStatus() == Zelv::eOk) countValidReferences(*rep, count);
  }
  return true;
}

bool modelSpaceOpens(KyDbDatabase* db) {
  KyDbBlockTable* table = nullptr;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return false;
  KyDbBlockTableRecord* modelSpace = nullptr;
  const bool opened = table->getAt(L"*Model_Space", modelSpace, KyDb::kForRead) == Zelv::eOk;
  if (opened) modelSpace->close();
  table->close();
  return opened;
}

}  // namespace

// The owner is opened only to prove that it can be, and closed at once. A reference that does not
// open itself also gives 0.
KY_EXPORT int kyAeIsReferenceOwnerValid(KyDbObjectId referenceId) {
  KyDbObjectPointer<KyDbBlockReference> ref(referenceId, KyDb::kForRead);
  if (ref.openStatus() != Zelv::eOk) return 0;
  KyDbObject* owner = nullptr;
  if (kydbOpenKyDbObject(owner, ref->ownerId(), KyDb::kForRead) != Zelv::eOk) return 0;
  owner->close();
  return 1;
}

// Whatever prevents the question, be it missing state, a failed opening or nothing to warn about,
// gives the same kNotAsked, so callers cannot tell these cases apart.
KyAeSaveAnswer kyAeSaveCheck(KyApDocument* doc, bool closingEditor) {
  constexpr KyAeSaveAnswer kNotAsked = KyAeSaveAnswer::kNotAsked;
  KyAeDocState* state = KyAeDocStateMgr::docState(doc);
  if (!state) return kNotAsked;
  if (silencedByCmdActive()) return kNotAsked;
  KyElementSetMgrImp* edit = state ? state->elementSetMgr() : nullptr;
  if (!state || !state->askBeforeSave() || !edit || edit->blockName().isEmpty()) return kNotAsked;
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  if (!db) return kNotAsked;

  bool under = false;
  int references = 0;
  {
    KyDbBlockTable* table = nullptr;
    if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return kNotAsked;
    KyDbBlockTableRecord* block = nullptr;
    const Zelv::ErrorStatus es = table->getAt(edit->blockName(), block, KyDb::kForRead);
    // Closed before the status is tested, so that both outcomes release the table. The block stays
    // open until both checks below have run.
    table->close();
    if (es != Zelv::eOk) return kNotAsked;
    under = underConstrained(*edit);
    const bool counted = countAllReferences(*block, references);
    block->close();
    if (!counted) return kNotAsked;
  }
  if (references == 0 && !under) return kNotAsked;

  // A graph that was there before the edit is enough to ask about parameters; one the edit made
  // counts only when it is under-constrained.
  const bool askParameters = !edit->graphCreatedByEdit() || under;
  const bool askAnnotative = edit->annotativeChanged();
  if (!askParameters && !askAnnotative) return kNotAsked;

  KyAeResourceScope resources;
  if (!modelSpaceOpens(db)) return kNotAsked;
  // This value stands if a dialog leaves the answer unwritten. The annotative dialog comes up only
  // when there is no parameter question, so when both apply the parameter one is shown alone. For
  // example, an older graph, 4 references and no freedom left gives the plain parameter dialog
  // with 4, whether or not the editor is closing.
  int answer = static_cast<int>(kNotAsked);
  if (!askParameters)
    kyAeAnnotativePropertyChangedDialog(answer);
  else if (!under)
    kyAeParameterChangesNotSavedDialog(answer, references);
  else if (closingEditor)
    kyAeParameterChangesNotSavedClosingDialog(answer, references);
  else
    kyAeParameterChangesUnderConstrainedDialog(answer, references);
  const auto asked = static_cast<KyAeSaveAnswer>(answer);
  // Saying save switches the question off for this document's state, so later checks return early
  // while the flag stays off. Other answers leave it on.
  if (asked == KyAeSaveAnswer::kSave) state->setAskBeforeSave(false);
  return asked;
}

KY_EXPORT int kyAeCheckBeforeSave(KyApDocument* doc, bool closingEditor) {
  return static_cast<int>(kyAeSaveCheck(doc, closingEditor));
}
