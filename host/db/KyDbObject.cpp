// Objects and ids: open modes and statuses, write sessions, reactors, erasing, extended data
// and extension dictionaries.
#include <algorithm>
#include <unordered_set>

#include "db/KyDbInternal.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kyhost.h"
#include "kyhost/kymodulecall.h"
#include "kyhost/kydbundoctl.h"

// Keeps the open state of database objects and turns the end of a write session into undo records
// and notifications. Opening raises a reader, writer or notifier mark on the object. The first
// change of a session files the earlier state for undo and keeps an image of it, and close or
// downgrade compares that image with the present state to decide whether modified goes out.
// Reactors, extended data and the extension dictionary sit in an Impl made on demand, so a null
// impl_ means the object has none of them. An object without a stub belongs to no database yet and
// counts as readable and writable.
KY_RX_DEFINE_MEMBERS(KyDbObject)

namespace {

// Built on first use, so it does not depend on the order in which static objects are set up. The
// pointers are not owned: close, goodbye and the destructor take them out.
std::unordered_set<const KyDbObject*>& openObjects() {
  static std::unordered_set<const KyDbObject*> set;
  return set;
}

// Delivers one notification to every reactor still attached when its turn comes, so that a
// reactor may remove itself or another from inside a notification.
template <class F>
void notify(const KyDbObject* o, const wchar_t* what, F f) {
  KyDbObject::Impl* im = KyDbOpenAccess::impl(o);
  if (!im || im->reactors.empty()) return;
  // The loop runs over a copy because a callback may add or remove reactors, which would
  // invalidate iterators into the live vector. A reactor added meanwhile waits for the next
  // notification.
  std::vector<KyDbObjectReactor*> snapshot = im->reactors;
  bool delivered = false;
  for (KyDbObjectReactor* r : snapshot) {
    // A reactor removed earlier in the round is skipped without being dereferenced, so it may
    // already be deleted. With A, B and C attached, if A removes B, the round reaches A and C.
    if (std::find(im->reactors.begin(), im->reactors.end(), r) == im->reactors.end()) continue;
    KyHostModuleCall call;
    f(r);
    delivered = true;
  }
  // One event line is written for the whole round, and none when every reactor was gone or none
  // was attached.
  if (delivered) kyHostEvent(std::wstring(what) + L" " + kydbi::describe(o));
}

// Follows the same snapshot rule for database reactors, but writes no host event. A null database,
// as an object outside a database has, is simply ignored.
template <class F>
void notifyDatabase(KyDbDatabase* db, F f) {
  if (!db) return;
  std::vector<KyDbDatabaseReactor*> snapshot = db->impl()->reactors;
  for (KyDbDatabaseReactor* r : snapshot) {
    auto& live = db->impl()->reactors;
    if (std::find(live.begin(), live.end(), r) == live.end()) continue;
    KyHostModuleCall call;
    f(r);
  }
}

// Bounds the walks up the owner chain, so that a loop in the owner links ends the walk instead of
// hanging it.
constexpr int kMaxOwnerDepth = 4096;

}  // namespace

// ---- Handles and ids -------------------------------------------------------------------------

