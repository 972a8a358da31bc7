// The module's COM server: the ATL module object's lock with the self-load by path, and the
// class factory of the module's one COM class.
#include "editor/frame/KyAeComModule.h"

#include <optional>

#include "ky/kyap.h"
#include "ky/kydbundo.h"
#include "ky/kymfc.h"
#include "ky/kyrx.h"

#include "editor/frame/KyAeModule.h"

// The value-list launcher of the property palette. Its class is in the map so that COM can hold
// the module through the class factory; the map has no creator for it, so CreateInstance answers
// E_NOTIMPL instead of handing out an object that does nothing.
KY_EXPORT const CLSID CLSID_KyParamConstListDlgLaunch = {
    0x9587ee40, 0x905f, 0x4bbf, {0xad, 0x30, 0x00, 0x0d, 0x73, 0xce, 0x7a, 0xfc}};

namespace {
const _ATL_OBJMAP_ENTRY kObjectMap[] = {
    {&CLSID_KyParamConstListDlgLaunch, nullptr},
    {nullptr, nullptr},
};
}  // namespace

const _ATL_OBJMAP_ENTRY* kyAeComObjectMap() {
  return kObjectMap;
}

namespace {

bool ownPath(wchar_t (&path)[MAX_PATH]) {
  const DWORD n = GetModuleFileNameW(kyAeLibraryInstance(), path, MAX_PATH);
  return n > 0 && n < MAX_PATH;
}

// Undo recording of the current drawing is off for the scope and then back as it was; without
// a current drawing there is nothing to switch.
class UndoRecordingOff {
 public:
  UndoRecordingOff() {
    KyApDocManager* docs = kyDocManagerPtr();
    KyApDocument* doc = docs ? docs->curDocument() : nullptr;
    KyDbDatabase* db = doc ? doc->database() : nullptr;
    if (db) off_.emplace(db);
  }

 private:
  std::optional<KyDbUndoRecordingOff> off_;
};

}  // namespace

LONG CKyxComModule::Lock() {
  if (GetLockCount() == 0 && !loadedByCom_) {
    wchar_t path[MAX_PATH];
    if (ownPath(path)) {
      UndoRecordingOff recordingOff;
      if (kyrxLoadModule(path, false, false)) loadedByCom_ = true;
    }
  }
  return CComModule::Lock();
}

LONG CKyxComModule::Unlock() {
  if (GetLockCount() == 1 && loadedByCom_) {
    try {
      wchar_t path[MAX_PATH];
      if (ownPath(path) && kyrxUnloadModule(path, false)) loadedByCom_ = false;
    } catch (...) {
      loadedByCom_ = false;
    }
  }
  return CComModule::Unlock();
}

KY_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return ATL::kyAtlDllGetClassObject(kyAeComModule(), clsid, iid, out);
}

KY_EXPORT HRESULT DllCanUnloadNow() {
  return ATL::kyAtlDllCanUnloadNow(kyAeComModule());
}
