// State of the editor subsystem shared by its sources; one instance while the host runs.
#pragma once

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "ky/kyap.h"
#include "ky/kyed.h"
#include "ky/kyhostcmd.h"

struct KyEdActiveCommand {
  std::wstring global;
  KyApDocument* doc = nullptr;
  int bits = 0;  // CMDACTIVE bits this invocation adds
  int version = 1;
};

struct KyEdBuiltin {
  std::wstring name;
  KyHostCommandFn fn = nullptr;
  int flags = 0;
};

struct KyEdState {
  KyApDocManager* docs = nullptr;
  KyEdCommandStack* cmds = nullptr;
  KyEditor* editor = nullptr;
  KyRxVariablesDictionary* vars = nullptr;

  std::map<std::wstring, KyEdBuiltin> builtins;   // by upper-case name
  std::map<std::wstring, KyEdBuiltin> functions;  // function commands, by upper-case name
  std::map<std::wstring, std::pair<std::wstring, std::wstring>> help;  // upper name: file, topic
  std::vector<KyEdActiveCommand> active;
  std::vector<KyEdIdleFn> idle;
  std::map<std::wstring, KyHostValue> appVars;  // by upper-case name

  bool dragging = false;
  int dialogDepth = 0;
  bool dragReactor = false;
  bool runningUntilIdle = false;
};

// Null while the host does not run.
KyEdState* kyedState();

// True while the pointer names a document of the manager (it may have been closed).
bool kyedDocumentAlive(const KyApDocument* doc);
void kyedDocSetViewHeight(KyApDocument* doc, double height);
void kyedDocSetView(KyApDocument* doc, const KyApDocument::View& view);

// Lifetimes of the parts, called by the subsystem in this order.
void kyedSysVarsInit(KyEdState& s);
void kyedSysVarsTerm(KyEdState& s);

// Calls into module code at the host boundary: inside KyHostModuleCall, exceptions caught and
// recorded naming what was called. Answers false when the call threw.
template <class F>
bool kyedCallOut(const wchar_t* what, F&& f);

void kyedRecordException(const wchar_t* what, const char* detail);

template <class F>
bool kyedCallOut(const wchar_t* what, F&& f) {
  KyHostModuleCall call;
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    kyedRecordException(what, e.what());
  } catch (...) {
    kyedRecordException(what, nullptr);
  }
  return false;
}
