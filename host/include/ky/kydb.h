// Drawing database core: ids, handles, open modes, objects, reactors and the database.
// Symbol tables, entities, dictionaries, filers and undo are in kydbsymtb.h, kydbents.h,
// kydbdict.h, kydbfiler.h and kydbundo.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ky/kyrx.h"
#include "ky/kytypes.h"

class KyDbDatabase;
class KyDbObject;
class KyDbStub;  // the database's record of one object; ids point at it
class KyDbDwgFiler;
class KyDbObjectReactor;
class KyDbIdMapping;        // kydbclone.h
class KyDbAnnotationScale;  // kydbanno.h
class KyDbUndoController;   // kydbundo.h

namespace KyDb {
enum OpenMode { kNotOpen = -1, kForRead = 0, kForWrite = 1, kForNotify = 2 };
enum FilerType { kFileFiler = 0, kCopyFiler = 1, kUndoFiler = 2, kIdFiler = 3, kIdXlateFiler = 4 };
constexpr wchar_t kModelSpace[] = L"*Model_Space";
constexpr wchar_t kPaperSpace[] = L"*Paper_Space";
}  // namespace KyDb

// A 64-bit handle, unique in its database and kept in files.
class KY_HOST_API KyDbHandle {
 public:
  KyDbHandle() = default;
  explicit KyDbHandle(std::uint64_t v) : v_(v) {}
  explicit KyDbHandle(const wchar_t* hex);  // 0 when not hexadecimal
  std::uint64_t value() const { return v_; }
  bool isNull() const { return v_ == 0; }
  std::wstring toString() const;  // upper-case hexadecimal, no prefix
  bool operator==(const KyDbHandle& o) const { return v_ == o.v_; }
  bool operator!=(const KyDbHandle& o) const { return v_ != o.v_; }
  bool operator<(const KyDbHandle& o) const { return v_ < o.v_; }

 private:
  std::uint64_t v_ = 0;
};

// The identity of an object while its database lives. Null when it names nothing.
class KY_HOST_API KyDbObjectId {
 public:
  KyDbObjectId() = default;
  explicit KyDbObjectId(KyDbStub* s) : stub_(s) {}
  bool isNull() const { return stub_ == nullptr; }
  bool isValid() const;  // names an object that exists
  bool isErased() const;
  bool isEffectivelyErased() const;  // erased, or owned by something erased
  KyDbDatabase* database() const;
  KyDbHandle handle() const;
  KyDbObjectId objectLeftOnDisk() const { return *this; }
  KyRxClass* objectClass() const;  // class of the object, null when none
  KyDbStub* stub() const { return stub_; }
  bool operator==(const KyDbObjectId& o) const { return stub_ == o.stub_; }
  bool operator!=(const KyDbObjectId& o) const { return stub_ != o.stub_; }
  bool operator<(const KyDbObjectId& o) const { return stub_ < o.stub_; }
  static const KyDbObjectId kNull;

 private:
  KyDbStub* stub_ = nullptr;
};
inline const KyDbObjectId KyDbObjectId::kNull{};

struct KyDbObjectIdHash {
  size_t operator()(const KyDbObjectId& id) const {
    return std::hash<const void*>()(static_cast<const void*>(id.stub()));
  }
};

typedef KyArray<KyDbObjectId> KyDbObjectIdArray;

// Entity names handed out by the command line: the first word is the object's stub.
KY_HOST_API Zelv::ErrorStatus kydbGetAdsName(KyEName name, KyDbObjectId id);
KY_HOST_API Zelv::ErrorStatus kydbGetObjectId(KyDbObjectId& id, const KyEName name);

