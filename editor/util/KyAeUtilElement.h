// Shared helpers over block elements and their authoring entities: ids both ways, element
// kinds, locked layers, visibility, alert icons and command strings sent to a document. They
// keep no state and close what they open on every path, except where said.
#pragma once

#include <memory>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

class KyDbBlockElementEntity;

namespace KyAeUtil {

// Makes the entity the authoring entity of the element. eInvalidInput for a null entity or an
// invalid id; else the open's status or that of the element's take-over.
Zelv::ErrorStatus setElementEntity(KyDbBlockElementEntity* ent, KyDbObjectId elementId);
// toElements: authoring-entity ids become their elements' ids; otherwise element ids become
// their authoring entities' ids. Other ids stay. The status of the last open; eOk when empty.
Zelv::ErrorStatus convertElementIds(KyDbObjectIdArray& ids, bool toElements);
// Drops the ids whose objects are erased, keeping the order of the others; answers how many.
int removeErasedIds(KyDbObjectIdArray& ids);
// Appends the record's live entities in its order; false when it cannot be had.
bool blockEntityIds(KyDbObjectId btrId, KyDbObjectIdArray& out);
// A new iterator over the working database's model space, skipping erased entities; null
// without a working database.
std::unique_ptr<KyDbBlockTableRecordIterator> newModelSpaceIterator();
// Makes (create) or removes the element's authoring entity in the working model space. True at
// once for an object that is not an element.
bool createOrEraseElementEntity(KyDbObjectId id, bool create);

bool isOnLockedLayer(KyDbObjectId entityId);
// Opens the entity for write although its layer is locked: the layer is unlocked for the
// upgrade only and put back as it was. On eOk the entity is handed back open for write.
Zelv::ErrorStatus openForWriteOnLockedLayer(KyDbEntity*& ent, KyDbObjectId entityId);
// Makes the entity visible (true) or invisible; false when it cannot be had or changed.
bool setEntityVisibility(KyDbObjectId entityId, bool visible);

// The alert flags of the first visible authoring entity whose icon lies at the point.
int alertFlagsAtPoint(const KyGePoint3d& p);

// Kinds of the shared kind enumerations, by the exact runtime class of the authoring entity.
int actionKindIn(KyDbObjectId entityId, const KyArray<int>& allowed);
int actionKind(KyDbObjectId entityId);
void compatibleParameterKinds(int actionKind, KyArray<int>& out);
unsigned wrongParameterMessageId(int actionKind);

// Parameter kinds by the exact class of the authoring entity, 0 for other classes or kinds not
// allowed. A grip entity stands for its parameter: the id becomes that parameter's authoring
// entity, and a grip whose parameter cannot be reached gives 0.
int parameterKindIn(KyDbObjectId& entityId, const KyArray<int>& allowed);
int parameterKind(KyDbObjectId& entityId);

// The objects of every action entity of the working database except skipId, in the order of
// the element-entity manager, duplicates kept; with a class, only of actions deriving from it.
// The output is emptied first; false without a database or element-entity manager.
bool collectActionObjects(KyDbObjectId skipId, const KyRxClass* actionClass,
                          KyDbObjectIdArray& out);

// The entity's construction flag, read in place while another holder has it open; false when
// it cannot be reached.
bool isConstruction(KyDbObjectId entityId);
// Appends the construction entities of the current document's model space; false (nothing
// collected) while dragging, for a list not empty on entry or without a database, and when
// there are none.
bool getConstructionEntities(KyDbObjectIdArray& ids);
// Every construction entity of the edited space made visible and put on layer "0", as an edit
// begins; false when there is none or no layer "0".
bool resetConstructionGeometry();

// Refreshes every action element whose authoring entity is an action entity. A refresh only
// changes the display, so the elements are read, not written: the drawing stays unmodified.
void refreshActionElements();

// The pick-first set: its ids appended in its order (true when it has members, even ones that
// do not convert), its only member (none when a second member does not convert), whether every
// member that opens is an element entity (false when none opens), and removing one object from it.
bool pickFirstIds(KyDbObjectIdArray& out);
bool singlePickFirstId(KyDbObjectId& id);
bool pickFirstAllElementEntities();
void removeFromPickFirst(KyDbObjectId id);

// CMDACTIVE shows a script or an expression running.
bool isScriptOrLispActive();
// Queues the string on the document of the working database, to run when that document next
// reads input; false when there is no such document or it cannot be locked.
bool sendCommand(const wchar_t* command, bool echo);

}  // namespace KyAeUtil
