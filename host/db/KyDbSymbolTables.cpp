// Symbol tables and records, and the content every new drawing starts with.
#include <algorithm>

#include "db/KyDbInternal.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

// Keeps named records in symbol tables and entities in block records, and fills a new database
// with its standard content. A table is a list of record ids searched in order by name, ignoring
// case, without opening the records. Both add() and setName() pass a name through admittedName,
// isValidName and nameTaken before it is stored. A block record holds its entities as a counted
// stretch of a log that kept images may share, and a cell per block through which entity stubs
// name their owner. Each class files its base class first, so reading must follow the same order
// as writing.
KY_RX_DEFINE_MEMBERS(KyDbSymbolTable)
KY_RX_DEFINE_MEMBERS(KyDbSymbolTableRecord)
KY_RX_DEFINE_MEMBERS(KyDbBlockTable)
KY_RX_DEFINE_MEMBERS(KyDbBlockTableRecord)
KY_RX_DEFINE_MEMBERS(KyDbLayerTable)
KY_RX_DEFINE_MEMBERS(KyDbLayerTableRecord)
KY_RX_DEFINE_MEMBERS(KyDbLinetypeTable)
KY_RX_DEFINE_MEMBERS(KyDbLinetypeTableRecord)
KY_RX_DEFINE_MEMBERS(KyDbRegAppTable)
KY_RX_DEFINE_MEMBERS(KyDbRegAppTableRecord)

namespace {

// 4,194,304, the limit handed to the reader of a table's record list.
constexpr std::int32_t kMaxRecords = 1 << 22;

// Opens a record found by name as the table's own record class.
template <class R>
Zelv::ErrorStatus openRecord(const KyDbSymbolTable* table, const wchar_t* name, R*& rec,
                             KyDb::OpenMode mode, bool openErased) {
  rec = nullptr;
  KyDbObjectId id;
  // The same flag serves both steps: an erased record must first be found by name and then be
  // admitted by the open. rec stays null on failure of the lookup.
  Zelv::ErrorStatus es = table->getAt(name, id, openErased);
  if (es != Zelv::eOk) return es;
  return kydbOpenObject(rec, id, mode, openErased);
}

}  // namespace

// ---- Iterators -------------------------------------------------------------------------------

KyDbIdSnapshotIterator::KyDbIdSnapshotIterator(std::vector<KyDbObjectId> ids, bool skipErased)
    : ids_(std::move(ids)), skipErased_(skipErased) {
  // The iterator owns a copy of the ids, so records added during the walk are not visited and
  // changes to the table cannot invalidate it.
  start();
}

void KyDbIdSnapshotIterator::start(bool atBeginning) {
  // The position is signed so that it can stand before the first id. A backward start on an empty
  // list gives -1, which done() takes as the end.
  pos_ = atBeginning ? 0 : static_cast<long>(ids_.size()) - 1;
  skip(atBeginning);
}

bool KyDbIdSnapshotIterator::done() const {
  return pos_ < 0 || pos_ >= static_cast<long>(ids_.size());
}

void KyDbIdSnapshotIterator::step(bool forward) {
  // Once past either end the iterator stays there; only start() puts it back.
  if (done()) return;
  pos_ += forward ? 1 : -1;
  skip(forward);
}

void KyDbIdSnapshotIterator::skip(bool forward) {
  // done() is tested before the index is used. Over A, erased B and C, a forward step goes from 0
  // to 2. Erasure is checked while moving, so an id erased while current is still returned by
  // currentId().
  while (skipErased_ && !done() && ids_[static_cast<size_t>(pos_)].isEffectivelyErased())
    pos_ += forward ? 1 : -1;
}

KyDbObjectId KyDbIdSnapshotIterator::currentId() const {
  return done() ? KyDbObjectId() : ids_[static_cast<size_t>(pos_)];
}

