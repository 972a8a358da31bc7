// The binding of the requests to the current document.
#include "ed/input_engine.h"

namespace KyEdInputEngine {

KyEdInputEnv* documentEnv() {
  return nullptr;
}

}  // namespace KyEdInputEngine
