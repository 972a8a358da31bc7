// The dynamic linker: finds, maps, initialises, counts and unloads modules.
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <list>
#include <memory>

#include "KyRxImpl.h"
#include "ky/kyrx.h"
#include "kyhost/kyhost.h"
#include "kyhost/kymodulecall.h"
#include "kyhost/kyrxctl.h"
#include "kyhost/kyrxprint.h"

namespace {

// Keeps libraries and static modules in one list of loaded modules, passes them messages and takes
// them out again. loadFrom finds or maps a module, adds it to L().loaded and sends kInitAppMsg
// through callEntry; unloadByName sends kUnloadAppMsg, scans for leaks, closes the library and
// moves the record to L().retired. A load count decides whether a request does that work or just
// changes a number. gCallDepth, driven by KyHostModuleCall, postpones dlclose while module code
// may be on the stack. linkerInit has to run first, because loading and unloading refuse to work
// without L().object.
KyRxClass* gLinkerDesc = nullptr;
KyRxHostClassRegistrar regLinker(L"KyRxDynamicLinker", L"KyRxObject", &gLinkerDesc);

struct StaticEntry {
  KyStaticModule module;
  // A removed entry is hidden from findStatic but stays in the list until linkerTerm, because the
  // stat pointer of a loaded module may still refer to it.
  bool removed = false;
};

// Carries its own copy of the handle and the name, because closeLibrary clears the module's dl as
// soon as the close is queued.
struct PendingClose {
  void* dl;
  std::wstring name;
};

// Modules are held by unique_ptr so that their addresses stay fixed when a vector grows or a
// record moves from loaded to retired. Entry points receive that address, and executing and the
// services keep it.
struct Linker {
  KyRxDynamicLinker* object = nullptr;
  std::vector<std::unique_ptr<KyRxModule>> loaded;   // in load order
  std::vector<std::unique_ptr<KyRxModule>> retired;  // unloaded; their ids stay valid
  std::list<StaticEntry> statics;                    // stable addresses for KyRxModule::stat
  bool searchPathSet = false;
  std::vector<std::string> searchPath;
  std::vector<std::wstring> log;
  // Used as a stack: callEntry pushes and pops, and the last element is the innermost module being
  // called.
  std::vector<KyRxModule*> executing;
  std::vector<PendingClose> pending;
};

Linker& L() {
  static Linker l;
  return l;
}

// Number of KyHostModuleCall objects alive now; a library may be closed at once only when it is 0.
int gCallDepth = 0;
KyRxPrintHook gPrintHook = nullptr;

void print(bool printIt, const std::wstring& line) {
  if (printIt && gPrintHook) gPrintHook(line);
}

void note(const std::wstring& line) {
  L().log.push_back(line);
}

std::wstring wide(const std::string& s) {
  return kyutFromUtf8(s);
}

// dlerror hands out a message once and then forgets it, so call this straight after the failure
// and only once.
std::wstring lastDlError() {
  const char* e = dlerror();
  return e ? wide(e) : std::wstring(L"unknown error");
}

bool isAbsoluteDir(const std::string& d) {
  return !d.empty() && d[0] == '/';
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Resolves links and relative parts, so that two spellings of one file compare equal as strings.
// The result is empty when the path cannot be resolved.
std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

bool isRegularFile(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The mapped range of a library, from its program headers.
void mapRange(void* dl, KyRxModule& m) {
  // The link map supplies the load base by which the callback below recognises this library. If it
  // cannot be had, m keeps the range it came with.
  struct link_map* lm = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return;
  struct Want {
    ElfW(Addr) base;
    // Starting with lo at the maximum and hi at 0 lets the first segment set both. Segments at
    // offset 0 with size 0x1000 and at 0x3000 with size 0x500 give base to base + 0x3500, with hi
    // one past the end.
    std::uintptr_t lo = UINTPTR_MAX, hi = 0;
  } want{lm->l_addr};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) -> int {
        auto* w = static_cast<Want*>(data);
        // Returning 0 moves on to the next object; the 1 further down ends the iteration once the
        // library has been measured.
        if (info->dlpi_addr != w->base) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          std::uintptr_t a = info->dlpi_addr + ph.p_vaddr;
          w->lo = std::min<std::uintptr_t>(w->lo, a);
          w->hi = std::max<std::uintptr_t>(w->hi, a + ph.p_memsz);
        }
        return 1;
      },
      &want);
  if (want.hi > want.lo) {
    m.lo = want.lo;
    m.hi = want.hi;
  }
}

