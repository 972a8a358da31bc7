// The command loop: reading command-level tokens, resolving names, running a command inside its
// document lock and checking what it left behind.
#include <climits>
#include <cwctype>
#include <utility>

#include "db/assoc/KyDbAssocInternal.h"
#include "ed/edstate.h"
#include "ed/input_engine.h"
#include "ed/peers.h"
#include "ky/kyap.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kydbundoctl.h"
#include "ky/kyed.h"
#include "ky/kyui.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"
#include "kyhost/kyhostui.h"
#include "kyhost/kytranscript.h"

namespace {

using Token = KyEdInputStream::Token;

constexpr int kMaxIdleRounds = 1000;

void message(KyApDocument* doc, const std::wstring& text) {
  KyHostTranscript::get().add(doc, KyHostTranscript::kMessage, text);
}

struct Resolved {
  std::wstring global, local;
  int flags = 0;
  void (*fn)() = nullptr;
};

const KyEdBuiltin* findIn(const std::map<std::wstring, KyEdBuiltin>& m, const std::wstring& name) {
  auto it = m.find(kyutUpper(name));
  return it == m.end() ? nullptr : &it->second;
}

bool findRegistered(KyEdState& s, const std::wstring& name, bool globalOnly, Resolved& r) {
  KyEdCommand* c = kyedHostLookupGlobalCmd(s.cmds, name.c_str());
  if (!globalOnly) {
    if (KyEdCommand* l = kyedHostLookupLocalCmd(s.cmds, name.c_str())) c = l;
  }
  if (!c) return false;
  r = {c->globalName(), c->localName(), c->commandFlags(), c->functionAddr()};
  return true;
}

bool findBuiltin(KyEdState& s, const std::wstring& name, Resolved& r) {
  const KyEdBuiltin* b = findIn(s.builtins, name);
  if (!b) return false;
  r = {b->name, b->name, b->flags, b->fn};
  return true;
}

bool findFunction(KyEdState& s, const std::wstring& name, Resolved& r) {
  const KyEdBuiltin* f = findIn(s.functions, name);
  if (!f) return false;
  std::wstring lockName = L"(C:" + f->name + L")";
  r = {lockName, lockName, 0, f->fn};
  return true;
}

// Registered commands first, then built-ins ("." reverses that), then function commands.
bool resolve(KyEdState& s, const std::wstring& name, bool globalOnly, bool builtinFirst,
             Resolved& r) {
  if (builtinFirst ? findBuiltin(s, name, r) : findRegistered(s, name, globalOnly, r)) return true;
  if (builtinFirst ? findRegistered(s, name, globalOnly, r) : findBuiltin(s, name, r)) return true;
  return findFunction(s, name, r);
}

// Strips the prefixes of a command name: "'" transparent, "_" global, "." built-in first, "+".
// A leading "-" is part of the name.
std::wstring stripPrefixes(const std::wstring& t, bool& transparent, bool& global,
                           bool& builtinFirst) {
  size_t i = 0;
  transparent = global = builtinFirst = false;
  if (i < t.size() && t[i] == L'\'') {
    transparent = true;
    ++i;
  }
  for (; i < t.size(); ++i) {
    if (t[i] == L'_')
      global = true;
    else if (t[i] == L'.')
      builtinFirst = true;
    else if (t[i] != L'+')
      break;
  }
  return t.substr(i);
}

int versionOf(const Token& tok) {
  switch (tok.source) {
    case KyEdInputStream::kExpression:
      return 1;
    case KyEdInputStream::kQueued:
      return tok.commandVersion;
    default:
      return kyHostOptions().commandVersion;
  }
}

bool kyedIsUndoCommand(const std::wstring& global) {
  return global == L"UNDO" || global == L"U" || global == L"REDO" || global == L"MREDO";
}

void runCommand(KyApDocument* doc, const Resolved& r, const Token& tok, bool nested) {
  KyEdState& s = *kyedState();
  KyApDocManager* m = s.docs;
  if (!nested && !(r.flags & KyEdCmd::kUsePickSet))
    kyedPeerClearPickFirst(kyedHostInputStream(doc));
  bool locked = false;
  if (!nested) {
    if (m->lockDocument(doc, KyAp::kWrite, r.global.c_str(), r.local.c_str()) != Zelv::eOk)
      return;  // vetoed: the command does not start
    locked = true;
  }
  int depth0 = kyedPeerResourceStackDepth();
  int open0 = kyedPeerOpenObjectCount();
  int sets0 = kyedPeerOpenSelectionSets();

  // Between commands the host is idle however fast a script runs: what the database keeps only
  // for speed (a large drawing's parser buffers) goes before the next command adds its own.
  if (!nested) kydbHostReleaseIdleMemory();
  KyEdFire::commandWillStart(*s.editor, r.global.c_str());
  // Every command is an undo group, except those that replay groups; a transparent command
  // records into the group of the command it interrupts.
  KyDbDatabase* undoDb = nested || kyedIsUndoCommand(r.global) ? nullptr : doc->database();
  const int undoDepth = undoDb ? kydbHostUndoController(undoDb)->groupDepth() : 0;
  if (undoDb) kydbHostUndoController(undoDb)->beginGroup(r.global.c_str());
  int bits = nested ? KyEdCmdActive::kTransparent : KyEdCmdActive::kCommand;
  if (tok.source == KyEdInputStream::kScript) bits |= KyEdCmdActive::kScript;
  if (tok.source == KyEdInputStream::kExpression) bits |= KyEdCmdActive::kExpression;
  s.active.push_back({r.global, doc, bits, versionOf(tok)});
  size_t level = s.active.size();
  std::wstring what = L"command " + r.global;
  bool ok = kyedCallOut(what.c_str(), [&] { r.fn(); });
  s.active.resize(level - 1);
  // Constraints follow what the command changed, inside its undo group; the commands that
  // replay undo restore geometry and groups together and solve nothing.
  if (undoDb && kyedDocumentAlive(doc) && doc->database() == undoDb)
    kydbassoc::evaluateChanges(undoDb);

  // The release runs before the command is over, so that what the release triggers belongs to
  // the command.
  if (locked && kyedDocumentAlive(doc)) m->unlockDocument(doc);
  if (undoDb && kyedDocumentAlive(doc) && doc->database() == undoDb) {
    // Groups the command began and left open are closed with it.
    KyDbUndoController* undo = kydbHostUndoController(undoDb);
    if (undo->groupDepth() > undoDepth + 1)
      kyHostDiag(KyDiag::kOther, L"command " + r.global + L" left an undo group open");
    while (undo->groupDepth() > undoDepth) undo->endGroup();
  }
  // A command whose handler threw has failed; one that ran to its end has ended, also when its
  // answers were cancels.
  if (ok)
    KyEdFire::commandEnded(*s.editor, r.global.c_str());
  else
    KyEdFire::commandFailed(*s.editor, r.global.c_str());
  kyedPeerFlushRegen();

  int depth1 = kyedPeerResourceStackDepth();
  if (depth1 != depth0)
    kyHostDiag(KyDiag::kResourceStack,
               L"command " + r.global + L" left the resource stack at depth " +
                   std::to_wstring(depth1) + L" (it began at " + std::to_wstring(depth0) + L")");
  int open1 = kyedPeerOpenObjectCount();
  if (open1 > open0) {
    std::wstring list;
    for (const std::wstring& d : kyedPeerOpenObjects()) list += (list.empty() ? L"" : L", ") + d;
    kyHostDiag(KyDiag::kObjectLeftOpen, L"command " + r.global + L" left " +
                                            std::to_wstring(open1 - open0) + L" object(s) open: " +
                                            list);
  }
  int sets1 = kyedPeerOpenSelectionSets();
  if (sets1 > sets0)
    kyHostDiag(KyDiag::kSelectionSetLeak, L"command " + r.global + L" left " +
                                              std::to_wstring(sets1 - sets0) +
                                              L" selection set(s) not freed");
}

// ---- (command ...) and (C:NAME) ------------------------------------------------------------

struct Atom {
  bool quoted;
  std::wstring text;
};

// A flat list of atoms and strings; nested lists are not understood.
bool lexList(const std::wstring& t, std::vector<Atom>& out, std::wstring& err) {
  size_t i = 0, n = t.size();
  auto skip = [&] {
    while (i < n && std::iswspace(static_cast<wint_t>(t[i]))) ++i;
  };
  skip();
  if (i >= n || t[i] != L'(') return err = L"an expression starts with \"(\"", false;
  ++i;
  for (;;) {
    skip();
    if (i >= n) return err = L"\")\" is missing", false;
    if (t[i] == L')') {
      ++i;
      skip();
      if (i != n) return err = L"text follows the closing \")\"", false;
      return true;
    }
    if (t[i] == L'(') return err = L"nested lists are not understood", false;
    if (t[i] == L'"') {
      std::wstring s;
      ++i;
      while (i < n && t[i] != L'"') {
        if (t[i] == L'\\' && i + 1 < n) ++i;
        s += t[i++];
      }
      if (i >= n) return err = L"a string is not closed", false;
      ++i;
      out.push_back({true, s});
    } else {
      size_t b = i;
      while (i < n && !std::iswspace(static_cast<wint_t>(t[i])) && t[i] != L'(' && t[i] != L')' &&
             t[i] != L'"')
        ++i;
      out.push_back({false, t.substr(b, i - b)});
    }
  }
}

bool isNumber(const std::wstring& s) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  std::wcstod(s.c_str(), &end);
  return end && *end == 0;
}

