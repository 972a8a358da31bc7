/*
 * Registers the undo marker's runtime class and removes it again; both work through gpDesc, so
 * registration comes first.
 */
#include "editor/KyAeEditorObj.h"

#include "editor/KyAeClassRegistration.h"

KY_RX_DEFINE_MEMBERS(KyAeEditorObj)

void KyAeEditorObj::registerClass() {
  kyAeRegisterClass(gpDesc, {L"KyAeEditorObj", L"KyDbObject", 31, 8, 1024,
                             &KyAeEditorObj::pseudoConstructor, L"KYAECUSTOBJ", L"KyAeEditorObj"});
}

void KyAeEditorObj::removeClass() {
  kyAeRemoveClass(gpDesc, L"KyAeEditorObj");
}