Zelv::ErrorStatus KyDbSymbolTableIterator::getRecordId(KyDbObjectId& id) const {
  if (done()) return Zelv::eInvalidIndex;
  id = currentId();
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbSymbolTableIterator::getRecord(KyDbSymbolTableRecord*& rec,
                                                     KyDb::OpenMode mode, bool openErased) const {
  rec = nullptr;
  if (done()) return Zelv::eInvalidIndex;
  return kydbOpenObject(rec, currentId(), mode, openErased);
}

Zelv::ErrorStatus KyDbBlockTableRecordIterator::getEntityId(KyDbObjectId& id) const {
  if (done()) return Zelv::eInvalidIndex;
  id = currentId();
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockTableRecordIterator::getEntity(KyDbEntity*& ent, KyDb::OpenMode mode,
                                                          bool openErased) const {
  ent = nullptr;
  if (done()) return Zelv::eInvalidIndex;
  return kydbOpenKyDbEntity(ent, currentId(), mode, openErased);
}

// ---- Tables ----------------------------------------------------------------------------------

bool KyDbSymbolTable::nameTaken(const std::wstring& name, KyDbObjectId except) const {
  for (const KyDbObjectId& id : records_) {
    // The exception lets a record keep its own name during a rename. Erased records do not hold
    // their names, so a live record may share a name with erased ones.
    if (id == except || id.isEffectivelyErased()) continue;
    auto* r = kydbi::peekAs<KyDbSymbolTableRecord>(id);
    if (r && kydbi::sameNoCase(r->name(), name)) return true;
  }
  return false;
}

Zelv::ErrorStatus KyDbSymbolTable::getAt(const wchar_t* name, KyDbObjectId& id,
                                         bool getErased) const {
  id = KyDbObjectId();
  if (!name) return Zelv::eInvalidInput;
  std::wstring n = name;
  KyDbObjectId erasedMatch;
  for (const KyDbObjectId& rid : records_) {
    auto* r = kydbi::peekAs<KyDbSymbolTableRecord>(rid);
    if (!r || !kydbi::sameNoCase(r->name(), n)) continue;
    if (!rid.isEffectivelyErased()) {
      id = rid;
      return Zelv::eOk;
    }
    // A live match returns at once, so this is kept only as a fallback, and the first erased match
    // is the one kept. With an erased "WALL" listed before a live "Wall", the live record is
    // returned even when erased ones are wanted.
    if (getErased && erasedMatch.isNull()) erasedMatch = rid;
  }
  if (!erasedMatch.isNull()) {
    id = erasedMatch;
    return Zelv::eOk;
  }
  return Zelv::eKeyNotFound;
}

Zelv::ErrorStatus KyDbSymbolTable::getAt(const wchar_t* name, KyDbSymbolTableRecord*& rec,
                                         KyDb::OpenMode mode, bool openErased) const {
  return openRecord(this, name, rec, mode, openErased);
}

bool KyDbSymbolTable::has(const wchar_t* name) const {
  KyDbObjectId id;
  return getAt(name, id) == Zelv::eOk;
}

bool KyDbSymbolTable::has(KyDbObjectId id) const {
  return !id.isEffectivelyErased() &&
         std::find(records_.begin(), records_.end(), id) != records_.end();
}

Zelv::ErrorStatus KyDbSymbolTable::add(KyDbSymbolTableRecord* rec) {
  KyDbObjectId id;
  return add(id, rec);
}

Zelv::ErrorStatus KyDbSymbolTable::add(KyDbObjectId& id, KyDbSymbolTableRecord* rec) {
  id = KyDbObjectId();
  if (!rec) return Zelv::eNullObjectPointer;
  if (!database()) return Zelv::eNoDatabase;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!rec->isNewObject()) return Zelv::eInvalidInput;
  if (!acceptsRecord(rec)) return Zelv::eWrongObjectType;
  // The name may change here: a block named "*U" can become "*U1". The checks below therefore look
  // at the name that will be stored, not at the one the caller gave.
  std::wstring name = admittedName(rec->name());
  if (!KyDbSymbolTableRecord::isValidName(name, isKindOf(KyDbBlockTable::desc())))
    return Zelv::eInvalidInput;
  if (nameTaken(name, KyDbObjectId())) return Zelv::eDuplicateRecordName;
  // Must come before the list grows, since the undo record is taken from the table as it stands.
  // No comparison image is needed because a new record surely changes the table.
  recordCertainChange();
  // Written directly because the checks setName would make have already been made.
  rec->name_ = name;
  Zelv::ErrorStatus es = database()->addKyDbObject(id, rec, objectId());
  if (es != Zelv::eOk) return es;
  records_.push_back(id);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbSymbolTable::newIterator(KyDbSymbolTableIterator*& it, bool atBeginning,
                                               bool skipErased) const {
  // Made with new and not kept by the table, so the caller has to delete it.
  it = new KyDbSymbolTableIterator(records_, skipErased);
  it->start(atBeginning);
  return Zelv::eOk;
}

std::vector<KyDbObjectId> KyDbSymbolTable::recordIds(bool includeErased) const {
  return kydbi::liveIds(records_, includeErased);
}

Zelv::ErrorStatus KyDbSymbolTable::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  return kydbi::writeOwnedIds(f, records_, "records");
}

Zelv::ErrorStatus KyDbSymbolTable::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
  return kydbi::readOwnedIds(f, records_, "records", kMaxRecords, nullptr, L"a member");
}

