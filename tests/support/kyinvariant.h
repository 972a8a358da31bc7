// The invariant of the block editor's road, checked after every command in tests: the drawing's
// own model-space content exists exactly once - in the record that model space's recovery marker
// names while an edit is marked, in model space or (while the editor shows an unmarked edit of
// "*Model_Space") in its one stash otherwise - no live entity is owned by an erased record, and
// the editor added no live anonymous record other than its stash.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ky/kydb.h"
#include "ky/kyed.h"

namespace kytest {

class InvariantChecker {
 public:
  // Takes the drawing's own content (model space now) and the live anonymous records as the
  // baseline the checks compare against.
  void arm(const KyDbDatabase* db);
  bool armed() const { return db_ != nullptr; }
  const KyDbDatabase* database() const { return db_; }
  // The drawing's own content as taken.
  const std::vector<std::wstring>& ownContent() const { return own_; }
  // A new own content, the anonymous baseline kept.
  void rebase(std::vector<std::wstring> own) { own_ = std::move(own); }

  // The violations, each a sentence; empty when the invariant holds. editorOpen tells whether
  // the document shows the editor (BLOCKEDITOR), which lets an unmarked edit keep one stash.
  // Without ownContent the drawing's own content is not compared (an ordinary command outside
  // an edit may change it).
  std::vector<std::string> check(bool editorOpen, bool ownContent = true) const;

  // Whether model space carries a marker with a handle, i.e. an edit is marked.
  bool marked() const;
  // Whether live entities of erased records are looked for (on unless the host cannot erase a
  // record's entities with it, when every erased stash would trip it).
  void setCheckErasedOwners(bool on) { checkErasedOwners_ = on; }

 private:
  bool checkErasedOwners_ = true;
  const KyDbDatabase* db_ = nullptr;
  std::vector<std::wstring> own_;
  std::set<KyDbObjectId> anonymousBefore_;
};

// Runs the checker around every top-level command of the current document: the baseline is
// taken when a command starts outside an edit (no marker, and no edit left open by the command
// before) and checked when the command ends. The drawing's own content is compared after a
// command that started inside an edit or ended with one marked, and after the editor's commands
// and the drawing saves whatever their outcome; an ordinary command outside an edit may change
// it. A violation fails the running test, naming the command.
class InvariantListener : public KyEditorReactor {
 public:
  InvariantListener();
  ~InvariantListener() override;
  InvariantListener(const InvariantListener&) = delete;
  InvariantListener& operator=(const InvariantListener&) = delete;

  void commandWillStart(const wchar_t* cmd) override;
  void commandEnded(const wchar_t* cmd) override;
  void commandFailed(const wchar_t* cmd) override { commandEnded(cmd); }

  // The next command that ends changes the drawing's own content on purpose (a save of the
  // edited "*Model_Space"): its end takes a new baseline instead of checking.
  void expectOwnContentChange() { ownChangeExpected_ = true; }
  // Checks now, outside a command (after a drawing was opened, say); the violations.
  std::vector<std::string> checkNow(bool editorOpen);
  // Takes the baseline now from the current document's drawing.
  void rearm();
  int checksRun() const { return checks_; }

 private:
  InvariantChecker checker_;
  int depth_ = 0;
  bool startedEditing_ = false;
  bool endedEditing_ = false;  // the last command left an edit open
  bool erasedOwners_ = true;
  bool ownChangeExpected_ = false;
  int checks_ = 0;
};

// Whether the current document shows the editor (BLOCKEDITOR is 1).
bool editorOpen();
// Whether erasing a block record erases its entities too, tried in a scratch database.
bool hostErasesRecordContent();

}  // namespace kytest
