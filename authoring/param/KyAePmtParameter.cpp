/*
 * Runs the dialogue that places a block parameter and sets its options. step() settles the
 * parameter kind; getPoint() then asks the base point, serving option keywords in between, and
 * writes it into the authoring entity. beginJig() loads the jig from that entity, the drag methods
 * turn drag results into request codes, and finish() hands the entity to the block element.
 * Entity, jig and element id are shared by these steps, so the entity must be set before a point
 * is asked or a drag begins. The free functions at the end ask value sets and base location and
 * check uniqueness.
 */
#include "authoring/param/KyAePmtParameter.h"

#include <cmath>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbevalgraph.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"
#include "ky/kyformat.h"

#include "KyAeResIds.h"
#include "KyAeResIdsParams.h"
#include "authoring/KyAeUsageKeywords.h"
#include "authoring/param/KyAeParamUtil.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/prompt/KyAeKeywordTables.h"
#include "editor/prompt/KyAePromptInput.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/util/KyAeUtil.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilHost.h"

using namespace KyAeRes;

namespace {

// The largest distance from the plane z = 0 at which a dragged point still counts as planar.
constexpr double kPlanarTolerance = 1e-6;

// The option keywords of the point questions, matched without case; the editor each one opens.
struct OptionRow {
  const wchar_t* keyword;
  int (KyAePmtParameter::*edit)(KyDbBlockParameterEntity*);
};

bool recorderOperational() {
  KyTuvUtil* tuv = kytuvUtil();
  return tuv && tuv->isOperational();
}

// Nothing is kept while the recorder is not operational, nor for an empty keyword.
void recordUsageKeyword(const CString& keyword) {
  if (recorderOperational() && !keyword.IsEmpty()) kyAeUsageKeywords().Add(keyword);
}

// Whether the edited graph holds a parameter of the class: -5004 with the message when it does
// and when the graph or one of its nodes cannot be read (then silently), else 5100.
int refuseSecondParameter(const KyRxClass* cls, unsigned messageId) {
  KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
  if (!edit) return KyRt::kFail;
  KyDbObjectPointer<KyDbEvalGraph> graph(edit->graphId(), KyDb::kForRead);
  if (graph.openStatus() != Zelv::eOk) return KyRt::kFail;
  KyDbEvalNodeIdArray ids;
  graph->getAllNodes(ids);
  for (int i = 0; i < ids.length(); ++i) {
    KyDbEvalExpr* node = nullptr;
    if (graph->getNode(ids[i], node, KyDb::kForRead) != Zelv::eOk) return KyRt::kFail;
    // The answer is saved before the node is closed, because the pointer must not be used
    // afterwards. Each node is closed by hand, as getNode hands back a plain open pointer. Classes
    // derived from cls count as found too.
    const bool found = node->isKindOf(cls);
    node->close();
    if (found) {
      const CString message = kyAeLoadString(messageId);
      kyutPrintf(L"\n%s", message.GetString());
      return KyRt::kFail;
    }
  }
  return KyRt::kNorm;
}

// A name string that fails to load comes back empty and must not match, or an empty keyword would
// pass for this parameter type.
bool isLocalName(const wchar_t* localName, unsigned id) {
  const CString name = kyAeLoadString(id);
  return localName && !name.IsEmpty() && name.CompareNoCase(localName) == 0;
}

// Asks a value and refuses what the check refuses; -5001 when the prompt cannot be built.
template <class Ask>
int askValue(unsigned promptId, int flags, double& value, Ask ask) {
  CString prompt;
  KyAeInputSetup setup;
  if (kyAeInitPrompt(prompt, promptId, 0, nullptr, false, &setup) != KyRt::kNorm)
    return KyRt::kError;
  // The bits from the prompt setup are joined with the caller's refusal bits, so that neither set
  // is lost.
  kyedInitGet(setup.flags | flags, nullptr);
  return ask(prompt, value);
}

// Splits a list answer at commas; each piece must be a value in the current units. Values
// already in the list are dropped; the host keeps the list ascending. False with the refused
// piece when one is no value.
bool parseValueList(const CString& text, bool angular, std::vector<double>& values,
                    CString& refused) {
  // Emptied first, so a retry does not inherit values from a refused answer. For "4, 2,4" the list
  // ends as 4 and 2; for "4,x" the result is false with "x" refused, and values already holds the
  // 4.
  values.clear();
  int start = 0;
  for (;;) {
    const int comma = text.Find(L',', start);
    CString piece = comma < 0 ? text.Mid(start) : text.Mid(start, comma - start);
    piece.Trim();
    double v = 0;
    const int status = angular ? kydbAngToF(piece, -1, &v) : kydbDisToF(piece, -1, &v);
    if (status != KyRt::kNorm) {
      refused = piece;
      return false;
    }
    bool seen = false;
    for (double held : values) seen = seen || held == v;
    if (!seen) values.push_back(v);
    // The piece without a following comma is the last one, so the loop ends only after that piece
    // has been checked and added.
    if (comma < 0) return true;
    start = comma + 1;
  }
}

}  // namespace