// Base of every database object. Objects are made with new, added to a database (which then
// owns them) and reached by id; an open object is closed with close(). An object that is not
// in a database yet counts as open for write, so it can be filled before it is added.
class KY_HOST_API KyDbObject : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbObject);

 public:
  KyDbObject();
  ~KyDbObject() override;
  KyDbObject(const KyDbObject&) = delete;
  KyDbObject& operator=(const KyDbObject&) = delete;

  KyDbObjectId objectId() const;
  KyDbObjectId ownerId() const;
  Zelv::ErrorStatus setOwnerId(KyDbObjectId owner);
  KyDbDatabase* database() const;
  KyDbHandle getDbHandle() const;

  bool isReadEnabled() const;
  bool isWriteEnabled() const;
  bool isNotifyEnabled() const;
  bool isErased() const;
  bool isNewObject() const;  // not in a database yet
  KyDb::OpenMode openMode() const;
  // Called by every mutator before it changes a field. The first call of a write session
  // keeps the filed state, so that close() fires modified only when something really changed.
  // A write to an object not open for write is recorded as a diagnostic.
  void assertWriteEnabled(bool autoUndo = true, bool recordModified = true);
  void assertReadEnabled() const;

  Zelv::ErrorStatus close();
  Zelv::ErrorStatus upgradeOpen();    // read to write; 86 when others read it too
  Zelv::ErrorStatus downgradeOpen();  // write to read; fires modified when it changed
  // Erases (true) or unerases (false). The object must be open for write.
  Zelv::ErrorStatus erase(bool erasing = true);
  // True for the stand-ins of objects whose class's application is not loaded.
  virtual bool isAProxy() const { return false; }

  // Extended data: a chain of 1001 groups, each naming a registered application followed by
  // its groups. Setting an application's data replaces that application's data only; a bare
  // 1001 group removes the application's data.
  KyResBuf* xData(const wchar_t* appName = nullptr) const;  // caller frees; null when none
  Zelv::ErrorStatus setXData(const KyResBuf* xdata);
  std::vector<std::wstring> xDataApplications() const;

  KyDbObjectId extensionDictionary() const;
  Zelv::ErrorStatus createExtensionDictionary();
  Zelv::ErrorStatus releaseExtensionDictionary();  // only an empty one goes

  // Reactors may be added and removed while the object is open for read, and removed from
  // inside a notification. The object does not own them.
  void addReactor(KyDbObjectReactor* r) const;
  void removeReactor(KyDbObjectReactor* r) const;
  bool hasReactor(const KyDbObjectReactor* r) const;
  std::vector<KyDbObjectReactor*> reactors() const;

  // Filing: every persistent field goes through these, in filing order. The base files the
  // extension dictionary and the extended data.
  virtual Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer);
  virtual Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const;

  // Undo notification: the filer holds the state recorded before the change.
  virtual Zelv::ErrorStatus applyPartialUndo(KyDbDwgFiler* filer, KyRxClass* cls);
  // How the host's event log names an undo replay of this object's filed state: once the state
  // is read back and before modifyUndone is told, the host writes "undo <what> <handle> <how>".
  // An empty `what` (the default) writes nothing.
  struct UndoReplay {
    std::wstring what, how;
  };
  virtual UndoReplay undoReplay() const { return {}; }

  // The objects this one owns (records of a table, entities of a block, attributes, entries
  // of a dictionary, the extension dictionary), in their order.
  virtual void getOwnedIds(std::vector<KyDbObjectId>& ids) const;

  // Copies this object (open for read) through a copy filer into a new object of its class,
  // with its owned sub-objects and extended data, and records the pairs in idMap. An entity
  // whose owner is a block is appended to it; anything else is owned by `owner` without being
  // entered in it (the caller enters it). References other than owned ones stay as they are
  // until the translation of deepCloneObjects. The clone comes back open for write; null with
  // eOk when the map holds this object as cloned already.
  virtual Zelv::ErrorStatus deepClone(KyDbObject* owner, KyDbObject*& clone, KyDbIdMapping& idMap,
                                      bool isPrimary = false) const;

  // Hooks for subclasses.
  virtual void subClose() {}
  virtual Zelv::ErrorStatus subErase(bool) { return Zelv::eOk; }

  KyDbStub* stub() const { return stub_; }
  void setStubInternal(KyDbStub* s) { stub_ = s; }

  struct Impl;  // reactors, extended data, kept state of a write session

 protected:
  // For a change that certainly alters the filed state (a member added): the write session
  // counts as changed without keeping its filed state, so that adding to a large container
  // costs the same whatever its size.
  void recordCertainChange();

 private:
  Impl& impl() const;
  KyDbStub* stub_ = nullptr;
  mutable Impl* impl_ = nullptr;
  int readers_ = 0;
  int notifiers_ = 0;
  bool writer_ = false;
  bool dirty_ = false;
  KyDbObjectId pendingOwner_;
  friend class KyDbDatabase;
  friend struct KyDbOpenAccess;
};

