// Tells the registry whether a drag runs in its document, so that view changes during a drag
// defer their regeneration.
#pragma once

#include "ky/kyap.h"

class KyAeInputContextReactor : public KyEdInputContextReactor {
 public:
  void beginDragSequence(const wchar_t*) override { dragging_ = true; }
  void endDragSequence(int, const KyGePoint3d&) override { dragging_ = false; }
  bool isDragging() const { return dragging_; }

 private:
  bool dragging_ = false;
};