// Counts the parentheses of an expression's text that lie outside strings.
int depthOf(const std::wstring& t) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < t.size(); ++i) {
    wchar_t c = t[i];
    if (inString) {
      if (c == L'\\')
        ++i;
      else if (c == L'"')
        inString = false;
    } else if (c == L'"') {
      inString = true;
    } else if (c == L'(') {
      ++depth;
    } else if (c == L')') {
      --depth;
    }
  }
  return inString ? depth + 1 : depth;
}

void expression(KyApDocument* doc, const Token& first) {
  KyEdState& s = *kyedState();
  std::wstring text = first.text;
  KyEdInputStream* in = kyedHostInputStream(doc);
  while (depthOf(text) > 0) {
    Token more;
    if (!in->nextOrWait(more, KyEdInputStream::kWord) || more.cancelled) {
      message(doc, L"The expression " + text + L" is not complete; nothing was run.");
      return;
    }
    text += L" " + more.text;
  }
  std::vector<Atom> atoms;
  std::wstring err;
  if (lexList(text, atoms, err)) {
    if (!atoms.empty() && !atoms[0].quoted &&
        kyutCompareNoCase(atoms[0].text.c_str(), L"command") == 0) {
      std::vector<std::wstring> tokens;
      for (size_t k = 1; k < atoms.size(); ++k) {
        if (!atoms[k].quoted && !isNumber(atoms[k].text)) {
          err = L"(command ...) takes strings and numbers only";
          break;
        }
        tokens.push_back(atoms[k].text);
      }
      if (err.empty()) {
        if (!tokens.empty()) in->pushExpression(tokens);
        return;
      }
    } else if (atoms.size() == 1 && !atoms[0].quoted && atoms[0].text.size() > 2 &&
               kyutCompareNoCase(atoms[0].text.substr(0, 2).c_str(), L"C:") == 0) {
      Resolved r;
      if (findFunction(s, atoms[0].text.substr(2), r)) {
        Token tok = first;
        tok.source = KyEdInputStream::kExpression;
        runCommand(doc, r, tok, false);
      } else {
        message(doc, L"no function definition: " + kyutUpper(atoms[0].text));
      }
      return;
    } else {
      err = L"only (command ...) and (C:NAME) are understood";
    }
  }
  message(doc, L"The expression " + text + L" was not run: " + err + L".");
}

