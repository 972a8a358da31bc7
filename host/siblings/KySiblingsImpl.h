// What the sibling modules share: their catalogue entries, the call log and their services.
#pragma once

#include <set>
#include <string>

#include "ky/kyrx.h"
#include "ky/kysiblings.h"
#include "kyhost/kyrxctl.h"

namespace kysib {

// One sibling: the module the host's name table offers while it is available.
struct Sibling {
  KyStaticModule module;
  std::set<std::string> removedSymbols;
  bool available = true;
};

// Adds the sibling to the catalogue and offers it to the linker.
void declare(const KyStaticModule& module);
void note(const std::wstring& line);

// Services live as long as their module is initialised: registered on message 1, removed on
// unload and before quit, so that nothing of a sibling is left for the leak check.
int serviceEntry(int msg, void* appId, std::initializer_list<const wchar_t*> services);

std::wstring text(const wchar_t* s);  // "(null)" for null

}  // namespace kysib
