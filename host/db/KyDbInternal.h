// What the database's translation units share and nobody else sees.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbdict.h"
#include "ky/kydbfiler.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"

class KyDbBlockReference;

class KyDbStub;

// The owner that the entities of one block's list share: they name it through the cell, so a swap
// of two blocks' lists exchanges the owners of all their entities by retargeting two cells.
// Complete when every entity of the list names the cell; a swap completes it first.
struct KyDbOwnerCell {
  KyDbStub* owner = nullptr;
  bool complete = false;
};

// An object's owner: a stub, or the cell of the block list that holds the object.
class KyDbOwnerRef {
 public:
  KyDbOwnerRef& operator=(KyDbStub* s) {
    bits_ = reinterpret_cast<std::uintptr_t>(s);
    return *this;
  }
  void setCell(KyDbOwnerCell* c) { bits_ = reinterpret_cast<std::uintptr_t>(c) | kCell; }
  KyDbStub* get() const {
    return bits_ & kCell ? reinterpret_cast<KyDbOwnerCell*>(bits_ & ~kCell)->owner
                         : reinterpret_cast<KyDbStub*>(bits_);
  }
  operator KyDbStub*() const { return get(); }
  KyDbStub* operator->() const { return get(); }

 private:
  static constexpr std::uintptr_t kCell = 1;
  std::uintptr_t bits_ = 0;
};

class KyDbStub {
 public:
  KyDbDatabase* db = nullptr;
  KyDbHandle handle;
  KyDbObject* obj = nullptr;
  KyDbOwnerRef owner;
  bool erased = false;
  // Scratch of the file reader: where the object stands in the file and the marks of the
  // ownership checks.
  std::int32_t loadIndex = -1;
  char colour = 0;
  bool listed = false;
  // Where the entity was last put in a block's list; a hint, checked against the list.
  std::uint32_t listPos = 0;
};

class KyDbIdMapping;
struct KyDbIdMappingAccess {
  static void reserve(KyDbIdMapping& map, size_t n);
};

// Whether members of a container are erased, themselves or through their owners, for a walk
// over the container: members share their owner, so the chain above it is walked once per
// owner met, not once per member. Only for a walk during which nothing is erased.
class KyDbErasedTest {
 public:
  bool operator()(const KyDbObjectId& id) {
    const KyDbStub* s = id.stub();
    if (!s) return false;
    if (s->erased) return true;
    if (s->owner != owner_) {
      owner_ = s->owner;
      ownerErased_ = KyDbObjectId(owner_).isEffectivelyErased();
    }
    return ownerErased_;
  }

 private:
  KyDbStub* owner_ = nullptr;
  bool ownerErased_ = false;
};

// A block's entity list. Filed images share its log: an image keeps the log and a length, and
// the list appends to the log in place as long as no view reaches past its own end, so a
// history of appends to a block holds one log. Any other change gives the list a log of its own.
struct KyDbBlockRecordAccess {
  using List = KyDbBlockTableRecord::EntityList;
  static const List& list(const KyDbBlockTableRecord* r) { return r->entities_; }
  static std::span<const KyDbObjectId> ids(const List& l) {
    return l.log ? std::span<const KyDbObjectId>(l.log->data(), l.count)
                 : std::span<const KyDbObjectId>();
  }
  static std::span<const KyDbObjectId> entities(const KyDbBlockTableRecord* r) {
    return ids(r->entities_);
  }
  static void append(KyDbBlockTableRecord* r, KyDbObjectId id);
  static void assign(KyDbBlockTableRecord* r, std::vector<KyDbObjectId> ids);
  // A list of another log may hold entities that do not name the record's cell.
  static void restore(KyDbBlockTableRecord* r, const List& l) {
    if (r->ownerCell_ && l.log != r->entities_.log) r->ownerCell_->complete = false;
    r->entities_ = l;
  }
  static void swapEntities(KyDbBlockTableRecord* a, KyDbBlockTableRecord* b) {
    std::swap(a->entities_, b->entities_);
  }
  // The record's cell, made on first use (complete while the list is empty); null for a record
  // outside a database.
  static KyDbOwnerCell* cell(KyDbBlockTableRecord* r);
  // Each record takes the other's cell, which then names it: the owners of both lists change
  // sides. Applied twice, it is undone.
  static void exchangeCells(KyDbBlockTableRecord* a, KyDbBlockTableRecord* b);
  static std::wstring& comments(KyDbBlockTableRecord* r) { return r->comments_; }
};

// The filed state that the undo history and a write session keep of an object. A block files its
// entity list into it as a view of the list's log, so keeping a block's state costs the same
// whatever the block holds.
class KyDbImageFiler : public KyDbMemoryFiler {
 public:
  using List = KyDbBlockRecordAccess::List;
  using KyDbMemoryFiler::KyDbMemoryFiler;
  void rewindAll() {
    rewind();
    nextList_ = 0;
  }
  void putList(const List& l) { lists_.push_back(l); }
  bool takeList(List& l);  // false when every list was taken
  // The same values, and lists with the same live members: what copy filers would have compared.
  bool sameAs(const KyDbImageFiler& o) const;

