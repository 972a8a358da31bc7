// Block properties of the edited block in the host's property palette: one manager for the
// module, started with the module's reactors and stopped before they go.
#pragma once

#include "ky/kytypes.h"

class KyAeBlockPropertyManager {
 public:
  void start() { started_ = true; }
  void stop() { started_ = false; }
  bool isStarted() const { return started_; }

 private:
  KyArray<void*> items_{0, 8};
  bool started_ = false;
};
