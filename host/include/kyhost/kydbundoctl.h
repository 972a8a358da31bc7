// The host's own access to a database's undo controller (declared in ky/kydbundo.h).
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include "ky/kydb.h"
#include "ky/kydbundo.h"

// The database's controller; null for null.
KY_HOST_API KyDbUndoController* kydbHostUndoController(const KyDbDatabase* db);
