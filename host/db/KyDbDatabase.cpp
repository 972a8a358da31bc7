// The database: handle table, roots, header variables, the working database, regeneration
// requests and the database subsystem of the host.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/KyDbClassTable.h"
#include "db/KyDbInternal.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyhost.h"
#include "kyhost/kymodulecall.h"
#include "kyhost/kydbundoctl.h"

// Keeps a drawing's objects behind stubs: an id points to a stub, and the stub holds the object,
// its handle, its owner and its database. New objects take their handle from the seed, while a
// file read may make stubs before their objects exist. A read fills a second database and
// exchanges contents, so a failure leaves this one as it was. The working database, the
// regeneration queue and the list of live databases are shared by the whole process, and each
// database takes itself out of them when destroyed. dbInit registers the classes and dbTerm undoes
// it.
KyRxClass* KyDbDatabase::gpDesc = nullptr;
KyRxClass* KyDbDatabase::desc() {
  return gpDesc;
}
KyRxClass* KyDbDatabase::isA() const {
  return desc();
}

namespace {

// Not owned: whoever made the database deletes it, and the destructor clears this pointer if it
// names the database that is going.
KyDbDatabase* gWorking = nullptr;
int gAnnoAutoScaleOff = 0;

// Holding stubs in a set makes queuing the same object twice harmless. The queue spans all
// databases, so a database must take its stubs out before it frees them.
std::set<KyDbStub*>& regenQueue() {
  static std::set<KyDbStub*> q;
  return q;
}

}  // namespace

// ---- Helpers shared by the database's code ---------------------------------------------------

namespace kydbi {

// Filled by the constructor and emptied by the destructor. The leak scan walks this list, and the
// shutdown reports what is left in it. Being local to the function, it exists from its first use,
// whatever the order in which static objects are built.
std::vector<KyDbDatabase*>& liveDatabases() {
  static std::vector<KyDbDatabase*> v;
  return v;
}

std::wstring describe(const KyDbObject* o) {
  if (!o) return L"(null)";
  KyRxClass* c = o->isA();
  std::wstring s = c ? c->name() : L"KyDbObject";
  if (o->objectId().isNull()) return s + L" (not in a database)";
  return s + L" " + o->getDbHandle().toString();
}

std::wstring describe(KyDbObjectId id) {
  if (id.isNull()) return L"(null id)";
  // A stub can exist without an object, for instance when a file names a handle that nothing
  // filled. The handle is then all there is to show.
  if (!id.stub()->obj) return L"(missing " + id.handle().toString() + L")";
  return describe(id.stub()->obj);
}

static wchar_t foldAscii(wchar_t c) {
  // Only a to z are folded: a (97) becomes A (65), while an accented letter is returned as it is.
  // The result does not depend on the locale.
  return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
}

bool sameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  return true;
}

// Decodes strictly and stops at the first malformed sequence. It then returns false, badAt gets
// the offset of that sequence's first byte, and out keeps the text decoded before it.
bool fromUtf8(const char* p, size_t n, std::wstring& out, size_t* badAt) {
  out.clear();
  // Every character takes at least one byte, so n places are always enough.
  out.reserve(n);
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  size_t i = 0;
  // i moves on only after a whole sequence has been accepted, so it still points at the lead byte
  // when a continuation byte turns out wrong.
  auto bad = [&] {
    if (badAt) *badAt = i;
    return false;
  };
  while (i < n) {
    std::uint32_t c = u[i];
    if (c < 0x80) {
      out += static_cast<wchar_t>(c);
      ++i;
      continue;
    }
    size_t extra;
    // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
    // to 0, which is below 0x80, and is refused.
    std::uint32_t least;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, c &= 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, c &= 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, c &= 0x07, least = 0x10000;
    } else {
      return bad();
    }
    // The lead byte and its extra bytes must all fit. With E2 82 at the end, two bytes remain and
    // extra is 2, so the sequence is refused before the loop could read past the buffer.
    if (n - i <= extra) return bad();
    for (size_t k = 1; k <= extra; ++k) {
      std::uint32_t b = u[i + k];
      if ((b & 0xC0) != 0x80) return bad();
      // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 0x82 and ends as
      // 0x20AC.
      c = (c << 6) | (b & 0x3F);
    }
    // Besides overlong forms, this refuses values beyond the Unicode range and the surrogate
    // halves, which are not characters in UTF-8.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return bad();
    out += static_cast<wchar_t>(c);
    i += extra + 1;
  }
  return true;
}

