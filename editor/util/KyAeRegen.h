// Regeneration of the edited space.
#pragma once

// Invalidates the graphics model of the current document's database, when it has one.
void kyAeInvalidateGsModel();
// full false: queues every live entity of the current space and flushes the current document's
// graphics; full true: the host's full regeneration with its display flag held off meanwhile.
void kyAeRegenCurrentSpace(bool full);
// The full regeneration of kyAeRegenCurrentSpace(true).
void kyAeRegenKeepingFlag();
