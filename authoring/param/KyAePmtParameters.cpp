/*
 * Runs the placement dialogue of each concrete parameter kind, one question per call of step(),
 * with steps_ choosing the question. The first point goes into entity_, any drags that follow work
 * through a jig in jig_ that borrows the same entity, and the last step settles the grip count. A
 * step number outside a kind's switch gives kError, as does a missing entity. The label,
 * description and value-set editors write straight into the entity they are given; each passes a
 * list of questions to a shared helper, so the indices and order of that list must match the
 * entity's own.
 */
#include "authoring/param/KyAePmtParameters.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "ky/kydbdynsvc.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"
#include "ky/kyformat.h"

#include "KyAeResIds.h"
#include "KyAeResIdsParams.h"
#include "authoring/param/KyAeParamUtil.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/prompt/KyAePromptInput.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilHost.h"

using namespace KyAeRes;

namespace {

// The cast is unchecked. It holds because the flip editor's list is the one that sets stateName,
// and editLabelFields tests the entity's class before it reads a field. Labels and state names are
// indexed separately, so index 0 can occur twice in one list.
const std::wstring& fieldText(const KyDbBlockParameterEntity* ent, const KyAeLabelField& f) {
  return f.stateName ? static_cast<const KyDbBlockFlipParameterEntity*>(ent)->stateName(f.index)
                     : ent->label(f.index);
}

// Same precondition as fieldText. The text is stored at once, so the fields asked later are
// compared with the new text.
Zelv::ErrorStatus setFieldText(KyDbBlockParameterEntity* ent, const KyAeLabelField& f,
                               const wchar_t* text) {
  return f.stateName ? static_cast<KyDbBlockFlipParameterEntity*>(ent)->setStateName(text, f.index)
                     : ent->setLabel(text, f.index);
}

// Asks each field in turn with its current text as default. Enter keeps a field and moves on;
// another status than 5100 ends the editor with it. A text is taken when no parameter of the
// graph has it as a label and it differs, case ignored, from every other field of the parameter.
int editLabelFields(KyDbBlockParameterEntity* ent, const KyRxClass* cls,
                    std::initializer_list<KyAeLabelField> fields) {
  // A null entity or one of another class counts as nothing to edit: no question is asked and the
  // answer is kNorm, whereas the two helpers below give kError for null.
  if (!ent || !ent->isKindOf(cls)) return KyRt::kNorm;
  for (const KyAeLabelField& field : fields) {
    // Kept outside the retry loop, so that a refused answer does not print the message again.
    if (field.messageBefore != 0) {
      const CString message = kyAeLoadString(field.messageBefore);
      kyutPrintf(L"%s", message.GetString());
    }
    for (;;) {
      const CString current(fieldText(ent, field).c_str());
      CString answer;
      const int status = kyAeGetString(answer, field.promptId, current);
      if (status == KyRt::kNone) break;
      // Fields answered before a cancel keep their new text; nothing is rolled back here.
      if (status != KyRt::kNorm) return status;
      bool repeats = false;
      // The other texts are read from the entity, so answers taken a moment ago count too. If a
      // polar parameter has the labels "Distance" and "Angle", typing "angle" for the first is
      // refused; swapping the two therefore needs a third text in between.
      for (const KyAeLabelField& other : fields)
        if (&other != &field && answer.CompareNoCase(fieldText(ent, other).c_str()) == 0)
          repeats = true;
      if (!repeats && kyAeIsPropertyLabelUnique(answer)) {
        if (setFieldText(ent, field, answer) != Zelv::eOk) return KyRt::kError;
        break;
      }
      // No break follows a refusal, so the same field is asked again with its unchanged text as
      // default.
      kyAePrintRefusal(kStrLabelInUse);
    }
  }
  return KyRt::kNorm;
}

// Asks each description in turn with an empty default and takes what is typed; Enter moves on.
// The answer is the last question's status.
int editDescriptions(KyDbBlockParameterEntity* ent, std::initializer_list<unsigned> prompts) {
  if (!ent) return KyRt::kError;
  int status = KyRt::kNorm;
  // Counts questions, not stored answers. For XY, Enter at the first question and a text at the
  // second store that text as description 1 and return kNorm; the other way round, description 0
  // is stored and the result is kNone.
  int index = 0;
  for (unsigned promptId : prompts) {
    CString text;
    status = kyAeGetString(text, promptId, L"");
    if (status == KyRt::kNorm && ent->setDescription(text, index) != Zelv::eOk) return KyRt::kError;
    if (status != KyRt::kNorm && status != KyRt::kNone) return status;
    ++index;
  }
  return status;
}

// One question of editValueSets. Its place in the list is the index of the value set it fills, so
// reordering a list would store the answers in the wrong sets.
struct ValueSetField {
  unsigned promptId;
  bool angular;
};

// Fills a new value set per field, in the parameter's value-set order, and hands each to the
// entity. Angular sets run as the drawing's ANGDIR says. A cancel ends the editor at once; the
// answer is the last set's status.
int editValueSets(KyDbBlockParameterEntity* ent, std::initializer_list<ValueSetField> fields) {
  if (!ent) return KyRt::kError;
  int status = KyRt::kNorm;
  int index = 0;
  for (const ValueSetField& field : fields) {
    // A fresh set for each question, so that no range or list carries over from the previous one.
    KyDbBlockParamValueSet set;
    if (field.angular) {
      // The direction has to be in the set before the question is asked, since kyAeGetValueSet
      // works on this same object. Without a working database it is 0.
      KyDbDatabase* db = KyAeUtil::workingDb();
      set.setAngDir(db ? db->angdir() : 0);
    }
    status = kyAeGetValueSet(&set, field.promptId, field.angular);
    // A status other than kNorm leaves the entity's set at this index as it was. Apart from a
    // cancel, the loop then goes on to the next set.
    if (status == KyRt::kNorm && ent->setValueSet(set, index) != Zelv::eOk) return KyRt::kError;
    if (status == KyRt::kCancel) return status;
    ++index;
  }
  return status;
}

// Replaces whatever jig the prompt held with a new one of the given type, so stage and keywords
// set on the old jig are gone. The jig gets the bare entity pointer and must not outlive it.
// Without an entity the old jig stays.
template <class Jig>
bool makeJig(std::unique_ptr<KyDbBlockParameterJig>& jig, KyDbBlockParameterEntity* ent) {
  if (!ent) return false;
  jig = std::make_unique<Jig>(KyAeUtil::workingDb(), ent);
  return true;
}

}  // namespace

