// The columns of a lookup action's table: one output column per lookup parameter.
#pragma once

#include "ky/kydb.h"
#include "ky/kydbevalgraph.h"

class KyElementSetMgrImp;

// Sets the table of the lookup action at `actionNode` of the edited graph to one output column
// per parameter of the list (lookup parameters, or their authoring entities), with no values.
// False, the action unchanged, when an id is neither, a parameter has no connection for its
// property, or the node is no lookup action. `actionId` gets the action's id on success, null
// otherwise.
bool kyAeBuildLookupColumns(KyElementSetMgrImp* edit, KyDbEvalNodeId actionNode,
                            const KyDbObjectIdArray& parameters, KyDbObjectId& actionId);