KyDbHandle::KyDbHandle(const wchar_t* hex) {
  // The value is built in a local and stored after the last character, so a bad character or a
  // seventeenth digit leaves v_ as it was initialised. "1F" gives 1 * 16 + 15 = 31.
  std::uint64_t v = 0;
  if (!hex || !*hex) return;
  int digits = 0;
  for (const wchar_t* p = hex; *p; ++p) {
    int d;
    if (*p >= L'0' && *p <= L'9')
      d = *p - L'0';
    else if (*p >= L'a' && *p <= L'f')
      d = *p - L'a' + 10;
    else if (*p >= L'A' && *p <= L'F')
      d = *p - L'A' + 10;
    else
      return;
    // Sixteen hex digits fill 64 bits exactly; one more would push the top digit out. Leading
    // zeros count towards the limit too.
    if (++digits > 16) return;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  v_ = v;
}

std::wstring KyDbHandle::toString() const {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  // Room for sixteen digits and the terminator, filled from the back. For 31, 'F' goes to index 15
  // and '1' to index 14, and the text starts at 14. The loop body runs once even for zero, which
  // therefore prints as "0" and not as an empty string.
  wchar_t buf[17];
  int i = 16;
  buf[16] = 0;
  std::uint64_t v = v_;
  do {
    buf[--i] = digits[v & 15];
    v >>= 4;
  } while (v);
  return std::wstring(buf + i);
}

// An erased object still has a valid id, because erasing sets a flag on the stub and leaves the
// object in place.
bool KyDbObjectId::isValid() const {
  return stub_ && stub_->obj;
}

bool KyDbObjectId::isErased() const {
  return stub_ && stub_->erased;
}

// Looks at the object and at its owners: an entity whose own flag is clear still counts as erased
// when its block is erased. A null id gives false.
bool KyDbObjectId::isEffectivelyErased() const {
  int depth = 0;
  for (const KyDbStub* s = stub_; s && depth < kMaxOwnerDepth; s = s->owner, ++depth)
    if (s->erased) return true;
  return false;
}

KyDbDatabase* KyDbObjectId::database() const {
  return stub_ ? stub_->db : nullptr;
}

KyDbHandle KyDbObjectId::handle() const {
  return stub_ ? stub_->handle : KyDbHandle();
}

KyRxClass* KyDbObjectId::objectClass() const {
  return stub_ && stub_->obj ? stub_->obj->isA() : nullptr;
}

Zelv::ErrorStatus kydbGetAdsName(KyEName name, KyDbObjectId id) {
  if (id.isNull()) return Zelv::eNullObjectId;
  // The name carries the address of the stub, so it has a meaning only inside this process and
  // while the database holding that stub lives. kydbGetObjectId turns it back into an id.
  name[0] = reinterpret_cast<std::intptr_t>(id.stub());
  name[1] = 0;
  return Zelv::eOk;
}

Zelv::ErrorStatus kydbGetObjectId(KyDbObjectId& id, const KyEName name) {
  id = KyDbObjectId();
  if (!name || !name[0]) return Zelv::eNullObjectId;
  // Only names of stubs that a live database holds are honoured: a stale name fails cleanly.
  auto* s = reinterpret_cast<KyDbStub*>(name[0]);
  // The pointer is compared with the addresses of existing stubs and not followed, since it may be
  // stale. The price is a walk over the stubs of every live database, which matters to callers
  // that convert names in a loop.
  for (KyDbDatabase* db : kydbi::liveDatabases())
    for (const KyDbStub& st : db->impl()->stubs)
      if (&st == s) {
        id = KyDbObjectId(s);
        return Zelv::eOk;
      }
  return Zelv::eInvalidAdsName;
}

// ---- Open tracking ---------------------------------------------------------------------------

void KyDbOpenAccess::markOpen(const KyDbObject* o) {
  // The set holds an object once however many times it is open, so markClosedIfIdle must leave the
  // entry until the last open has ended.
  openObjects().insert(o);
}

void KyDbOpenAccess::markClosedIfIdle(const KyDbObject* o) {
  if (!isOpen(o)) openObjects().erase(o);
}

void KyDbOpenAccess::fireGoodbye(KyDbObject* o) {
  notify(o, L"goodbye", [&](KyDbObjectReactor* r) { r->goodbye(o); });
  // The entry goes after the reactors have been told, even if open counts remain, so that the set
  // does not keep an object that is going away.
  if (isOpen(o)) openObjects().erase(o);
}

void KyDbOpenAccess::fireAppended(KyDbObject* o) {
  // With undoFiled set, fileForUndo returns at once for the rest of the session. The extra state
  // is made here only when the controller accepted the record.
  KyDbDatabase* db = o->database();
  // A new object's state before this session is nothing: undoing the append covers it.
  if (kydbHostUndoController(db)->recordAppend(o)) o->impl().undoFiled = true;
  notifyDatabase(db, [&](KyDbDatabaseReactor* r) { r->objectAppended(db, o); });
}

void KyDbOpenAccess::fireModifyUndone(KyDbObject* o) {
  notify(o, L"modifyUndone", [&](KyDbObjectReactor* r) { r->modifyUndone(o); });
}

// A block open for write compares its members at close as a copy filer files them, erased ones
// left out, while its kept state shares their list: a member whose flag changes meanwhile makes
// a change of the block.
void KyDbOpenAccess::setErased(KyDbObject* o, bool erased) {
  KyDbStub* s = o->stub_;
  s->erased = erased;
  if (auto* ref = KyDbBlockReference::cast(o)) kydbi::indexReference(ref, ref->blockTableRecord());
  // Dropping the owner's kept image while its dirty mark stays set is what forces the result:
  // endWriteSession finds nothing to compare with and reports the block as modified. Owners that
  // are not blocks, or have no image yet, are left alone.
  KyDbObject* owner = s->owner ? s->owner->obj : nullptr;
  if (owner && owner->writer_ && owner->impl_ && owner->impl_->before &&
      KyDbBlockTableRecord::cast(owner))
    owner->impl_->before.reset();
}

void KyDbOpenAccess::fireUnappended(KyDbObject* o, bool reappended) {
  // Undoing an append does not destroy the object. It is marked erased and keeps its stub, so a
  // redo can bring the same object back as reappended. Database reactors see the two cases as an
  // erase and an unerase.
  setErased(o, !reappended);
  if (reappended)
    notify(o, L"reappended", [&](KyDbObjectReactor* r) { r->reappended(o); });
  else
    notify(o, L"unappended", [&](KyDbObjectReactor* r) { r->unappended(o); });
  KyDbDatabase* db = o->database();
  notifyDatabase(db, [&](KyDbDatabaseReactor* r) { r->objectErased(db, o, !reappended); });
}

// The undo of an erase puts the flag back without the class's own erase work: what that work
// changed was recorded on its own and is replayed on its own.
void KyDbOpenAccess::setErasedByUndo(KyDbObject* o, bool erased) {
  if (o->stub_->erased == erased) return;
  // The old flag has to be recorded before setErased overwrites it. Recording it here lets the
  // undo step itself be reversed.
  kydbHostUndoController(o->stub_->db)->recordErase(o, o->stub_->erased);
  setErased(o, erased);
  notify(o, erased ? L"erased" : L"unerased", [&](KyDbObjectReactor* r) { r->erased(o, erased); });
  KyDbDatabase* db = o->stub_->db;
  notifyDatabase(db, [&](KyDbDatabaseReactor* r) { r->objectErased(db, o, erased); });
}

int kydbHostOpenObjectCount() {
  return static_cast<int>(openObjects().size());
}

std::vector<std::wstring> kydbHostOpenObjects() {
  std::vector<std::wstring> v;
  for (const KyDbObject* o : openObjects()) {
    // The strongest mode wins: an object open for write with a notify open nested inside is listed
    // as write.
    const wchar_t* mode = o->isWriteEnabled()    ? L"write"
                          : o->isNotifyEnabled() ? L"notify"
                                                 : L"read";
    v.push_back(kydbi::describe(o) + L" open for " + mode);
  }
  // The set has no fixed order, so the lines are sorted to make two listings comparable.
  std::sort(v.begin(), v.end());
  return v;
}

void kydbNotifyCopied(const KyDbObject* from, const KyDbObject* to) {
  notify(from, L"copied", [&](KyDbObjectReactor* r) { r->copied(from, to); });
}

// ---- Opening ---------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbOpenAccess::open(KyDbObject* o, KyDb::OpenMode mode) {
  // Many readers may share an object, while a writer shares it with no reader and no second
  // writer. Notify is admitted in any state, because a reactor must be able to look at an object
  // while its writer still holds it. A refusal leaves the counts untouched: with two readers, a
  // write open returns eWasOpenForRead and both readers remain.
  if (o->writer_ && mode != KyDb::kForNotify) return Zelv::eWasOpenForWrite;
  switch (mode) {
    case KyDb::kForRead:
      ++o->readers_;
      break;
    case KyDb::kForWrite:
      if (o->readers_ > 0) return Zelv::eWasOpenForRead;
      setWriter(o);
      break;
    case KyDb::kForNotify:
      ++o->notifiers_;
      break;
    default:
      return Zelv::eInvalidOpenState;
  }
  markOpen(o);
  return Zelv::eOk;
}

