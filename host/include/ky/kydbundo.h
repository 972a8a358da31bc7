// The database's undo controller.
#pragma once

#include "ky/kydb.h"

// For now only the recording switch is real: callers that turn recording off around temporary
// records read it back and restore it. Marks, groups and undoing back to a mark answer
// eNotImplementedYet until the undo engine arrives (a later issue); nothing is recorded yet.
class KY_HOST_API KyDbUndoController {
 public:
  bool isRecording() const { return recording_; }
  void setRecording(bool on) { recording_ = on; }
  Zelv::ErrorStatus setMark(int kind = 4, int arg = 0);
  Zelv::ErrorStatus undoToMark(int kind = 1);
  Zelv::ErrorStatus beginGroup(const wchar_t* title = nullptr);
  Zelv::ErrorStatus endGroup();

 private:
  bool recording_ = true;
};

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
