// The key-point cursor of a prompt: a point monitor of the document while the prompt asks
// which key point of a parameter an action follows. It offers the start point, which is also
// the key point nearest to any cursor position.
#pragma once

#include <cstdint>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyge.h"

#include "editor/prompt/KyAeKeywordTables.h"

class KyAeKeyPointHelper : public KyEdInputPointMonitor {
 public:
  KyAeKeyPointHelper(KyApDocument* doc, KyDbObjectId parameterId, const KyGePoint3d& pickPoint);
  ~KyAeKeyPointHelper() override;
  KyAeKeyPointHelper(const KyAeKeyPointHelper&) = delete;
  KyAeKeyPointHelper& operator=(const KyAeKeyPointHelper&) = delete;

  void unregister();
  bool registered() const { return registered_; }
  std::uint32_t currentKeyPoint() const { return current_; }
  std::uint32_t nearestKeyPoint(const KyGePoint3d& p) const;
  void resetDisplay() { shown_ = kKyAeKeyPointNone; }
  void showKeyPoint(std::uint32_t keyPoint) { current_ = shown_ = keyPoint; }
  std::uint32_t shownKeyPoint() const { return shown_; }

 private:
  KyApDocument* doc_;
  KyDbObjectId parameterId_;
  KyGePoint3d pickPoint_;
  std::uint32_t current_ = kKyAeKeyPointStart;
  std::uint32_t shown_ = kKyAeKeyPointNone;
  bool registered_ = false;
};