Zelv::ErrorStatus kydbOpenKyDbObject(KyDbObject*& obj, KyDbObjectId id, KyDb::OpenMode mode,
                                     bool openErased) {
  obj = nullptr;
  // Asked before the id is looked at, and for write opens only. It returns the status of a real
  // conflict, so a caller cannot tell the two apart.
  if (mode == KyDb::kForWrite && kydbHostOpenFaultFires(id)) return Zelv::eWasOpenForWrite;
  if (id.isNull()) return Zelv::eNullObjectId;
  KyDbObject* o = id.stub()->obj;
  if (!o) return Zelv::eKeyNotFound;
  // Tests the object's own flag and not those of its owners, so an entity in an erased block can
  // still be opened without openErased.
  if (id.stub()->erased && !openErased) return Zelv::eWasErased;
  Zelv::ErrorStatus es = KyDbOpenAccess::open(o, mode);
  if (es == Zelv::eOk) obj = o;
  return es;
}

Zelv::ErrorStatus kydbOpenKyDbEntity(KyDbEntity*& ent, KyDbObjectId id, KyDb::OpenMode mode,
                                     bool openErased) {
  ent = nullptr;
  // The type is settled first because the casts below are static and rely on it.
  if (!id.isNull() && id.stub()->obj && !KyDbEntity::cast(id.stub()->obj))
    return Zelv::eWrongObjectType;
  // A locked layer blocks write opens but not read or notify. The layer is looked at without
  // opening it. This comes before the erased check, so an erased entity on a locked layer reports
  // eOnLockedLayer.
  if (mode == KyDb::kForWrite && id.stub() && id.stub()->obj) {
    auto* e = static_cast<KyDbEntity*>(id.stub()->obj);
    auto* layer = kydbi::peekAs<KyDbLayerTableRecord>(e->layerId());
    if (layer && layer->isLocked()) return Zelv::eOnLockedLayer;
  }
  KyDbObject* o = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbObject(o, id, mode, openErased);
  if (es != Zelv::eOk) return es;
  ent = static_cast<KyDbEntity*>(o);
  return Zelv::eOk;
}

