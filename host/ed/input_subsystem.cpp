// The input part of the editor starts and ends clean with the host: no one-shot setup, keyword
// callback or selection set survives into the next session.
#include "ed/input_engine.h"
#include "kyhost/kyhost.h"
#include "ky/kyrx.h"

namespace {

void reset() {
  KyEdInputEngine::resetRequests();
  KyEdInputEngine::resetSelections();
}

void init() {
  reset();
  // A callback a module leaves installed would be called into freed code by the next selection.
  kyHostAddLeakScanner(L"selection keyword callback",
                       [](const KyRxModule& m, std::vector<std::wstring>& leaks) {
                         KyEdSSKeywordCallback fn = kyedSSGetKeywordCallback();
                         if (fn && kyHostAddressInModule(reinterpret_cast<const void*>(fn), m))
                           leaks.push_back(L"selection keyword callback");
                       });
}

KyHostSubsystemRegistrar gRegistrar({"ed.input", 31, init, nullptr, nullptr, nullptr, reset});

}  // namespace