// A name with a slash is matched by resolved path only. Any other name is tried in full first and
// by stem second, so with a.kyx and a.dll loaded in that order, "A.DLL" finds the second and "a"
// the first. Null or empty names find nothing.
KyRxModule* findLoaded(const wchar_t* name) {
  if (!name || !*name) return nullptr;
  std::wstring n = name;
  if (n.find(L'/') != std::wstring::npos) {
    std::string path = realPath(kyutToUtf8(n));
    if (path.empty()) return nullptr;
    for (auto& m : L().loaded)
      if (m->path == path) return m.get();
    return nullptr;
  }
  for (auto& m : L().loaded)
    if (kyutCompareNoCase(m->name.c_str(), n.c_str()) == 0) return m.get();
  std::wstring stem = kyrx_impl::stemOf(n);
  for (auto& m : L().loaded)
    if (kyutCompareNoCase(kyrx_impl::stemOf(m->name).c_str(), stem.c_str()) == 0) return m.get();
  return nullptr;
}

void scanLeaks(const KyRxModule& m) {
  for (const std::wstring& leak : kyHostScanLeaks(m))
    kyHostDiag(KyDiag::kModuleLeak, m.name + L": " + leak);
}

void closeNow(void* dl, const std::wstring& name) {
  dlclose(dl);
  note(L"close " + name);
}

// A library whose code may still be on the stack is closed when the outermost host call into
// module code has returned.
void closeLibrary(KyRxModule& m) {
  if (m.dl) {
    if (gCallDepth > 0)
      L().pending.push_back({m.dl, m.name});
    else
      closeNow(m.dl, m.name);
  }
  // The queue entry has the handle by now, so m can be cleared even if the close is still to come.
  // A second call for the same module then does nothing.
  m.dl = nullptr;
  m.lo = m.hi = 0;
}

// Moves the record instead of deleting it, so pointers held by callers, services or an outer
// callEntry stay valid until linkerTerm. A module that is not in loaded is ignored.
void retire(KyRxModule* m) {
  auto& loaded = L().loaded;
  for (auto it = loaded.begin(); it != loaded.end(); ++it)
    if (it->get() == m) {
      L().retired.push_back(std::move(*it));
      loaded.erase(it);
      return;
    }
}

// Sends one message and returns the module's answer, or kRetError if the entry point throws. The
// module is on the executing stack meanwhile, which is how kyrxRegisterService and callerFolder
// know whose code is running.
int callEntry(KyRxModule& m, int msg) {
  int answer = KyRx::kRetError;
  L().executing.push_back(&m);
  {
    // Declared outside the try block so that the depth drops only after a handler has finished.
    // The exception object may depend on code in the library, which must still be mapped when
    // what() and its destructor run.
    KyHostModuleCall call;
    try {
      answer = m.entry(msg, &m);
    } catch (const std::exception& e) {
      kyHostDiag(KyDiag::kException, m.name + L": message " + std::to_wstring(msg) + L" raised " +
                                         kyutFromUtf8(e.what()));
    } catch (...) {
      kyHostDiag(KyDiag::kException,
                 m.name + L": message " + std::to_wstring(msg) + L" raised an exception");
    }
  }
  L().executing.pop_back();
  note(L"message " + std::to_wstring(msg) + L" " + m.name + L" -> " + std::to_wstring(answer));
  return answer;
}

// Logs the text in every case, prints it on request, and returns false so that callers can return
// its result directly.
bool fail(bool printIt, const std::wstring& text) {
  note(text);
  print(printIt, text);
  return false;
}

