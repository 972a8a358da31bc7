#include "db/KyDbClassTable.h"

void kydbRegisterClasses(const KyDbClassDef* defs, std::size_t count) {
  // A class already present belongs to someone else; the part's own stays unusable rather than
  // borrowing it, and the clash is on record as a diagnostic.
  for (std::size_t i = 0; i < count; ++i)
    *defs[i].slot =
        newKyRxClass(defs[i].name, defs[i].parent, 0, 0, 0, defs[i].maker, nullptr, nullptr);
  kyrxBuildClassHierarchy();
}

void kydbUnregisterClasses(const KyDbClassDef* defs, std::size_t count) {
  // Children before their parents.
  for (std::size_t i = count; i-- > 0;) {
    if (*defs[i].slot) deleteKyRxClass(*defs[i].slot);
    *defs[i].slot = nullptr;
  }
}
