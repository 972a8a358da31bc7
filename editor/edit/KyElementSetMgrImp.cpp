/*
 * Holds the state of one block edit and the low-level steps under it, above all the exchange of
 * model space with another block record. During an edit the drawing's own content waits in the
 * stash record. swapStash trades the two halves with their dictionaries and extents, while
 * swapWithBlock exchanges entities alone unless it is undoing a drawing save's swap.
 * swapStash(true) stores the edit's extents that a later swapStash(false) writes back, so the
 * calls belong in that order.
 */
#include "editor/edit/KyElementSetMgrImp.h"

#include <vector>

#include "ky/kydbanno.h"
#include "ky/kydbdict.h"
#include "ky/kydbents.h"
#include "ky/kydbgroup.h"
#include "ky/kydbswap.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"

#include "editor/edit/KyAeEditHelpers.h"
#include "editor/edit/KyAeEditorObj.h"
#include "editor/util/KyAeUtil.h"
#include "editor/util/KyAeUtilView.h"

using namespace KyAeEdit;

// ---- shared steps -----------------------------------------------------------------------------

KyDbObjectId KyAeEdit::modelSpaceId() {
  KyDbDatabase* db = workingDb();
  return db ? db->modelSpaceId() : KyDbObjectId::kNull;
}

KyDbObjectId KyAeEdit::addAnonymousBlock() {
  KyDbDatabase* db = workingDb();
  KyDbBlockTable* table = nullptr;
  if (!db || db->getSymbolTable(table, KyDb::kForWrite) != Zelv::eOk) return KyDbObjectId::kNull;
  auto* rec = new KyDbBlockTableRecord;
  KyDbObjectId id;
  if (rec->setName(L"*U") != Zelv::eOk || table->add(id, rec) != Zelv::eOk) {
    table->close();
    // A record the table did not take is still new and belongs to this function; once added it is
    // the database's and must not be deleted.
    if (rec->isNewObject()) delete rec;
    return KyDbObjectId::kNull;
  }
  rec->close();
  table->close();
  return id;
}

// The entities go first, each erased itself, so that nothing live is left in an erased record.
bool KyAeEdit::eraseRecord(KyDbObjectId id) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(id, KyDb::kForWrite);
  if (rec.openStatus() != Zelv::eOk) return false;
  for (const KyDbObjectId& entId : rec->entityIds()) {
    KyDbEntity* ent = nullptr;
    // Opened past layer locks, so that content on a locked layer is erased too.
    if (kydbForceOpenObjectOnLockedLayer(ent, entId, KyDb::kForWrite) != Zelv::eOk) continue;
    ent->erase();
    ent->close();
  }
  return rec->erase() == Zelv::eOk;
}

bool KyAeEdit::blockModified() {
  return (kyedGetBlockEditMode() & KyEdBlockEditMode::kModified) != 0;
}

void KyAeEdit::clearBlockModified() {
  // Clears this one bit and writes the other mode flags back as they were read.
  kyedSetBlockEditMode(kyedGetBlockEditMode() & ~KyEdBlockEditMode::kModified);
}

void KyAeEdit::recordState(std::uint16_t state, bool modified) {
  if (KyApDocument* doc = kyAeCurrentDocument()) kyAeRecordEditorState(doc, modified, state);
}

bool KyAeEdit::readExtents(KyGePoint3d& lo, KyGePoint3d& hi) {
  KyDbDatabase* db = workingDb();
  KyHostValue a, b;
  // Both values are read and checked before lo and hi are written, so on false the caller's points
  // keep what they held.
  if (!db || !db->getHeaderVar(L"EXTMIN", a) || !db->getHeaderVar(L"EXTMAX", b)) return false;
  const auto* pa = std::get_if<KyGePoint3d>(&a);
  const auto* pb = std::get_if<KyGePoint3d>(&b);
  if (!pa || !pb) return false;
  lo = *pa;
  hi = *pb;
  return true;
}

void KyAeEdit::writeExtents(bool set, const KyGePoint3d& lo, const KyGePoint3d& hi) {
  KyDbDatabase* db = workingDb();
  if (!db) return;
  // With set false both variables get an empty value and the points passed in are ignored.
  db->setHeaderVar(L"EXTMAX", set ? KyHostValue(hi) : KyHostValue());
  db->setHeaderVar(L"EXTMIN", set ? KyHostValue(lo) : KyHostValue());
}

