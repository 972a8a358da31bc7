// The editor subsystem's start and end: its singletons, registry entries, host classes and the
// scanners that report what an unloaded module left registered here.
#include "ed/edstate.h"
#include "ky/kyap.h"
#include "ky/kyed.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyrxprint.h"
#include "kyhost/kytranscript.h"

namespace {

// Set by init and cleared by term. kyedState hands it out, so its being null is how the rest of
// the editor learns that the host does not run.
KyEdState* gState = nullptr;

// desc is the address of the class's static descriptor pointer, not its value, so one table lets
// init fill the pointers and term clear them.
struct HostClass {
  KyRxClass** desc;
  const wchar_t* name;
  const wchar_t* parent;
};

// No entry is the parent of another, so init and term can both walk the table forwards.
const HostClass kClasses[] = {
    {&KyEdUIContext::gpDesc, L"KyEdUIContext", L"KyRxObject"},
    {&KyApDocument::gpDesc, L"KyApDocument", L"KyRxObject"},
    {&KyApDocManager::gpDesc, L"KyApDocManager", L"KyRxObject"},
    {&KyEdCommandStack::gpDesc, L"KyEdCommandStack", L"KyRxObject"},
    {&KyEditor::gpDesc, L"KyEditor", L"KyRxObject"},
    {&KyRxVariablesDictionary::gpDesc, L"KyRxVariablesDictionary", L"KyRxObject"},
};

// Adds one line for each object found, so a module that left three reactors shows up as three
// equal lines.
template <class T>
void scan(const std::vector<T*>& list, const KyRxModule& m, const std::wstring& what,
          std::vector<std::wstring>& leaks) {
  for (T* p : list)
    if (kyHostObjectInModule(p, m)) leaks.push_back(what);
}

// Each scanner reads gState when it runs, not when it is added, so after term it finds null and
// reports nothing.
void addScanners() {
  kyHostAddLeakScanner(L"commands", [](const KyRxModule& m, std::vector<std::wstring>& leaks) {
    if (!gState) return;
    // The two tests are joined, so a command whose function and UI context both lie in the module
    // is reported once.
    for (const KyEdCommand* c : kyedHostAllCommands(gState->cmds))
      if (kyHostAddressInModule(reinterpret_cast<const void*>(c->functionAddr()), m) ||
          kyHostObjectInModule(c->UIContext(), m))
        leaks.push_back(std::wstring(L"command ") + c->groupName() + L" " + c->globalName());
    for (auto* table : {&gState->builtins, &gState->functions})
      for (auto& [name, b] : *table)
        if (kyHostAddressInModule(reinterpret_cast<const void*>(b.fn), m))
          leaks.push_back(L"host command " + name);
  });
  kyHostAddLeakScanner(L"editor reactors", [](const KyRxModule& m, std::vector<std::wstring>& l) {
    if (gState) scan(gState->editor->reactors(), m, L"editor reactor", l);
  });
  kyHostAddLeakScanner(L"document reactors", [](const KyRxModule& m, std::vector<std::wstring>& l) {
    if (gState) scan(gState->docs->reactors(), m, L"document manager reactor", l);
  });
  kyHostAddLeakScanner(L"input-point manager",
                       [](const KyRxModule& m, std::vector<std::wstring>& l) {
                         if (!gState) return;
                         // These lists belong to each document's own input-point manager, so the
                         // title goes into the line: a document titled Drawing1 gives "input-point
                         // monitor of Drawing1".
                         for (KyApDocument* d : gState->docs->documents()) {
                           std::wstring of = std::wstring(L" of ") + d->docTitle();
                           KyEdInputPointManager* ipm = d->inputPointManager();
                           scan(ipm->inputContextReactors(), m, L"input-context reactor" + of, l);
                           scan(ipm->pointMonitors(), m, L"input-point monitor" + of, l);
                           scan(ipm->subSelectFilters(), m, L"sub-select filter" + of, l);
                         }
                       });
  kyHostAddLeakScanner(L"idle callbacks", [](const KyRxModule& m, std::vector<std::wstring>& l) {
    if (!gState) return;
    // Idle callbacks are plain functions, so they are tested by address; scan works on objects.
    for (KyEdIdleFn fn : gState->idle)
      if (kyHostAddressInModule(reinterpret_cast<const void*>(fn), m))
        l.push_back(L"idle callback");
  });
}

// The linker's printed lines belong on the command line of the current document.
void printLine(const std::wstring& line) {
  KyHostTranscript::get().add(kyedCurrentDocument(), KyHostTranscript::kMessage, line);
}

void init() {
  gState = new KyEdState;
  kyrxSetPrintHook(printLine);
  // Parents are given by name only; the hierarchy is built once the whole table has been made.
  for (const HostClass& c : kClasses) *c.desc = newKyRxClass(c.name, c.parent);
  kyrxBuildClassHierarchy();
  gState->docs = new KyApDocManager;
  gState->cmds = new KyEdCommandStack;
  gState->editor = new KyEditor;
  gState->vars = new KyRxVariablesDictionary;
  KyRxDictionary* reg = kyrxSysRegistry();
  // The registry entries point to objects that gState owns, so term must remove them before it
  // deletes the objects.
  reg->atPut(L"ZELV_REGISTERED_COMMANDS", gState->cmds);
  reg->atPut(L"KyEditor", gState->editor);
  reg->atPut(L"KyRxVariablesDictionary", gState->vars);
  kyedSysVarsInit(*gState);
  addScanners();
  KyHostTranscript::get().clear();
  KyHostTranscript::get().setEcho(kyHostOptions().echoTranscript);
}

// Closes every document without saving, newest first, with the reactors told.
void closeDocuments() {
  if (!gState) return;
  // The list is read again on each pass, and the loop ends only because closeDocument takes the
  // document off it.
  KyApDocManager* m = gState->docs;
  while (m->documentCount() > 0) m->closeDocument(m->documents().back());
}

void term() {
  if (!gState) return;
  // Echo and print hook go first, so that nothing printed during the teardown reaches printLine.
  KyHostTranscript::get().setEcho(false);
  kyrxSetPrintHook(nullptr);
  KyRxDictionary* reg = kyrxSysRegistry();
  if (reg) {
    for (const wchar_t* key :
         {L"ZELV_REGISTERED_COMMANDS", L"KyEditor", L"KyRxVariablesDictionary"})
      reg->remove(key);
  }
  // The system variables end while the singletons still exist; these then go in the reverse order
  // of their making, documents last.
  kyedSysVarsTerm(*gState);
  delete gState->vars;
  delete gState->editor;
  delete gState->cmds;
  delete gState->docs;
  for (const HostClass& c : kClasses) {
    if (*c.desc) deleteKyRxClass(*c.desc);
    *c.desc = nullptr;
  }
  delete gState;
  gState = nullptr;
}

// closeDocuments is a step of its own; term closes no document itself.
KyHostSubsystemRegistrar gRegistrar({"ed", 30, init, nullptr, closeDocuments, nullptr, term});

// The input part starts after the editor and clears its hooks on starting; the editor's hook
// goes in once the input part is up.
void firePickfirst() {
  // Nothing here takes the hook out again, so a call after term must find the null state and do
  // nothing.
  if (gState) KyEdFire::pickfirstModified(*gState->editor);
}
void hooksInit() {
  kyedHostSetPickfirstHook(firePickfirst);
}
KyHostSubsystemRegistrar gHooks({"ed.hooks", 32, hooksInit, nullptr, nullptr, nullptr, nullptr});

}  // namespace

KyEdState* kyedState() {
  return gState;
}
