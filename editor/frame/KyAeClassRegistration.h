// The module's rule for its runtime classes: a class object the module holds is kept while the
// host's class dictionary holds that same object, a different class under the name stops the
// host, and only objects the module made itself are ever deleted.
#pragma once

#include "ky/kyrx.h"

struct KyAeClassSpec {
  const wchar_t* name;
  const wchar_t* parentName;
  int dwgVersion = 0;
  int maintVersion = 0;
  int proxyFlags = 0;
  KyRxPseudoConstructor pseudoConstructor = nullptr;
  const wchar_t* dxfName = nullptr;
  const wchar_t* appName = nullptr;
};

// held is the class's descriptor slot (its gpDesc).
void kyAeRegisterClass(KyRxClass*& held, const KyAeClassSpec& spec);
void kyAeRemoveClass(KyRxClass*& held, const wchar_t* name);