KyDbHandle KyAeEdit::markerHandle() {
  KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForRead);
  if (ms.openStatus() != Zelv::eOk) return KyDbHandle();
  const KyAeResBufChain xd(ms->xData(kMarkerApp));
  KyDbHandle h;
  // Extended data starts with the application name, so the handle is expected in the second
  // buffer. A missing chain, another type or a null string gives the null handle.
  if (xd && xd->rbnext && xd->rbnext->restype == kXDataHandle && xd->rbnext->resval.rstring)
    h = KyDbHandle(xd->rbnext->resval.rstring);
  return h;
}

bool KyAeEdit::isAnnotative(KyDbObjectId id) {
  KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForRead);
  // An object that does not open counts as not annotative.
  return obj.openStatus() == Zelv::eOk && KyAeUtil::isAnnotative(obj);
}

namespace {

// The record's extension dictionary open for write, made when missing.
Zelv::ErrorStatus openOwnDictionary(KyDbObjectId record, KyDbDictionary*& dict) {
  // On eOk the caller has to close the dictionary; when an earlier step fails it stays null.
  dict = nullptr;
  KyDbObjectPointer<KyDbObject> rec(record, KyDb::kForWrite);
  if (rec.openStatus() != Zelv::eOk) return rec.openStatus();
  // The host answers eOk for a dictionary that is present already.
  if (const Zelv::ErrorStatus es = rec->createExtensionDictionary(); es != Zelv::eOk) return es;
  const KyDbObjectId dictId = rec->extensionDictionary();
  // The record is needed only to make and find the dictionary, and is closed before that is
  // opened.
  rec.close();
  return kydbOpenObject(dict, dictId, KyDb::kForWrite);
}

// Moves entries out of one open dictionary into another: each leaves `from` first, so that the
// one-owner rule of the dictionaries lets `to` take it.
void moveEntries(KyDbDictionary* from, KyDbDictionary* to,
                 const std::vector<std::pair<std::wstring, KyDbObjectId>>& entries) {
  // The list must be a copy taken beforehand, because the loop changes the dictionary it came
  // from. An entry that cannot be removed stays in place.
  for (const auto& [key, id] : entries) {
    KyDbObjectId removed;
    if (from->remove(key.c_str(), removed) != Zelv::eOk) continue;
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForWrite);
    KyDbObjectId set;
    if (obj.openStatus() != Zelv::eOk || to->setAt(key.c_str(), obj, set) != Zelv::eOk) {
      // Kept where it was rather than left without an owner.
      if (obj.openStatus() == Zelv::eOk) from->setAt(key.c_str(), obj, set);
    }
  }
}

}  // namespace

Zelv::ErrorStatus KyAeEdit::exchangeDictionaries(KyDbObjectId a, KyDbObjectId b) {
  KyDbDictionary* da = nullptr;
  KyDbDictionary* db = nullptr;
  // After success both records own an extension dictionary, even if neither had one before.
  if (const Zelv::ErrorStatus es = openOwnDictionary(a, da); es != Zelv::eOk) return es;
  if (const Zelv::ErrorStatus es = openOwnDictionary(b, db); es != Zelv::eOk) {
    // The first dictionary is already open for write here and would stay open if this return did
    // not close it.
    da->close();
    return es;
  }
  const auto ea = da->entries();
  const auto eb = db->entries();
  // b's entries leave b first, then a's go to b, then b's to a.
  std::vector<std::pair<std::wstring, KyDbObjectId>> heldB;
  // Emptying b first keeps equal keys apart. If both hold a key K, a's object 1 and b's object 2,
  // then b's K is held back, 1 is filed in b under K, and 2 afterwards goes to a under K.
  for (const auto& e : eb) {
    KyDbObjectId removed;
    if (db->remove(e.first.c_str(), removed) == Zelv::eOk) heldB.push_back(e);
  }
  moveEntries(da, db, ea);
  for (const auto& [key, id] : heldB) {
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForWrite);
    KyDbObjectId set;
    if (obj.openStatus() == Zelv::eOk) da->setAt(key.c_str(), obj, set);
  }
  da->close();
  db->close();
  return Zelv::eOk;
}

// ---- the edit state ---------------------------------------------------------------------------

KyElementSetMgrImp::KyElementSetMgrImp() = default;

KyElementSetMgrImp::~KyElementSetMgrImp() = default;

bool KyElementSetMgrImp::editsModelSpace() const {
  return sameNoCase(blockName_.c_str(), KyDb::kModelSpace);
}

KyElementSetMgrImp::IdPairs KyElementSetMgrImp::cloneMap() const {
  IdPairs out;
  if (!cumulativeMap_) return out;
  out.reserve(static_cast<size_t>(cumulativeMap_->size()));
  for (const KyDbIdPair& p : cumulativeMap_->pairs()) out.emplace_back(p.key(), p.value());
  return out;
}