// ---- KyAePmtParameter ---------------------------------------------------------------------

KyAePmtParameter::KyAePmtParameter() = default;

// The jig keeps a plain pointer to the entity, so it has to go first.
KyAePmtParameter::~KyAePmtParameter() {
  jig_.reset();
}

// A jig built for the old entity would point at freed memory, so it is dropped before the swap;
// the next beginJig() makes one for the new entity.
void KyAePmtParameter::setAuthoringEntity(std::unique_ptr<KyDbBlockParameterEntity> entity) {
  jig_.reset();
  entity_ = std::move(entity);
}

// An executing tool supplies the type without a question; otherwise the user picks one, with the
// last choice as default. Either way a second visibility or base point parameter is refused before
// parameterKind is set, and a keyword that maps to no kind answers kFail.
int KyAePmtParameter::step() {
  CString global;
  CString local;
  if (state_.executingTool().hasTool()) {
    global = state_.executingTool().parameterType();
    local = kyAeParameterKeywordToLocal(global);
    if (kyAeCheckSingleVisibilityParameter(local) == KyRt::kFail ||
        kyAeCheckSingleBasepointParameter(local) == KyRt::kFail)
      return KyRt::kFail;
    kyutPrintf(L"%s", local.GetString());
  } else {
    for (;;) {
      CString prompt;
      const CString fallback = state_.defaultParameterKeyword();
      const CString shownDefault = kyAeParameterKeywordToLocal(fallback);
      if (kyAeInitPrompt(prompt, kStrParameterType, kKwParameterType, shownDefault, false) !=
          KyRt::kNorm)
        return KyRt::kError;
      KyString answer;
      const int status = kyedGetFullKword(prompt, answer);
      if (status != KyRt::kNorm && status != KyRt::kNone) return status;
      // Enter gives an empty answer and takes the default keyword. If there is no default either,
      // the question is asked again.
      global = answer.isEmpty() ? fallback : CString(answer.kwszPtr());
      if (!global.IsEmpty()) break;
    }
    // Stored before the checks below, so a type they refuse is still offered as the default next
    // time.
    state_.setDefaultParameterKeyword(global);
    recordUsageKeyword(global);
    local = kyAeParameterKeywordToLocal(global);
    if (kyAeCheckSingleVisibilityParameter(local) == KyRt::kFail ||
        kyAeCheckSingleBasepointParameter(local) == KyRt::kFail)
      return KyRt::kFail;
  }
  state_.parameterKind = kyAeParameterKindFromKeyword(global);
  return state_.parameterKind == kKyAeParamNone ? KyRt::kFail : KyRt::kNorm;
}

// Having no entity counts as success, since there is nothing to write.
Zelv::ErrorStatus KyAePmtParameter::finish() {
  if (!entity_) return Zelv::eOk;
  return KyAeUtil::setElementEntity(entity_.get(), elementId_);
}

bool KyAePmtParameter::setGripCount(int count) {
  if (!entity_ || !elementId_.isValid()) return false;
  KyDbObjectPointer<KyDbBlockParameter> element(elementId_, KyDb::kForWrite);
  if (element.openStatus() != Zelv::eOk) return false;
  return element->setGripCount(count) == Zelv::eOk;
}

// The jig is made once and reused, but initJig() runs each time, so base point and label are
// reread from the entity before each drag.
bool KyAePmtParameter::beginJig() {
  if (!entity_) return false;
  if (!jig_ && !createJig()) return false;
  return initJig();
}