class KY_HOST_API KyDbObjectReactor : public KyRxObject {
 public:
  virtual void cancelled(const KyDbObject*) {}
  virtual void copied(const KyDbObject*, const KyDbObject*) {}
  virtual void erased(const KyDbObject*, bool) {}
  virtual void goodbye(const KyDbObject*) {}
  virtual void openedForModify(const KyDbObject*) {}
  virtual void modified(const KyDbObject*) {}
  virtual void modifyUndone(const KyDbObject*) {}
  virtual void unappended(const KyDbObject*) {}
  virtual void reappended(const KyDbObject*) {}
  virtual void objectClosed(KyDbObjectId) {}
};

// Tells the reactors of `from` that `to` was made as its copy; the clone engine calls it.
KY_HOST_API void kydbNotifyCopied(const KyDbObject* from, const KyDbObject* to);

// Every notification of a database's objects, for the editor's block-modified flag.
class KY_HOST_API KyDbDatabaseReactor : public KyRxObject {
 public:
  virtual void objectAppended(const KyDbDatabase*, const KyDbObject*) {}
  virtual void objectModified(const KyDbDatabase*, const KyDbObject*) {}
  virtual void objectErased(const KyDbDatabase*, const KyDbObject*, bool) {}
  virtual void goodbye(const KyDbDatabase*) {}
};

// Walks a snapshot of a container's ids, so the container may change meanwhile; erased ids are
// passed over when asked.
class KY_HOST_API KyDbIdSnapshotIterator {
 public:
  void start(bool atBeginning = true);
  bool done() const;
  void step(bool forward = true);

 protected:
  KyDbIdSnapshotIterator(std::vector<KyDbObjectId> ids, bool skipErased);
  KyDbObjectId currentId() const;  // null when done

 private:
  void skip(bool forward);
  std::vector<KyDbObjectId> ids_;
  bool skipErased_;
  long pos_ = 0;
};

// Opening by id. Statuses: 0; 80 erased (unless openErased); 83 asked for read or write while
// open for write (a notify open nests inside a write open and reads what the holder has); 86 asked
// for write while open for read; 87 an entity on a locked layer opened for write through
// kydbOpenKyDbEntity; 46 not of the asked class; 16 a null id; 22 an id whose object does not
// exist.
KY_HOST_API Zelv::ErrorStatus kydbOpenKyDbObject(KyDbObject*& obj, KyDbObjectId id,
                                                 KyDb::OpenMode mode, bool openErased = false);
class KyDbEntity;
KY_HOST_API Zelv::ErrorStatus kydbOpenKyDbEntity(KyDbEntity*& ent, KyDbObjectId id,
                                                 KyDb::OpenMode mode, bool openErased = false);

template <class T>
Zelv::ErrorStatus kydbOpenObject(T*& obj, KyDbObjectId id, KyDb::OpenMode mode,
                                 bool openErased = false) {
  obj = nullptr;
  if (!id.isNull() && id.objectClass() && !id.objectClass()->isDerivedFrom(T::desc()))
    return Zelv::eWrongObjectType;
  KyDbObject* p = nullptr;
  Zelv::ErrorStatus es = kydbOpenKyDbObject(p, id, mode, openErased);
  if (es != Zelv::eOk) return es;
  obj = T::cast(p);
  if (!obj) {
    p->close();
    return Zelv::eWrongObjectType;
  }
  return Zelv::eOk;
}

// Opens in its constructor, closes at the end of its scope. An object made with create() is
// owned by the pointer until it is added to a database: then it is closed like an opened one;
// otherwise it is deleted at scope end, unless release() handed it on.
template <class T>
class KyDbObjectPointer {
 public:
  KyDbObjectPointer() = default;
  KyDbObjectPointer(KyDbObjectId id, KyDb::OpenMode mode, bool openErased = false) {
    open(id, mode, openErased);
  }
  ~KyDbObjectPointer() { close(); }
  KyDbObjectPointer(const KyDbObjectPointer&) = delete;
  KyDbObjectPointer& operator=(const KyDbObjectPointer&) = delete;
  Zelv::ErrorStatus open(KyDbObjectId id, KyDb::OpenMode mode, bool openErased = false) {
    close();
    status_ = kydbOpenObject(p_, id, mode, openErased);
    return status_;
  }
  Zelv::ErrorStatus close() {
    if (!p_) return Zelv::eNullObjectPointer;
    T* p = p_;
    bool owned = owned_;
    p_ = nullptr;
    owned_ = false;
    status_ = Zelv::eNullObjectId;
    if (owned && p->isNewObject()) {
      delete p;
      return Zelv::eOk;
    }
    return p->close();
  }
  Zelv::ErrorStatus create() {
    close();
    p_ = new T();
    owned_ = true;
    status_ = Zelv::eOk;
    return status_;
  }
  T* release() {
    T* p = p_;
    p_ = nullptr;
    owned_ = false;
    status_ = Zelv::eNullObjectId;
    return p;
  }
  Zelv::ErrorStatus openStatus() const { return status_; }
  T* object() const { return p_; }
  T* operator->() const { return p_; }
  operator T*() const { return p_; }

