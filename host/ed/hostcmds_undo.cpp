// UNDO, U, REDO and MREDO: they replay whole groups of the current drawing's undo history and
// open no group of their own, so what they do can itself be redone or undone.
#include "ed/edstate.h"
#include "hostcmds_common.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "ky/kyedinput.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"

namespace KyHostCmds {
namespace {

KyDbUndoController* controller() {
  KyDbDatabase* db = kyedCurrentDatabase();
  return db ? kydbHostUndoController(db) : nullptr;
}

// Inside a group (a command running UNDO through an expression) groups cannot be replayed.
KyDbUndoController* idleController() {
  KyDbUndoController* u = controller();
  if (u && u->isGroupOpen()) {
    kyutPrintf(L"\nThe undo history cannot be replayed while a command is recording.");
    return nullptr;
  }
  return u;
}

void undoSome(KyDbUndoController* u, int n) {
  int done = 0;
  for (; done < n; ++done) {
    std::wstring title = u->nextUndoTitle();
    if (u->undoGroups(1) == 0) break;
    kyutPrintf(L"\nUndone: %s", title.c_str());
  }
  if (done == 0) kyutPrintf(L"\nThere is nothing to undo.");
}

void redoSome(KyDbUndoController* u, int n) {
  int done = 0;
  for (; done < n; ++done) {
    std::wstring title = u->nextRedoTitle();
    if (u->redoGroups(1) == 0) break;
    kyutPrintf(L"\nRedone: %s", title.c_str());
  }
  if (done == 0) kyutPrintf(L"\nThere is nothing to redo.");
}

// Asks for a positive count or one of the keywords; Enter answers `enterCount`. Answers the
// count, or 0 with the global keyword in `keyword`, or -1 when cancelled.
int askCountOrKeyword(const wchar_t* prompt, const wchar_t* keywords, int enterCount,
                      std::wstring& keyword) {
  kyedInitGet(6, keywords);
  int n = 0;
  int st = kyedGetInt(prompt, &n);
  if (st == KyRt::kNone) return enterCount;
  if (st == KyRt::kNorm) return n;
  if (st == KyRt::kKeyword) {
    KyString k;
    kyedGetInput(k);
    keyword = k;
    return 0;
  }
  return -1;
}

void cmdUndo() {
  KyDbUndoController* u = idleController();
  if (!u) return;
  std::wstring kw;
  int n = askCountOrKeyword(L"\nEnter the number of operations to undo or [Mark/Back] <1>: ",
                            L"Mark Back", 1, kw);
  if (n < 0) return;
  if (kw == L"Mark") {
    u->placeMark();
    return;
  }
  if (kw == L"Back") {
    bool hadMark = false;
    for (const std::wstring& line : u->describeUndo())
      if (line == L"(mark)") hadMark = true;
    int done = u->undoBack();
    if (done == 0 && !hadMark)
      kyutPrintf(L"\nThere is nothing to undo.");
    else if (!hadMark)
      kyutPrintf(L"\nEverything has been undone.");
    else
      kyutPrintf(L"\nUndone back to the mark: %d", done);
    return;
  }
  undoSome(u, n);
}

void cmdU() {
  if (KyDbUndoController* u = idleController()) undoSome(u, 1);
}

void cmdRedo() {
  if (KyDbUndoController* u = idleController()) redoSome(u, 1);
}

void cmdMRedo() {
  KyDbUndoController* u = idleController();
  if (!u) return;
  if (u->redoCount() == 0) {
    kyutPrintf(L"\nThere is nothing to redo.");
    return;
  }
  std::wstring kw;
  int n = askCountOrKeyword(L"\nEnter number of actions or [All/Last]: ", L"All Last", 1, kw);
  if (n < 0) return;
  if (kw == L"All") n = u->redoCount();
  if (kw == L"Last") n = 1;
  redoSome(u, n);
}

void init() {
  kyedHostAddBuiltin(L"UNDO", &cmdUndo);
  kyedHostAddBuiltin(L"U", &cmdU);
  kyedHostAddBuiltin(L"REDO", &cmdRedo);
  kyedHostAddBuiltin(L"MREDO", &cmdMRedo);
}

void term() {
  for (const wchar_t* name : {L"UNDO", L"U", L"REDO", L"MREDO"}) kyedHostRemoveBuiltin(name);
}

// Right after the other host commands, whose groups these replay.
const KyHostSubsystemRegistrar gRegistrar({"hostcmds-undo", 41, &init, nullptr, nullptr, nullptr,
                                           &term});

}  // namespace
}  // namespace KyHostCmds
