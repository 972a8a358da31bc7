// The stand-in host's own surface: start and quit, options, diagnostics, the event log and the
// leak check. The module does not use this header; the host program and the tests do.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <functional>
#include <string>
#include <vector>

#include "ky/kytypes.h"

struct KyRxModule;

struct KyHostOptions {
  int commandVersion = 1;               // version of typed and script commands
  std::vector<std::string> modulePath;  // searched after the asking module's folder
  bool sdi = false;
  bool echoTranscript = false;  // mirror the transcript to standard output
};

// Starts a fresh host: registry, linker, documents, system variables, user interface and the
// static sibling modules. No document exists until one is made.
KY_HOST_API void kyHostStart(const KyHostOptions& options = {});
// Quits in the host's order: message 13 to every module in reverse load order, every document
// closed without saving, every library closed, the leak report, then the singletons destroyed.
KY_HOST_API void kyHostQuit();
KY_HOST_API bool kyHostRunning();
KY_HOST_API KyHostOptions& kyHostOptions();
// The directory of libkyhost.so, searched last for modules.
KY_HOST_API std::string kyHostLibraryDir();

// ---- Diagnostics: what a run left that it should not have ------------------------------------
namespace KyDiag {
enum Kind {
  kInputExhausted,
  kUnansweredDialog,
  kResourceStack,
  kObjectLeftOpen,
  kSelectionSetLeak,
  kFormatMismatch,
  kModuleLeak,
  kException,
  kDuplicateClass,
  kDuplicateCommand,
  kOther,
};
}

struct KyHostDiagnostic {
  KyDiag::Kind kind;
  std::wstring text;
};

class KY_HOST_API KyHostDiagnostics {
 public:
  static KyHostDiagnostics& get();
  void add(KyDiag::Kind kind, const std::wstring& text);
  const std::vector<KyHostDiagnostic>& all() const { return items_; }
  bool empty() const { return items_.empty(); }
  // Removes and answers the entries of one kind (tests that expect them take them out).
  std::vector<KyHostDiagnostic> take(KyDiag::Kind kind);
  void clear() { items_.clear(); }
  std::wstring text() const;  // one line per entry

 private:
  std::vector<KyHostDiagnostic> items_;
};

inline void kyHostDiag(KyDiag::Kind kind, const std::wstring& text) {
  KyHostDiagnostics::get().add(kind, text);
}

// ---- Event log: one line per notification the host fires -------------------------------------
class KY_HOST_API KyHostEventLog {
 public:
  static KyHostEventLog& get();
  void add(const std::wstring& line);
  const std::vector<std::wstring>& lines() const { return lines_; }
  size_t mark() const { return lines_.size(); }
  std::vector<std::wstring> since(size_t mark) const;
  bool contains(const std::wstring& line) const;
  void clear() { lines_.clear(); }

 private:
  std::vector<std::wstring> lines_;
};

inline void kyHostEvent(const std::wstring& line) {
  KyHostEventLog::get().add(line);
}

// ---- Leak check --------------------------------------------------------------------------------
// Each part of the host that keeps registrations made by modules (commands, reactors, classes,
// services, contexts, monitors, callbacks) registers a scanner at start-up. After a module is
// unloaded every scanner reports what still points into the module's address range.
using KyHostLeakScanner =
    std::function<void(const KyRxModule& module, std::vector<std::wstring>& leaks)>;
KY_HOST_API void kyHostAddLeakScanner(const std::wstring& name, KyHostLeakScanner scanner);
KY_HOST_API std::vector<std::wstring> kyHostScanLeaks(const KyRxModule& module);
// True when an object's vtable or a function address lies in the module's mapped range.
KY_HOST_API bool kyHostObjectInModule(const void* object, const KyRxModule& module);
KY_HOST_API bool kyHostAddressInModule(const void* address, const KyRxModule& module);

// ---- Subsystems ----------------------------------------------------------------------------
// Each part of the host registers itself with a static registrar; kyHostStart runs the inits in
// ascending order; kyHostQuit runs each phase over every subsystem in descending order: all
// preQuit hooks, then all closeDocuments, then all closeModules, then all terms.
struct KyHostSubsystemDef {
  const char* name;
  int order;                 // rx 10, win 15, db 20, ed 30, ui 35, host commands 40, siblings 50
  void (*init)();            // each of these may be null
  void (*preQuit)();         // the linker sends message 13 to every module here
  void (*closeDocuments)();  // closes every document without saving, firing the reactors
  void (*closeModules)();    // the linker closes every library and runs the leak check
  void (*term)();            // destroys the subsystem's singletons
};
struct KY_HOST_API KyHostSubsystemRegistrar {
  explicit KyHostSubsystemRegistrar(const KyHostSubsystemDef& def);
};
