// What the database's translation units share and nobody else sees.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbdict.h"
#include "ky/kydbfiler.h"
#include "ky/kydbundo.h"

class KyDbStub {
 public:
  KyDbDatabase* db = nullptr;
  KyDbHandle handle;
  KyDbObject* obj = nullptr;
  KyDbStub* owner = nullptr;
  bool erased = false;
  // Scratch of the file reader: where the object stands in the file and the marks of the
  // ownership checks.
  std::int32_t loadIndex = -1;
  char colour = 0;
  bool listed = false;
};

struct KyDbObject::Impl {
  std::vector<KyDbObjectReactor*> reactors;
  std::vector<std::pair<std::wstring, std::vector<KyDbGroup>>> xdata;
  KyDbObjectId extDict;
  std::unique_ptr<KyDbMemoryFiler> before;  // filed state at the first write of a session
  bool undoFiled = false;                   // this write session's state is in the undo group
};

struct KyDbDatabase::Impl {
  KyDbDatabase* self = nullptr;
  std::deque<KyDbStub> stubs;
  std::unordered_map<std::uint64_t, KyDbStub*> byHandle;
  std::uint64_t seed = 1;
  KyDbObjectId blockTable, layerTable, linetypeTable, regAppTable, nod;
  KyDbObjectId modelSpace, paperSpace, clayer, ltByLayer, ltByBlock, ltContinuous;
  std::map<std::wstring, KyHostValue> header;  // upper-case names
  std::wstring filename;
  KyDbUndoController undo;
  std::vector<KyDbDatabaseReactor*> reactors;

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
std::wstring upper(const std::wstring& s);
std::string toUtf8(const std::wstring& s);
void appendUtf8(std::string& out, const std::wstring& s);
// False on a bad sequence, whose offset goes to badAt.
bool fromUtf8(const char* p, size_t n, std::wstring& out, size_t* badAt = nullptr);
KyDbDatabase* databaseOrWorking(const KyDbObject* o);
// Live databases, for the leak scanner and the end of the host.
std::vector<KyDbDatabase*>& liveDatabases();
void forgetRegen(KyDbDatabase* db);
// File reading and writing (KyDbFileReader.cpp, KyDbFileWriter.cpp).
Zelv::ErrorStatus readDrawing(KyDbDatabase* into, const char* data, size_t n, std::wstring* err);
Zelv::ErrorStatus writeDrawing(const KyDbDatabase* db, std::string& out, std::wstring* err);
// Builds the default content of a new drawing.
void buildDefaultDrawing(KyDbDatabase* db);
}  // namespace kydbi