// Loads by path, as a static module or by folder search, in that order of choice. The caller
// address only serves to put the calling library's own folder first in the search.
bool loadFrom(const wchar_t* name, bool printIt, const void* caller) {
  if (!L().object) return false;
  if (!name || !*name) return fail(printIt, L"load refused: no module name");
  std::wstring asked = name;
  // A module that is already loaded gets one more count and no second kInitAppMsg; each of these
  // loads needs an unload of its own.
  if (KyRxModule* m = findLoaded(name)) {
    ++m->loadCount;
    note(L"load " + m->name + L" (count " + std::to_wstring(m->loadCount) + L")");
    print(printIt, m->name + L" loaded.");
    return true;
  }
  auto m = std::make_unique<KyRxModule>();
  if (asked.find(L'/') != std::wstring::npos) {
    m->path = realPath(kyutToUtf8(asked));
    if (m->path.empty() || !isRegularFile(m->path))
      return fail(printIt, L"Unable to load " + asked + L": the file does not exist.");
  } else if (const KyStaticModule* s = kyrx_impl::findStatic(asked)) {
    m->stat = s;
    m->name = s->name;
    m->entry = s->entry;
  } else {
    std::vector<std::string> dirs;
    std::string own = kyrx_impl::callerFolder(caller);
    if (!own.empty()) dirs.push_back(own);
    for (auto& d : kyrx_impl::hostSearchPath()) dirs.push_back(d);
    m->path = kyrx_impl::findFile(asked, dirs);
    if (m->path.empty())
      return fail(printIt, L"Unable to load " + asked + L": the module cannot be found.");
  }
  if (!m->stat) {
    // The same file reached by another name or path is the same module.
    for (auto& other : L().loaded)
      if (other->path == m->path) return loadFrom(wide(m->path).c_str(), printIt, caller);
    m->name = kyrx_impl::fileNameOf(wide(m->path));
    // Discards an older error, so that the text reported below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at some
    // later call. RTLD_LOCAL keeps the module's symbols out of the lookup of libraries loaded
    // afterwards.
    m->dl = dlopen(m->path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->dl) return fail(printIt, L"Unable to load " + asked + L": " + lastDlError());
    auto version = reinterpret_cast<int (*)()>(dlsym(m->dl, "kyrxGetApiVersion"));
    auto entry = reinterpret_cast<KyRxEntryFn>(dlsym(m->dl, "kyrxEntryPoint"));
    std::wstring why;
    if (!version)
      why = L"it is not a module of this host (no kyrxGetApiVersion)";
    else if (version() != kKyRxApiVersion)
      why = L"it was built for interface version " + std::to_wstring(version()) +
            L", the host has " + std::to_wstring(kKyRxApiVersion);
    else if (!entry)
      why = L"it has no kyrxEntryPoint";
    if (!why.empty()) {
      // The record is not in loaded yet and its entry point has not been called, so the handle is
      // closed directly, without leak scan or retire.
      dlclose(m->dl);
      return fail(printIt, L"Unable to load " + asked + L": " + why + L".");
    }
    m->entry = entry;
    mapRange(m->dl, *m);
  }
  if (!m->entry) return fail(printIt, L"Unable to load " + asked + L": it has no entry point.");
  // The count is set and the record listed before kInitAppMsg goes out. While it initialises, the
  // module can then be found by name and address, classes it registers get it as owner, and a
  // nested load of the same name only raises the count.
  m->loadCount = 1;
  KyRxModule* mod = m.get();
  L().loaded.push_back(std::move(m));
  note(L"load " + mod->name);
  int answer = callEntry(*mod, KyRx::kInitAppMsg);
  if (answer != KyRx::kRetOK) {
    // The scan has to come before closeLibrary, which clears the address range and may unmap the
    // objects to be examined.
    scanLeaks(*mod);
    closeLibrary(*mod);
    retire(mod);
    return fail(printIt, L"Unable to load " + mod->name + L": its initialisation failed.");
  }
  mod->initialised = true;
  print(printIt, mod->name + L" loaded.");
  return true;
}

