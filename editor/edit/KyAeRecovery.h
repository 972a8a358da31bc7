// Repair of a drawing whose block edit was cut short, and the viewport re-maximizing that goes
// with the editor's layout handling.
#pragma once

// Swaps the stash named by model space's recovery marker back into model space and erases it.
// Only a live, anonymous, unreferenced "*U" block that is not a layout is taken, and nothing is
// done while the current document edits a block: the marker comes from a file and may name
// anything. 1 when a stash was swapped back, 0 otherwise (nothing changed).
int kyAeRecoverInterruptedSession();

// Sends "_mspace\n" (with two or more viewports in the current layout) and then "_vpmax\n" to
// the current document.
void kyAeMaximizeViewportForEdit();
