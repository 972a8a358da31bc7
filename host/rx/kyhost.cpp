// Host start and quit, diagnostics, the event log and the leak-scanner registry.
#include "kyhost/kyhost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

#include "ky/kyrx.h"
#include "kyhost/kyrxctl.h"  // KyRxModule

namespace {

// The list is a function-local static, so a registrar that runs during static initialization of
// another source file finds it constructed, whatever order the files initialize in.
std::vector<KyHostSubsystemDef>& subsystems() {
  static std::vector<KyHostSubsystemDef> list;
  return list;
}

std::vector<std::pair<std::wstring, KyHostLeakScanner>>& scanners() {
  static std::vector<std::pair<std::wstring, KyHostLeakScanner>> list;
  return list;
}

bool gRunning = false;
KyHostOptions gOptions;

// Sorts a copy and leaves the registration list as it was. The sort is stable, so equal orders
// keep registration order: 50, 10, 50 becomes 10, then the first 50, then the second.
std::vector<KyHostSubsystemDef> ordered() {
  std::vector<KyHostSubsystemDef> v = subsystems();
  std::stable_sort(
      v.begin(), v.end(),
      [](const KyHostSubsystemDef& a, const KyHostSubsystemDef& b) { return a.order < b.order; });
  return v;
}

}  // namespace

KyHostSubsystemRegistrar::KyHostSubsystemRegistrar(const KyHostSubsystemDef& def) {
  subsystems().push_back(def);
}

void kyHostStart(const KyHostOptions& options) {
  // A start while running does a full quit first, so no init runs on top of a subsystem that was
  // not terminated.
  if (gRunning) kyHostQuit();
  gOptions = options;
  KyHostDiagnostics::get().clear();
  KyHostEventLog::get().clear();
  // Set before the init calls, which therefore see kyHostRunning() as true. The logs are cleared
  // earlier still, so what an init reports survives the start.
  gRunning = true;
  for (const KyHostSubsystemDef& s : ordered())
    if (s.init) s.init();
}

void kyHostQuit() {
  if (!gRunning) return;
  // One snapshot serves all four phases. A phase finishes for every subsystem, in reverse start
  // order, before the next begins: with orders 10 and 50, both preQuit calls run (50 first) before
  // any closeDocuments.
  std::vector<KyHostSubsystemDef> v = ordered();
  // Modules hear of the quit while every document still exists; libraries close only after the
  // documents, whose reactors may live in them.
  for (auto phase : {&KyHostSubsystemDef::preQuit, &KyHostSubsystemDef::closeDocuments,
                     &KyHostSubsystemDef::closeModules, &KyHostSubsystemDef::term})
    for (auto it = v.rbegin(); it != v.rend(); ++it)
      if (void (*fn)() = (*it).*phase) fn();
  // Scanners last for one run and must be added again after a restart, while subsystem
  // registrations stay.
  scanners().clear();
  gRunning = false;
}

bool kyHostRunning() {
  return gRunning;
}

KyHostOptions& kyHostOptions() {
  return gOptions;
}

std::string kyHostLibraryDir() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&kyHostLibraryDir), &info) || !info.dli_fname) return ".";
  std::string p = info.dli_fname;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// ---- Diagnostics -----------------------------------------------------------------------------

KyHostDiagnostics& KyHostDiagnostics::get() {
  static KyHostDiagnostics d;
  return d;
}

void KyHostDiagnostics::add(KyDiag::Kind kind, const std::wstring& text) {
  items_.push_back({kind, text});
}

// Removes what it returns, so a second call for the same kind yields nothing new; both halves keep
// their order.
std::vector<KyHostDiagnostic> KyHostDiagnostics::take(KyDiag::Kind kind) {
  std::vector<KyHostDiagnostic> taken, kept;
  for (auto& d : items_) (d.kind == kind ? taken : kept).push_back(d);
  items_.swap(kept);
  return taken;
}

std::wstring KyHostDiagnostics::text() const {
  std::wstring s;
  for (const auto& d : items_) {
    s += d.text;
    s += L'\n';
  }
  return s;
}

// ---- Event log --------------------------------------------------------------------------------

KyHostEventLog& KyHostEventLog::get() {
  static KyHostEventLog log;
  return log;
}

void KyHostEventLog::add(const std::wstring& line) {
  lines_.push_back(line);
}

std::vector<std::wstring> KyHostEventLog::since(size_t mark) const {
  // A mark past the end, possible once a restart has cleared the log, gives an empty list instead
  // of an invalid iterator. With five lines, mark 3 returns the last two.
  if (mark >= lines_.size()) return {};
  return {lines_.begin() + static_cast<long>(mark), lines_.end()};
}

bool KyHostEventLog::contains(const std::wstring& line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

// ---- Leak check -------------------------------------------------------------------------------

void kyHostAddLeakScanner(const std::wstring& name, KyHostLeakScanner scanner) {
  // A known name has its scanner replaced in place, so no leak is listed twice by a repeated
  // registration.
  for (auto& s : scanners())
    if (s.first == name) {
      s.second = std::move(scanner);
      return;
    }
  scanners().emplace_back(name, std::move(scanner));
}

std::vector<std::wstring> kyHostScanLeaks(const KyRxModule& module) {
  std::vector<std::wstring> leaks;
  for (auto& s : scanners()) s.second(module, leaks);
  return leaks;
}

bool kyHostAddressInModule(const void* address, const KyRxModule& module) {
  auto a = reinterpret_cast<std::uintptr_t>(address);
  // The range is half-open and an empty one matches nothing: with lo 0x1000 and hi 0x2000, 0x1000
  // is inside and 0x2000 is not.
  return module.hi > module.lo && a >= module.lo && a < module.hi;
}

bool kyHostObjectInModule(const void* object, const KyRxModule& module) {
  if (!object) return false;
  // The first word of a polymorphic object is its vtable pointer, which lies in the image of the
  // module that defined the class.
  const void* vtable = *static_cast<const void* const*>(object);
  // Either test is enough: a heap object matches by its class's vtable, a static object by its own
  // address.
  return kyHostAddressInModule(vtable, module) || kyHostAddressInModule(object, module);
}
