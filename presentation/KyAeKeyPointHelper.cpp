#include "presentation/KyAeKeyPointHelper.h"

KyAeKeyPointHelper::KyAeKeyPointHelper(KyApDocument* doc, KyDbObjectId parameterId,
                                       const KyGePoint3d& pickPoint)
    : doc_(doc), parameterId_(parameterId), pickPoint_(pickPoint) {
  registered_ = doc_ && doc_->inputPointManager()->addPointMonitor(this) == Zelv::eOk;
}

// A monitor must not outlive its registration: the document would call into freed memory.
KyAeKeyPointHelper::~KyAeKeyPointHelper() {
  unregister();
}

void KyAeKeyPointHelper::unregister() {
  if (registered_ && doc_) doc_->inputPointManager()->removePointMonitor(this);
  registered_ = false;
}

std::uint32_t KyAeKeyPointHelper::nearestKeyPoint(const KyGePoint3d&) const {
  return current_;
}