// The object must not be null. The result can be null when the object has no database and no
// working database is set.
KyDbDatabase* databaseOrWorking(const KyDbObject* o) {
  KyDbDatabase* db = o->database();
  return db ? db : gWorking;
}

void forgetRegen(KyDbDatabase* db) {
  auto& q = regenQueue();
  // Reads each stub's database, so it must run while the queued stubs still exist; the destructor
  // calls it before destroyObjects for that reason.
  for (auto it = q.begin(); it != q.end();) it = (*it)->db == db ? q.erase(it) : std::next(it);
}

}  // namespace kydbi

// ---- The database ----------------------------------------------------------------------------

// A stub not yet known by its handle.
static KyDbStub* makeStub(KyDbDatabase::Impl& im, std::uint64_t handle) {
  im.stubs.emplace_back();
  // Ids, the handle map and the reference index all keep this address, so the stubs must stay in a
  // container that does not move its elements as it grows.
  KyDbStub* s = &im.stubs.back();
  s->db = im.self;
  s->handle = KyDbHandle(handle);
  // Keeps the seed above every handle in use. With a seed of 0x10, handle 0x2F moves it to 0x30,
  // and a later 0x15 leaves it there.
  if (handle >= im.seed) im.seed = handle + 1;
  return s;
}

KyDbStub* KyDbDatabase::Impl::newStub(std::uint64_t handle) {
  KyDbStub* s = makeStub(*this, handle);
  // emplace does not replace an existing entry, so the handle must be unused. The seed, which
  // addKyDbObject passes, always is.
  byHandle.emplace(handle, s);
  return s;
}

void KyDbDatabase::Impl::destroyObjects() {
  // The goodbyes go out in a pass of their own, so that every reactor is told while all the other
  // objects still exist.
  for (KyDbStub& s : stubs)
    if (s.obj) KyDbOpenAccess::fireGoodbye(s.obj);
  for (KyDbStub& s : stubs) {
    delete s.obj;
    // Cleared at once, so that while later objects are being deleted this stub reads as empty and
    // not as a dangling pointer.
    s.obj = nullptr;
  }
  stubs.clear();
  // The handle map and the reference index hold pointers into the stubs just freed and have to be
  // emptied with them.
  byHandle.clear();
  references.clear();
}

KyDbDatabase::KyDbDatabase(bool buildDefaultDrawing) : impl_(new Impl()) {
  // The back pointer is set before the default drawing is built, because each stub made there
  // copies it as its database.
  impl_->self = this;
  kydbi::liveDatabases().push_back(this);
  if (buildDefaultDrawing) kydbi::buildDefaultDrawing(this);
}

KyDbDatabase::~KyDbDatabase() {
  {
    // The loop runs over a copy because a reactor may remove itself from the list while it is
    // being told goodbye.
    std::vector<KyDbDatabaseReactor*> snapshot = impl_->reactors;
    for (KyDbDatabaseReactor* r : snapshot) {
      KyHostModuleCall call;
      r->goodbye(this);
    }
  }
  kydbi::forgetRegen(this);
  // Objects are destroyed while the database is still listed as live and may still be the working
  // one, so code run by their goodbyes can still reach it.
  impl_->destroyObjects();
  if (gWorking == this) gWorking = nullptr;
  auto& live = kydbi::liveDatabases();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  delete impl_;
}