// Every unload but the last only lowers the count. The last one needs the module to be marked
// unloadable and to answer kRetOK to kUnloadAppMsg; after a refusal it stays loaded with its count
// at 1.
bool unloadByName(const wchar_t* name, bool printIt) {
  if (!L().object) return false;
  KyRxModule* m = findLoaded(name);
  if (!m) return fail(printIt, std::wstring(name ? name : L"") + L" is not loaded.");
  if (m->loadCount > 1) {
    --m->loadCount;
    note(L"unload " + m->name + L" (count " + std::to_wstring(m->loadCount) + L")");
    return true;
  }
  if (!m->unloadable) return fail(printIt, L"unload " + m->name + L" refused: not unloadable");
  int answer = callEntry(*m, KyRx::kUnloadAppMsg);
  if (answer != KyRx::kRetOK)
    return fail(printIt, L"unload " + m->name + L" refused: answer " + std::to_wstring(answer));
  m->loadCount = 0;
  m->initialised = false;
  note(L"unload " + m->name);
  scanLeaks(*m);
  closeLibrary(*m);
  std::wstring shown = m->name;
  retire(m);
  print(printIt, shown + L" unloaded.");
  return true;
}

void flushPending() {
  // The list is moved out first because dlclose can run a library's destructors, and a close
  // queued by them must not disturb this loop.
  auto pending = std::move(L().pending);
  L().pending.clear();
  for (auto& p : pending) closeNow(p.dl, p.name);
}

}  // namespace

// ---- Internals shared with the Windows-flavoured services ---------------------------------

