/*
 * Reads and edits the dash lengths of a linetype record. The count has to be set first, because a
 * length can be written only at an index the count already covers.
 */
#include <cmath>

#include "ky/kydbsymtb.h"

namespace {
constexpr int kMaxDashes = 12;
}

Zelv::ErrorStatus KyDbLinetypeTableRecord::setNumDashes(int n) {
  if (n < 0 || n > kMaxDashes) return Zelv::eInvalidInput;
  assertWriteEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // Growing keeps the existing lengths and adds zeros; shrinking drops the last ones.
  dashes_.resize(static_cast<size_t>(n), 0.0);
  return Zelv::eOk;
}

double KyDbLinetypeTableRecord::dashLengthAt(int i) const {
  assertReadEnabled();
  return i >= 0 && i < numDashes() ? dashes_[static_cast<size_t>(i)] : 0.0;
}

Zelv::ErrorStatus KyDbLinetypeTableRecord::setDashLengthAt(int i, double length) {
  if (i < 0 || i >= numDashes() || !std::isfinite(length)) return Zelv::eInvalidInput;
  assertWriteEnabled();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  dashes_[static_cast<size_t>(i)] = length;
  return Zelv::eOk;
}