// On success the database owns the object and deletes it in the end; the object is left open, and
// the caller must close it. On an error nothing was taken over, and the object is still the
// caller's to delete.
Zelv::ErrorStatus KyDbDatabase::addKyDbObject(KyDbObjectId& id, KyDbObject* obj,
                                              KyDbObjectId owner) {
  id = KyDbObjectId();
  if (!obj) return Zelv::eNullObjectPointer;
  if (obj->stub()) return Zelv::eInvalidInput;  // in a database already
  // An owner set on the object beforehand serves only when the call names none. It is cleared once
  // the object is in.
  if (owner.isNull()) owner = obj->pendingOwner_;
  // An owner must belong to this database and have its object present. No owner at all is
  // accepted.
  if (!owner.isNull() && (owner.database() != this || !owner.stub()->obj))
    return Zelv::eInvalidInput;
  // The seed itself is the new handle, and makeStub moves it on: with a seed of 0x50 the object
  // gets 0x50 and the next one 0x51.
  KyDbStub* s = impl_->newStub(impl_->seed);
  s->obj = obj;
  s->owner = owner.stub();
  obj->setStubInternal(s);
  obj->pendingOwner_ = KyDbObjectId();
  KyDbOpenAccess::setWriter(obj);
  id = KyDbObjectId(s);
  // This has to wait until the stub is attached, as indexReference does nothing for a reference
  // without one. The null id says that there is no earlier block to remove it from.
  if (auto* ref = KyDbBlockReference::cast(obj)) kydbi::indexReference(ref, KyDbObjectId());
  // Fired last, so that reactors see the object with its handle, its owner and its index entry in
  // place.
  KyDbOpenAccess::fireAppended(obj);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbDatabase::getKyDbObjectId(KyDbObjectId& id, bool createIfNotFound,
                                                const KyDbHandle& handle) const {
  id = KyDbObjectId();
  if (handle.isNull()) return Zelv::eNullHandle;
  if (createIfNotFound) {
    // One look-up finds the handle or makes its place (a file read makes most of its handles).
    KyDbStub*& slot = impl_->byHandle[handle.value()];
    // makeStub leaves the handle map alone, so slot stays valid while the stub is made. The stub
    // has no object yet; until one is attached the id counts as missing.
    if (!slot) slot = makeStub(*impl_, handle.value());
    id = KyDbObjectId(slot);
    return Zelv::eOk;
  }
  auto it = impl_->byHandle.find(handle.value());
  if (it == impl_->byHandle.end()) return Zelv::eKeyNotFound;
  id = KyDbObjectId(it->second);
  return Zelv::eOk;
}

KyDbHandle KyDbDatabase::handseed() const {
  return KyDbHandle(impl_->seed);
}

// Walks all stubs. Those without an object are not counted, while an erased object still is, since
// its stub keeps it.
int KyDbDatabase::numObjects() const {
  int n = 0;
  for (const KyDbStub& s : impl_->stubs)
    if (s.obj) ++n;
  return n;
}

KyDbObjectId KyDbDatabase::blockTableId() const {
  return impl_->blockTable;
}
KyDbObjectId KyDbDatabase::layerTableId() const {
  return impl_->layerTable;
}
KyDbObjectId KyDbDatabase::linetypeTableId() const {
  return impl_->linetypeTable;
}
KyDbObjectId KyDbDatabase::regAppTableId() const {
  return impl_->regAppTable;
}
KyDbObjectId KyDbDatabase::namedObjectsDictionaryId() const {
  return impl_->nod;
}
KyDbObjectId KyDbDatabase::modelSpaceId() const {
  return impl_->modelSpace;
}
KyDbObjectId KyDbDatabase::paperSpaceId() const {
  return impl_->paperSpace;
}
KyDbObjectId KyDbDatabase::byLayerLinetype() const {
  return impl_->ltByLayer;
}
KyDbObjectId KyDbDatabase::byBlockLinetype() const {
  return impl_->ltByBlock;
}
KyDbObjectId KyDbDatabase::continuousLinetype() const {
  return impl_->ltContinuous;
}
KyDbObjectId KyDbDatabase::clayer() const {
  return impl_->clayer;
}

KyDbObjectId KyDbDatabase::currentSpaceId() const {
  KyHostValue v;
  // Paper space is current only when TILEMODE is present, numeric and zero. A missing variable or
  // one of another type, such as a string, gives model space.
  if (getHeaderVar(L"TILEMODE", v)) {
    bool tile = std::visit(
        [](const auto& x) -> bool {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, short> || std::is_same_v<T, std::int32_t> ||
                        std::is_same_v<T, double>)
            return x != 0;
          else
            return true;
        },
        v);
    if (!tile) return impl_->paperSpace;
  }
  return impl_->modelSpace;
}