// Loops so that the point question returns after each option the user edits. Only a point, or a
// status such as cancel or an error, leaves the loop.
int KyAePmtParameter::getPoint(unsigned promptId, unsigned keywordListId) {
  for (;;) {
    CString prompt;
    KyAeInputSetup setup;
    if (kyAeInitPrompt(prompt, promptId, keywordListId, nullptr, false, &setup) != KyRt::kNorm)
      return KyRt::kError;
    KyGePoint3d point;
    const int status = kyAeGetPlanarPoint(prompt, point, &setup);
    if (status == KyRt::kKeyword) {
      const int option = onOptionKeyword();
      // onOptionKeyword() has already turned Enter in an editor into kNorm, so leaving an option
      // unchanged also leads back to the point question.
      if (option == KyRt::kNorm || option == KyRt::kKeyword) continue;
      return option;
    }
    if (status != KyRt::kNorm) return status;
    return setBasePoint(point) ? KyRt::kNorm : KyRt::kError;
  }
}

// Translates the result of a drag into the codes the other requests use. kOther, which the jigs
// answer for a refused value, becomes kReject, and a status not listed here starts the drag again.
int KyAePmtParameter::dragJig(const wchar_t* prompt) {
  if (!jig_) return KyRt::kError;
  jig_->setDispPrompt(prompt);
  for (;;) {
    switch (jig_->drag()) {
      case KyEdJig::kNormal:
        return KyRt::kNorm;
      case KyEdJig::kCancel:
        return KyRt::kCancel;
      case KyEdJig::kNull:
        return KyRt::kNone;
      case KyEdJig::kKW1:
        return KyRt::kKeyword;
      case KyEdJig::kOther:
        return KyRt::kReject;
      default:
        break;
    }
  }
}

// Enter simply drags again, so callers do not get kNone from here. A point the jig rejects and one
// off the plane get the same message: z = 0.5 is refused, z = 1e-7 passes. A missing jig answers
// kError before its point is read.
int KyAePmtParameter::dragPlanarPoint(const wchar_t* prompt) {
  KyAeResourceScope resources;
  for (;;) {
    const int status = dragJig(prompt);
    if (status == KyRt::kNone) continue;
    if (status == KyRt::kNorm && std::fabs(jig_->draggedPoint().z) < kPlanarTolerance)
      return status;
    if (status != KyRt::kNorm && status != KyRt::kReject) return status;
    const CString refusal = kyAeLoadString(kStrPointNotPlanar);
    kyedPrompt(refusal);
  }
}

int KyAePmtParameter::dragWithPrompt(unsigned promptId) {
  CString prompt;
  // The prompt is built before the jig is touched, so a failure here leaves the jig as it was.
  if (kyAeInitPrompt(prompt, promptId, 0, nullptr, true) != KyRt::kNorm) return KyRt::kError;
  if (!beginJig()) return KyRt::kError;
  return dragJig(prompt);
}

int KyAePmtParameter::dragPlanarWithPrompt(unsigned promptId) {
  CString prompt;
  if (kyAeInitPrompt(prompt, promptId, 0, nullptr, true) != KyRt::kNorm) return KyRt::kError;
  if (!beginJig()) return KyRt::kError;
  return dragPlanarPoint(prompt);
}

// The element is written only after a normal answer; with any other status its grip count stays as
// it is.
int KyAePmtParameter::gripCountStep(unsigned promptId, int defaultCount, int maximum) {
  KyAeResourceScope resources;
  int count = defaultCount;
  const int status = getGripCount(state_, count, maximum, defaultCount, promptId, false);
  if (status != KyRt::kNorm) return status;
  return setGripCount(count) ? status : KyRt::kError;
}

int KyAePmtParameter::onOptionKeyword() {
  static const OptionRow kOptions[] = {
      {L"Name", &KyAePmtParameter::editName},
      {L"Label", &KyAePmtParameter::editLabel},
      {L"Chain", &KyAePmtParameter::editChain},
      {L"Description", &KyAePmtParameter::editDescription},
      {L"Base", &KyAePmtParameter::editBase},
      {L"Value", &KyAePmtParameter::editValueSet},
      {L"Palette", &KyAePmtParameter::editPalette},
  };
  KyDbBlockParameterEntity* ent = parameterEntity();
  if (!ent) return KyRt::kError;
  CString keyword;
  int status = getOptionKeyword(keyword);
  if (status != KyRt::kNorm) return status;
  // Stays in force when no row matches the keyword.
  status = KyRt::kError;
  for (const OptionRow& row : kOptions)
    if (keyword.CompareNoCase(row.keyword) == 0) {
      status = (this->*row.edit)(ent);
      break;
    }
  // Recorded whatever the editor answered, so a cancelled option counts as used as well.
  recordUsageKeyword(keyword);
  // Enter in an editor means keep the value, which getPoint() must see as success in order to ask
  // for the point again.
  return status == KyRt::kNone ? KyRt::kNorm : status;
}