 private:
  T* p_ = nullptr;
  bool owned_ = false;
  Zelv::ErrorStatus status_ = Zelv::eNullObjectId;
};
template <class T>
using KyDbSmartObjectPointer = KyDbObjectPointer<T>;

// Application services: the working database.
class KY_HOST_API KyDbHostApplicationServices {
 public:
  KyDbDatabase* workingDatabase() const;
  void setWorkingDatabase(KyDbDatabase* db);
};
KY_HOST_API KyDbHostApplicationServices* kydbHostApplicationServices();

class KyDbBlockTable;
class KyDbLayerTable;
class KyDbLinetypeTable;
class KyDbRegAppTable;
class KyDbSymbolTable;
class KyDbDictionary;

// A drawing: its objects, handle table, header variables and symbol tables.
class KY_HOST_API KyDbDatabase : public KyRxObject {
 public:
  static KyRxClass* desc();
  KyRxClass* isA() const override;
  static KyRxClass* gpDesc;

  // With defaults: model and paper space, layer "0", linetypes "ByBlock", "ByLayer",
  // "Continuous", the application "ZELV" and the named-object dictionary. Without them the
  // database is empty, ready for a file to be read into it.
  explicit KyDbDatabase(bool buildDefaultDrawing = true);
  ~KyDbDatabase() override;
  KyDbDatabase(const KyDbDatabase&) = delete;
  KyDbDatabase& operator=(const KyDbDatabase&) = delete;

  // Adds an object that is not in a database; the database owns it from then on. The object
  // stays open for write until closed.
  Zelv::ErrorStatus addKyDbObject(KyDbObjectId& id, KyDbObject* obj,
                                  KyDbObjectId owner = KyDbObjectId::kNull);
  // Handle lookup: the id of the object with the handle; eKeyNotFound when none. With
  // createIfNotFound an id without object is made, for references read before their object.
  Zelv::ErrorStatus getKyDbObjectId(KyDbObjectId& id, bool createIfNotFound,
                                    const KyDbHandle& handle) const;
  KyDbHandle handseed() const;  // the handle the next object gets
  int numObjects() const;       // objects held, erased ones included

  KyDbObjectId blockTableId() const;
  KyDbObjectId layerTableId() const;
  KyDbObjectId linetypeTableId() const;
  KyDbObjectId regAppTableId() const;
  KyDbObjectId namedObjectsDictionaryId() const;
  KyDbObjectId modelSpaceId() const;
  KyDbObjectId paperSpaceId() const;
  KyDbObjectId currentSpaceId() const;  // model space while TILEMODE is 1 (or unset)
  KyDbObjectId byLayerLinetype() const;
  KyDbObjectId byBlockLinetype() const;
  KyDbObjectId continuousLinetype() const;
  KyDbObjectId clayer() const;
  Zelv::ErrorStatus setClayer(KyDbObjectId layer);

  Zelv::ErrorStatus getSymbolTable(KyDbBlockTable*& t, KyDb::OpenMode mode) const;
  Zelv::ErrorStatus getSymbolTable(KyDbLayerTable*& t, KyDb::OpenMode mode) const;
  Zelv::ErrorStatus getSymbolTable(KyDbLinetypeTable*& t, KyDb::OpenMode mode) const;
  Zelv::ErrorStatus getSymbolTable(KyDbRegAppTable*& t, KyDb::OpenMode mode) const;
  Zelv::ErrorStatus getNamedObjectsDictionary(KyDbDictionary*& d, KyDb::OpenMode mode) const;