void KyDbSymbolTable::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbObject::getOwnedIds(ids);
  // Erased records are included, since they still belong to the table.
  ids.insert(ids.end(), records_.begin(), records_.end());
}

// ---- Records ---------------------------------------------------------------------------------

bool KyDbSymbolTableRecord::isValidName(const std::wstring& name, bool allowLeadingStar) {
  if (name.empty() || name.size() > 2048) return false;
  // Spaces inside a name are allowed, but not at either end, where they would be hard to see.
  if (name.front() == L' ' || name.back() == L' ') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    wchar_t c = name[i];
    if (c < 32 || c == 0x7F) return false;
    // A star may stand only in first place, and only if the caller allows it: "*U1" passes for a
    // block and fails for a layer, and "A*" fails for both.
    if (c == L'*' && (i != 0 || !allowLeadingStar)) return false;
    // The vertical bar is not in the refused set, because isDependent() recognises dependent names
    // such as "PLAN|WALL" by it.
    if (std::wstring(L"<>/\\\":;?,=`").find(c) != std::wstring::npos) return false;
  }
  return true;
}

Zelv::ErrorStatus KyDbSymbolTableRecord::getName(const wchar_t*& name) const {
  // Points into the record's own string, so it goes stale when the record is renamed or deleted.
  name = name_.c_str();
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbSymbolTableRecord::getName(KyString& name) const {
  name = name_;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbSymbolTableRecord::setName(const wchar_t* name) {
  if (!name) return Zelv::eInvalidInput;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  std::wstring n = name;
  // A record not yet in a table gets only the check of its form; add() looks for duplicates when
  // the record joins one.
  auto* table = kydbi::peekAs<KyDbSymbolTable>(ownerId());
  if (table) n = table->admittedName(n);
  if (!isValidName(n, isKindOf(KyDbBlockTableRecord::desc()))) return Zelv::eInvalidInput;
  // The record's own id is left out of the search, so changing "Wall" to "WALL" is not refused as
  // a duplicate of itself.
  if (table && table->nameTaken(n, objectId())) return Zelv::eDuplicateRecordName;
  assertWriteEnabled();
  name_ = n;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbSymbolTableRecord::subErase(bool erasing) {
  auto* table = kydbi::peekAs<KyDbSymbolTable>(ownerId());
  // While the record was erased another one may have taken its name. Unerasing is then refused,
  // which keeps live names unique within the table.
  if (!erasing && table && table->nameTaken(name_, objectId())) return Zelv::eDuplicateRecordName;
  return Zelv::eOk;
}

bool KyDbSymbolTableRecord::isDependent() const {
  return name_.find(L'|') != std::wstring::npos;
}

Zelv::ErrorStatus KyDbSymbolTableRecord::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  f->setFieldName("name");
  f->writeString(name_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbSymbolTableRecord::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  std::wstring n;
  f->setFieldName("name");
  f->readString(&n);
  // Read into a local first, so that an invalid name does not replace the present one. The same
  // rules apply as in setName, including the star for blocks.
  if (f->filerStatus() == Zelv::eOk && !isValidName(n, isKindOf(KyDbBlockTableRecord::desc())))
    f->setError(Zelv::eBadDwgFile, L"expected a valid record name");
  if (f->filerStatus() == Zelv::eOk) {
    assertWriteEnabled();
    name_ = n;
  }
  return f->filerStatus();
}

// ---- Blocks ----------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbBlockTable::getAt(const wchar_t* name, KyDbBlockTableRecord*& rec,
                                        KyDb::OpenMode mode, bool openErased) const {
  return openRecord(this, name, rec, mode, openErased);
}

bool KyDbBlockTable::acceptsRecord(const KyDbSymbolTableRecord* rec) const {
  // Derived classes are admitted too. add() asks this before it changes anything.
  return rec->isKindOf(KyDbBlockTableRecord::desc());
}

std::wstring KyDbBlockTable::admittedName(const std::wstring& name) const {
  // Only the bare "*U", in either case, asks for a number. A full name such as "*U7" is taken as
  // given and must be free.
  if (!kydbi::sameNoCase(name, L"*U")) return name;
  // The first free number, so that names stay short however many blocks come and go.
  for (long n = 1;; ++n) {
    std::wstring candidate = L"*U" + std::to_wstring(n);
    // With "*U1" and "*U3" live, the result is "*U2". Erased blocks do not count as taken, so
    // their numbers are used again, and unerasing such a block can then fail on its name.
    if (!nameTaken(candidate, KyDbObjectId())) return candidate;
  }
}

bool KyDbBlockTableRecord::isLayout() const {
  // Model space must match the whole name, paper space only the beginning, so further paper spaces
  // with a suffix count as layouts as well. Both tests ignore case.
  return kydbi::sameNoCase(name_, KyDb::kModelSpace) ||
         kyutUpper(name_).rfind(kyutUpper(KyDb::kPaperSpace), 0) == 0;
}

bool KyDbBlockTableRecord::isAnonymous() const {
  // Layout names are ruled out explicitly, so a leading star alone does not make a block
  // anonymous.
  return !name_.empty() && name_[0] == L'*' && !isLayout();
}

Zelv::ErrorStatus KyDbBlockTableRecord::setPathName(const wchar_t* path) {
  return kydbi::setField(this, pathName_, path ? path : L"");
}

Zelv::ErrorStatus KyDbBlockTableRecord::setOrigin(const KyGePoint3d& p) {
  return kydbi::setField(this, origin_, p);
}

Zelv::ErrorStatus KyDbBlockTableRecord::setComments(const wchar_t* text) {
  return kydbi::setField(this, comments_, text ? text : L"");
}

Zelv::ErrorStatus KyDbBlockTableRecord::appendKyDbEntity(KyDbEntity* ent) {
  KyDbObjectId id;
  return appendKyDbEntity(id, ent);
}

Zelv::ErrorStatus KyDbBlockTableRecord::appendKyDbEntity(KyDbObjectId& id, KyDbEntity* ent) {
  id = KyDbObjectId();
  if (!ent) return Zelv::eNullObjectPointer;
  if (!database()) return Zelv::eNoDatabase;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!ent->isNewObject()) return Zelv::eInvalidInput;
  // Comes before the list grows, for the sake of the undo record. It also spares a comparison of
  // the whole entity list at close.
  recordCertainChange();
  ent->setDatabaseDefaults(database());
  Zelv::ErrorStatus es = database()->addKyDbObject(id, ent, objectId());
  if (es != Zelv::eOk) return es;
  // The id joins the list only after the database has accepted the entity, so a refused entity
  // leaves no id behind.
  KyDbBlockRecordAccess::append(this, id);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockTableRecord::newIterator(KyDbBlockTableRecordIterator*& it,
                                                    bool atBeginning, bool skipErased) const {
  const std::span<const KyDbObjectId> ids = KyDbBlockRecordAccess::entities(this);
  // The span looks into the record's log, which appending may reallocate, so the iterator is given
  // a copy of the ids.
  it = new KyDbBlockTableRecordIterator({ids.begin(), ids.end()}, skipErased);
  it->start(atBeginning);
  return Zelv::eOk;
}

std::vector<KyDbObjectId> KyDbBlockTableRecord::entityIds(bool includeErased) const {
  return kydbi::liveIds(KyDbBlockRecordAccess::entities(this), includeErased);
}

bool KyDbBlockTableRecord::hasEntities() const {
  // Stops at the first entity that is not erased; a block holding nothing but erased entities
  // counts as empty.
  KyDbErasedTest erased;
  for (const KyDbObjectId& id : KyDbBlockRecordAccess::entities(this))
    if (!erased(id)) return true;
  return false;
}

Zelv::ErrorStatus KyDbBlockTableRecord::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbSymbolTableRecord::dwgOutFields(f);
  f->setFieldName("origin");
  f->writePoint3d(origin_);
  f->setFieldName("path");
  f->writeString(pathName_);
  f->setFieldName("comments");
  f->writeString(comments_);
  if (f->filerType() != KyDb::kFileFiler) kydbi::writePreviewIcon(f, previewIcon_);
  // An image filer takes the list itself instead of a run of ids, so keeping a block's state need
  // not copy each entity id. dwgInFields takes it back the same way, and the two branches must
  // stay in step.
  if (auto* image = dynamic_cast<KyDbImageFiler*>(f)) {
    image->putList(entities_);
    return f->filerStatus();
  }
  return kydbi::writeOwnedIds(f, KyDbBlockRecordAccess::entities(this), "entities");
}

Zelv::ErrorStatus KyDbBlockTableRecord::dwgInFields(KyDbDwgFiler* f) {
  KyDbSymbolTableRecord::dwgInFields(f);
  assertWriteEnabled();
  f->setFieldName("origin");
  f->readPoint3d(&origin_);
  f->setFieldName("path");
  f->readString(&pathName_);
  f->setFieldName("comments");
  f->readString(&comments_);
  if (f->filerType() != KyDb::kFileFiler) kydbi::readPreviewIcon(f, previewIcon_);
  if (auto* image = dynamic_cast<KyDbImageFiler*>(f)) {
    EntityList list;
    if (!image->takeList(list))
      f->setError(Zelv::eBadDwgFile, L"expected the entity list of the record's image");
    else if (f->filerStatus() == Zelv::eOk)
      KyDbBlockRecordAccess::restore(this, list);
    return f->filerStatus();
  }
  std::vector<KyDbObjectId> ids;
  if (kydbi::readOwnedIds(f, ids, "entities", 1 << 26, nullptr, L"a member") == Zelv::eOk)
    KyDbBlockRecordAccess::assign(this, std::move(ids));
  return f->filerStatus();
}

void KyDbBlockTableRecord::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbObject::getOwnedIds(ids);
  const std::span<const KyDbObjectId> own = KyDbBlockRecordAccess::entities(this);
  ids.insert(ids.end(), own.begin(), own.end());
}