// Answers the keyword in the spelling of this table, whatever case was typed. The list has to
// match the table in onOptionKeyword(): a keyword present in only one of them ends in kError.
int KyAePmtParameter::getOptionKeyword(CString& keyword) {
  static const wchar_t* const kKeywords[] = {L"Name", L"Label", L"Chain",  L"Description",
                                             L"Base", L"Value", L"Palette"};
  KyString typed;
  const int status = kyedGetInput(typed);
  if (status != KyRt::kNorm) return status;
  for (const wchar_t* k : kKeywords)
    if (kyutCompareNoCase(typed.kwszPtr(), k) == 0) {
      keyword = k;
      return KyRt::kNorm;
    }
  return KyRt::kError;
}

// Asks until the name is free in the edited graph and returns early on any answer other than a
// normal one, leaving the name unchanged. The graph is reopened for each attempt, so it is not
// held open while the user types.
int KyAePmtParameter::editName(KyDbBlockParameterEntity* ent) {
  if (!ent) return KyRt::kError;
  for (;;) {
    const CString current(ent->name().c_str());
    CString answer;
    const int status = kyAeGetString(answer, kStrParamName, current);
    if (status != KyRt::kNorm) return status;
    KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
    if (!edit) return KyRt::kError;
    KyDbObjectPointer<KyDbEvalGraph> graph(edit->graphId(), KyDb::kForRead);
    // Without the graph no name can be known to be free: the question ends rather than asking
    // for ever.
    if (graph.openStatus() != Zelv::eOk) return KyRt::kError;
    if (KyDbBlockElement::isNameUnique(graph.object(), answer)) {
      return ent->setName(answer) == Zelv::eOk ? KyRt::kNorm : KyRt::kError;
    }
    kyAePrintRefusal(kStrNameInUse);
  }
}

int KyAePmtParameter::editChain(KyDbBlockParameterEntity* ent) {
  if (!ent || !elementId_.isValid()) return KyRt::kError;
  // The exact class is compared, so entities derived from these five are refused too.
  const KyRxClass* cls = ent->isA();
  if (cls != KyDbBlockPointParameterEntity::desc() &&
      cls != KyDbBlockLinearParameterEntity::desc() &&
      cls != KyDbBlockPolarParameterEntity::desc() && cls != KyDbBlockXYParameterEntity::desc() &&
      cls != KyDbBlockRotationParameterEntity::desc())
    return KyRt::kError;
  // The chain flag lives on the block element and not on the authoring entity, so it takes effect
  // at once instead of waiting for finish().
  KyDbObjectPointer<KyDbBlockParameter> element(elementId_, KyDb::kForWrite);
  if (element.openStatus() != Zelv::eOk) return KyRt::kError;
  bool chain = element->chainActions();
  const int status = kyAeGetYesNo(chain, kStrParamChain, chain);
  if (status == KyRt::kNorm && element->setChainActions(chain) != Zelv::eOk) return KyRt::kError;
  // A cancel ends the point question as at any other question; Enter keeps the flag.
  return status == KyRt::kCancel ? status : KyRt::kNorm;
}

// Unlike the chain flag, this one is kept on the authoring entity. Enter comes back as kNone,
// which onOptionKeyword() turns into success.
int KyAePmtParameter::editPalette(KyDbBlockParameterEntity* ent) {
  if (!ent) return KyRt::kError;
  bool show = ent->showInPalette();
  const int status = kyAeGetYesNo(show, kStrParamPalette, show);
  if (status == KyRt::kNorm && ent->setShowInPalette(show) != Zelv::eOk) return KyRt::kError;
  return status;
}

// ---- One and two points ----------------------------------------------------------------------

KyDbBlock1PtParameterEntity* KyAePmtParameter1pt::onePointEntity() const {
  return KyDbBlock1PtParameterEntity::cast(entity_.get());
}

// Fails when the entity is not a one-point parameter, which makes beginJig() fail and keeps a drag
// from starting without a base point.
bool KyAePmtParameter1pt::initJig() {
  KyDbBlock1PtParameterEntity* ent = onePointEntity();
  if (!ent || !jig_) return false;
  jig_->setBasePoint(ent->location());
  jig_->setLabel(KyString(ent->name()));
  return true;
}