Zelv::ErrorStatus KyDbDatabase::setClayer(KyDbObjectId layer) {
  // The layer must be a layer record of this very database, not erased and not frozen. On any
  // refusal the current layer stays as it was.
  auto* rec = kydbi::peekAs<KyDbLayerTableRecord>(layer);
  if (!rec || layer.database() != this) return Zelv::eInvalidInput;
  if (layer.isEffectivelyErased()) return Zelv::eWasErased;
  if (rec->isFrozen()) return Zelv::eInvalidInput;  // the current layer is never frozen
  impl_->clayer = layer;
  return Zelv::eOk;
}

// The pointer is cleared first, so a caller never sees an old value after a failure. A root that
// has not been set gives eNullObjectId, and a table that was opened is the caller's to close.
template <class T>
static Zelv::ErrorStatus openRoot(T*& t, KyDbObjectId id, KyDb::OpenMode mode) {
  t = nullptr;
  if (id.isNull()) return Zelv::eNullObjectId;
  return kydbOpenObject(t, id, mode);
}

Zelv::ErrorStatus KyDbDatabase::getSymbolTable(KyDbBlockTable*& t, KyDb::OpenMode mode) const {
  return openRoot(t, impl_->blockTable, mode);
}
Zelv::ErrorStatus KyDbDatabase::getSymbolTable(KyDbLayerTable*& t, KyDb::OpenMode mode) const {
  return openRoot(t, impl_->layerTable, mode);
}
Zelv::ErrorStatus KyDbDatabase::getSymbolTable(KyDbLinetypeTable*& t, KyDb::OpenMode mode) const {
  return openRoot(t, impl_->linetypeTable, mode);
}
Zelv::ErrorStatus KyDbDatabase::getSymbolTable(KyDbRegAppTable*& t, KyDb::OpenMode mode) const {
  return openRoot(t, impl_->regAppTable, mode);
}
Zelv::ErrorStatus KyDbDatabase::getNamedObjectsDictionary(KyDbDictionary*& d,
                                                          KyDb::OpenMode mode) const {
  return openRoot(d, impl_->nod, mode);
}

bool KyDbDatabase::getHeaderVar(const wchar_t* name, KyHostValue& out) const {
  if (!name) return false;
  // Names are stored in upper case, so the look-up ignores case. out is left untouched when the
  // variable is not there.
  auto it = impl_->header.find(kyutUpper(name));
  if (it == impl_->header.end()) return false;
  out = it->second;
  return true;
}

void KyDbDatabase::setHeaderVar(const wchar_t* name, const KyHostValue& value) {
  if (!name || !*name) return;
  std::wstring key = kyutUpper(name);
  // An empty value removes the variable, so a later getHeaderVar returns false and does not hand
  // back an empty value.
  if (std::holds_alternative<std::monostate>(value))
    impl_->header.erase(key);
  else
    impl_->header[key] = value;
}

std::vector<std::wstring> KyDbDatabase::headerVarNames() const {
  std::vector<std::wstring> v;
  for (const auto& e : impl_->header) v.push_back(e.first);
  return v;
}

const wchar_t* KyDbDatabase::filename() const {
  // The pointer is good only until the name changes, which a successful file read or save brings
  // about.
  return impl_->filename.c_str();
}

KyDbUndoController* kydbHostUndoController(const KyDbDatabase* db) {
  // The controller lives inside the implementation, which a successful read exchanges. A pointer
  // to it must not be kept across readDwgBuffer or readDwgFile; ask again afterwards.
  return db ? &db->impl()->undo : nullptr;
}

void KyDbDatabase::addReactor(KyDbDatabaseReactor* r) {
  // A null or already listed reactor is ignored, so each is told once and a single removeReactor
  // is enough. Reactors are not owned.
  if (r && std::find(impl_->reactors.begin(), impl_->reactors.end(), r) == impl_->reactors.end())
    impl_->reactors.push_back(r);
}

void KyDbDatabase::removeReactor(KyDbDatabaseReactor* r) {
  auto& v = impl_->reactors;
  v.erase(std::remove(v.begin(), v.end(), r), v.end());
}

// ---- Files -----------------------------------------------------------------------------------

static std::string narrowPath(const wchar_t* path) {
  // A null path becomes an empty string, which the callers report as a missing file name. Past
  // that check they can use the wide path in messages without testing it for null.
  return kyutToUtf8(path ? path : L"");
}