// count, not the size of the log, says how much of it this record shows. When the two are equal,
// pushing onto a shared log is harmless, because every image keeps its own smaller count. When the
// log is longer, say 5 ids against a count of 3, the tail may belong to a later state: if shared,
// the first 3 are copied to a new log, otherwise the log is cut to 3. The new id then lands at
// index 3.
void KyDbBlockRecordAccess::append(KyDbBlockTableRecord* r, KyDbObjectId id) {
  List& l = r->entities_;
  if (!l.log) {
    l.log = std::make_shared<std::vector<KyDbObjectId>>();
  } else if (l.log->size() != l.count) {
    // Past the end lie ids that an image of a later state may still show: those stay, and the
    // list goes on in a log of its own. Unshared, they are nobody's and go.
    if (l.log.use_count() == 1)
      l.log->resize(l.count);
    else
      l.log = std::make_shared<std::vector<KyDbObjectId>>(l.log->begin(), l.log->begin() + l.count);
  }
  // Fetched before the count goes up, because a cell made now records whether the list was still
  // empty.
  KyDbOwnerCell* c = cell(r);
  l.log->push_back(id);
  if (KyDbStub* s = id.stub()) {
    // The count before the increment is the index of the id just pushed.
    s->listPos = static_cast<std::uint32_t>(l.count);
    if (c) s->owner.setCell(c);
  }
  ++l.count;
}