bool KyAePmtParameter1pt::setBasePoint(const KyGePoint3d& point) {
  KyDbBlock1PtParameterEntity* ent = onePointEntity();
  return ent && ent->setLocation(point) == Zelv::eOk;
}

KyDbBlock2PtParameterEntity* KyAePmtParameter2pt::twoPointEntity() const {
  return KyDbBlock2PtParameterEntity::cast(entity_.get());
}

bool KyAePmtParameter2pt::initJig() {
  KyDbBlock2PtParameterEntity* ent = twoPointEntity();
  if (!ent || !jig_) return false;
  jig_->setBasePoint(ent->basePoint());
  jig_->setLabel(KyString(ent->name()));
  return true;
}

bool KyAePmtParameter2pt::setBasePoint(const KyGePoint3d& point) {
  KyDbBlock2PtParameterEntity* ent = twoPointEntity();
  return ent && ent->setBasePoint(point) == Zelv::eOk;
}

// Puts the end one unit above the base along Y, so the two points differ before the first drag:
// base (2,3,0) gives end (2,4,0).
void KyAePmtParameter2pt::presetEndPoint() {
  if (KyDbBlock2PtParameterEntity* ent = twoPointEntity()) {
    const KyGePoint3d base = ent->basePoint();
    (void)ent->setEndPoint(KyGePoint3d(base.x, base.y + 1.0, base.z));
  }
}

int KyAePmtParameter2pt::getPointAndPreset(unsigned promptId, unsigned keywordListId) {
  const int status = getPoint(promptId, keywordListId);
  // Only an accepted point moves the end; after a cancel the entity keeps the one it had.
  if (status == KyRt::kNorm) presetEndPoint();
  return status;
}

// The jig must exist before its stage can be set, hence the first beginJig(). dragWithPrompt()
// calls it again, which reloads base point and label from the entity. Stage 1 is the label stage
// of the linear jigs.
int KyAePmtParameter2pt::dragLabelStage() {
  if (!beginJig()) return KyRt::kError;
  jig_->setStage(1);
  return dragWithPrompt(kStrParamLabelLocation);
}

// ---- Shared options and checks -------------------------------------------------------------

int kyAeGetValueSet(KyDbBlockParamValueSet* set, unsigned promptId, bool angular) {
  if (!set) return KyRt::kError;
  // Set before the question, so the set carries the angular flag even when the user cancels.
  set->setAngular(angular);
  CString keyword;
  const int status = kyAeGetKeyword(keyword, promptId, kKwValueSetType, false, nullptr);
  // Enter and None mean the same: the set is cleared and the call succeeds.
  if (status == KyRt::kNone || (status == KyRt::kNorm && keyword.CompareNoCase(L"None") == 0)) {
    set->setNone();
    return KyRt::kNorm;
  }
  if (status != KyRt::kNorm) return status;
  if (keyword.CompareNoCase(L"Increment") == 0) {
    double increment = 0, minimum = 0, maximum = 0;
    const int asked = kyAeGetValueIncrement(increment, minimum, maximum, angular);
    if (asked != KyRt::kNorm) return asked;
    if (set->setMinimum(minimum) != Zelv::eOk || set->setMaximum(maximum) != Zelv::eOk ||
        set->setIncrement(increment) != Zelv::eOk)
      return KyRt::kError;
    return asked;
  }
  if (keyword.CompareNoCase(L"List") == 0) {
    // One bad piece refuses the whole answer; it is named in the message and the list is asked
    // again from the start.
    for (;;) {
      CString text;
      const int asked = kyAeGetString(text, angular ? kStrAngleList : kStrDistanceList, L"");
      if (asked != KyRt::kNorm) return asked;
      std::vector<double> values;
      CString refused;
      if (parseValueList(text, angular, values, refused))
        return set->setValueList(values) == Zelv::eOk ? asked : KyRt::kError;
      KyAeResourceScope resources;
      const CString format = kyAeLoadString(kStrValueListBadPiece);
      kyutPrintf(L"%s", kyFormat(format.GetString(), refused.GetString()).c_str());
    }
  }
  return KyRt::kError;
}