// ---- Objects ---------------------------------------------------------------------------------

KyDbObject::KyDbObject() = default;

KyDbObject::~KyDbObject() {
  // An entry left behind would dangle, and kydbHostOpenObjects would follow it.
  if (KyDbOpenAccess::isOpen(this)) openObjects().erase(this);
  delete impl_;
}

KyDbObject::Impl& KyDbObject::impl() const {
  // Calling this allocates. Code that merely reads should test impl_ first, so that plain objects
  // stay small.
  if (!impl_) impl_ = new Impl();
  return *impl_;
}

KyDbObjectId KyDbObject::objectId() const {
  return KyDbObjectId(stub_);
}

KyDbObjectId KyDbObject::ownerId() const {
  return stub_ ? KyDbObjectId(stub_->owner) : pendingOwner_;
}

Zelv::ErrorStatus KyDbObject::setOwnerId(KyDbObjectId owner) {
  // Before the object has a stub the owner is just remembered, and none of the checks below apply
  // yet.
  if (!stub_) {
    pendingOwner_ = owner;
    return Zelv::eOk;
  }
  if (!owner.isNull() && owner.database() != stub_->db) return Zelv::eInvalidInput;
  // An owner may not be owned, however indirectly, by what it owns.
  int depth = 0;
  // The climb starts at the new owner itself, so self-ownership is refused as well. If A owns B,
  // making B the owner of A climbs from B to A, meets stub_ and returns eInvalidInput.
  for (KyDbStub* s = owner.stub(); s && depth < kMaxOwnerDepth; s = s->owner, ++depth)
    if (s == stub_) return Zelv::eInvalidInput;
  // The same owner named again keeps the block list's cell it may be named through.
  if (stub_->owner.get() != owner.stub()) stub_->owner = owner.stub();
  return Zelv::eOk;
}

KyDbDatabase* KyDbObject::database() const {
  return stub_ ? stub_->db : nullptr;
}

KyDbHandle KyDbObject::getDbHandle() const {
  return stub_ ? stub_->handle : KyDbHandle();
}

bool KyDbObject::isReadEnabled() const {
  return !stub_ || readers_ > 0 || writer_ || notifiers_ > 0;
}

bool KyDbObject::isWriteEnabled() const {
  return !stub_ || writer_;
}

