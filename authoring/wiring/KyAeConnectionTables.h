// Which named value of a parameter feeds which named value of an action: the connection tables,
// the choice of a table for an action, a key point and a parameter, and the making of a table's
// connections. Whether a pair can be connected is the host's answer (the connection vocabulary of
// each kind); the tables only say what to ask for.
#pragma once

#include <cstdint>

#include "ky/kydbevalgraph.h"

class KyDbBlockAction;
class KyDbBlockParameter;
class KyDbEvalConnectable;

// The action's connection name and the parameter's; a table ends with a pair whose first name
// is null.
struct KyAeConnectionPair {
  const wchar_t* actionConnection;
  const wchar_t* parameterConnection;
};

// A table per key point; a list of rows ends with key point -1.
struct KyAeKeyPointConnections {
  std::int32_t keyPoint;
  const KyAeConnectionPair* pairs;
};

extern const KyAeConnectionPair kyAeScaleConnections[];
extern const KyAeConnectionPair kyAeRotateConnections[];
extern const KyAeConnectionPair kyAeFlipConnections[];
extern const KyAeConnectionPair kyAeArrayConnections[];
extern const KyAeKeyPointConnections kyAeMoveStretchConnections[];
extern const KyAeKeyPointConnections kyAePolarStretchConnections[];

// The table for the action (by its exact class) following the parameter at the key point; null
// when there is none: no parameter or action, a key point without a row, a one-point parameter
// at a corner, or an action that takes no table (a lookup action, a class derived from a kind).
const KyAeConnectionPair* kyAeConnectionTable(const KyDbBlockParameter* parameter,
                                              std::int32_t keyPoint, const KyDbBlockAction* action);

// Connects the action node (open for write) to the parameter node pair by pair, in table order.
// Stops at the first pair the host refuses and answers false; the pairs made before it stay (the
// caller rolls back when it must). A null or empty table is true.
bool kyAeAddConnections(KyDbEvalConnectable* actionNode, KyDbEvalNodeId parameterNode,
                        const KyAeConnectionPair* table);
