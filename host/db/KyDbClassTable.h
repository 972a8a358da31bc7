// The runtime classes of a part of the database, declared as one table: registered in order
// (parents before their children) when the part starts, and taken out in the reverse order
// when it ends.
#pragma once

#include <cstddef>

#include "ky/kyrx.h"

struct KyDbClassDef {
  const wchar_t* name;
  const wchar_t* parent;
  KyRxPseudoConstructor maker;  // null for a class whose objects are never made by its name
  KyRxClass** slot;
};

template <class T>
KyRxObject* kydbMakeObject() {
  return new T();
}

// A class whose objects a drawing holds: reading one makes them by the class's name.
template <class T>
constexpr KyDbClassDef kydbClassWithMaker(const wchar_t* name, const wchar_t* parent) {
  return {name, parent, &kydbMakeObject<T>, &T::gpDesc};
}

// A class whose objects are never made by its name.
template <class T>
constexpr KyDbClassDef kydbClassWithoutMaker(const wchar_t* name, const wchar_t* parent) {
  return {name, parent, nullptr, &T::gpDesc};
}

void kydbRegisterClasses(const KyDbClassDef* defs, std::size_t count);
void kydbUnregisterClasses(const KyDbClassDef* defs, std::size_t count);

template <std::size_t N>
void kydbRegisterClasses(const KyDbClassDef (&defs)[N]) {
  kydbRegisterClasses(defs, N);
}
template <std::size_t N>
void kydbUnregisterClasses(const KyDbClassDef (&defs)[N]) {
  kydbUnregisterClasses(defs, N);
}