// ---- Script directives -----------------------------------------------------------------------

// A directive is a line of its own: its words are read to the end of the line, so that nothing
// of a directive, good or bad, is ever run as a command. A refused directive is a diagnostic: a
// script that meant to answer a dialog and did not would otherwise run on unanswered.
void directive(KyApDocument* doc, const Token& tok) {
  KyEdInputStream* in = kyedHostInputStream(doc);
  std::wstring rest;
  if (!in->lastTokenEndedLine()) {
    Token line;
    if (in->next(line, KyEdInputStream::kLine) && !line.cancelled) rest = line.text;
  }
  std::vector<std::wstring> words;
  for (size_t at = rest.find_first_not_of(L" \t"); at != std::wstring::npos;
       at = rest.find_first_not_of(L" \t", at)) {
    size_t end = rest.find_first_of(L" \t", at);
    words.push_back(rest.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at));
    at = end;
  }
  auto refuse = [&](const std::wstring& why) {
    message(doc, why);
    kyHostDiag(KyDiag::kOther, L"script directive not run: " + tok.text +
                                   (rest.empty() ? L"" : L" " + rest) + L": " + why);
  };
  if (kyutCompareNoCase(tok.text.c_str(), L"@task") == 0) {
    wchar_t* end = nullptr;
    long value = words.size() == 2 ? std::wcstol(words[1].c_str(), &end, 10) : 0;
    if (words.size() != 2 || !end || *end != 0 || end == words[1].c_str() || value < INT_MIN ||
        value > INT_MAX)
      return refuse(L"@task takes a dialog name and a numeric answer: @task NAME ANSWER");
    KyHostUi::get().expect(words[0], static_cast<int>(value));
    return;
  }
  refuse(L"Unknown script directive \"" + tok.text + L"\".");
}

