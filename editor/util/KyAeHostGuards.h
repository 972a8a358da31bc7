// Scoped owners of what the host's command line hands out: a selection set is freed and a
// result-buffer chain released on every path out of the scope that holds it.
#pragma once

#include <memory>

#include "ky/kyedinput.h"
#include "ky/kytypes.h"

// A selection set that kyedSSGet fills; an empty name is none.
class KyAeSelectionSet {
 public:
  KyAeSelectionSet() = default;
  ~KyAeSelectionSet() { free(); }
  KyAeSelectionSet(const KyAeSelectionSet&) = delete;
  KyAeSelectionSet& operator=(const KyAeSelectionSet&) = delete;

  bool held() const { return name[0] || name[1]; }
  void free() {
    if (held()) kyedSSFree(name);
    name[0] = name[1] = 0;
  }
  // Members of the set; 0 for none or when the host cannot tell.
  int length() const {
    int n = 0;
    if (!held() || kyedSSLength(name, &n) != KyRt::kNorm) return 0;
    return n;
  }

  KyEName name = {0, 0};
};

struct KyAeResBufRelease {
  void operator()(KyResBuf* rb) const { kyutRelRb(rb); }
};
// A result-buffer chain made by the host (kyutNewRb, kyedSSGetFirst, ...), released whole.
using KyAeResBufChain = std::unique_ptr<KyResBuf, KyAeResBufRelease>;