  // Header variables (drawing-scope system variables live here), names without case. The
  // editor owns their types and defaults: a variable never set reads false. Setting the empty
  // value removes it.
  bool getHeaderVar(const wchar_t* name, KyHostValue& out) const;
  void setHeaderVar(const wchar_t* name, const KyHostValue& value);
  std::vector<std::wstring> headerVarNames() const;  // upper case, sorted
  // ANGDIR (0 anticlockwise, 1 clockwise) and LTSCALE of the header; 0 and 1.0 when unset.
  int angdir() const;
  double ltscale() const;
  // Its undo controller (ky/kydbundo.h): marks and roll-backs inside a command, groups.
  KyDbUndoController* undoController() const;

  // Drawing files of the stand-in (one versioned JSON document). Reading is all or nothing:
  // on failure errorText says where and what was expected and the database is unchanged.
  // Reading needs every object of this database closed.
  Zelv::ErrorStatus readDwgFile(const wchar_t* path, std::wstring* errorText = nullptr);
  Zelv::ErrorStatus readDwgBuffer(const char* data, size_t n, std::wstring* errorText = nullptr);
  // Written beside the target under a temporary name and renamed over it when complete.
  Zelv::ErrorStatus saveAs(const wchar_t* path, std::wstring* errorText = nullptr);
  Zelv::ErrorStatus writeDwgBuffer(std::string& out, std::wstring* errorText = nullptr) const;
  const wchar_t* filename() const;

  // Clones the objects into `owner` of this database with one map, then translates, in every
  // clone, each reference to a key of the map into its value. Fires beginDeepClone,
  // beginDeepCloneXlation and endDeepClone once each; on failure the partial clones are erased
  // and abortDeepClone fires instead. Deferred translation is not offered (2).
  Zelv::ErrorStatus deepCloneObjects(const KyDbObjectIdArray& ids, KyDbObjectId owner,
                                     KyDbIdMapping& idMap, bool deferXlation = false);

  // Writes a block, or some entities, into a new database on the clone engine: its model space
  // holds their clones, and the layers, linetypes and blocks they depend on come along (a
  // record of the same name already there is used instead). One beginDeepClone,
  // beginDeepCloneXlation and endDeepClone fire, with the destination's map. For a block, its
  // extension dictionary entries go into the new model space's extension dictionary, and its
  // description and extended data onto the new model space, except the editor's recovery
  // marker ("KYAUTHENVIRON"), which never leaves its drawing; INSBASE is the block's origin or
  // the base point. The caller deletes `out`; it is null on failure (nothing is left then).
  Zelv::ErrorStatus wblock(KyDbDatabase*& out, KyDbObjectId blockId);
  Zelv::ErrorStatus wblock(KyDbDatabase*& out, const KyDbObjectIdArray& ids,
                           const KyGePoint3d& basePoint);

  void addReactor(KyDbDatabaseReactor* r);
  void removeReactor(KyDbDatabaseReactor* r);

  // The current annotation scale (kydbanno.h): a new copy the caller deletes, and making a
  // scale of the drawing's list current.
  KyDbAnnotationScale* cannoscale() const;
  Zelv::ErrorStatus setCannoscale(const KyDbAnnotationScale* scale);

  struct Impl;
  Impl* impl() const { return impl_; }

 private:
  Impl* impl_;
};

KY_HOST_API Zelv::ErrorStatus kydbRegApp(const wchar_t* appName);  // in the working database
// Registers an application in a given database (the table must not be open for write).
KY_HOST_API Zelv::ErrorStatus kydbRegAppIn(KyDbDatabase* db, const wchar_t* appName);

// Regeneration requests are a set, flushed by the editor at the end of each command.
KY_HOST_API Zelv::ErrorStatus kydbQueueForRegen(const KyDbObjectId* ids, int count);

// While one of these lives, annotative objects are not scaled automatically.
class KY_HOST_API KyDbDisableAnnoAutoScale {
 public:
  KyDbDisableAnnoAutoScale();
  ~KyDbDisableAnnoAutoScale();
  KyDbDisableAnnoAutoScale(const KyDbDisableAnnoAutoScale&) = delete;
  KyDbDisableAnnoAutoScale& operator=(const KyDbDisableAnnoAutoScale&) = delete;
};
