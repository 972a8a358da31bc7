// Block properties of the edited block in the host's property palette. The palette connection
// arrives with that feature; the manager now keeps its (empty) list and its flag.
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
