// The runtime as the host and the tests drive and read it: static modules, module records, the
// search path, the dynamic linker's own log, the handler that may take over from kyrx_abort,
// and the dynamic-input contexts held.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ky/kyrx.h"

// A module built into the host, reached by name like a loaded one. Names are matched by stem
// without case, so "KyCmMgr.kcx" and "KyCmMgr.kyx" reach the same module.
struct KyStaticModule {
  std::wstring name;  // "KyParameter.kcx"
  KyRxEntryFn entry = nullptr;
  std::vector<std::pair<std::string, void*>> symbols;
};

// One loaded module; the pointer is the module's application id.
struct KyRxModule {
  std::wstring name;  // the library's file name, or the static module's name
  std::string path;   // resolved path, the module's identity; empty for a static module
  void* dl = nullptr;
  const KyStaticModule* stat = nullptr;
  KyRxEntryFn entry = nullptr;
  int loadCount = 0;
  bool unloadable = false, docAware = false, initialised = false;
  std::uintptr_t lo = 0, hi = 0;  // mapped address range, for the leak check
};

// A later definition of the same name replaces an earlier one; a loaded module keeps the old.
KY_HOST_API void kyrxHostAddStaticModule(const KyStaticModule& m);
KY_HOST_API void kyrxHostRemoveStaticModule(const wchar_t* name);
// The folders searched in place of the module path of the host's options.
KY_HOST_API void kyrxHostSetSearchPath(std::vector<std::string> dirs);
// A loaded module by name or path, null when not loaded.
KY_HOST_API KyRxModule* kyrxHostModule(const wchar_t* name);
// The loaded module that owns an address, or null.
KY_HOST_API KyRxModule* kyrxHostModuleOfAddress(const void* p);

// kyrxLoadModule and kyrxUnloadModule as the host calls them: with printIt, the unload's refusal
// goes to the command line too.
KY_HOST_API bool kyrxHostLoadModule(const wchar_t* name, bool printIt, bool asCmd = false);
KY_HOST_API bool kyrxHostUnloadModule(const wchar_t* name, bool printIt, bool asCmd = false);
KY_HOST_API bool kyrxHostIsModuleLoaded(const wchar_t* name);
// The module's entry called with the message; kRetError when the module is not loaded.
KY_HOST_API int kyrxHostSendMessage(const wchar_t* name, int msg);

// Lines of the linker's own log since host start: "load <name>", "message 1 <name> -> 0", ...
KY_HOST_API const std::vector<std::wstring>& kyrxHostLinkerLog();

// Called by kyrx_abort (kyrxAbortText) with its text before the process ends; a handler that
// does not return normally (it throws) keeps the process alive. None by default.
typedef void (*KyRxAbortHandler)(const std::wstring& text);
KY_HOST_API KyRxAbortHandler kyrxSetAbortHandler(KyRxAbortHandler h);  // answers the previous one

// Contexts KyDiContextManager holds now, the callers' and its own.
KY_HOST_API int kydiHostContextCount();