void KyDbBlockRecordAccess::assign(KyDbBlockTableRecord* r, std::vector<KyDbObjectId> ids) {
  r->entities_.count = 0;  // the cell made now is made for an empty list
  KyDbOwnerCell* c = cell(r);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (KyDbStub* s = ids[i].stub()) {
      // Each stub learns its place in the new list and names its owner through the cell, which is
      // why the cell can be called complete afterwards.
      s->listPos = static_cast<std::uint32_t>(i);
      if (c) s->owner.setCell(c);
    }
  }
  if (c) c->complete = true;
  // The size must be read before the next line moves the vector away. A fresh log is made instead
  // of overwriting the old one, which images may still share.
  r->entities_.count = ids.size();
  r->entities_.log = std::make_shared<std::vector<KyDbObjectId>>(std::move(ids));
}

KyDbOwnerCell* KyDbBlockRecordAccess::cell(KyDbBlockTableRecord* r) {
  if (!r->ownerCell_) {
    KyDbStub* self = r->objectId().stub();
    // A record outside a database has no cell; callers test for null and leave the owner links of
    // the entities as they are.
    if (!self || !self->db) return nullptr;
    std::deque<KyDbOwnerCell>& cells = self->db->impl()->ownerCells;
    // A deque keeps its elements in place when more are pushed at the end, so the pointers held by
    // records and stubs stay valid; a vector could move them. The second value is true only for an
    // empty list, where no earlier entity can lack the cell.
    cells.push_back({self, r->entities_.count == 0});
    r->ownerCell_ = &cells.back();
  }
  return r->ownerCell_;
}