// Asks increment, minimum and maximum in turn, through angle requests or real number requests
// depending on angular. Any status other than normal ends the sequence and is returned, so the
// three values are usable only with kNorm.
int kyAeGetValueIncrement(double& increment, double& minimum, double& maximum, bool angular) {
  // An increment must step: zero and negatives are refused by the request itself.
  constexpr int kRefuseZero = 2, kRefuseNegative = 4;
  constexpr int kPositive = kRefuseZero | kRefuseNegative;
  const auto real = [](const wchar_t* p, double& v) { return kyedGetReal(p, &v); };
  const auto angle = [](const wchar_t* p, double& v) { return kyedGetAngle(nullptr, p, &v); };
  const auto rawAngle = [](const wchar_t* p, double& v) { return kyedGetOrient(nullptr, p, &v); };
  int status = angular ? askValue(kStrAngleIncrement, kPositive, increment, angle)
                       : askValue(kStrDistanceIncrement, kPositive, increment, real);
  if (status != KyRt::kNorm) return status;
  // Only the range is repeated; the increment already accepted is kept.
  for (;;) {
    status = angular ? askValue(kStrAngleMinimum, 0, minimum, angle)
                     : askValue(kStrDistanceMinimum, 0, minimum, real);
    if (status != KyRt::kNorm) return status;
    status = angular ? askValue(kStrAngleMaximum, 0, maximum, rawAngle)
                     : askValue(kStrDistanceMaximum, 0, maximum, real);
    // The maximum must be strictly greater: 5 to 5 is refused and asked again, 5 to 6 is accepted.
    if (status != KyRt::kNorm || maximum > minimum) return status;
    // A range without room for a step is asked again from its minimum.
    const CString refusal = kyAeLoadString(kStrValueRangeEmpty);
    kyedPrompt(refusal);
  }
}

// Without an edited document or a readable graph there is nothing to compare with, and the label
// counts as unique.
bool kyAeIsPropertyLabelUnique(const wchar_t* label) {
  KyElementSetMgrImp* edit = kyAeElementSetMgr(kyAeCurrentDocument());
  if (!edit) return true;
  KyDbObjectPointer<KyDbEvalGraph> graph(edit->graphId(), KyDb::kForRead);
  if (graph.openStatus() != Zelv::eOk) return true;
  return KyDbBlockParameter::isPropertyLabelUnique(graph.object(), label);
}

int kyAeEditBaseLocation(KyDbBlockParameterEntity* ent) {
  if (!ent || !(ent->isKindOf(KyDbBlockLinearParameterEntity::desc()) ||
                ent->isKindOf(KyDbBlockPolarParameterEntity::desc())))
    return KyRt::kError;
  // The cast relies on the class test above, which lets through only linear and polar entities and
  // those derived from them.
  auto* twoPoint = static_cast<KyDbBlock2PtParameterEntity*>(ent);
  const CString shown = kyAeLoadString(twoPoint->baseLocation() == 1 ? kStrParamMidpointDefault
                                                                     : kStrParamStartpointDefault);
  CString keyword;
  const int status =
      kyAeGetKeyword(keyword, kStrParamBaseLocation, kKwParamBaseLocation, false, shown);
  // Enter keeps the current location, which the question showed as its default, and reports
  // success so that the point question goes on.
  if (status == KyRt::kNone) return KyRt::kNorm;
  if (status != KyRt::kNorm) return status;
  if (keyword.CompareNoCase(L"Startpoint") == 0) (void)twoPoint->setBaseLocation(0);
  if (keyword.CompareNoCase(L"Midpoint") == 0) (void)twoPoint->setBaseLocation(1);
  return KyRt::kNorm;
}

// The editor's visibility manager keeps no states yet, so the edited graph is what tells whether
// the block has its visibility parameter; a document without that manager is no edit to add to.
int kyAeCheckSingleVisibilityParameter(const wchar_t* localName) {
  // The comparison uses the localised name, which is why step() converts the keyword before
  // calling. Any other type passes without the graph being opened.
  if (!isLocalName(localName, kStrParamVisibility)) return KyRt::kNorm;
  KyAeDocState* state = KyAeDocStateMgr::docState(kyAeCurrentDocument());
  // This failure prints nothing; a message appears only when a second parameter is actually found.
  if (!state || !state->visMgr()) return KyRt::kFail;
  return refuseSecondParameter(KyDbBlockVisibilityParameter::desc(), kStrSecondVisibilityParameter);
}

// Needs no visibility manager, only the edited graph. If that graph cannot be read, the answer is
// kFail as well, so step() refuses the type.
int kyAeCheckSingleBasepointParameter(const wchar_t* localName) {
  if (!isLocalName(localName, kStrParamBase)) return KyRt::kNorm;
  return refuseSecondParameter(KyDbBlockBasepointParameter::desc(), kStrSecondBasepointParameter);
}
