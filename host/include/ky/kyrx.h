// Runtime: run-time classes, dictionaries, the system registry, services and the dynamic linker.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ky/kyformat.h"
#include "ky/kytypes.h"

class KyRxClass;

class KY_HOST_API KyRxObject {
 public:
  virtual ~KyRxObject();
  static KyRxClass* desc();
  static KyRxObject* cast(const KyRxObject* p) { return const_cast<KyRxObject*>(p); }
  virtual KyRxClass* isA() const;
  bool isKindOf(const KyRxClass* cls) const;
  // Protocol extension of this object's class (or a parent's), null when none.
  KyRxObject* queryX(const KyRxClass* protocolClass) const;
  KyRxObject* x(const KyRxClass* protocolClass) const { return queryX(protocolClass); }
};

// Declares desc(), cast() and isA() of a class; KY_RX_DEFINE_MEMBERS defines them and
// KY_RX_REGISTER(C) (host start-up) or newKyRxClass (modules) makes the class object.
#define KY_RX_DECLARE_MEMBERS(CLASS)                                                            \
 public:                                                                                        \
  static KyRxClass* desc();                                                                     \
  static CLASS* cast(const KyRxObject* p) {                                                     \
    return (p && p->isKindOf(CLASS::desc())) ? const_cast<CLASS*>(static_cast<const CLASS*>(p)) \
                                             : nullptr;                                         \
  }                                                                                             \
  KyRxClass* isA() const override;                                                              \
  static KyRxClass* gpDesc

#define KY_RX_DEFINE_MEMBERS(CLASS)   \
  KyRxClass* CLASS::gpDesc = nullptr; \
  KyRxClass* CLASS::desc() {          \
    return CLASS::gpDesc;             \
  }                                   \
  KyRxClass* CLASS::isA() const {     \
    return CLASS::desc();             \
  }

typedef KyRxObject* (*KyRxPseudoConstructor)();

class KY_HOST_API KyRxClass : public KyRxObject {
 public:
  KyRxClass(const wchar_t* name, const wchar_t* parentName, int dwgVersion, int maintVersion,
            int proxyFlags, KyRxPseudoConstructor ctor, const wchar_t* dxfName,
            const wchar_t* appName);
  ~KyRxClass() override;
  static KyRxClass* desc();
  KyRxClass* isA() const override;

  const wchar_t* name() const { return name_.c_str(); }
  const wchar_t* parentName() const { return parentName_.c_str(); }
  const wchar_t* dxfName() const { return dxfName_.c_str(); }
  const wchar_t* appName() const { return appName_.c_str(); }
  KyRxClass* myParent() const { return parent_; }
  void setParent(KyRxClass* p) { parent_ = p; }
  int dwgVersion() const { return dwgVersion_; }
  int maintenanceVersion() const { return maintVersion_; }
  int proxyFlags() const { return proxyFlags_; }
  KyRxPseudoConstructor constructor() const { return ctor_; }
  KyRxObject* create() const { return ctor_ ? ctor_() : nullptr; }
  bool isDerivedFrom(const KyRxClass* other) const;

  // Protocol extensions: an object attached to this class under a protocol class. The class
  // does not own it.
  KyRxObject* addX(KyRxClass* protocolClass, KyRxObject* obj);  // answers the previous one
  KyRxObject* getX(const KyRxClass* protocolClass) const;
  KyRxObject* delX(KyRxClass* protocolClass);                // answers the removed one
  KyRxObject* queryX(const KyRxClass* protocolClass) const;  // this class, then its parents

 private:
  std::wstring name_, parentName_, dxfName_, appName_;
  KyRxClass* parent_ = nullptr;
  int dwgVersion_, maintVersion_, proxyFlags_;
  KyRxPseudoConstructor ctor_;
  std::vector<std::pair<const KyRxClass*, KyRxObject*>> x_;
};

// An ordered dictionary with case-sensitive keys. It owns its entries only when made owning.
class KY_HOST_API KyRxDictionary : public KyRxObject {
 public:
  explicit KyRxDictionary(bool owning = false) : owning_(owning) {}
  ~KyRxDictionary() override;
  static KyRxClass* desc();
  KyRxClass* isA() const override;
  static KyRxDictionary* cast(const KyRxObject* p);

  KyRxObject* at(const wchar_t* key) const;
  KyRxObject* atPut(const wchar_t* key, KyRxObject* obj);  // answers the previous entry
  KyRxObject* remove(const wchar_t* key);                  // hands the entry back
  bool has(const wchar_t* key) const { return at(key) != nullptr; }
  int numEntries() const { return static_cast<int>(order_.size()); }
  // Keys and entries in insertion order, a copy so that callers may change the dictionary.
  std::vector<std::pair<std::wstring, KyRxObject*>> snapshot() const;