bool KyDbObject::isNotifyEnabled() const {
  return stub_ && notifiers_ > 0;
}

bool KyDbObject::isErased() const {
  return stub_ && stub_->erased;
}

bool KyDbObject::isNewObject() const {
  return stub_ == nullptr;
}

KyDb::OpenMode KyDbObject::openMode() const {
  // A notify open is reported ahead of a read open, matching the order in which close() ends them.
  if (!stub_ || writer_) return KyDb::kForWrite;
  if (notifiers_ > 0) return KyDb::kForNotify;
  if (readers_ > 0) return KyDb::kForRead;
  return KyDb::kNotOpen;
}

// Copy on first write: the state before the session's first change goes to the undo group. The
// object's extra state is made only when an image was taken: an object read from a file, or
// changed while nothing is recorded, needs none.
static void fileForUndo(const KyDbObject* o) {
  const KyDbObject::Impl* im = KyDbOpenAccess::impl(o);
  if (im && im->undoFiled) return;
  // If nothing was recorded the flag stays clear, and the controller is asked again at the next
  // change of the session.
  if (kydbHostUndoController(o->database())->recordImage(o))
    KyDbOpenAccess::implOf(o).undoFiled = true;
}

// Call this before touching a member. Both the undo record and the kept image are taken from the
// object as it stands, so a call after the assignment would file the new value as the old one, and
// close would find no difference.
void KyDbObject::assertWriteEnabled(bool autoUndo, bool recordModified) {
  if (!stub_) return;
  // Reports and returns without stopping the caller, which is why setters that cannot return a
  // status test isWriteEnabled() again before assigning.
  if (!writer_) {
    kyHostDiag(KyDiag::kOther, L"change of " + kydbi::describe(this) + L" not open for write");
    return;
  }
  if (autoUndo) fileForUndo(this);
  // The image is made once per session; later changes reuse it. A layer colour going from 1 to 5
  // and back to 1 in one session compares equal at close, and modified is not sent.
  if (recordModified && !dirty_) {
    dirty_ = true;
    auto before = std::make_unique<KyDbImageFiler>(stub_->db);
    dwgOutFields(before.get());
    impl().before = std::move(before);
  }
}

void KyDbObject::recordCertainChange() {
  // The ordinary path handles both cases: it ignores an object outside a database and reports one
  // that is not open for write.
  if (!stub_ || !writer_) {
    assertWriteEnabled();
    return;
  }
  // For changes that are sure to alter the filed state, such as adding a member: no image is built
  // and no comparison is made. If an earlier call in the session already kept an image, that one
  // is still compared.
  fileForUndo(this);
  dirty_ = true;  // with no kept state, close() takes the session as changed
}

void KyDbObject::assertReadEnabled() const {
  if (!isReadEnabled())
    kyHostDiag(KyDiag::kOther, L"read of " + kydbi::describe(this) + L" not open");
}

// Ends a write session: modified goes out only when the filed state differs from the state
// kept at the session's first change.
static void endWriteSession(KyDbObject* o, bool& dirty, KyDbObject::Impl* im) {
  if (!dirty) return;
  // Cleared before any reactor runs, so that a reactor which reopens and changes the object starts
  // a session of its own.
  dirty = false;
  bool changed = true;
  if (im && im->before) {
    KyDbImageFiler after(o->database());
    o->dwgOutFields(&after);
    changed = !after.sameAs(*im->before);
    // Released whether or not a difference was found, so the next session cannot be compared with
    // an old image.
    im->before.reset();
  }
  if (!changed) return;
  notify(o, L"modified", [&](KyDbObjectReactor* r) { r->modified(o); });
  KyDbDatabase* db = o->database();
  notifyDatabase(db, [&](KyDbDatabaseReactor* r) { r->objectModified(db, o); });
}

