// Runtime internals shared by the runtime, the linker and the Windows-flavoured services.
#pragma once

#include <string>
#include <vector>

#include "ky/kyrx.h"
#include "kyhost/kyrxctl.h"

namespace kyrx_impl {

// Linker life, run by the runtime subsystem.
void linkerInit();
void linkerPreQuit();
void linkerCloseModules();
void linkerTerm();

// Module search shared by the linker and LoadLibraryW. Names match without case; a stem with
// any of the module extensions matches too. Only absolute folders are searched.
std::string findFile(const std::wstring& name, const std::vector<std::string>& dirs);
const KyStaticModule* findStatic(const std::wstring& name);
// Folder of the library that holds the caller's code, or of the module whose code runs now;
// empty when the caller is the host itself or the host program.
std::string callerFolder(const void* callerAddress);
// The folders searched after the caller's own: the module path, then the host's folder.
std::vector<std::string> hostSearchPath();
// True for an address in the host library itself.
bool isHostAddress(const void* p);
// The module whose entry point runs now, or null.
KyRxModule* executingModule();
// The loaded module that owns an address, or null (static modules own none).
KyRxModule* loadedModuleOfAddress(const void* p);

std::wstring fileNameOf(const std::wstring& path);
std::wstring stemOf(const std::wstring& name);

}  // namespace kyrx_impl