bool KyElementSetMgrImp::annotativeChanged() const {
  // Without an edit the answer is false and model space is not opened.
  return editing() && isAnnotative(modelSpaceId()) != blockAnnotative_;
}

void KyElementSetMgrImp::clearEdit() {
  // Comes first because what is kept for undoing the last save belongs to the edit that is cleared
  // below.
  keepSave();
  // The empty name is what ends the edit for the other methods: editing() tests nothing else.
  blockName_.clear();
  blockId_ = KyDbObjectId::kNull;
  graphId_ = KyDbObjectId::kNull;
  stashId_ = KyDbObjectId::kNull;
  cumulativeMap_.reset();
  lastMap_.reset();
  cloner_ = nullptr;
  elementLayers_.clear();
  savedBlocks_.clear();
  written_ = blockCreated_ = graphCreated_ = false;
  drawingSaveSwapped_ = false;
  // The kept extents themselves are not reset; with this flag false swapStash writes empty values
  // instead of them.
  drawingExtSet_ = false;
}

// Exchanges model space and the stash as two halves of the drawing: the content with its record
// data (the host swap), the extension-dictionary entries, and the drawing's extents with the
// edit's. toDrawing: model space receives the drawing's half.
Zelv::ErrorStatus KyElementSetMgrImp::swapStash(bool toDrawing) {
  const KyDbObjectId ms = modelSpaceId();
  if (stashId_.isNull()) return Zelv::eNullObjectId;
  if (const Zelv::ErrorStatus es = kydbSwapBlockEntities(ms, stashId_); es != Zelv::eOk) return es;
  if (const Zelv::ErrorStatus es = exchangeDictionaries(ms, stashId_); es != Zelv::eOk) {
    // The entity swap is its own reverse, so a second call puts the content back when the
    // dictionaries cannot be exchanged. The extents have not been touched at this point.
    kydbSwapBlockEntities(ms, stashId_);
    return es;
  }
  if (toDrawing) {
    // Has to precede the write, which replaces the header values being read. If the read fails,
    // the edit extents kept earlier remain.
    readExtents(editExtMin_, editExtMax_);
    writeExtents(drawingExtSet_, drawingExtMin_, drawingExtMax_);
  } else {
    // A maximum x not above the minimum x means no extents: the initial 0 and -1 write empty
    // values, while 2 and 10 write the stored points.
    writeExtents(editExtMax_.x > editExtMin_.x, editExtMin_, editExtMax_);
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyElementSetMgrImp::swapWithBlock(KyDbObjectId blockId) {
  if (!editing()) return Zelv::eNotInBlockEditor;
  if (blockId.isNull()) return Zelv::eNullObjectId;
  // The swap back after a drawing save's write gives model space its edit half again.
  if (blockId == stashId_ && drawingSaveSwapped_) {
    // The flag falls only after the swap succeeded, so after a failure the same call takes this
    // path again.
    if (const Zelv::ErrorStatus es = swapStash(false); es != Zelv::eOk) return es;
    drawingSaveSwapped_ = false;
    return Zelv::eOk;
  }
  {
    // Tries both records first, so that one that cannot be opened is reported before anything
    // moves. The scope closes them again ahead of the swap, which works from the ids.
    KyDbObjectPointer<KyDbBlockTableRecord> ms(modelSpaceId(), KyDb::kForWrite);
    if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
    KyDbObjectPointer<KyDbBlockTableRecord> other(blockId, KyDb::kForRead);
    if (other.openStatus() != Zelv::eOk) return other.openStatus();
  }
  // Only what the host's swap carries is exchanged; the extension-dictionary entries and the
  // extents stay where they are.
  return kydbSwapBlockEntities(modelSpaceId(), blockId);
}

KyDbBlockTableRecord* kyAeOpenBlockByName(KyDbBlockTableRecord*& record, const wchar_t* name,
                                          KyDb::OpenMode mode) {
  // The return value and this reference are the same pointer, so the record is closed once, by the
  // caller. A null or empty name gives null.
  record = nullptr;
  KyDbDatabase* db = workingDb();
  KyDbBlockTable* table = nullptr;
  if (!name || !*name || !db || db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk)
    return nullptr;
  // The table is open for read whatever mode the record is asked for, and it is closed while the
  // record stays open.
  if (table->getAt(name, record, mode) != Zelv::eOk) record = nullptr;
  table->close();
  return record;
}