// ---- Alignment ------------------------------------------------------------------------------

bool KyAePmtParameterAlignment::createJig() {
  if (!makeJig<KyDbBlockAlignmentParameterJig>(jig_, entity_.get())) return false;
  auto* jig = static_cast<KyDbBlockAlignmentParameterJig*>(jig_.get());
  // Type 1 is perpendicular, as alignmentDirection reads it. beginJig comes through here, so
  // settings that should last must be made after it.
  jig->setAlignmentType(1);
  jig->setKeywords(CString());
  return true;
}

int KyAePmtParameterAlignment::step() {
  if (!entity_) return KyRt::kError;
  switch (steps_) {
    case 0:
      // The preset gives the entity a direction before the drag: a base point of (2, 3, 0) gets
      // the end point (2, 4, 0).
      return getPointAndPreset(kStrParamAlignmentBase, kKwParamAlignmentOptions);
    case 1:
      return alignmentDirection();
    case 2:
      // The count is fixed at one grip, so there is nothing to ask.
      return setGripCount(1) ? KyRt::kNorm : KyRt::kError;
    default:
      return KyRt::kError;
  }
}

// Drags the direction and lets the user change the alignment type on the way. Both a keyword and
// Enter leave the drag for the type question, after which the drag resumes with the chosen type; a
// point or another status ends the step.
int KyAePmtParameterAlignment::alignmentDirection() {
  KyAeResourceScope resources;
  auto* ent = KyDbBlockAlignmentParameterEntity::cast(entity_.get());
  if (!ent) return KyRt::kError;
  const CString perpendicular = kyAeLoadString(kStrAlignPerpendicular);
  const CString other = kyAeLoadString(kStrAlignTangent);
  // A lambda rather than a fixed string, so that the default of each type question reflects the
  // entity's type at that moment.
  const auto currentName = [&] { return ent->alignmentType() == 1 ? perpendicular : other; };
  const CString format = kyAeLoadString(kStrAlignCurrentType);
  kyutPrintf(L"%s", kyFormat(format.GetString(), currentName().GetString()).c_str());
  CString prompt;
  if (kyAeInitPrompt(prompt, kStrParamAlignmentDirection, 0, nullptr, true) != KyRt::kNorm ||
      !beginJig())
    return KyRt::kError;
  auto* jig = static_cast<KyDbBlockAlignmentParameterJig*>(jig_.get());
  // Must follow beginJig, because createJig has just given the new jig an empty keyword list.
  jig->setKeywords(kyAeLoadString(kKwAlignDrag));
  for (;;) {
    const int status = dragJig(prompt);
    if (status != KyRt::kKeyword && status != KyRt::kNone) return status;
    CString answer;
    const int asked =
        kyAeGetKeyword(answer, kStrAlignTypePrompt, kKwAlignType, false, currentName());
    // An answer of "Perpendicular" in any case sets type 1, and every other keyword sets 0. Enter
    // takes the type the entity holds, which is the default shown; a cancel or error ends the step
    // with that status.
    if (asked == KyRt::kNorm)
      jig->setAlignmentType(answer.CompareNoCase(L"Perpendicular") == 0 ? 1 : 0);
    else if (asked == KyRt::kNone)
      jig->setAlignmentType(ent->alignmentType());
    else
      return asked;
  }
}

