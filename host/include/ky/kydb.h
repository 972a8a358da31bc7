// Drawing database core: ids, handles, open modes, objects, entities and the database.
// Symbol tables, entities and dictionaries are in kydbsymtb.h, kydbents.h and kydbdict.h.
#pragma once

#include <cstdint>
#include <string>

#include "ky/kyrx.h"
#include "ky/kytypes.h"

class KyDbDatabase;
class KyDbObject;
class KyDbStub;  // the database's record of one object; ids point at it
class KyDbDwgFiler;
class KyDbObjectReactor;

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
  bool isValid() const { return stub_ != nullptr; }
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

// Base of every database object. Objects are made with new, added to a database (which then
// owns them) and reached by id; an open object is closed with close().
class KY_HOST_API KyDbObject : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbObject);

 public:
  KyDbObject();
  ~KyDbObject() override;

  KyDbObjectId objectId() const;
  KyDbObjectId ownerId() const;
  Zelv::ErrorStatus setOwnerId(KyDbObjectId owner);
  KyDbDatabase* database() const;
  KyDbHandle getDbHandle() const;

  bool isReadEnabled() const;
  bool isWriteEnabled() const;
  bool isNotifyEnabled() const;
  bool isErased() const;
  bool isNewObject() const;  // made in the current undo group
  // Called by every mutator before it changes a field: asserts the object is open for write
  // and records its state for undo once per undo group.
  void assertWriteEnabled(bool autoUndo = true, bool recordModified = true);
  void assertReadEnabled() const;

  Zelv::ErrorStatus close();
  Zelv::ErrorStatus upgradeOpen();
  Zelv::ErrorStatus downgradeOpen();
  Zelv::ErrorStatus erase(bool erasing = true);

  // Extended data: a chain whose first group is 1001 with a registered application name.
  KyResBuf* xData(const wchar_t* appName = nullptr) const;  // caller frees
  Zelv::ErrorStatus setXData(const KyResBuf* xdata);

  KyDbObjectId extensionDictionary() const;
  Zelv::ErrorStatus createExtensionDictionary();
  Zelv::ErrorStatus releaseExtensionDictionary();

  void addReactor(KyDbObjectReactor* r) const;
  void removeReactor(KyDbObjectReactor* r) const;

  // Filing: every persistent field goes through these, in filing order.
  virtual Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer);
  virtual Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const;

  // Undo notification: the filer holds the state recorded before the change.
  virtual Zelv::ErrorStatus applyPartialUndo(KyDbDwgFiler* filer, KyRxClass* cls);

  // Hooks for subclasses.
  virtual void subClose() {}
  virtual Zelv::ErrorStatus subErase(bool) { return Zelv::eOk; }

  KyDbStub* stub() const { return stub_; }
  void setStubInternal(KyDbStub* s) { stub_ = s; }

 private:
  KyDbStub* stub_ = nullptr;
  struct Impl;
  Impl* impl_ = nullptr;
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

// Opening by id. Statuses: 0; 80 erased (unless openErased); 83 or 86 open elsewhere in a
// conflicting mode; 87 an entity on a locked layer opened for write; 46 not of the asked class.
KY_HOST_API Zelv::ErrorStatus kydbOpenKyDbObject(KyDbObject*& obj, KyDbObjectId id,
                                                 KyDb::OpenMode mode, bool openErased = false);
class KyDbEntity;
KY_HOST_API Zelv::ErrorStatus kydbOpenKyDbEntity(KyDbEntity*& ent, KyDbObjectId id,
                                                 KyDb::OpenMode mode, bool openErased = false);

template <class T>
Zelv::ErrorStatus kydbOpenObject(T*& obj, KyDbObjectId id, KyDb::OpenMode mode,
                                 bool openErased = false) {
  obj = nullptr;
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

// Opens in its constructor, closes at the end of its scope.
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
    Zelv::ErrorStatus es = p_->close();
    p_ = nullptr;
    return es;
  }
  // Takes ownership of an object that is not in a database yet; it is deleted at scope end
  // unless release() hands it on first.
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
    return p;
  }
  Zelv::ErrorStatus openStatus() const { return status_; }
  T* object() const { return p_; }
  T* operator->() const { return p_; }
  operator T*() const { return p_; }

 private:
  void closeOwned() {}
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
class KyDbUndoController;

// A drawing: its objects, handle table, header variables and symbol tables.
class KY_HOST_API KyDbDatabase : public KyRxObject {
 public:
  static KyRxClass* desc();
  KyRxClass* isA() const override;

  // With defaults: model and paper space, layer "0", linetypes "ByBlock", "ByLayer",
  // "Continuous", the named-object dictionary and the header variables' initial values.
  explicit KyDbDatabase(bool buildDefaultDrawing = true);
  ~KyDbDatabase() override;

  // Adds an object that is not in a database; the database owns it from then on. The object
  // stays open for write until closed.
  Zelv::ErrorStatus addKyDbObject(KyDbObjectId& id, KyDbObject* obj,
                                  KyDbObjectId owner = KyDbObjectId::kNull);
  // Handle lookup: the id of the object with the handle; eKeyNotFound when none.
  Zelv::ErrorStatus getKyDbObjectId(KyDbObjectId& id, bool createIfNotFound,
                                    const KyDbHandle& handle) const;

  KyDbObjectId blockTableId() const;
  KyDbObjectId layerTableId() const;
  KyDbObjectId linetypeTableId() const;
  KyDbObjectId regAppTableId() const;
  KyDbObjectId namedObjectsDictionaryId() const;
  KyDbObjectId modelSpaceId() const;
  KyDbObjectId paperSpaceId() const;
  KyDbObjectId currentSpaceId() const;  // model space while TILEMODE is 1
  KyDbObjectId clayer() const;
  Zelv::ErrorStatus setClayer(KyDbObjectId layer);

  Zelv::ErrorStatus getSymbolTable(KyDbBlockTable*& t, KyDb::OpenMode mode) const;
  Zelv::ErrorStatus getSymbolTable(KyDbLayerTable*& t, KyDb::OpenMode mode) const;
  Zelv::ErrorStatus getSymbolTable(KyDbLinetypeTable*& t, KyDb::OpenMode mode) const;
  Zelv::ErrorStatus getSymbolTable(KyDbRegAppTable*& t, KyDb::OpenMode mode) const;
  Zelv::ErrorStatus getNamedObjectsDictionary(KyDbDictionary*& d, KyDb::OpenMode mode) const;

  // Header variables (drawing-scope system variables live here), names without case.
  bool getHeaderVar(const wchar_t* name, KyHostValue& out) const;
  void setHeaderVar(const wchar_t* name, const KyHostValue& value);

  // Drawing files of the stand-in (one versioned JSON document). Reading is all or nothing:
  // on failure errorText says where and what was expected and the database is unchanged.
  Zelv::ErrorStatus readDwgFile(const wchar_t* path, std::wstring* errorText = nullptr);
  Zelv::ErrorStatus saveAs(const wchar_t* path, std::wstring* errorText = nullptr);
  const wchar_t* filename() const;

  KyDbUndoController* undoController() const;

  struct Impl;
  Impl* impl() const { return impl_; }

 private:
  Impl* impl_;
};

KY_HOST_API Zelv::ErrorStatus kydbRegApp(const wchar_t* appName);  // in the working database
