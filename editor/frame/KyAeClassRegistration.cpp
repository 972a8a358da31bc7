#include "editor/frame/KyAeClassRegistration.h"

void kyAeRegisterClass(KyRxClass*& held, const KyAeClassSpec& spec) {
  KyRxObject* found = kyrxClassDictionary()->at(spec.name);
  if (held) {
    if (found == held) return;
    if (found) kyrx_abort(L"Class mismatch");
    held = nullptr;  // the dictionary lost it: make the class anew
  } else if (found) {
    // Another class already answers to the name; taking it for ours would make every cast of
    // the module's objects go through a foreign descriptor.
    kyrx_abort(L"Class mismatch");
  }
  held = newKyRxClass(spec.name, spec.parentName, spec.dwgVersion, spec.maintVersion,
                      spec.proxyFlags, spec.pseudoConstructor, spec.dxfName, spec.appName);
}

void kyAeRemoveClass(KyRxClass*& held, const wchar_t* name) {
  // Only the object the module made goes; a class that someone else put under the same name is
  // not the module's to delete.
  if (!held) return;
  if (kyrxClassDictionary()->at(name) == held)
    deleteKyRxClass(held);
  else
    delete held;
  held = nullptr;
}