// ---- Point ----------------------------------------------------------------------------------

bool KyAePmtParameterPoint::createJig() {
  return makeJig<KyDbBlockPointParameterJig>(jig_, entity_.get());
}

int KyAePmtParameterPoint::step() {
  if (!entity_) return KyRt::kError;
  switch (steps_) {
    case 0:
      return getPoint(kStrParamPointLocation, kKwParamPointOptions);
    case 1:
      return dragWithPrompt(kStrParamLabelLocation);
    case 2:
      return gripCountStep(kStrParamGripsOne, 1, 1);
    default:
      return KyRt::kError;
  }
}

int KyAePmtParameterPoint::editLabel(KyDbBlockParameterEntity* ent) {
  return editLabelFields(ent, KyDbBlockPointParameterEntity::desc(), {{kStrPointLabel, false, 0}});
}

int KyAePmtParameterPoint::editDescription(KyDbBlockParameterEntity* ent) {
  return editDescriptions(ent, {kStrParamDescription});
}

// ---- Base point -----------------------------------------------------------------------------

int KyAePmtParameterBasepoint::step() {
  if (!entity_) return KyRt::kError;
  switch (steps_) {
    case 0:
      // The one kind here that passes no option keywords with its first point; it also gets no
      // grips and asks no count.
      return getPoint(kStrParamBasepointLocation, 0);
    case 1:
      return setGripCount(0) ? KyRt::kNorm : KyRt::kError;
    default:
      return KyRt::kError;
  }
}

// ---- Linear and polar -------------------------------------------------------------------------

bool KyAePmtParameterLinear::createJig() {
  return makeJig<KyDbBlockLinearParameterJig>(jig_, entity_.get());
}