void KyDbBlockRecordAccess::exchangeCells(KyDbBlockTableRecord* a, KyDbBlockTableRecord* b) {
  // After the swap each cell is pointed at the record that now holds it. Stubs that name their
  // owner through a cell follow at once, without a visit to each entity.
  std::swap(a->ownerCell_, b->ownerCell_);
  for (KyDbBlockTableRecord* r : {a, b})
    if (r->ownerCell_) r->ownerCell_->owner = r->objectId().stub();
}

Zelv::ErrorStatus KyDbBlockTableRecord::subErase(bool erasing) {
  if (Zelv::ErrorStatus es = KyDbSymbolTableRecord::subErase(erasing); es != Zelv::eOk) return es;
  // Model and paper space blocks cannot be erased, but unerasing one passes if its name is free.
  if (erasing && isLayout()) return Zelv::eCannotBeEdited;
  return Zelv::eOk;
}

// ---- Layers ----------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbLayerTable::getAt(const wchar_t* name, KyDbLayerTableRecord*& rec,
                                        KyDb::OpenMode mode, bool openErased) const {
  return openRecord(this, name, rec, mode, openErased);
}

bool KyDbLayerTable::acceptsRecord(const KyDbSymbolTableRecord* rec) const {
  return rec->isKindOf(KyDbLayerTableRecord::desc());
}

