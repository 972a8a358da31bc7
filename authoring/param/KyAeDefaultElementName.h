// The name a new block element starts with, by its exact class.
#pragma once

#include "ky/kymfc.h"

class KyDbBlockElement;

// The default name of the element's exact class from the resource module; empty for a null
// element and for classes without one (the constraint parameters among them, and classes
// derived from a named one).
CString kyAeDefaultElementName(const KyDbBlockElement* element);