// The polar parameter asks its start point as the linear one does, with the linear option list:
// it is the one kind beside the linear one that takes the Base option.
int KyAePmtParameterLinear::linearStep() {
  if (!entity_) return KyRt::kError;
  switch (steps_) {
    case 0:
      return getPointAndPreset(kStrParamStartPoint, kKwParamLinearOptions);
    case 1:
      return dragPlanarWithPrompt(kStrParamEndPoint);
    case 2:
      return dragLabelStage();
    case 3:
      // Enter gives two grips, which is also the most allowed.
      return gripCountStep(kStrParamGripsTwo, 2, 2);
    default:
      return KyRt::kError;
  }
}

int KyAePmtParameterLinear::step() {
  return linearStep();
}

int KyAePmtParameterLinear::editLabel(KyDbBlockParameterEntity* ent) {
  return editLabelFields(ent, KyDbBlockLinearParameterEntity::desc(),
                         {{kStrLinearLabel, false, 0}});
}

int KyAePmtParameterLinear::editDescription(KyDbBlockParameterEntity* ent) {
  return editDescriptions(ent, {kStrParamDescription});
}

int KyAePmtParameterLinear::editBase(KyDbBlockParameterEntity* ent) {
  return kyAeEditBaseLocation(ent);
}

int KyAePmtParameterLinear::editValueSet(KyDbBlockParameterEntity* ent) {
  // The cast serves as a test of the kind: another entity is refused with kError before any
  // question appears.
  if (!KyDbBlockLinearParameterEntity::cast(ent)) return KyRt::kError;
  return editValueSets(ent, {{kStrLinearValueSet, false}});
}

bool KyAePmtParameterPolar::createJig() {
  return makeJig<KyDbBlockPolarParameterJig>(jig_, entity_.get());
}

int KyAePmtParameterPolar::editLabel(KyDbBlockParameterEntity* ent) {
  return editLabelFields(ent, KyDbBlockPolarParameterEntity::desc(),
                         {{kStrPolarDistanceLabel, false, 0}, {kStrPolarAngleLabel, false, 1}});
}

int KyAePmtParameterPolar::editValueSet(KyDbBlockParameterEntity* ent) {
  if (!KyDbBlockPolarParameterEntity::cast(ent)) return KyRt::kError;
  // Set 0 is the distance and set 1 the angle, matching the label indices above. The true marks
  // the second as angular, so it gets the drawing's angle direction.
  return editValueSets(ent, {{kStrPolarDistanceValueSet, false}, {kStrPolarAngleValueSet, true}});
}

// ---- XY ---------------------------------------------------------------------------------------

bool KyAePmtParameterXY::createJig() {
  return makeJig<KyDbBlockXYParameterJig>(jig_, entity_.get());
}

int KyAePmtParameterXY::step() {
  if (!entity_) return KyRt::kError;
  switch (steps_) {
    case 0:
      return getPointAndPreset(kStrParamBasePoint, kKwParamTwoPointOptions);
    case 1:
      return oppositeCorner();
    case 2:
      // Up to four grips may be asked for, but Enter gives one.
      return gripCountStep(kStrParamGripsFour, 1, 4);
    default:
      return KyRt::kError;
  }
}

// The corner is dragged with ORTHOMODE off, so that it may lie anywhere off the base point's
// axes; the user's setting is put back on every path.
int KyAePmtParameterXY::oppositeCorner() {
  const std::optional<short> ortho = KyAeUtil::readVarAs<short>(L"ORTHOMODE");
  // Without a value to put back, the variable is not touched at all.
  if (!ortho) return KyRt::kError;
  const auto setOrtho = [](short value) {
    KyResBuf rb;
    rb.restype = KyRb::kShort;
    rb.resval.rint = value;
    kyedSetVar(L"ORTHOMODE", &rb);
  };
  // The destructor runs after the drag has produced its return value, so the drag still sees 0.
  // The lambda refers to ortho and setOrtho, which must therefore be declared before the guard.
  // With ORTHOMODE at 1 the sequence is 1, 0 during the drag, then 1 again; a change the user
  // makes during the drag is overwritten too.
  struct Restore {
    std::function<void()> put;
    ~Restore() { put(); }
  } restore{[&] { setOrtho(*ortho); }};
  setOrtho(0);
  return dragPlanarWithPrompt(kStrParamEndPoint);
}