 private:
  std::vector<List> lists_;
  size_t nextList_ = 0;
};

struct KyDbObject::Impl {
  std::vector<KyDbObjectReactor*> reactors;
  std::vector<std::pair<std::wstring, std::vector<KyDbGroup>>> xdata;
  KyDbObjectId extDict;
  std::unique_ptr<KyDbImageFiler> before;  // filed state at the first write of a session
  bool undoFiled = false;                  // this write session's state is in the undo group
};

struct KyDbDatabase::Impl {
  KyDbDatabase* self = nullptr;
  std::deque<KyDbStub> stubs;
  std::deque<KyDbOwnerCell> ownerCells;  // the blocks' cells, alive as long as the stubs
  std::unordered_map<std::uint64_t, KyDbStub*> byHandle;
  std::uint64_t seed = 1;
  KyDbObjectId blockTable, layerTable, linetypeTable, regAppTable, nod;
  KyDbObjectId modelSpace, paperSpace, clayer, ltByLayer, ltByBlock, ltContinuous;
  std::map<std::wstring, KyHostValue> header;  // upper-case names
  std::wstring filename;
  KyDbUndoController undo;
  std::vector<KyDbDatabaseReactor*> reactors;
  // The references of each block record, by the record's stub: every reference of this database
  // that names the record and is not erased. Kept by kydbi::indexReference.
  std::unordered_map<KyDbStub*, std::unordered_set<KyDbStub*>> references;

  KyDbStub* newStub(std::uint64_t handle);
  void destroyObjects();  // goodbye to every object, then deletes them
};

// Friend access for the database's own code: open state and notifications.
struct KyDbOpenAccess {
  static void markOpen(const KyDbObject* o);
  static void markClosedIfIdle(const KyDbObject* o);
  static bool isOpen(const KyDbObject* o) {
    return o->readers_ > 0 || o->writer_ || o->notifiers_ > 0;
  }
  static KyDbObject::Impl* impl(const KyDbObject* o) { return o->impl_; }
  static KyDbObject::Impl& implOf(const KyDbObject* o) { return o->impl(); }
  static void setWriter(KyDbObject* o) {
    o->writer_ = true;
    o->dirty_ = false;
    markOpen(o);
  }
  // Objects being read from a file take their fields without a write session.
  static void beginLoad(KyDbObject* o) {
    o->writer_ = true;
    o->dirty_ = true;
  }
  static void endLoad(KyDbObject* o) {
    o->writer_ = false;
    o->dirty_ = false;
  }
  static Zelv::ErrorStatus open(KyDbObject* o, KyDb::OpenMode mode);
  static void fireGoodbye(KyDbObject* o);
  static void fireAppended(KyDbObject* o);
  // The undo replay's notifications (KyDbUndo.cpp).
  static void fireModifyUndone(KyDbObject* o);
  static void fireUnappended(KyDbObject* o, bool reappended);
  static void setErasedByUndo(KyDbObject* o, bool erased);
  // Every change of an erased flag goes through this.
  static void setErased(KyDbObject* o, bool erased);
};