namespace kyrx_impl {

std::wstring fileNameOf(const std::wstring& path) {
  size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Drops the folder and the last extension: "/x/Foo.kyx" gives "Foo" and "a.b.c" gives "a.b". A
// name whose only dot comes first, such as ".foo", is kept whole.
std::wstring stemOf(const std::wstring& name) {
  std::wstring f = fileNameOf(name);
  size_t dot = f.rfind(L'.');
  return (dot == std::wstring::npos || dot == 0) ? f : f.substr(0, dot);
}

// Returns the resolved path of the first match, or an empty string. Folder order outranks the
// extension: a match of any kind in the first folder beats an exact name in the second.
std::string findFile(const std::wstring& name, const std::vector<std::string>& dirs) {
  if (name.empty() || name.find(L'/') != std::wstring::npos) return {};
  std::wstring stem = stemOf(name);
  std::vector<std::wstring> wanted = {name};
  // For "Foo.dll" the order is Foo.dll, Foo.kyx, Foo.kcx, Foo.dll, Foo.so: the name as given, then
  // the same stem with each module extension.
  for (const wchar_t* ext : {L".kyx", L".kcx", L".dll", L".so"}) wanted.push_back(stem + ext);
  for (const std::string& dir : dirs) {
    if (!isAbsoluteDir(dir)) continue;  // never the current directory, not even by "."
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    for (const std::wstring& w : wanted)
      for (const std::string& n : names)
        if (kyutCompareNoCase(wide(n).c_str(), w.c_str()) == 0) {
          std::string full = dir + "/" + n;
          if (isRegularFile(full)) return realPath(full);
        }
  }
  return {};
}

// Compares stems, so the extension in the request does not matter; among entries with equal stems
// the earliest added wins.
const KyStaticModule* findStatic(const std::wstring& name) {
  std::wstring stem = stemOf(name);
  for (auto& s : L().statics)
    if (!s.removed && kyutCompareNoCase(stemOf(s.module.name).c_str(), stem.c_str()) == 0)
      return &s.module;
  return nullptr;
}

std::string callerFolder(const void* callerAddress) {
  Dl_info caller{}, host{};
  if (callerAddress && dladdr(callerAddress, &caller) && caller.dli_fname) {
    dladdr(reinterpret_cast<void*>(&kyHostLibraryDir), &host);
    // The first object of the link map is the program itself.
    struct link_map* prog = nullptr;
    if (void* self = dlopen(nullptr, RTLD_NOW)) {
      dlinfo(self, RTLD_DI_LINKMAP, &prog);
      dlclose(self);
    }
    // Load bases identify the objects. Code of the host or the program says nothing about a module
    // folder, so both fall through to the executing module below.
    bool isHost = caller.dli_fbase == host.dli_fbase;
    bool isProgram = prog && reinterpret_cast<std::uintptr_t>(caller.dli_fbase) ==
                                 static_cast<std::uintptr_t>(prog->l_addr);
    if (!isHost && !isProgram && caller.dli_fname[0] == '/') {
      std::string dir = folderOf(realPath(caller.dli_fname));
      if (!dir.empty()) return dir;
    }
  }
  // A static module has no path, in which case the result is empty and the search starts with
  // hostSearchPath.
  if (KyRxModule* m = executingModule())
    if (!m->path.empty()) return folderOf(m->path);
  return {};
}

std::vector<std::string> hostSearchPath() {
  // The flag is separate from the list so that an empty list set by kyrxHostSetSearchPath counts
  // too: it replaces the configured path and leaves just the host's folder.
  std::vector<std::string> dirs = L().searchPathSet ? L().searchPath : kyHostOptions().modulePath;
  dirs.push_back(kyHostLibraryDir());
  return dirs;
}

bool isHostAddress(const void* p) {
  Dl_info at{}, host{};
  return p && dladdr(p, &at) && dladdr(reinterpret_cast<void*>(&kyHostLibraryDir), &host) &&
         at.dli_fbase == host.dli_fbase;
}

KyRxModule* executingModule() {
  return L().executing.empty() ? nullptr : L().executing.back();
}

KyRxModule* loadedModuleOfAddress(const void* p) {
  for (auto& m : L().loaded)
    if (kyHostAddressInModule(p, *m)) return m.get();
  return nullptr;
}

// Message 13 to every module in reverse load order.
void sendPreQuit() {
  // The entry points may load or unload modules, so the loop runs over a copy. A module unloaded
  // on the way is still a valid record in retired, and its cleared initialised flag makes the loop
  // skip it.
  std::vector<KyRxModule*> order;
  for (auto& m : L().loaded) order.push_back(m.get());
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if ((*it)->initialised) callEntry(**it, KyRx::kPreQuitMsg);
}

// Closes every library (deferred while a call into a module runs), with the leak check.
void closeAll() {
  // Takes the newest module each time and ignores load counts and the unloadable flag. No message
  // is sent here; kPreQuitMsg is a separate step.
  while (!L().loaded.empty()) {
    KyRxModule* m = L().loaded.back().get();
    m->initialised = false;
    m->loadCount = 0;
    scanLeaks(*m);
    closeLibrary(*m);
    retire(m);
  }
  if (gCallDepth == 0) flushPending();
}

// Needs the system registry to exist already; rxInit creates it first.
void linkerInit() {
  Linker& l = L();
  l.object = new KyRxDynamicLinker();
  l.searchPathSet = false;
  l.searchPath.clear();
  l.log.clear();
  kyrxSysRegistry()->atPut(L"DynamicLinker", l.object);
}

void linkerPreQuit() {
  if (L().object) sendPreQuit();
}

void linkerCloseModules() {
  if (L().object) closeAll();
}

void linkerTerm() {
  Linker& l = L();
  if (l.object) closeAll();
  // Unlike closeAll, this closes whatever is still queued regardless of gCallDepth.
  flushPending();
  // The entry goes before the object is deleted, and only if it still refers to this linker.
  if (kyrxSysRegistry() && kyrxSysRegistry()->at(L"DynamicLinker") == l.object)
    kyrxSysRegistry()->remove(L"DynamicLinker");
  delete l.object;
  l.object = nullptr;
  l.retired.clear();
  l.statics.clear();
  l.executing.clear();
  l.log.clear();
}

}  // namespace kyrx_impl

// ---- KyRxDynamicLinker --------------------------------------------------------------------

KyRxClass* KyRxDynamicLinker::desc() {
  return gLinkerDesc;
}

KyRxClass* KyRxDynamicLinker::isA() const {
  return gLinkerDesc;
}

// asCmd changes nothing here: the stand-in has no separate command-driven load path.
__attribute__((noinline)) bool kyrxHostLoadModule(const wchar_t* name, bool printIt, bool asCmd) {
  // The return address must be read here, in a function that is not inlined; otherwise it would
  // not point into the library that asked for the load.
  return loadFrom(name, printIt, __builtin_return_address(0));
}

bool kyrxHostUnloadModule(const wchar_t* name, bool printIt, bool asCmd) {
  return unloadByName(name, printIt);
}

bool kyrxHostIsModuleLoaded(const wchar_t* name) {
  return findLoaded(name) != nullptr;
}

KyRxModule* kyrxHostModule(const wchar_t* name) {
  return findLoaded(name);
}

void* KyRxDynamicLinker::getSymbolAddress(const wchar_t* serviceName, const char* symbol) const {
  if (!serviceName || !symbol || !kyrxServiceDictionary()) return nullptr;
  KyRxObject* obj = kyrxServiceDictionary()->at(serviceName);
  if (!obj || !obj->isKindOf(KyRxService::desc())) return nullptr;
  void* owner = static_cast<KyRxService*>(obj)->owner();
  // The service's owner is looked up among the loaded modules before it is used, so a service left
  // behind by an unloaded module yields null.
  for (auto& m : L().loaded) {
    if (m.get() != owner) continue;
    if (m->stat) {
      for (auto& s : m->stat->symbols)
        if (s.first == symbol) return s.second;
      return nullptr;
    }
    return m->dl ? dlsym(m->dl, symbol) : nullptr;
  }
  return nullptr;
}

// appId is the module pointer that callEntry passes to the entry point. It is only compared, so an
// unknown value just returns false.
bool KyRxDynamicLinker::registerUnloadable(void* appId) {
  for (auto& m : L().loaded)
    if (m.get() == appId) return m->unloadable = true;
  return false;
}

bool KyRxDynamicLinker::registerDocumentAware(void* appId) {
  for (auto& m : L().loaded)
    if (m.get() == appId) return m->docAware = true;
  return false;
}

// A module that is not loaded answers kRetError: nobody heard the message.
int kyrxHostSendMessage(const wchar_t* name, int msg) {
  KyRxModule* m = findLoaded(name);
  return m ? callEntry(*m, msg) : KyRx::kRetError;
}

void kyrxHostAddStaticModule(const KyStaticModule& m) {
  if (m.name.empty() || !m.entry) return;
  for (auto& s : L().statics)
    if (!s.removed && kyutCompareNoCase(s.module.name.c_str(), m.name.c_str()) == 0) {
      s.removed = true;  // the newer definition wins; a loaded module keeps the old one
      break;
    }
  L().statics.push_back({m, false});
}

void kyrxHostRemoveStaticModule(const wchar_t* name) {
  if (!name) return;
  for (auto& s : L().statics)
    if (!s.removed && kyutCompareNoCase(s.module.name.c_str(), name) == 0) s.removed = true;
}

void kyrxHostSetSearchPath(std::vector<std::string> dirs) {
  L().searchPathSet = true;
  // Replaces the whole list; loads that follow use it, and linkerInit drops it again.
  L().searchPath = std::move(dirs);
}

KyRxModule* kyrxHostModuleOfAddress(const void* p) {
  return kyrx_impl::loadedModuleOfAddress(p);
}

const std::vector<std::wstring>& kyrxHostLinkerLog() {
  return L().log;
}

KyRxDynamicLinker* kyrxDynamicLinker() {
  return L().object;
}

__attribute__((noinline)) bool kyrxLoadModule(const wchar_t* name, bool printIt, bool asCmd) {
  return loadFrom(name, printIt, __builtin_return_address(0));
}

bool kyrxUnloadModule(const wchar_t* name, bool asCmd) {
  return unloadByName(name, false);
}

// Returns the previous hook so that the caller can restore it; null turns printing off.
KyRxPrintHook kyrxSetPrintHook(KyRxPrintHook hook) {
  KyRxPrintHook prev = gPrintHook;
  gPrintHook = hook;
  return prev;
}

int kyrxModuleCallDepth() {
  return gCallDepth;
}

KyHostModuleCall::KyHostModuleCall() {
  ++gCallDepth;
}

KyHostModuleCall::~KyHostModuleCall() {
  // The count drops before the test, so only the outermost call closes the queued libraries: going
  // from 2 to 1 leaves them mapped, going from 1 to 0 closes them.
  if (--gCallDepth == 0 && !L().pending.empty()) flushPending();
}
