/*
 * Finds the default name of a block element by looking up its exact class in one of two tables,
 * one for actions and one for parameters, and loading the string whose resource id the matching
 * row holds.
 */
#include "authoring/param/KyAeDefaultElementName.h"

#include "ky/kydbdyn.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"

#include "KyAeResIdsParams.h"
#include "editor/frame/KyAeResourceScope.h"

using namespace KyAeRes;

namespace {

// Keeps the function that answers the class rather than its result, so the descriptors are fetched
// at lookup and not while static data is being initialised.
struct NameRow {
  KyRxClass* (*cls)();
  unsigned id;
};

const NameRow kActionNames[] = {
    {&KyDbBlockMoveAction::desc, kStrNameMoveAction},
    {&KyDbBlockScaleAction::desc, kStrNameScaleAction},
    {&KyDbBlockStretchAction::desc, kStrNameStretchAction},
    {&KyDbBlockPolarStretchAction::desc, kStrNamePolarStretchAction},
    {&KyDbBlockRotateAction::desc, kStrNameRotateAction},
    {&KyDbBlockArrayAction::desc, kStrNameArrayAction},
    {&KyDbBlockLookupAction::desc, kStrNameLookupAction},
    {&KyDbBlockFlipAction::desc, kStrNameFlipAction},
};

const NameRow kParameterNames[] = {
    {&KyDbBlockPointParameter::desc, kStrNamePointParameter},
    {&KyDbBlockLinearParameter::desc, kStrNameLinearParameter},
    {&KyDbBlockPolarParameter::desc, kStrNamePolarParameter},
    {&KyDbBlockXYParameter::desc, kStrNameXYParameter},
    {&KyDbBlockRotationParameter::desc, kStrNameRotationParameter},
    {&KyDbBlockFlipParameter::desc, kStrNameFlipParameter},
    {&KyDbBlockAlignmentParameter::desc, kStrNameAlignmentParameter},
    {&KyDbBlockVisibilityParameter::desc, kStrNameVisibilityParameter},
    {&KyDbBlockLookupParameter::desc, kStrNameLookupParameter},
    {&KyDbBlockBasepointParameter::desc, kStrNameBasepointParameter},
    {&KyDbBlockPropertiesTable::desc, kStrNamePropertiesTable},
    {&KyDbBlockUserParameter::desc, kStrNameUserParameter},
};

// Compares descriptor pointers, so a derived class does not match its parent's row and row order
// has no effect. Zero means no row matched, so no row may use 0 as its id.
template <size_t N>
unsigned nameIdOf(const KyRxClass* cls, const NameRow (&rows)[N]) {
  for (const NameRow& row : rows)
    if (row.cls() == cls) return row.id;
  return 0;
}

}  // namespace

CString kyAeDefaultElementName(const KyDbBlockElement* element) {
  if (!element) return CString();
  unsigned id = 0;
  // isKindOf only picks the table, while isA supplies the exact class to look up. An action or
  // parameter missing from its table leaves id at 0 and ends in an empty name.
  if (element->isKindOf(KyDbBlockAction::desc())) id = nameIdOf(element->isA(), kActionNames);
  if (element->isKindOf(KyDbBlockParameter::desc())) id = nameIdOf(element->isA(), kParameterNames);
  return id != 0 ? kyAeLoadString(id) : CString();
}
