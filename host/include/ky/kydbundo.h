// The database's undo controller (KyDbDatabase::undoController): groups of records per command,
// marks inside a command, the replay of whole groups that the host's UNDO and REDO run, and
// recording held off for a scope.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ky/kydb.h"

// The kinds of KyDbUndoController::control, the host's numbers.
namespace KyDbUndo {
constexpr int kUndoToMark = 1;  // undo back to the last mark or group begin, inside a group
constexpr int kMark = 4;
constexpr int kBeginGroup = 8;
constexpr int kEndGroup = 16;
}  // namespace KyDbUndo

// Records, in the order they were made, in the group of the running command:
// - the filed state of an object (its dwgOutFields through an undo filer, type 2), taken at
//   its first change in each open for write (not once per group), so that an object opened
//   twice in one command comes back through both states and its reactors hear each; a block's
//   entity list is held as a view of the list's shared log, not copied, so a block's state
//   costs the same whatever the block holds;
// - an object appended (undone by unappending it: it is erased and tells its reactors);
// - an object erased or unerased;
// - a change outside the objects, with the function that reverts it;
// - nested group bounds and marks.
// Replaying a group walks its records from the last to the first. Each filed state read back
// goes to the object at once, while it is open for write, and its reactors hear modifyUndone
// before the next record is replayed. What is changed meanwhile, the replay's own writes and
// those of the reactors, is recorded in the reverse group, which REDO replays the same way.
class KY_HOST_API KyDbUndoController {
 public:
  KyDbUndoController();
  ~KyDbUndoController();
  KyDbUndoController(const KyDbUndoController&) = delete;
  KyDbUndoController& operator=(const KyDbUndoController&) = delete;

  // Nothing is recorded while recording is off; what is changed then cannot be undone.
  bool isRecording() const;
  void setRecording(bool on);

  // By kind: 4 a mark, 1 undo back to the last mark or group begin, 8 group begin, 16 group end;
  // 3 for any other kind.
  Zelv::ErrorStatus control(int kind, int arg = 0);
  // A mark in the open group, also while recording is off (a mark records no change, and a
  // roll-back must still stop at it); eNotApplicable outside a group, eInvalidInput for another
  // kind. `mark`, when given, receives the mark's number (never 0; 0 when refused), by which a
  // roll-back finds its own mark whatever others set after it.
  Zelv::ErrorStatus setMark(int kind = KyDbUndo::kMark, int arg = 0, unsigned* mark = nullptr);
  // Takes back, inside the open group, what was recorded after its last mark or nested group
  // begin (the mark and a closed nested group go too; the begin of a nested group still open
  // stays). With neither, nothing was marked: nothing changes and the answer is eKeyNotFound.
  // What is taken back leaves nothing to redo.
  Zelv::ErrorStatus undoToMark(int kind = KyDbUndo::kUndoToMark);
  // The same back to the mark numbered `mark`: what came after it goes, marks set after it
  // included, and nothing before it. eKeyNotFound, changing nothing, when that mark stands in no
  // open group (never set, refused, or gone with an earlier roll-back or its group's end);
  // eInvalidOpenState when a nested group begun after it is still open.
  Zelv::ErrorStatus undoToMark(int kind, unsigned mark);
  // The first begin opens the group of a command; inner ones nest inside it. The outermost end
  // keeps the group when it recorded something, and then nothing is left to redo.
  Zelv::ErrorStatus beginGroup(const wchar_t* title = nullptr);
  Zelv::ErrorStatus endGroup();
  bool isGroupOpen() const;
  int groupDepth() const;  // 0 outside a group, 1 in a command's group, more when nested
  bool isUndoing() const;  // while a group is being replayed

  // Whole groups, for UNDO, U, REDO and MREDO; none of them may run inside a group. Each answers
  // how many groups it replayed; marks placed between groups are passed over and not counted.
  int undoGroups(int n);
  int redoGroups(int n);
  // Back to the last mark placed between groups (the mark goes too), or everything.
  int undoBack();
  Zelv::ErrorStatus placeMark();  // between groups; eInvalidOpenState inside one
  int undoCount() const;          // groups that can be undone, marks not counted
  int redoCount() const;
  // The title of the group that the next undo (or redo) replays; empty when none.
  std::wstring nextUndoTitle() const;
  std::wstring nextRedoTitle() const;
  // One line per group, newest first: "TITLE: image KyDbLine 2F, append KyDbCircle 30, ...".
  std::vector<std::wstring> describeUndo() const;
  std::vector<std::wstring> describeRedo() const;

  // For the database's own code: what an object's change is recorded as. Each answers whether
  // it was recorded (recording on, inside a group or a replay).
  bool recordImage(const KyDbObject* obj);
  bool recordAppend(const KyDbObject* obj);
  void recordErase(const KyDbObject* obj, bool wasErased);
  // A change of the drawing's document outside its objects (its window configuration): the
  // replay runs `revert`, which records its own reverse the same way. `what` names it in the
  // group's description.
  bool recordRevert(const std::wstring& what, std::function<void()> revert);
  // The drawing's content was replaced: the history refers to objects that are gone, so it is
  // dropped; the switch and an open group carry over.
  void takeOver(KyDbUndoController& old);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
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