namespace kydbi {
// Names of the database's classes for messages: "KyDbLine 2F".
std::wstring describe(const KyDbObject* o);
std::wstring describe(KyDbObjectId id);
// The object behind an id without opening it (the database's own code only).
inline KyDbObject* peek(KyDbObjectId id) {
  return id.stub() ? id.stub()->obj : nullptr;
}
template <class T>
T* peekAs(KyDbObjectId id) {
  return T::cast(peek(id));
}
bool sameNoCase(const std::wstring& a, const std::wstring& b);
// What every checked setter does: a bad value is refused before the open state is looked at,
// and the field changes inside the object's write session.
template <class T, class V>
Zelv::ErrorStatus setField(KyDbObject* o, T& field, V&& value, bool valid = true) {
  if (!valid) return Zelv::eInvalidInput;
  if (!o->isWriteEnabled()) return Zelv::eInvalidOpenState;
  o->assertWriteEnabled();
  field = std::forward<V>(value);
  return Zelv::eOk;
}
// False on a bad sequence, whose offset goes to badAt.
bool fromUtf8(const char* p, size_t n, std::wstring& out, size_t* badAt = nullptr);
KyDbDatabase* databaseOrWorking(const KyDbObject* o);
// The ids of a container, erased ones left out unless asked for.
std::vector<KyDbObjectId> liveIds(std::span<const KyDbObjectId> ids, bool includeErased);

// Lists a container files: a count, then the items. Erased members are not written (their
// objects are not either).
Zelv::ErrorStatus writeOwnedIds(KyDbDwgFiler* f, std::span<const KyDbObjectId> ids,
                                const char* countName);
// Reads a count of at most max, then as many items while the filer is sound; the container
// takes the list only when all of it read.
template <class T, class ReadItem>
Zelv::ErrorStatus readList(KyDbDwgFiler* f, std::vector<T>& out, const char* countName,
                           std::int32_t max, ReadItem readItem) {
  std::int32_t n = 0;
  f->setFieldName(countName);
  f->readCount(&n, max);
  std::vector<T> v;
  for (std::int32_t i = 0; i < n && f->filerStatus() == Zelv::eOk; ++i) {
    T item;
    readItem(item);
    v.push_back(std::move(item));
  }
  if (f->filerStatus() == Zelv::eOk) out = std::move(v);
  return f->filerStatus();
}
// An owned member, which may not be null; `what` names it in the message ("an entry").
void readOwnedId(KyDbDwgFiler* f, KyDbObjectId& id, const wchar_t* what);
// Owned members as writeOwnedIds files them; itemName, when set, names each for messages.
Zelv::ErrorStatus readOwnedIds(KyDbDwgFiler* f, std::vector<KyDbObjectId>& ids,
                               const char* countName, std::int32_t max, const char* itemName,
                               const wchar_t* what);
// A block's preview icon on the filers that carry it (KyDbGroups.cpp).
void writePreviewIcon(KyDbDwgFiler* f, const std::vector<unsigned char>& icon);
void readPreviewIcon(KyDbDwgFiler* f, std::vector<unsigned char>& icon);
// Live databases, for the leak scanner and the end of the host.
std::vector<KyDbDatabase*>& liveDatabases();
void forgetRegen(KyDbDatabase* db);
// File reading and writing (KyDbFileReader.cpp, KyDbFileWriter.cpp).
Zelv::ErrorStatus readDrawing(KyDbDatabase* into, const char* data, size_t n, std::wstring* err);
Zelv::ErrorStatus writeDrawing(const KyDbDatabase* db, std::string& out, std::wstring* err);
// Saves atomically: written beside the target under the process's temporary name, renamed over
// it when complete and on disk; leftovers of killed saves of the target go first. shown names
// the target in messages.
Zelv::ErrorStatus saveDrawing(const KyDbDatabase* db, const std::string& target,
                              const std::wstring& shown, std::wstring* err);
// Puts a block reference in the index of the record it names, or takes it out when it is erased
// or names none; `was` is the record it named before the change (KyDbBlockReferenceIds.cpp).
// Every change of a reference's record or erased flag goes through it.
void indexReference(const KyDbBlockReference* ref, KyDbObjectId was);
// Builds the default content of a new drawing.
void buildDefaultDrawing(KyDbDatabase* db);
// The clone engine: copies ids of src into owner (of src or of another database) with one
// map, runs beforeXlation (its copies count as the engine's: erased on failure, translated),
// then translates and notifies. The callers check their arguments.
Zelv::ErrorStatus runDeepClone(KyDbDatabase* src, const KyDbObjectIdArray& ids, KyDbObjectId owner,
                               KyDbIdMapping& idMap,
                               const std::function<Zelv::ErrorStatus()>& beforeXlation);
// The dynamic-block clone reactor's step inside deepCloneObjects, after the primary objects
// are copied and before beginDeepCloneXlation (KyDbDynBlockClone.cpp).
Zelv::ErrorStatus dynBlockCloneStep(KyDbObjectId owner, KyDbIdMapping& idMap);
// The associative network's step at the same point (host/db/assoc).
Zelv::ErrorStatus assocCloneStep(KyDbObjectId owner, KyDbIdMapping& idMap);

// Translation of references (KyDbReferenceRemap.cpp), shared by the clone engine and
// kydbTranslateReferences.
using IdXlate = std::function<KyDbObjectId(KyDbObjectId)>;
using HandleXlate = std::unordered_map<std::uint64_t, KyDbObjectId>;  // by a key's handle
// A copy filer whose reads hand ids back through a translation.
class XlateFiler : public KyDbMemoryFiler {
 public:
  XlateFiler(KyDbDatabase* db, IdXlate xlate)
      : KyDbMemoryFiler(db, KyDb::kCopyFiler), xlate_(std::move(xlate)) {}
  Zelv::ErrorStatus readId(KyDbObjectId* id) override;

 private:
  IdXlate xlate_;
};
// Files obj (open for write) out and back in with its ids translated; untouched when nothing
// translates, so that it is not counted as modified.
Zelv::ErrorStatus refile(KyDbObject* obj, const IdXlate& xlate);
// The text of a handle translated; `across` (into another database) makes a handle the map
// does not know name nothing.
std::wstring translatedHandle(const std::wstring& text, const HandleXlate& byHandle, bool across);
// Extended-data handles (1005) and xrecord handle groups are references too.
void translateXdataHandles(KyDbObject* obj, const HandleXlate& byHandle, bool across);
Zelv::ErrorStatus translateXrecordHandles(KyDbXrecord* x, const HandleXlate& byHandle, bool across);
// All three on one object open for write.
Zelv::ErrorStatus translateObject(KyDbObject* obj, const IdXlate& xlate,
                                  const HandleXlate& byHandle, bool across);
}  // namespace kydbi
