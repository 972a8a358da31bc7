// UNDO, U, REDO and MREDO: they replay whole groups of the current drawing's undo history and
// open no group of their own, so what they do can itself be redone or undone.
#include <algorithm>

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

// The groups of the last UNDO or U that are still undone: REDO gives them back together and
// then has nothing more to give, MREDO takes them one by one. Kept with the redo count they
// leave, so that a change of the history by anything else (a command, another drawing) is
// seen; REDO then gives back one group.
struct LastUndo {
  const KyDbUndoController* controller = nullptr;
  int groups = 0;
  int redoCount = 0;
};
LastUndo gLastUndo;

bool lastUndoHolds(const KyDbUndoController* u) {
  return gLastUndo.controller == u && gLastUndo.redoCount == u->redoCount();
}

void rememberUndo(const KyDbUndoController* u, int groups) {
  if (groups > 0) gLastUndo = {u, groups, u->redoCount()};
}

void undoSome(KyDbUndoController* u, int n) {
  int done = 0;
  for (; done < n; ++done) {
    std::wstring title = u->nextUndoTitle();
    if (u->undoGroups(1) == 0) break;
    kyutPrintf(L"\nUndone: %s", title.c_str());
  }
  if (done == 0) kyutPrintf(L"\nThere is nothing to undo.");
  rememberUndo(u, done);
}

void redoSome(KyDbUndoController* u, int n) {
  bool held = lastUndoHolds(u);
  int done = 0;
  for (; done < n; ++done) {
    std::wstring title = u->nextRedoTitle();
    if (u->redoGroups(1) == 0) break;
    kyutPrintf(L"\nRedone: %s", title.c_str());
  }
  if (done == 0) kyutPrintf(L"\nThere is nothing to redo.");
  if (held) gLastUndo = {u, std::max(0, gLastUndo.groups - done), u->redoCount()};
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
    if (!hadMark && u->undoCount() == 0) {
      kyutPrintf(L"\nThere is nothing to undo.");
      return;
    }
    // Without a mark Back takes the whole history: the user says so first.
    if (!hadMark) {
      std::wstring answer;
      if (askKeyword(L"\nThis will undo everything. OK? [Yes/No] <Yes>: ", L"Yes No", answer, 0) ==
          KyRt::kNone)
        answer = L"Yes";
      if (answer != L"Yes") return;
    }
    int done = u->undoBack();
    rememberUndo(u, done);
    if (!hadMark)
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

// REDO gives back all that the last UNDO or U took, once; MREDO goes group by group.
void cmdRedo() {
  KyDbUndoController* u = idleController();
  if (!u) return;
  if (!lastUndoHolds(u)) {
    redoSome(u, 1);
  } else if (gLastUndo.groups == 0) {
    kyutPrintf(L"\nThere is nothing to redo.");
  } else {
    redoSome(u, gLastUndo.groups);
  }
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
  gLastUndo = {};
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