int KyAePmtParameterXY::editLabel(KyDbBlockParameterEntity* ent) {
  return editLabelFields(ent, KyDbBlockXYParameterEntity::desc(),
                         {{kStrXLabel, false, 0}, {kStrYLabel, false, 1}});
}

int KyAePmtParameterXY::editDescription(KyDbBlockParameterEntity* ent) {
  return editDescriptions(ent, {kStrXDescription, kStrYDescription});
}

int KyAePmtParameterXY::editValueSet(KyDbBlockParameterEntity* ent) {
  if (!KyDbBlockXYParameterEntity::cast(ent)) return KyRt::kError;
  return editValueSets(ent, {{kStrXValueSet, false}, {kStrYValueSet, false}});
}

// ---- Rotation ---------------------------------------------------------------------------------

bool KyAePmtParameterRotation::createJig() {
  return makeJig<KyDbBlockRotationParameterJig>(jig_, entity_.get());
}

KyDbBlockRotationParameterJig* KyAePmtParameterRotation::rotationJig() const {
  return static_cast<KyDbBlockRotationParameterJig*>(jig_.get());
}

int KyAePmtParameterRotation::step() {
  if (!entity_) return KyRt::kError;
  switch (steps_) {
    case 0:
      return getPointAndPreset(kStrParamBasePoint, kKwParamTwoPointOptions);
    case 1:
      return radius();
    case 2:
      return angles();
    case 3:
      return labelLocation();
    case 4:
      return gripCountStep(kStrParamGripsOne, 1, 1);
    default:
      return KyRt::kError;
  }
}

// The prompt is built first, so a failure there makes no jig. Stage and update apply to the jig
// beginJig has just made.
int KyAePmtParameterRotation::radius() {
  CString prompt;
  if (kyAeInitPrompt(prompt, kStrParamRotationRadius, 0, nullptr, true) != KyRt::kNorm ||
      !beginJig())
    return KyRt::kError;
  jig_->setStage(0);
  jig_->update();
  return dragPlanarPoint(prompt);
}

// Drags the rotation angle, with a keyword that switches to the base angle and back. beginJig
// replaces the jig of the radius step, so keywords and stage are set anew.
int KyAePmtParameterRotation::angles() {
  KyAeResourceScope resources;
  const CString angleFormat = kyAeLoadString(kStrParamRotationAngle);
  const CString keywords = kyAeLoadString(kKwParamRotationAngle);
  const CString baseFormat = kyAeLoadString(kStrParamBaseAngle);
  if (angleFormat.IsEmpty() || keywords.IsEmpty() || baseFormat.IsEmpty() || !beginJig())
    return KyRt::kError;
  const std::wstring anglePrompt = kyFormat(angleFormat.GetString());
  const std::wstring basePrompt = kyFormat(baseFormat.GetString());
  KyDbBlockRotationParameterJig* jig = rotationJig();
  jig->setKeywords(keywords);
  // A keyword at stage 1 leads to stage 2, and a point or keyword there leads back to stage 1.
  // Keyword, base angle, rotation angle thus runs stages 1, 2, 1 and returns kNorm. Enter at
  // either stage ends the step with kNone.
  for (;;) {
    jig->setStage(1);
    const int status = dragJig(anglePrompt.c_str());
    if (status != KyRt::kKeyword) return status;
    jig->setStage(2);
    const int base = dragJig(basePrompt.c_str());
    if (base != KyRt::kNorm && base != KyRt::kKeyword) return base;
  }
}

int KyAePmtParameterRotation::labelLocation() {
  // Uses the jig left by the angles step, whose two angles decide whether the label is asked;
  // without that jig the step fails.
  KyDbBlockRotationParameterJig* jig = rotationJig();
  if (!jig) return KyRt::kError;
  // With equal angles, such as 0 and 0, the question is skipped and kNorm lets the placement go
  // on. A script or LISP routine is still asked, so the answers it must supply do not depend on
  // the angles. The comparison is exact, without tolerance.
  if (jig->baseAngle() == jig->rotationAngle() && !KyAeUtil::isScriptOrLispActive())
    return KyRt::kNorm;
  jig->setStage(3);
  return dragWithPrompt(kStrParamLabelLocation);
}

