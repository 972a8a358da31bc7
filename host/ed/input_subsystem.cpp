// The input part of the editor starts and ends clean with the host: no one-shot setup, keyword
// callback or selection set survives into the next session.
#include "ed/input_engine.h"
#include "ky/kyhost.h"

namespace {

void reset() {
  KyEdInputEngine::resetRequests();
  KyEdInputEngine::resetSelections();
}

KyHostSubsystemRegistrar gRegistrar({"ed.input", 31, reset, nullptr, nullptr, nullptr, reset});

}  // namespace
