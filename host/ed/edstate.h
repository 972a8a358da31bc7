// State of the editor subsystem shared by its sources; one instance while the host runs.
#pragma once

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "ky/kyap.h"
#include "ky/kyed.h"
#include "kyhost/kyhostcmd.h"
#include "kyhost/kymodulecall.h"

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
  // The document whose command prompt the command loop wrote before it waited for a line.
  KyApDocument* commandPromptShown = nullptr;
};

// Null while the host does not run.
KyEdState* kyedState();

// True while the pointer names a document of the manager (it may have been closed).
bool kyedDocumentAlive(const KyApDocument* doc);
// The current document and its drawing; null when there is none or the host does not run.
KyApDocument* kyedCurrentDocument();
KyDbDatabase* kyedCurrentDatabase();
void kyedDocSetViewHeight(KyApDocument* doc, double height);
void kyedDocSetView(KyApDocument* doc, const KyApDocument::View& view);

// A document's window: its view object, frame settings, UCS, visual style, graphics views,
// layouts and dynamic-input manager (ed/frame.h). Made with the document, deleted with it.
struct KyEdDocFrame;
KyEdDocFrame* kyedNewDocFrame(KyApDocument* doc);
void kyedDeleteDocFrame(KyEdDocFrame* frame);
// Null for a document the manager does not know.
KyEdDocFrame* kyedDocFrame(const KyApDocument* doc);
// True from the start of the document's closing.
bool kyedDocClosing(const KyApDocument* doc);
void kyedDocFrameViewChanged(KyApDocument* doc);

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

// The host's listener lists (reactors, monitors, filters, idle callbacks) hold each member once,
// in the order added.
template <class T, class U>
bool kyedListHas(const std::vector<T>& list, const U& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// False for a null member or one already listed.
template <class T>
bool kyedListAdd(std::vector<T>& list, const T& item) {
  if (!item || kyedListHas(list, item)) return false;
  list.push_back(item);
  return true;
}

// False when the member is not listed.
template <class T>
bool kyedListRemove(std::vector<T>& list, const T& item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Calls each listed member through kyedCallOut. A call may add or remove members, so the round
// goes over a copy and skips a member removed meanwhile.
template <class T, class F>
void kyedCallEachListed(const std::vector<T>& list, const wchar_t* what, F&& call) {
  const std::vector<T> snap = list;
  for (const T& item : snap)
    if (kyedListHas(list, item)) kyedCallOut(what, [&] { call(item); });
}