static void setError(std::wstring* err, const std::wstring& text) {
  if (err) *err = text;
}

// Files larger than this are refused before anything is read: it bounds every allocation the
// reader makes.
static constexpr long long kMaxDrawingBytes = 1LL << 31;

Zelv::ErrorStatus KyDbDatabase::readDwgFile(const wchar_t* path, std::wstring* errorText) {
  std::string p = narrowPath(path);
  if (p.empty()) {
    setError(errorText, L"no file name");
    return Zelv::eFileNotFound;
  }
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) {
    setError(errorText, std::wstring(L"cannot find ") + path);
    return Zelv::eFileNotFound;
  }
  // Only a regular file has a size that can be relied on for the buffer; directories, pipes and
  // devices are turned away.
  if (!S_ISREG(st.st_mode)) {
    setError(errorText, std::wstring(path) + L" is not a file");
    return Zelv::eFileAccessErr;
  }
  // The limit itself is allowed: a file of exactly 2^31 bytes passes and one byte more is refused.
  if (st.st_size > kMaxDrawingBytes) {
    setError(errorText, std::wstring(path) + L" is too large for a drawing");
    return Zelv::eBadDwgFile;
  }
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) {
    setError(errorText, std::wstring(L"cannot open ") + path);
    return Zelv::eFileAccessErr;
  }
  std::string data;
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), f);
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  // A short count catches a file that shrank between the size query and the read, which need not
  // raise a stream error.
  if (bad || got != data.size()) {
    setError(errorText, std::wstring(L"cannot read ") + path);
    return Zelv::eFileAccessErr;
  }
  Zelv::ErrorStatus es = readDwgBuffer(data.data(), data.size(), errorText);
  // The name changes only after a complete read, so a failed one leaves both the content and its
  // name in place.
  if (es == Zelv::eOk) impl_->filename = path;
  return es;
}

