/*
 * Supplies the definitions for the members that the class's KY_RX_DECLARE_MEMBERS declares.
 */
#include "presentation/KyDiBlockEditorContext.h"

KY_RX_DEFINE_MEMBERS(KyDiBlockEditorContext)
