// Undo recording held off for a scope.
#pragma once

#include "ky/kydb.h"

class KyDbUndoController;

// Switches recording off for a scope and puts back what it was.
class KY_HOST_API KyDbUndoRecordingOff {
 public:
  explicit KyDbUndoRecordingOff(KyDbDatabase* db);
  ~KyDbUndoRecordingOff();
  KyDbUndoRecordingOff(const KyDbUndoRecordingOff&) = delete;
  KyDbUndoRecordingOff& operator=(const KyDbUndoRecordingOff&) = delete;

 private:
  KyDbUndoController* ctl_;
  bool was_;
};