Zelv::ErrorStatus KyDbDatabase::readDwgBuffer(const char* data, size_t n, std::wstring* errorText) {
  // A read replaces every object, so a pointer held by someone with an object open would be left
  // dangling. One open object is enough to refuse.
  for (const KyDbStub& s : impl_->stubs)
    if (s.obj && KyDbOpenAccess::isOpen(s.obj)) {
      setError(errorText,
               L"the drawing cannot be replaced while " + kydbi::describe(s.obj) + L" is open");
      return Zelv::eInvalidOpenState;
    }
  // Read into a database of its own; only a complete read replaces this one's content.
  KyDbDatabase fresh(false);
  Zelv::ErrorStatus es = kydbi::readDrawing(&fresh, data, n, errorText);
  if (es != Zelv::eOk) return es;
  // From here fresh holds the old content, and its destructor frees it on return. The back
  // pointers are put right first, and the reactors are swapped back so that they do not get a
  // goodbye for a database that lives on.
  std::swap(impl_, fresh.impl_);
  std::swap(impl_->self, fresh.impl_->self);
  for (KyDbStub& s : impl_->stubs) s.db = this;
  for (KyDbStub& s : fresh.impl_->stubs) s.db = &fresh;
  // Reactors and the undo switch belong to the database object, not to its content.
  std::swap(impl_->reactors, fresh.impl_->reactors);
  impl_->undo.takeOver(fresh.impl_->undo);
  // After the exchange the old name sits in fresh; copying it back means that reading a buffer
  // does not rename the drawing. readDwgFile sets the new name itself.
  impl_->filename = fresh.impl_->filename;
  // Drops what was queued for the new stubs. Entries for the old stubs now belong to fresh, and
  // its destructor removes them.
  kydbi::forgetRegen(this);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbDatabase::writeDwgBuffer(std::string& out, std::wstring* errorText) const {
  return kydbi::writeDrawing(this, out, errorText);
}

Zelv::ErrorStatus KyDbDatabase::saveAs(const wchar_t* path, std::wstring* errorText) {
  std::string target = narrowPath(path);
  if (target.empty()) {
    setError(errorText, L"no file name");
    return Zelv::eFileAccessErr;
  }
  Zelv::ErrorStatus es = kydbi::saveDrawing(this, target, path, errorText);
  if (es != Zelv::eOk) return es;
  // The drawing takes the new name only once the file has been written.
  impl_->filename = path;
  return Zelv::eOk;
}

// ---- Working database, applications, regeneration --------------------------------------------

KyDbDatabase* KyDbHostApplicationServices::workingDatabase() const {
  return gWorking;
}

void KyDbHostApplicationServices::setWorkingDatabase(KyDbDatabase* db) {
  gWorking = db;
}

KyDbHostApplicationServices* kydbHostApplicationServices() {
  static KyDbHostApplicationServices services;
  return &services;
}

Zelv::ErrorStatus kydbRegAppIn(KyDbDatabase* db, const wchar_t* appName) {
  if (!db) return Zelv::eNoDatabase;
  if (!appName || !KyDbSymbolTableRecord::isValidName(appName, false)) return Zelv::eInvalidInput;
  KyDbRegAppTable* t = nullptr;
  Zelv::ErrorStatus es = db->getSymbolTable(t, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  // Registering a name twice succeeds and changes nothing. The table is opened for read first and
  // upgraded only when there is something to add.
  if (t->has(appName)) {
    t->close();
    return Zelv::eOk;
  }
  es = t->upgradeOpen();
  if (es != Zelv::eOk) {
    t->close();
    return es;
  }
  auto* rec = new KyDbRegAppTableRecord();
  rec->setName(appName);
  // A successful add hands the record to the database and leaves it open, so it is only closed.
  // After a failure it is still ours and must be deleted.
  es = t->add(rec);
  if (es == Zelv::eOk)
    rec->close();
  else
    delete rec;
  t->close();
  return es;
}

Zelv::ErrorStatus kydbRegApp(const wchar_t* appName) {
  return kydbRegAppIn(gWorking, appName);
}

Zelv::ErrorStatus kydbQueueForRegen(const KyDbObjectId* ids, int count) {
  if (count < 0 || (count > 0 && !ids)) return Zelv::eInvalidInput;
  for (int i = 0; i < count; ++i)
    if (ids[i].isValid()) regenQueue().insert(ids[i].stub());
  return Zelv::eOk;
}

std::vector<KyDbObjectId> kydbHostFlushRegen() {
  // Sorted by handles taken once, not looked up at every comparison.
  std::vector<std::pair<std::uint64_t, KyDbObjectId>> byHandle;
  byHandle.reserve(regenQueue().size());
  // Objects erased since they were queued are left out here and, as the queue is cleared next, are
  // not kept for later.
  KyDbErasedTest erased;
  for (KyDbStub* s : regenQueue()) {
    KyDbObjectId id(s);
    if (!erased(id)) byHandle.emplace_back(s->handle.value(), id);
  }
  // Emptied before the events are sent, so an object queued during one of them waits for the next
  // flush and is not lost.
  regenQueue().clear();
  std::stable_sort(byHandle.begin(), byHandle.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<KyDbObjectId> ids;
  ids.reserve(byHandle.size());
  for (const auto& [handle, id] : byHandle) {
    kyHostEvent(L"regen " + KyDbHandle(handle).toString());
    ids.push_back(id);
  }
  return ids;
}

KyDbDisableAnnoAutoScale::KyDbDisableAnnoAutoScale() {
  // A count and not a flag, so guards can nest: with two alive it is 2, and the setting stays off
  // until the last one ends.
  ++gAnnoAutoScaleOff;
}
KyDbDisableAnnoAutoScale::~KyDbDisableAnnoAutoScale() {
  --gAnnoAutoScaleOff;
}
int kydbHostDisableAnnoAutoScaleCount() {
  return gAnnoAutoScaleOff;
}

// ---- The subsystem ---------------------------------------------------------------------------

namespace {

// A class must stand after its parent, as with KyDbText before the attributes, because
// registration follows this order and removal reverses it. A class that a drawing file can contain
// needs a maker, or reading cannot create its objects.
const KyDbClassDef kClasses[] = {
    kydbClassWithoutMaker<KyDbDatabase>(L"KyDbDatabase", L"KyRxObject"),
    kydbClassWithoutMaker<KyDbObject>(L"KyDbObject", L"KyRxObject"),
    kydbClassWithoutMaker<KyDbEntity>(L"KyDbEntity", L"KyDbObject"),
    kydbClassWithMaker<KyDbLine>(L"KyDbLine", L"KyDbEntity"),
    kydbClassWithMaker<KyDbCircle>(L"KyDbCircle", L"KyDbEntity"),
    kydbClassWithMaker<KyDbArc>(L"KyDbArc", L"KyDbEntity"),
    kydbClassWithMaker<KyDbPolyline>(L"KyDbPolyline", L"KyDbEntity"),
    kydbClassWithMaker<KyDbText>(L"KyDbText", L"KyDbEntity"),
    kydbClassWithMaker<KyDbAttributeDefinition>(L"KyDbAttributeDefinition", L"KyDbText"),
    kydbClassWithMaker<KyDbAttribute>(L"KyDbAttribute", L"KyDbText"),
    kydbClassWithMaker<KyDbBlockReference>(L"KyDbBlockReference", L"KyDbEntity"),
    kydbClassWithoutMaker<KyDbSymbolTable>(L"KyDbSymbolTable", L"KyDbObject"),
    kydbClassWithoutMaker<KyDbSymbolTableRecord>(L"KyDbSymbolTableRecord", L"KyDbObject"),
    kydbClassWithMaker<KyDbBlockTable>(L"KyDbBlockTable", L"KyDbSymbolTable"),
    kydbClassWithMaker<KyDbBlockTableRecord>(L"KyDbBlockTableRecord", L"KyDbSymbolTableRecord"),
    kydbClassWithMaker<KyDbLayerTable>(L"KyDbLayerTable", L"KyDbSymbolTable"),
    kydbClassWithMaker<KyDbLayerTableRecord>(L"KyDbLayerTableRecord", L"KyDbSymbolTableRecord"),
    kydbClassWithMaker<KyDbLinetypeTable>(L"KyDbLinetypeTable", L"KyDbSymbolTable"),
    kydbClassWithMaker<KyDbLinetypeTableRecord>(L"KyDbLinetypeTableRecord",
                                                L"KyDbSymbolTableRecord"),
    kydbClassWithMaker<KyDbRegAppTable>(L"KyDbRegAppTable", L"KyDbSymbolTable"),
    kydbClassWithMaker<KyDbRegAppTableRecord>(L"KyDbRegAppTableRecord", L"KyDbSymbolTableRecord"),
    kydbClassWithMaker<KyDbDictionary>(L"KyDbDictionary", L"KyDbObject"),
    kydbClassWithMaker<KyDbXrecord>(L"KyDbXrecord", L"KyDbObject"),
};

void dbInit() {
  kydbRegisterClasses(kClasses);
  // For a given module, looks through the objects and databases still alive for reactors that lie
  // in it. Such a reactor would be left pointing into code that is gone once the module is
  // unloaded.
  kyHostAddLeakScanner(L"database reactors",
                       [](const KyRxModule& m, std::vector<std::wstring>& leaks) {
                         for (KyDbDatabase* db : kydbi::liveDatabases()) {
                           for (const KyDbStub& s : db->impl()->stubs) {
                             if (!s.obj) continue;
                             for (KyDbObjectReactor* r : s.obj->reactors())
                               if (kyHostObjectInModule(r, m))
                                 leaks.push_back(L"object reactor on " + kydbi::describe(s.obj));
                           }
                           for (KyDbDatabaseReactor* r : db->impl()->reactors)
                             if (kyHostObjectInModule(r, m)) leaks.push_back(L"database reactor");
                         }
                       });
}

void dbTerm() {
  // Documents are gone by now. A database still alive belongs to whoever made it, who may yet
  // delete it: it is reported, not deleted behind its owner's back.
  if (!kydbi::liveDatabases().empty())
    kyHostDiag(KyDiag::kOther, std::to_wstring(kydbi::liveDatabases().size()) +
                                   L" drawing database(s) still alive at quit");
  gWorking = nullptr;
  // The queue may still hold stubs of databases that outlive the subsystem, so it is emptied here
  // and not left to their destructors.
  regenQueue().clear();
  gAnnoAutoScaleOff = 0;
  kydbUnregisterClasses(kClasses);
}

// Building this static object hands dbInit and dbTerm to the host; the null entries are hooks that
// this subsystem leaves unused.
KyHostSubsystemRegistrar gDbSubsystem({"db", 20, &dbInit, nullptr, nullptr, nullptr, &dbTerm});

}  // namespace