int KyAePmtParameterRotation::editLabel(KyDbBlockParameterEntity* ent) {
  return editLabelFields(ent, KyDbBlockRotationParameterEntity::desc(),
                         {{kStrRotationLabel, false, 0}});
}

int KyAePmtParameterRotation::editDescription(KyDbBlockParameterEntity* ent) {
  return editDescriptions(ent, {kStrParamDescription});
}

int KyAePmtParameterRotation::editValueSet(KyDbBlockParameterEntity* ent) {
  if (!KyDbBlockRotationParameterEntity::cast(ent)) return KyRt::kError;
  // The one set is angular, so it follows the drawing's angle direction.
  return editValueSets(ent, {{kStrRotationValueSet, true}});
}

// ---- Flip -------------------------------------------------------------------------------------

bool KyAePmtParameterFlip::createJig() {
  return makeJig<KyDbBlockFlipParameterJig>(jig_, entity_.get());
}

int KyAePmtParameterFlip::step() {
  if (!entity_) return KyRt::kError;
  switch (steps_) {
    case 0:
      return getPoint(kStrParamFlipBase, kKwParamFlipOptions);
    case 1:
      return dragPlanarWithPrompt(kStrParamFlipEnd);
    case 2:
      return dragLabelStage();
    case 3:
      return gripCountStep(kStrParamGripsOne, 1, 1);
    default:
      return KyRt::kError;
  }
}

int KyAePmtParameterFlip::editLabel(KyDbBlockParameterEntity* ent) {
  // One label, then the two state names, with the message printed ahead of the first state name.
  // The three must differ from one another, and a state name is also refused when a parameter of
  // the graph has it as a label.
  return editLabelFields(ent, KyDbBlockFlipParameterEntity::desc(),
                         {{kStrFlipLabel, false, 0},
                          {kStrFlipStateNotFlipped, true, 0, kStrFlipStatesFollow},
                          {kStrFlipStateFlipped, true, 1}});
}

int KyAePmtParameterFlip::editDescription(KyDbBlockParameterEntity* ent) {
  return editDescriptions(ent, {kStrParamDescription});
}

// ---- Visibility, lookup, properties table ------------------------------------------------------

int KyAePmtParameterOnePointLabelled::step() {
  if (!entity_) return KyRt::kError;
  switch (steps_) {
    case 0:
      return getPoint(kStrParamOnePointLocation, kKwParamOnePointOptions);
    case 1:
      return gripCountStep(kStrParamGripsOne, 1, 1);
    default:
      return KyRt::kError;
  }
}

int KyAePmtParameterOnePointLabelled::editDescription(KyDbBlockParameterEntity* ent) {
  return editDescriptions(ent, {kStrParamDescription});
}

int KyAePmtParameterVisibility::editLabel(KyDbBlockParameterEntity* ent) {
  return editLabelFields(ent, KyDbBlockVisibilityParameterEntity::desc(),
                         {{kStrVisibilityLabel, false, 0}});
}

int KyAePmtParameterLookup::editLabel(KyDbBlockParameterEntity* ent) {
  return editLabelFields(ent, KyDbBlockLookupParameterEntity::desc(),
                         {{kStrLookupLabel, false, 0}});
}

// Same sequence as the labelled one-point kinds, with its own location prompt and option list.
int KyAePmtBlockPropertiesTable::step() {
  if (!entity_) return KyRt::kError;
  switch (steps_) {
    case 0:
      return getPoint(kStrParamTableLocation, kKwParamTableOptions);
    case 1:
      return gripCountStep(kStrParamGripsOne, 1, 1);
    default:
      return KyRt::kError;
  }
}