Zelv::ErrorStatus KyDbObject::close() {
  if (!stub_) return Zelv::eNoDatabase;
  if (!KyDbOpenAccess::isOpen(this)) return Zelv::eInvalidOpenState;
  // Runs while the object is still open, before any count is lowered.
  subClose();
  // A notify open nests inside the others, so it is the first to be closed.
  if (notifiers_ > 0) {
    --notifiers_;
  } else if (writer_) {
    // The writer mark goes before modified is sent, so a reactor may open the object again.
    // Clearing undoFiled makes the next session file its own earlier state.
    writer_ = false;
    if (impl_) impl_->undoFiled = false;
    endWriteSession(this, dirty_, impl_);
  } else {
    --readers_;
  }
  KyDbOpenAccess::markClosedIfIdle(this);
  // Checked afresh because a modified reactor may have reopened the object; closed goes out when
  // nobody holds it. Reactors are handed the id rather than the pointer.
  if (!KyDbOpenAccess::isOpen(this)) {
    KyDbObjectId id = objectId();
    notify(this, L"closed", [&](KyDbObjectReactor* r) { r->objectClosed(id); });
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbObject::upgradeOpen() {
  if (stub_ && !writer_ && kydbHostOpenFaultFires(objectId())) return Zelv::eWasOpenForRead;
  if (!stub_) return Zelv::eOk;
  if (writer_) return Zelv::eOk;
  // Only a sole reader can become the writer. Three readers give eWasOpenForRead, while none, or a
  // notify open alone, gives eInvalidOpenState. The object stays in the open set throughout.
  if (readers_ != 1) return readers_ == 0 ? Zelv::eInvalidOpenState : Zelv::eWasOpenForRead;
  readers_ = 0;
  writer_ = true;
  dirty_ = false;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbObject::downgradeOpen() {
  if (!stub_) return Zelv::eOk;
  if (!writer_) return readers_ > 0 ? Zelv::eOk : Zelv::eInvalidOpenState;
  writer_ = false;
  // The reader is counted before modified goes out, so reactors find the object open for read and
  // a write open from one of them is refused.
  readers_ = 1;
  if (impl_) impl_->undoFiled = false;
  endWriteSession(this, dirty_, impl_);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbObject::erase(bool erasing) {
  if (!stub_) return Zelv::eNoDatabase;
  if (!writer_) return Zelv::eInvalidOpenState;
  // Erasing what is erased, or unerasing what is not, changes nothing and tells nobody.
  if (stub_->erased == erasing) return Zelv::eOk;
  // The class may refuse here, before the flag, the undo record or any reactor is touched.
  Zelv::ErrorStatus es = subErase(erasing);
  if (es != Zelv::eOk) return es;
  // Takes the old flag, so it must come before setErased.
  kydbHostUndoController(stub_->db)->recordErase(this, stub_->erased);
  KyDbOpenAccess::setErased(this, erasing);
  notify(this, erasing ? L"erased" : L"unerased",
         [&](KyDbObjectReactor* r) { r->erased(this, erasing); });
  KyDbDatabase* db = stub_->db;
  notifyDatabase(db, [&](KyDbDatabaseReactor* r) { r->objectErased(db, this, erasing); });
  return Zelv::eOk;
}

// ---- Reactors --------------------------------------------------------------------------------

void KyDbObject::addReactor(KyDbObjectReactor* r) const {
  // Null and repeated reactors are ignored, so one reactor hears each notification once. The list
  // does not own its reactors: a reactor has to be removed before it is deleted.
  if (!r || hasReactor(r)) return;
  impl().reactors.push_back(r);
}

void KyDbObject::removeReactor(KyDbObjectReactor* r) const {
  if (!impl_) return;
  auto& v = impl_->reactors;
  v.erase(std::remove(v.begin(), v.end(), r), v.end());
}

bool KyDbObject::hasReactor(const KyDbObjectReactor* r) const {
  if (!impl_) return false;
  return std::find(impl_->reactors.begin(), impl_->reactors.end(), r) != impl_->reactors.end();
}

std::vector<KyDbObjectReactor*> KyDbObject::reactors() const {
  return impl_ ? impl_->reactors : std::vector<KyDbObjectReactor*>{};
}

// ---- Extended data ---------------------------------------------------------------------------

KyResBuf* KyDbObject::xData(const wchar_t* appName) const {
  if (!impl_) return nullptr;
  KyResBuf* head = nullptr;
  KyResBuf** tail = &head;
  for (const auto& [app, groups] : impl_->xdata) {
    if (appName && !kydbi::sameNoCase(app, appName)) continue;
    // Each application starts with a 1001 node holding its name, followed by its groups. The tail
    // pointer then runs to the end of that stretch, where the next application is linked. Nothing
    // here keeps the chain, so releasing it falls to the caller. A null appName collects all
    // applications.
    KyResBuf* rb = kyutNewRb(1001);
    rb->resval.rstring = kyutNewString(app.c_str());
    rb->rbnext = KyDbGroup::toResBuf(groups);
    *tail = rb;
    while (*tail) tail = &(*tail)->rbnext;
  }
  return head;
}

Zelv::ErrorStatus KyDbObject::setXData(const KyResBuf* xdata) {
  if (kydbHostFaultFires(KyDbHostStep::kSetXData)) return Zelv::eOutOfMemory;
  if (stub_ && !writer_) return Zelv::eInvalidOpenState;
  // The chain must open with an application name. This also guarantees that parsed is not empty
  // when a group is added to its last entry below.
  if (!xdata || xdata->restype != 1001 || !xdata->resval.rstring || !*xdata->resval.rstring)
    return Zelv::eInvalidInput;
  KyDbDatabase* db = kydbi::databaseOrWorking(this);
  if (!db) return Zelv::eNoDatabase;
  auto* apps = kydbi::peekAs<KyDbRegAppTable>(db->regAppTableId());
  // Checked whole before anything changes.
  std::vector<std::pair<std::wstring, std::vector<KyDbGroup>>> parsed;
  for (const KyResBuf* rb = xdata; rb; rb = rb->rbnext) {
    if (rb->restype == 1001) {
      if (!rb->resval.rstring) return Zelv::eInvalidInput;
      std::wstring app = rb->resval.rstring;
      if (!apps || !apps->has(app.c_str())) return Zelv::eRegappIdNotFound;
      parsed.push_back({app, {}});
      continue;
    }
    if (rb->restype < 1000 || rb->restype > 1071) return Zelv::eInvalidInput;
    KyResBuf one = *rb;
    // The node is copied and cut off from its successors, so that fromResBuf converts this one
    // group and not the rest of the chain.
    one.rbnext = nullptr;
    std::vector<KyDbGroup> g;
    if (!KyDbGroup::fromResBuf(&one, g, nullptr)) return Zelv::eInvalidInput;
    parsed.back().second.push_back(g.front());
  }
  assertWriteEnabled();
  auto& xd = impl().xdata;
  // An application named without groups has its data removed, so that clearing leaves no trace.
  for (auto& entry : parsed) {
    // Applications not named in the chain keep their data. Names match without regard to case, and
    // a replaced entry keeps the spelling it was first stored with. If the chain names one
    // application twice, the later groups win.
    auto it = std::find_if(xd.begin(), xd.end(),
                           [&](const auto& e) { return kydbi::sameNoCase(e.first, entry.first); });
    if (entry.second.empty()) {
      if (it != xd.end()) xd.erase(it);
    } else if (it != xd.end()) {
      it->second = std::move(entry.second);
    } else {
      xd.push_back(std::move(entry));
    }
  }
  return Zelv::eOk;
}

std::vector<std::wstring> KyDbObject::xDataApplications() const {
  std::vector<std::wstring> v;
  if (impl_)
    for (const auto& e : impl_->xdata) v.push_back(e.first);
  return v;
}

// ---- Extension dictionary --------------------------------------------------------------------

KyDbObjectId KyDbObject::extensionDictionary() const {
  // An erased dictionary is reported as none, yet its id stays in impl_, so unerasing the
  // dictionary brings it back.
  if (!impl_ || impl_->extDict.isEffectivelyErased()) return KyDbObjectId();
  return impl_->extDict;
}

Zelv::ErrorStatus KyDbObject::createExtensionDictionary() {
  if (kydbHostFaultFires(KyDbHostStep::kCreateExtensionDictionary)) return Zelv::eOutOfMemory;
  if (!stub_) return Zelv::eNoDatabase;
  if (!writer_) return Zelv::eInvalidOpenState;
  // A second call succeeds without making another dictionary.
  if (!extensionDictionary().isNull()) return Zelv::eOk;
  assertWriteEnabled();
  auto* d = new KyDbDictionary();
  KyDbObjectId id;
  Zelv::ErrorStatus es = stub_->db->addKyDbObject(id, d, objectId());
  if (es != Zelv::eOk) {
    // When the database refuses the object it is still ours to delete. After success it stays in
    // the database and is merely closed.
    delete d;
    return es;
  }
  d->close();
  impl().extDict = id;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbObject::releaseExtensionDictionary() {
  if (!stub_) return Zelv::eNoDatabase;
  if (!writer_) return Zelv::eInvalidOpenState;
  KyDbObjectId id = extensionDictionary();
  if (id.isNull()) return Zelv::eOk;
  KyDbDictionary* d = nullptr;
  Zelv::ErrorStatus es = kydbOpenObject(d, id, KyDb::kForWrite);
  if (es != Zelv::eOk) return es;
  // A dictionary with entries is not released, and the object keeps its link to it.
  if (d->numEntries() > 0) {
    d->close();
    return Zelv::eCannotBeEdited;
  }
  d->erase();
  d->close();
  assertWriteEnabled();
  impl().extDict = KyDbObjectId();
  return Zelv::eOk;
}

// ---- Filing ----------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbObject::dwgOutFields(KyDbDwgFiler* f) const {
  f->setFieldName("extension dictionary");
  // The order of fields here is the format: dwgInFields must read them in the same order. An
  // object without an Impl writes the same null id and zero count as one whose Impl is empty, so
  // merely creating the Impl does not look like a change when images are compared.
  f->writeHardOwnershipId(impl_ ? impl_->extDict : KyDbObjectId());
  std::int32_t n = impl_ ? static_cast<std::int32_t>(impl_->xdata.size()) : 0;
  f->setFieldName("extended data applications");
  f->writeInt32(n);
  for (std::int32_t i = 0; i < n; ++i) {
    const auto& [app, groups] = impl_->xdata[static_cast<size_t>(i)];
    f->setFieldName("extended data application");
    f->writeString(app);
    f->setFieldName("extended data groups");
    f->writeInt32(static_cast<std::int32_t>(groups.size()));
    for (const KyDbGroup& g : groups) g.dwgOut(f);
  }
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbObject::dwgInFields(KyDbDwgFiler* f) {
  assertWriteEnabled();
  KyDbObjectId ext;
  f->setFieldName("extension dictionary");
  f->readHardOwnershipId(&ext);
  std::int32_t n = 0;
  f->setFieldName("extended data applications");
  f->readCount(&n, 4096);
  std::vector<std::pair<std::wstring, std::vector<KyDbGroup>>> xd;
  for (std::int32_t i = 0; i < n && f->filerStatus() == Zelv::eOk; ++i) {
    std::wstring app;
    std::int32_t k = 0;
    f->setFieldName("extended data application");
    f->readString(&app);
    f->setFieldName("extended data groups");
    f->readCount(&k, KyDbXrecord::kMaxGroups);
    std::vector<KyDbGroup> groups;
    for (std::int32_t j = 0; j < k && f->filerStatus() == Zelv::eOk; ++j) {
      KyDbGroup g;
      g.dwgIn(f);
      // 1001 is refused among the groups because it marks an application name, which is filed
      // apart; inside the groups it would start a new application in the chain that xData builds.
      if (f->filerStatus() == Zelv::eOk && (g.code < 1000 || g.code > 1071 || g.code == 1001))
        f->setError(Zelv::eBadDwgFile, L"expected an extended-data group code (1000 to 1071)");
      groups.push_back(std::move(g));
    }
    xd.push_back({std::move(app), std::move(groups)});
  }
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  // Everything was read into locals, so a failed read leaves these members alone. Empty values are
  // stored if an Impl exists, so reading back an older state can clear them; without one, nothing
  // is allocated for them.
  if (!ext.isNull() || impl_) impl().extDict = ext;
  if (!xd.empty() || impl_) impl().xdata = std::move(xd);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbObject::applyPartialUndo(KyDbDwgFiler*, KyRxClass*) {
  return Zelv::eNotImplementedYet;
}

void KyDbObject::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  // Gives the stored id even if the dictionary is erased, unlike extensionDictionary().
  if (impl_ && !impl_->extDict.isNull()) ids.push_back(impl_->extDict);
}