void KyDbLayerTableRecord::setIsOff(bool v) {
  assertWriteEnabled();
  // assertWriteEnabled reports a missing write open without stopping, so the test is needed to
  // keep the value from changing.
  if (isWriteEnabled()) off_ = v;
}

Zelv::ErrorStatus KyDbLayerTableRecord::setIsFrozen(bool v) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // The current layer cannot be frozen. Thawing is not restricted.
  if (v && database() && database()->clayer() == objectId()) return Zelv::eInvalidInput;
  assertWriteEnabled();
  frozen_ = v;
  return Zelv::eOk;
}

void KyDbLayerTableRecord::setIsLocked(bool v) {
  assertWriteEnabled();
  if (isWriteEnabled()) locked_ = v;
}

void KyDbLayerTableRecord::setColorIndex(short c) {
  assertWriteEnabled();
  // A colour outside 1 to 255 is ignored without a status. The session was already marked by then,
  // but as nothing differs, close does not send modified for it.
  if (isWriteEnabled() && c >= 1 && c <= 255) color_ = c;
}

void KyDbLayerTableRecord::setLinetypeObjectId(KyDbObjectId id) {
  assertWriteEnabled();
  if (isWriteEnabled()) linetype_ = id;
}

Zelv::ErrorStatus KyDbLayerTableRecord::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbSymbolTableRecord::dwgOutFields(f);
  f->setFieldName("off");
  f->writeBool(off_);
  f->setFieldName("frozen");
  f->writeBool(frozen_);
  f->setFieldName("locked");
  f->writeBool(locked_);
  f->setFieldName("color");
  f->writeInt16(color_);
  f->setFieldName("linetype");
  f->writeHardPointerId(linetype_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbLayerTableRecord::dwgInFields(KyDbDwgFiler* f) {
  KyDbSymbolTableRecord::dwgInFields(f);
  assertWriteEnabled();
  f->setFieldName("off");
  f->readBool(&off_);
  f->setFieldName("frozen");
  f->readBool(&frozen_);
  f->setFieldName("locked");
  f->readBool(&locked_);
  f->setFieldName("color");
  f->readInt16(&color_);
  // The same range that setColorIndex accepts, tested only if the value itself was read without
  // error.
  if (f->filerStatus() == Zelv::eOk && (color_ < 1 || color_ > 255))
    f->setError(Zelv::eBadDwgFile, L"expected a layer colour from 1 to 255");
  f->setFieldName("linetype");
  f->readHardPointerId(&linetype_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbLayerTableRecord::subErase(bool erasing) {
  if (Zelv::ErrorStatus es = KyDbSymbolTableRecord::subErase(erasing); es != Zelv::eOk) return es;
  if (!erasing) return Zelv::eOk;
  // Layer "0" and the current layer must stay, since a drawing relies on both. Unerasing has
  // already returned above and needs just the free name.
  if (name_ == L"0") return Zelv::eCannotBeEdited;
  if (database() && database()->clayer() == objectId()) return Zelv::eCannotBeEdited;
  return Zelv::eOk;
}

// ---- Linetypes and applications --------------------------------------------------------------

Zelv::ErrorStatus KyDbLinetypeTable::getAt(const wchar_t* name, KyDbLinetypeTableRecord*& rec,
                                           KyDb::OpenMode mode, bool openErased) const {
  return openRecord(this, name, rec, mode, openErased);
}

bool KyDbLinetypeTable::acceptsRecord(const KyDbSymbolTableRecord* rec) const {
  return rec->isKindOf(KyDbLinetypeTableRecord::desc());
}

void KyDbLinetypeTableRecord::setComments(const wchar_t* text) {
  assertWriteEnabled();
  if (isWriteEnabled()) comments_ = text ? text : L"";
}

void KyDbLinetypeTableRecord::setPatternLength(double v) {
  assertWriteEnabled();
  // A negative length is ignored, and so is a NaN, for which the comparison is false.
  if (isWriteEnabled() && v >= 0) patternLength_ = v;
}

Zelv::ErrorStatus KyDbLinetypeTableRecord::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbSymbolTableRecord::dwgOutFields(f);
  f->setFieldName("comments");
  f->writeString(comments_);
  f->setFieldName("pattern length");
  f->writeDouble(patternLength_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbLinetypeTableRecord::dwgInFields(KyDbDwgFiler* f) {
  KyDbSymbolTableRecord::dwgInFields(f);
  assertWriteEnabled();
  f->setFieldName("comments");
  f->readString(&comments_);
  f->setFieldName("pattern length");
  f->readDouble(&patternLength_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbRegAppTable::getAt(const wchar_t* name, KyDbRegAppTableRecord*& rec,
                                         KyDb::OpenMode mode, bool openErased) const {
  return openRecord(this, name, rec, mode, openErased);
}

bool KyDbRegAppTable::acceptsRecord(const KyDbSymbolTableRecord* rec) const {
  return rec->isKindOf(KyDbRegAppTableRecord::desc());
}

// ---- A new drawing ---------------------------------------------------------------------------

namespace kydbi {

template <class T>
static KyDbObjectId addRoot(KyDbDatabase* db) {
  // Added without naming an owner. The database hands the object back open, so it is closed here.
  KyDbObjectId id;
  auto* t = new T();
  db->addKyDbObject(id, t);
  t->close();
  return id;
}

template <class R>
static KyDbObjectId addRecord(KyDbObjectId tableId, const wchar_t* name) {
  auto* table = peekAs<KyDbSymbolTable>(tableId);
  // Marks the table as written directly, without the checks of a normal open, so the table must
  // not be open elsewhere. That holds while a drawing is being built.
  KyDbOpenAccess::setWriter(table);
  auto* rec = new R();
  // Set before add(), which takes the name from the record. No table is attached yet, so only the
  // form is checked here; the star of the space names passes because the record is a block.
  rec->setName(name);
  KyDbObjectId id;
  table->add(id, rec);
  // The record is closed first, then the table that was opened for it.
  rec->close();
  table->close();
  return id;
}

void buildDefaultDrawing(KyDbDatabase* db) {
  KyDbDatabase::Impl* im = db->impl();
  // The tables come before the records put into them, as addRecord looks its table up by the id
  // stored here.
  im->blockTable = addRoot<KyDbBlockTable>(db);
  im->layerTable = addRoot<KyDbLayerTable>(db);
  im->linetypeTable = addRoot<KyDbLinetypeTable>(db);
  im->regAppTable = addRoot<KyDbRegAppTable>(db);
  im->nod = addRoot<KyDbDictionary>(db);
  im->modelSpace = addRecord<KyDbBlockTableRecord>(im->blockTable, KyDb::kModelSpace);
  im->paperSpace = addRecord<KyDbBlockTableRecord>(im->blockTable, KyDb::kPaperSpace);
  im->ltByBlock = addRecord<KyDbLinetypeTableRecord>(im->linetypeTable, L"ByBlock");
  im->ltByLayer = addRecord<KyDbLinetypeTableRecord>(im->linetypeTable, L"ByLayer");
  im->ltContinuous = addRecord<KyDbLinetypeTableRecord>(im->linetypeTable, L"Continuous");
  // From here on this layer is the current one, so it can be neither frozen nor erased until
  // another takes its place.
  im->clayer = addRecord<KyDbLayerTableRecord>(im->layerTable, L"0");
  auto* layer0 = peekAs<KyDbLayerTableRecord>(im->clayer);
  KyDbOpenAccess::setWriter(layer0);
  // Needs the Continuous linetype made above, so the linetypes have to be built before this step.
  layer0->setLinetypeObjectId(im->ltContinuous);
  layer0->close();
  // The host's own application is always registered.
  addRecord<KyDbRegAppTableRecord>(im->regAppTable, L"ZELV");
}

}  // namespace kydbi
