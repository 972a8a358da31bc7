/*
 * Says which value of a parameter drives which value of an action and makes those connections on
 * the action's graph node. kyAeConnectionTable picks a table by the action's class and, for the
 * move and stretch kinds, by the key point as well; kyAeAddConnections then walks that table. No
 * table stores its length, so the closing null pair or -1 row is what ends each loop and has to
 * stay last. The tables are shared constants that callers neither change nor free.
 */
#include "authoring/wiring/KyAeConnectionTables.h"

#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"

#include "editor/prompt/KyAeKeywordTables.h"

// The action's name stands first in each pair: the action's BaseX is fed by the parameter's
// UpdatedBaseX. Swapping the two would ask the host for a different connection.
const KyAeConnectionPair kyAeScaleConnections[] = {
    {L"BaseX", L"UpdatedBaseX"}, {L"BaseY", L"UpdatedBaseY"}, {L"Scale", L"Scale"},
    {L"XScale", L"XScale"},      {L"YScale", L"YScale"},      {nullptr, nullptr}};

const KyAeConnectionPair kyAeRotateConnections[] = {{L"BaseX", L"UpdatedBaseX"},
                                                    {L"BaseY", L"UpdatedBaseY"},
                                                    {L"DeltaRotation", L"AngleDelta"},
                                                    {nullptr, nullptr}};

// Base and End take the updated points here, unlike the array table, where they take the values of
// the same name.
const KyAeConnectionPair kyAeFlipConnections[] = {{L"Flip", L"Flip"},
                                                  {L"UpdatedFlip", L"UpdatedFlip"},
                                                  {L"Base", L"UpdatedBase"},
                                                  {L"End", L"UpdatedEnd"},
                                                  {nullptr, nullptr}};

const KyAeConnectionPair kyAeArrayConnections[] = {{L"Base", L"Base"},
                                                   {L"End", L"End"},
                                                   {L"UpdatedBase", L"UpdatedBase"},
                                                   {L"UpdatedEnd", L"UpdatedEnd"},
                                                   {nullptr, nullptr}};

namespace {

const KyAeConnectionPair kMoveStart[] = {
    {L"DeltaX", L"BaseXDelta"}, {L"DeltaY", L"BaseYDelta"}, {nullptr, nullptr}};
const KyAeConnectionPair kMoveEnd[] = {
    {L"DeltaX", L"EndXDelta"}, {L"DeltaY", L"EndYDelta"}, {nullptr, nullptr}};
// The delta names of a single location carry no Base or End prefix.
const KyAeConnectionPair kMoveLocation[] = {
    {L"DeltaX", L"XDelta"}, {L"DeltaY", L"YDelta"}, {nullptr, nullptr}};
// A corner mixes the two points. With the base at (0,0) and the end at (10,5), the Y corner is
// (0,5), so it follows the base in X and the end in Y.
const KyAeConnectionPair kMoveYCorner[] = {
    {L"DeltaX", L"BaseXDelta"}, {L"DeltaY", L"EndYDelta"}, {nullptr, nullptr}};
// The reverse mix: in the same example the X corner is (10,0), with X from the end and Y from the
// base.
const KyAeConnectionPair kMoveXCorner[] = {
    {L"DeltaX", L"EndXDelta"}, {L"DeltaY", L"BaseYDelta"}, {nullptr, nullptr}};

// The first four pairs are the same as in kPolarEnd; only the source of the two deltas depends on
// the key point.
const KyAeConnectionPair kPolarStart[] = {{L"Base", L"Base"},
                                          {L"End", L"End"},
                                          {L"UpdatedBase", L"UpdatedBase"},
                                          {L"UpdatedEnd", L"UpdatedEnd"},
                                          {L"DeltaX", L"BaseXDelta"},
                                          {L"DeltaY", L"BaseYDelta"},
                                          {nullptr, nullptr}};
const KyAeConnectionPair kPolarEnd[] = {{L"Base", L"Base"},
                                        {L"End", L"End"},
                                        {L"UpdatedBase", L"UpdatedBase"},
                                        {L"UpdatedEnd", L"UpdatedEnd"},
                                        {L"DeltaX", L"EndXDelta"},
                                        {L"DeltaY", L"EndYDelta"},
                                        {nullptr, nullptr}};

// The list must end with a -1 row. Asking for key point -1 gives null, because the loop stops
// before comparing that row.
const KyAeConnectionPair* rowOf(const KyAeKeyPointConnections* rows, std::int32_t keyPoint) {
  for (; rows->keyPoint != -1; ++rows)
    if (rows->keyPoint == keyPoint) return rows->pairs;
  return nullptr;
}

}  // namespace

const KyAeKeyPointConnections kyAeMoveStretchConnections[] = {
    {kKyAeKeyPointStart, kMoveStart},       {kKyAeKeyPointEnd, kMoveEnd},
    {kKyAeKeyPointLocation, kMoveLocation}, {kKyAeKeyPointYCorner, kMoveYCorner},
    {kKyAeKeyPointXCorner, kMoveXCorner},   {-1, nullptr}};

// Only start and end have rows, so a location or a corner gives no table for a polar stretch.
const KyAeKeyPointConnections kyAePolarStretchConnections[] = {
    {kKyAeKeyPointStart, kPolarStart}, {kKyAeKeyPointEnd, kPolarEnd}, {-1, nullptr}};

const KyAeConnectionPair* kyAeConnectionTable(const KyDbBlockParameter* parameter,
                                              std::int32_t keyPoint,
                                              const KyDbBlockAction* action) {
  if (!parameter || !action) return nullptr;
  const KyRxClass* cls = action->isA();
  if (cls == KyDbBlockMoveAction::desc() || cls == KyDbBlockStretchAction::desc()) {
    // The shared rows do include the corners, so a parameter with one point has to be turned away
    // before the lookup.
    if (KyDbBlock1PtParameter::cast(parameter) &&
        (keyPoint == kKyAeKeyPointYCorner || keyPoint == kKyAeKeyPointXCorner))
      return nullptr;
    return rowOf(kyAeMoveStretchConnections, keyPoint);
  }
  if (cls == KyDbBlockPolarStretchAction::desc())
    return rowOf(kyAePolarStretchConnections, keyPoint);
  // From here on the key point plays no part: these actions get the same table whichever one is
  // passed.
  if (cls == KyDbBlockScaleAction::desc()) return kyAeScaleConnections;
  if (cls == KyDbBlockRotateAction::desc()) return kyAeRotateConnections;
  if (cls == KyDbBlockFlipAction::desc()) return kyAeFlipConnections;
  if (cls == KyDbBlockArrayAction::desc()) return kyAeArrayConnections;
  return nullptr;
}

bool kyAeAddConnections(KyDbEvalConnectable* actionNode, KyDbEvalNodeId parameterNode,
                        const KyAeConnectionPair* table) {
  // Tested before the node, so a null table succeeds even with a null node. A caller that must
  // tell "nothing to connect" from "connected" has to look at the table itself.
  if (!table) return true;
  if (!actionNode) return false;
  for (; table->actionConnection; ++table) {
    // Each pair is checked just before it is made, not all in advance: if the host refuses Scale
    // in the scale table, BaseX and BaseY are already connected.
    if (!actionNode->canConnectTo(table->actionConnection, parameterNode,
                                  table->parameterConnection))
      return false;
    if (actionNode->connectTo(table->actionConnection, parameterNode, table->parameterConnection) !=
        Zelv::eOk)
      return false;
  }
  return true;
}