 private:
  bool owning_;
  std::vector<std::pair<std::wstring, KyRxObject*>> order_;
};

KY_HOST_API KyRxDictionary* kyrxSysRegistry();
KY_HOST_API KyRxDictionary* kyrxClassDictionary();
KY_HOST_API KyRxDictionary* kyrxServiceDictionary();

// Makes a class object and puts it into "ClassDictionary" under its name. When the name is
// present already it answers null and records a diagnostic: deciding about a clash is the
// caller's business.
KY_HOST_API KyRxClass* newKyRxClass(const wchar_t* className, const wchar_t* parentClassName,
                                    int dwgVer = 0, int maintVer = 0, int proxyFlags = 0,
                                    KyRxPseudoConstructor pseudoConstructor = nullptr,
                                    const wchar_t* dxfName = nullptr,
                                    const wchar_t* appName = nullptr);
KY_HOST_API void deleteKyRxClass(KyRxClass* cls);  // removes it from the dictionary, deletes it
KY_HOST_API int kyrxBuildClassHierarchy();         // answers the number of unresolved parents

// Never returns: the host's abort path takes over (by default the text goes to standard error
// and the process ends). The arguments travel typed through the host's formatter, so a bad
// format cannot misread them.
[[noreturn]] KY_HOST_API void kyrxAbortText(const std::wstring& text);
template <class... A>
[[noreturn]] void kyrx_abort(const wchar_t* format, const A&... args) {
  kyrxAbortText(kyFormat(format, args...));
}

// Host classes: a static registrar in the host library names a class and the slot of its class
// object; the runtime makes every such class object at start-up and deletes it at quit, so other
// parts of the host never create their own class objects.
struct KY_HOST_API KyRxHostClassRegistrar {
  KyRxHostClassRegistrar(const wchar_t* name, const wchar_t* parentName, KyRxClass** slot,
                         KyRxPseudoConstructor ctor = nullptr);
};
// For a class declared with KY_RX_DECLARE_MEMBERS: KY_RX_REGISTER(KyDbObject, KyRxObject);
#define KY_RX_REGISTER(CLASS, PARENT) \
  static KyRxHostClassRegistrar kyRxHostClassReg_##CLASS(L"" #CLASS, L"" #PARENT, &CLASS::gpDesc)

class KY_HOST_API KyRxService : public KyRxObject {
 public:
  KyRxService(const wchar_t* name, void* owner) : name_(name), owner_(owner) {}
  static KyRxClass* desc();
  KyRxClass* isA() const override;
  const wchar_t* name() const { return name_.c_str(); }
  // The application id of the module that registered it, or null.
  void* owner() const { return owner_; }

 private:
  std::wstring name_;
  void* owner_;
};

KY_HOST_API bool kyrxServiceIsRegistered(const wchar_t* name);
// Creates the service in "ServiceDictionary", owned by the module being initialised;
// answers null when the name is taken.
KY_HOST_API KyRxService* kyrxRegisterService(const wchar_t* name);

// ---- Dynamic linker ------------------------------------------------------------------------

// Messages of a module's entry point.
namespace KyRx {
constexpr int kInitAppMsg = 1;
constexpr int kUnloadAppMsg = 2;
constexpr int kLoadDwgMsg = 3;
constexpr int kUnloadDwgMsg = 4;
constexpr int kInvkSubrMsg = 5;
constexpr int kCfgMsg = 6;
constexpr int kEndMsg = 7;
constexpr int kQuitMsg = 8;
constexpr int kSaveMsg = 9;
constexpr int kPreQuitMsg = 13;
// Answers of an entry point.
constexpr int kRetOK = 0;
constexpr int kRetError = 3;
}  // namespace KyRx

extern "C" typedef int (*KyRxEntryFn)(int msg, void* appId);

class KY_HOST_API KyRxDynamicLinker : public KyRxObject {
 public:
  static KyRxClass* desc();
  KyRxClass* isA() const override;

  // The address of a symbol in the module that registered the service, null when none.
  void* getSymbolAddress(const wchar_t* serviceName, const char* symbol) const;
  bool registerUnloadable(void* appId);
  bool registerDocumentAware(void* appId);
};

KY_HOST_API KyRxDynamicLinker* kyrxDynamicLinker();
// With printIt, "<name> loaded." and the linker's errors go to the command line.
KY_HOST_API bool kyrxLoadModule(const wchar_t* name, bool printIt, bool asCmd = false);
KY_HOST_API bool kyrxUnloadModule(const wchar_t* name, bool asCmd = false);

// Version handshake: modules include this header and define the check through KY_DECLARE_MODULE.
constexpr int kKyRxApiVersion = 1;
#define KY_DECLARE_MODULE()           \
  KY_EXPORT int kyrxGetApiVersion() { \
    return kKyRxApiVersion;           \
  }
