// A small component-object layer, header-only: identifiers, the two base interfaces, result
// codes and a module object with an atomic lock count and a class map of one entry. There is no
// registry and no apartment: objects are reached only through the module's exports.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "ky/kywin.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2, Data3;
  std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator==(REFGUID a, REFGUID b) {
  return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b) {
  return !IsEqualGUID(a, b);
}

// Failure codes have the top bit set; HRESULT is 32 bits, so they are negative.
constexpr HRESULT kyHResult(std::uint32_t v) {
  return static_cast<HRESULT>(v);
}
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = kyHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = kyHResult(0x80004002u);
constexpr HRESULT E_POINTER = kyHResult(0x80004003u);
constexpr HRESULT E_FAIL = kyHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = kyHResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = kyHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = kyHResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = kyHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = kyHResult(0x80040111u);
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are released, never deleted through an interface
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

namespace ATL {

typedef HRESULT (*KyAtlCreatorFn)(IUnknown* outer, REFIID riid, void** object);

// One class of the module: its identifier and the function that makes an instance. A null
// creator stands for a class whose instances cannot be made: its factory answers E_NOTIMPL.
struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  KyAtlCreatorFn creator;
};

class CComModule;

// The factory of the map's class. It lives inside the module object, so its reference count
// only counts: releasing the last reference does not free it.
class KyAtlClassFactory final : public IClassFactory {
 public:
  void bind(CComModule* module, const _ATL_OBJMAP_ENTRY* entry) {
    module_ = module;
    entry_ = entry;
  }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG r = refs_.load();
    while (r > 0 && !refs_.compare_exchange_weak(r, r - 1)) {
    }
    return r > 0 ? r - 1 : 0;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT LockServer(BOOL lock) override;
  ULONG references() const { return refs_.load(); }

 private:
  CComModule* module_ = nullptr;
  const _ATL_OBJMAP_ENTRY* entry_ = nullptr;
  std::atomic<ULONG> refs_{0};
};

class CComModule {
 public:
  virtual ~CComModule() = default;

  // Only the first entry of the map is used: the module serves one class.
  HRESULT Init(const _ATL_OBJMAP_ENTRY* map, HINSTANCE instance, const GUID* libId = nullptr) {
    m_hInst = instance;
    map_ = (map && map->pclsid) ? map : nullptr;
    factory_.bind(this, map_);
    return S_OK;
  }
  void Term() {
    map_ = nullptr;
    factory_.bind(this, nullptr);
  }
  // Derived modules override these to act on the first lock and the last unlock.
  virtual LONG Lock() { return ++m_nLockCnt; }
  virtual LONG Unlock() { return --m_nLockCnt; }
  LONG GetLockCount() const { return m_nLockCnt.load(); }
  HINSTANCE GetModuleInstance() const { return m_hInst; }

  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!map_ || *map_->pclsid != clsid) return CLASS_E_CLASSNOTAVAILABLE;
    return factory_.QueryInterface(riid, object);
  }
  HRESULT DllCanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }
  const KyAtlClassFactory& factory() const { return factory_; }

 protected:
  std::atomic<LONG> m_nLockCnt{0};
  HINSTANCE m_hInst = nullptr;

 private:
  const _ATL_OBJMAP_ENTRY* map_ = nullptr;
  KyAtlClassFactory factory_;
};

inline HRESULT KyAtlClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!entry_) return CLASS_E_CLASSNOTAVAILABLE;
  if (!entry_->creator) return E_NOTIMPL;
  return entry_->creator(outer, riid, object);
}

inline HRESULT KyAtlClassFactory::LockServer(BOOL lock) {
  if (!module_) return E_UNEXPECTED;
  if (lock)
    module_->Lock();
  else
    module_->Unlock();
  return S_OK;
}

// The bodies of a module's DllGetClassObject and DllCanUnloadNow exports.
inline HRESULT kyAtlDllGetClassObject(CComModule& module, REFCLSID clsid, REFIID riid,
                                      void** object) {
  return module.GetClassObject(clsid, riid, object);
}
inline HRESULT kyAtlDllCanUnloadNow(const CComModule& module) {
  return module.DllCanUnloadNow();
}

}  // namespace ATL

using ATL::_ATL_OBJMAP_ENTRY;
using ATL::CComModule;
