// The module's COM server: the ATL module object's lock with the self-load by path, and the
// class factory of the module's one COM class.
#include "editor/KyAeComModule.h"

#include <atomic>
#include <optional>

#include "ky/kyap.h"
#include "ky/kydbundo.h"
#include "ky/kymfc.h"
#include "ky/kyrx.h"

#include "editor/KyAeModule.h"

// The value-list launcher of the property palette. The class factory is registered now, so that
// COM can hold the module; the launcher itself arrives with the value-list dialog, and until
// then CreateInstance refuses with E_NOTIMPL instead of handing out an object that does nothing.
KY_EXPORT const CLSID CLSID_KyParamConstListDlgLaunch = {
    0x9587ee40, 0x905f, 0x4bbf, {0xad, 0x30, 0x00, 0x0d, 0x73, 0xce, 0x7a, 0xfc}};

namespace {

bool ownPath(wchar_t (&path)[260]) {
  const DWORD n = GetModuleFileNameW(kyAeLibraryInstance(), path, 260);
  return n > 0 && n < 260;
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

class KyAeClassFactory : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const long n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID, void** out) override {
    if (out) *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return E_NOTIMPL;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      kyAeComModule().Lock();
    else
      kyAeComModule().Unlock();
    return S_OK;
  }

 private:
  std::atomic<long> refs_{1};
};

}  // namespace

LONG CKyxComModule::Lock() {
  if (GetLockCount() == 0 && !loadedByCom_) {
    wchar_t path[260];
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
      wchar_t path[260];
      if (ownPath(path) && kyrxUnloadModule(path, false)) loadedByCom_ = false;
    } catch (...) {
      loadedByCom_ = false;
    }
  }
  return CComModule::Unlock();
}

KY_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_KyParamConstListDlgLaunch) return CLASS_E_CLASSNOTAVAILABLE;
  KyAeClassFactory* factory = new KyAeClassFactory;
  const HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

KY_EXPORT HRESULT DllCanUnloadNow() {
  return kyAeComModule().GetLockCount() == 0 ? S_OK : S_FALSE;
}
