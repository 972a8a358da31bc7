// Compiled as the module is: a kyhost/ header must stop the compile.
#include "kyhost/kyhost.h"

int kySeamProbe() {
  return 0;
}