// Runs a command named at the command prompt; answers false when the name is no command.
bool runNamed(KyApDocument* doc, const std::wstring& t, const Token& tok) {
  KyEdState& s = *kyedState();
  bool transparent, global, builtinFirst;
  std::wstring name = stripPrefixes(t, transparent, global, builtinFirst);
  if (name.empty()) return false;
  Resolved r;
  KyEdInputStream* in = kyedHostInputStream(doc);
  if (resolve(s, name, global, builtinFirst, r)) {
    in->setLastCommand(t);
    runCommand(doc, r, tok, false);
    return true;
  }
  // A variable's name at the command prompt asks for its value.
  if (kyedHostIsSysVar(name.c_str()) && findBuiltin(s, L"SETVAR", r)) {
    in->setLastCommand(t);
    in->pushExpression({name});
    runCommand(doc, r, tok, false);
    return true;
  }
  return false;
}

// Enter or a space at the command prompt repeats the last command of the document, as typed
// or read from a script; the repeated name is shown on a line of its own. An empty answer from
// a module's queued string or an expression repeats nothing: a program that ends its command
// with an extra Enter must not start it again.
void repeatLast(KyApDocument* doc, const Token& tok) {
  if (tok.source != KyEdInputStream::kTyped && tok.source != KyEdInputStream::kScript) return;
  std::wstring last = kyedHostInputStream(doc)->lastCommand();
  if (last.empty()) return;
  message(doc, kyutUpper(last));
  runNamed(doc, last, tok);
}

void dispatch(KyApDocument* doc, const Token& tok) {
  auto& tr = KyHostTranscript::get();
  const std::wstring& t = tok.text;
  // The command loop showed the prompt before it waited for this line.
  const bool promptShown = std::exchange(kyedState()->commandPromptShown, nullptr) == doc;
  if (!tok.cancelled && !t.empty() && t[0] == L'@') return directive(doc, tok);
  if (tok.echo && !promptShown) tr.add(doc, KyHostTranscript::kPrompt, L"Command: ");
  if (tok.cancelled) {
    // A cancel at the command prompt lets go of what was picked there.
    kyedPeerClearPickFirst(kyedHostInputStream(doc));
    return message(doc, L"*Cancel*");
  }
  if (tok.echo) tr.add(doc, KyHostTranscript::kEcho, t);
  if (t.empty()) return repeatLast(doc, tok);
  if (t[0] == L'(') return expression(doc, tok);
  if (KyEdInputEngine::pickAtCommandPrompt(t)) return;
  if (runNamed(doc, t, tok)) return;
  bool transparent, global, builtinFirst;
  std::wstring name = stripPrefixes(t, transparent, global, builtinFirst);
  message(doc,
          L"Unknown command \"" + kyutUpper(name.empty() ? t : name) + L"\".  Press F1 for help.");
}

void runIdleCallbacks() {
  KyEdState& s = *kyedState();
  kyedCallEachListed(s.idle, L"idle callback", [](KyEdIdleFn fn) { fn(); });
}

}  // namespace

// ---- Built-ins and function commands -----------------------------------------------------

void kyedHostAddBuiltin(const wchar_t* globalName, KyHostCommandFn fn, int flags) {
  KyEdState* s = kyedState();
  if (!s || !globalName || !*globalName || !fn) return;
  std::wstring up = kyutUpper(globalName);
  s->builtins[up] = {up, fn, flags};
}

void kyedHostRemoveBuiltin(const wchar_t* globalName) {
  if (KyEdState* s = kyedState(); s && globalName) s->builtins.erase(kyutUpper(globalName));
}

bool kyedHostIsBuiltin(const wchar_t* globalName) {
  KyEdState* s = kyedState();
  return s && globalName && s->builtins.count(kyutUpper(globalName));
}

void kyedHostDefineFunctionCommand(const wchar_t* name, KyHostCommandFn fn) {
  KyEdState* s = kyedState();
  if (!s || !name || !*name || !fn) return;
  std::wstring up = kyutUpper(name);
  s->functions[up] = {up, fn, 0};
}

void kyedHostRemoveFunctionCommand(const wchar_t* name) {
  if (KyEdState* s = kyedState(); s && name) s->functions.erase(kyutUpper(name));
}

// ---- Running ----------------------------------------------------------------------------------

void kyedHostType(KyApDocument* doc, const wchar_t* text, bool fromScript) {
  KyApDocManager* m = kyDocManagerPtr();
  if (!m || !text) return;
  if (!doc) doc = m->curDocument();
  if (!kyedDocumentAlive(doc)) return;
  kyedHostInputStream(doc)->typeText(text, fromScript);
}

// With a line source (a terminal or a pipe), an idle command line shows its prompt and waits
// for the next line, until the end of input; without one it returns when the input is dry.
// Before it waits and as it returns, the database lets go of what it keeps only for speed.
void kyedHostRunUntilIdle() {
  KyEdState* s = kyedState();
  if (!s || s->runningUntilIdle) return;
  s->runningUntilIdle = true;
  int idleRounds = 0;
  for (;;) {
    KyApDocument* doc = s->docs->curDocument();
    if (!doc) break;
    KyEdInputStream* in = kyedHostInputStream(doc);
    if (in->peekAvailable()) {
      Token tok;
      if (in->next(tok, KyEdInputStream::kWord)) {
        dispatch(doc, tok);
        continue;
      }
    }
    if (!s->idle.empty()) {
      if (++idleRounds > kMaxIdleRounds) {
        kyHostDiag(KyDiag::kOther, L"idle callbacks kept queueing input; the command loop stopped");
        break;
      }
      runIdleCallbacks();
      KyApDocument* after = s->docs->curDocument();
      if (after && kyedHostInputStream(after)->peekAvailable()) continue;
    }
    if (!KyEdInputStream::hasLineSource()) break;
    kydbHostReleaseIdleMemory();
    KyHostTranscript::get().add(doc, KyHostTranscript::kPrompt, L"Command: ");
    s->commandPromptShown = doc;
    if (!in->waitForLine()) break;
    idleRounds = 0;  // a line was typed: the idle callbacks did not loop on their own
  }
  s->commandPromptShown = nullptr;
  s->runningUntilIdle = false;
  kydbHostReleaseIdleMemory();
}

bool kyedHostTryTransparent(const wchar_t* token) {
  KyEdState* s = kyedState();
  if (!s || !token || token[0] != L'\'') return false;
  KyApDocument* doc = s->docs->curDocument();
  if (!doc) return false;
  bool transparent, global, builtinFirst;
  std::wstring name = stripPrefixes(token, transparent, global, builtinFirst);
  Resolved r;
  if (name.empty() || !resolve(*s, name, global, builtinFirst, r) ||
      !(r.flags & KyEdCmd::kTransparent))
    return false;
  Token tok;
  tok.text = token;
  tok.source = kyedHostInputStream(doc)->currentSource();
  runCommand(doc, r, tok, !s->active.empty());
  return true;
}

int kyedHostCmdActive() {
  KyEdState* s = kyedState();
  if (!s) return 0;
  int bits = s->dialogDepth > 0 ? KyEdCmdActive::kDialog : 0;
  for (const KyEdActiveCommand& a : s->active) bits |= a.bits;
  return bits;
}

void kyedHostDialogDepth(int delta) {
  if (KyEdState* s = kyedState()) s->dialogDepth = std::max(0, s->dialogDepth + delta);
}

int kyedGetCommandVersion() {
  KyEdState* s = kyedState();
  if (!s || s->active.empty()) return kyHostOptions().commandVersion;
  return s->active.back().version;
}

const wchar_t* kyedGetCurrentCmdStr() {
  KyEdState* s = kyedState();
  return (s && !s->active.empty()) ? s->active.back().global.c_str() : L"";
}

int kyedEatCommandThroat() {
  KyApDocument* d = kyedCurrentDocument();
  if (!d) return KyRt::kError;
  kyedHostInputStream(d)->eatCommandThroat();
  return KyRt::kNorm;
}
