// Run-time classes, dictionaries, the system registry and services.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "KyRxImpl.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyrxctl.h"
#include "ky/kyrx.h"

namespace {

// Holds the run-time class tree, the named dictionaries and the services that modules register.
// Static KyRxHostClassRegistrar objects first collect the host's classes in hostClasses(); rxInit
// then creates the dictionaries, makes a class object for each entry, links parents by name and
// starts the linker. newKyRxClass and kyrxRegisterService add entries later and note the
// responsible module in owners(). The three scan functions read that map when a module goes away,
// and rxTerm takes everything down, linker first.
KyRxClass* gObjectDesc = nullptr;
KyRxClass* gClassDesc = nullptr;
KyRxClass* gDictionaryDesc = nullptr;
KyRxClass* gServiceDesc = nullptr;

// slot points to the static variable that desc() returns for the class: rxInit fills it and rxTerm
// sets it back to null.
struct HostClass {
  const wchar_t* name;
  const wchar_t* parent;
  KyRxClass** slot;
  KyRxPseudoConstructor ctor;
};

std::vector<HostClass>& hostClasses() {
  // A local static is built on first use, so registrars in other source files can add to it
  // whatever the order of static initialisation.
  static std::vector<HostClass> list;
  return list;
}

KyRxHostClassRegistrar regObject(L"KyRxObject", L"", &gObjectDesc);
KyRxHostClassRegistrar regClass(L"KyRxClass", L"KyRxObject", &gClassDesc);
KyRxHostClassRegistrar regDictionary(L"KyRxDictionary", L"KyRxObject", &gDictionaryDesc);
KyRxHostClassRegistrar regService(L"KyRxService", L"KyRxObject", &gServiceDesc);

// The three dictionaries are null before rxInit and after rxTerm; the functions below test for
// that to tell whether the host is running.
KyRxDictionary* gSysRegistry = nullptr;
KyRxDictionary* gClassDictionary = nullptr;
KyRxDictionary* gServiceDictionary = nullptr;
KyRxAbortHandler gAbortHandler = nullptr;

// Who made each class and service outside the host, for the leak check after an unload.
std::map<const KyRxObject*, const KyRxModule*>& owners() {
  // A null value records an object made on the host's own behalf; the keys are only compared, not
  // followed.
  static std::map<const KyRxObject*, const KyRxModule*> m;
  return m;
}

// A class belongs to the module whose code asked for it; the host's own code asking while a
// module's message runs makes a class of the host's.
const KyRxModule* classOwnerOf(const void* caller) {
  // The address decides first. If it lies in neither a loaded library nor the host, as with a
  // static module, the module whose message is running is taken instead.
  if (KyRxModule* m = kyrx_impl::loadedModuleOfAddress(caller)) return m;
  return kyrx_impl::isHostAddress(caller) ? nullptr : kyrx_impl::executingModule();
}

// A plain object of a host class: its vtable is the host's own, so deleting it never runs
// code of a library that may be gone.
bool sameVtable(const KyRxObject* a, const KyRxObject& sample) {
  // Compares the first word of both objects, where the usual C++ ABIs keep the vtable pointer of a
  // polymorphic class. An object of a derived class has another vtable and does not match.
  return *reinterpret_cast<void* const*>(a) == *reinterpret_cast<const void* const*>(&sample);
}

// Entries of "ClassDictionary" are class objects of the host's own class; anything else a caller
// put there is left alone rather than read as a class.
KyRxClass* asClass(KyRxObject* obj) {
  static const KyRxClass sample(L"", L"", 0, 0, 0, nullptr, nullptr, nullptr);
  return (obj && sameVtable(obj, sample)) ? static_cast<KyRxClass*>(obj) : nullptr;
}

// Compares with the live class objects through their slots, so a module's class is not mistaken
// for a host class by its name.
bool isHostClass(const KyRxClass* cls) {
  for (const HostClass& h : hostClasses())
    if (*h.slot == cls) return true;
  return false;
}

// Deletes the plain host objects in the dictionary and then the dictionary itself. Objects with
// another vtable are only taken out. The pointer is passed by reference so that the global ends up
// null.
void deleteOwnedEntries(KyRxDictionary*& dict, const KyRxObject& sample) {
  if (!dict) return;
  // Works on a copy because remove changes the dictionary; each entry leaves before its object is
  // deleted, so the dictionary never holds a dangling pointer.
  for (auto& [key, obj] : dict->snapshot()) {
    dict->remove(key.c_str());
    if (obj && sameVtable(obj, sample)) delete obj;
  }
  delete dict;
  dict = nullptr;
}

// A registration whose object lives in the module is reported and dropped, since its code is
// about to go; plain host objects (classes, services) stay where they are until quit.
void scanClasses(const KyRxModule& module, std::vector<std::wstring>& leaks) {
  if (!gClassDictionary) return;
  for (auto& [key, obj] : gClassDictionary->snapshot()) {
    // asClass reads the object's vtable pointer, which may lie in the module's memory; the linker
    // therefore runs the scans before it closes the library.
    KyRxClass* cls = asClass(obj);
    auto it = owners().find(obj);
    bool owned = it != owners().end() && it->second == &module;
    // Three cases in order: an object inside the module is dropped, a host-made object owned by
    // the module is reported and stays, and any other class is reported if its constructor
    // function lies in the module.
    if (kyHostObjectInModule(obj, module)) {
      leaks.push_back(L"class " + key + L" left in ClassDictionary");
      gClassDictionary->remove(key.c_str());
    } else if (owned) {
      leaks.push_back(L"class " + key + L" left in ClassDictionary");
    } else if (cls && cls->constructor() &&
               kyHostAddressInModule(reinterpret_cast<const void*>(cls->constructor()), module)) {
      leaks.push_back(L"class " + key + L" has a pseudo-constructor in the module");
    }
  }
}

void scanServices(const KyRxModule& module, std::vector<std::wstring>& leaks) {
  if (!gServiceDictionary) return;
  for (auto& [key, obj] : gServiceDictionary->snapshot()) {
    auto it = owners().find(obj);
    // Location is tested before ownership, because a service object inside the module must leave
    // the dictionary whoever owns it.
    if (kyHostObjectInModule(obj, module)) {
      leaks.push_back(L"service " + key + L" left in ServiceDictionary");
      gServiceDictionary->remove(key.c_str());
    } else if (it != owners().end() && it->second == &module) {
      leaks.push_back(L"service " + key + L" left in ServiceDictionary");
    }
  }
}

void scanRegistry(const KyRxModule& module, std::vector<std::wstring>& leaks) {
  if (!gSysRegistry) return;
  // The registry has no ownership record, so only objects lying in the module itself can be
  // recognised here.
  for (auto& [key, obj] : gSysRegistry->snapshot())
    if (kyHostObjectInModule(obj, module)) {
      leaks.push_back(L"object " + key + L" left in the system registry");
      gSysRegistry->remove(key.c_str());
    }
}

void rxInit() {
  gSysRegistry = new KyRxDictionary();
  gClassDictionary = new KyRxDictionary();
  gServiceDictionary = new KyRxDictionary();
  // The registry refers to both dictionaries under fixed names; rxTerm must take these entries out
  // before it deletes them.
  gSysRegistry->atPut(L"ClassDictionary", gClassDictionary);
  gSysRegistry->atPut(L"ServiceDictionary", gServiceDictionary);
  for (const HostClass& h : hostClasses()) {
    auto* cls = new KyRxClass(h.name, h.parent, 0, 0, 0, h.ctor, nullptr, nullptr);
    // atPut has already replaced the earlier class when it returns it. The earlier one is put back
    // in the same place, the new object is deleted, and the slot is not written for the second
    // registration.
    if (KyRxObject* prev = gClassDictionary->atPut(h.name, cls)) {
      kyHostDiag(KyDiag::kDuplicateClass,
                 std::wstring(L"host class ") + h.name + L" is registered twice");
      gClassDictionary->atPut(h.name, prev);
      delete cls;
      continue;
    }
    *h.slot = cls;
  }
  // Parents are linked only after all host classes exist, since a child may have been registered
  // before its parent.
  kyrxBuildClassHierarchy();
  // Comes after the registry is made, because linkerInit enters the linker object there.
  kyrx_impl::linkerInit();
  kyHostAddLeakScanner(L"ClassDictionary", scanClasses);
  kyHostAddLeakScanner(L"ServiceDictionary", scanServices);
  kyHostAddLeakScanner(L"SystemRegistry", scanRegistry);
}

void rxTerm() {
  // The linker goes first: closing the remaining modules runs the leak scans, which still need the
  // dictionaries, and the linker takes its own entry out of the registry.
  kyrx_impl::linkerTerm();
  if (gSysRegistry) {
    gSysRegistry->remove(L"ClassDictionary");
    gSysRegistry->remove(L"ServiceDictionary");
  }
  // The two samples only lend their vtables for the comparison in deleteOwnedEntries.
  KyRxService serviceSample(L"", nullptr);
  deleteOwnedEntries(gServiceDictionary, serviceSample);
  KyRxClass classSample(L"", L"", 0, 0, 0, nullptr, nullptr, nullptr);
  deleteOwnedEntries(gClassDictionary, classSample);
  // The class objects are gone by now, so desc() must return null and not a freed pointer.
  for (const HostClass& h : hostClasses()) *h.slot = nullptr;
  owners().clear();
  delete gSysRegistry;
  gSysRegistry = nullptr;
}

// Pre-quit and module closing go straight to the linker, while linkerInit and linkerTerm are
// called from rxInit and rxTerm, so that the registry exists during both.
KyHostSubsystemRegistrar reg({"rx", 10, rxInit, kyrx_impl::linkerPreQuit, nullptr,
                              kyrx_impl::linkerCloseModules, rxTerm});

}  // namespace

KyRxHostClassRegistrar::KyRxHostClassRegistrar(const wchar_t* name, const wchar_t* parentName,
                                               KyRxClass** slot, KyRxPseudoConstructor ctor) {
  hostClasses().push_back({name, parentName, slot, ctor});
}

// ---- KyRxObject ---------------------------------------------------------------------------

KyRxObject::~KyRxObject() = default;

KyRxClass* KyRxObject::desc() {
  return gObjectDesc;
}

KyRxClass* KyRxObject::isA() const {
  return gObjectDesc;
}

// False if either class is null, which is also the case while the host is not running and the
// slots are empty.
bool KyRxObject::isKindOf(const KyRxClass* cls) const {
  const KyRxClass* mine = isA();
  return mine && cls && mine->isDerivedFrom(cls);
}

KyRxObject* KyRxObject::queryX(const KyRxClass* protocolClass) const {
  const KyRxClass* mine = isA();
  return mine ? mine->queryX(protocolClass) : nullptr;
}

// ---- KyRxClass ----------------------------------------------------------------------------

KyRxClass::KyRxClass(const wchar_t* name, const wchar_t* parentName, int dwgVersion,
                     int maintVersion, int proxyFlags, KyRxPseudoConstructor ctor,
                     const wchar_t* dxfName, const wchar_t* appName)
    : name_(name ? name : L""),
      parentName_(parentName ? parentName : L""),
      dxfName_(dxfName ? dxfName : L""),
      appName_(appName ? appName : L""),
      dwgVersion_(dwgVersion),
      maintVersion_(maintVersion),
      proxyFlags_(proxyFlags),
      ctor_(ctor) {}

KyRxClass::~KyRxClass() = default;

KyRxClass* KyRxClass::desc() {
  return gClassDesc;
}

KyRxClass* KyRxClass::isA() const {
  return gClassDesc;
}

bool KyRxClass::isDerivedFrom(const KyRxClass* other) const {
  // Compares class objects, not names, and a class counts as derived from itself.
  if (!other) return false;
  // kyrxBuildClassHierarchy breaks cycles; the bound keeps a hand-made one from hanging us.
  int steps = 0;
  for (const KyRxClass* c = this; c && steps < 4096; c = c->parent_, ++steps)
    if (c == other) return true;
  return false;
}

// Attaches obj under protocolClass and returns the object it replaces, or null. Nothing is deleted
// here. A null obj for an existing key leaves the key with a null value, which queryX treats as no
// match and goes on to the parent.
KyRxObject* KyRxClass::addX(KyRxClass* protocolClass, KyRxObject* obj) {
  if (!protocolClass) return nullptr;
  for (auto& e : x_)
    if (e.first == protocolClass) {
      KyRxObject* prev = e.second;
      e.second = obj;
      return prev;
    }
  if (obj) x_.emplace_back(protocolClass, obj);
  return nullptr;
}

KyRxObject* KyRxClass::getX(const KyRxClass* protocolClass) const {
  for (auto& e : x_)
    if (e.first == protocolClass) return e.second;
  return nullptr;
}

KyRxObject* KyRxClass::delX(KyRxClass* protocolClass) {
  for (auto it = x_.begin(); it != x_.end(); ++it)
    if (it->first == protocolClass) {
      KyRxObject* prev = it->second;
      x_.erase(it);
      return prev;
    }
  return nullptr;
}

// Walks from this class towards the root, so the nearest class with an object wins and a derived
// class can override what its parent offers. The step bound serves the same purpose as in
// isDerivedFrom.
KyRxObject* KyRxClass::queryX(const KyRxClass* protocolClass) const {
  int steps = 0;
  for (const KyRxClass* c = this; c && steps < 4096; c = c->parent_, ++steps)
    if (KyRxObject* x = c->getX(protocolClass)) return x;
  return nullptr;
}

// ---- KyRxDictionary -----------------------------------------------------------------------

KyRxDictionary::~KyRxDictionary() {
  // Only an owning dictionary deletes its values; otherwise they outlive it.
  if (owning_)
    for (auto& e : order_) delete e.second;
}

KyRxClass* KyRxDictionary::desc() {
  return gDictionaryDesc;
}

KyRxClass* KyRxDictionary::isA() const {
  return gDictionaryDesc;
}

KyRxDictionary* KyRxDictionary::cast(const KyRxObject* p) {
  return (p && p->isKindOf(desc()))
             ? const_cast<KyRxDictionary*>(static_cast<const KyRxDictionary*>(p))
             : nullptr;
}

KyRxObject* KyRxDictionary::at(const wchar_t* key) const {
  if (!key) return nullptr;
  // A linear search with exact, case-sensitive comparison, unlike the matching of module names.
  for (auto& e : order_)
    if (e.first == key) return e.second;
  return nullptr;
}

// A replaced entry keeps its place in the order and is handed back, even by an owning
// dictionary: the caller decides its fate.
KyRxObject* KyRxDictionary::atPut(const wchar_t* key, KyRxObject* obj) {
  // Refusing null objects keeps a null result of at() unambiguous: the key is missing. For atPut
  // itself, null can mean a new entry or a refused argument.
  if (!key || !obj) return nullptr;
  for (auto& e : order_)
    if (e.first == key) {
      KyRxObject* prev = e.second;
      e.second = obj;
      return prev;
    }
  order_.emplace_back(key, obj);
  return nullptr;
}

// Takes the entry out and returns the object undeleted, even from an owning dictionary, so the
// caller has to deal with it from here on.
KyRxObject* KyRxDictionary::remove(const wchar_t* key) {
  if (!key) return nullptr;
  for (auto it = order_.begin(); it != order_.end(); ++it)
    if (it->first == key) {
      KyRxObject* obj = it->second;
      order_.erase(it);
      return obj;
    }
  return nullptr;
}

std::vector<std::pair<std::wstring, KyRxObject*>> KyRxDictionary::snapshot() const {
  // A copy of the keys and pointers but not of the objects: callers may change the dictionary
  // while looping over it, but a pointer is valid only as long as its object.
  return order_;
}

// ---- Registry and classes -----------------------------------------------------------------

KyRxDictionary* kyrxSysRegistry() {
  return gSysRegistry;
}

KyRxDictionary* kyrxClassDictionary() {
  return gClassDictionary;
}

KyRxDictionary* kyrxServiceDictionary() {
  return gServiceDictionary;
}

__attribute__((noinline)) KyRxClass* newKyRxClass(const wchar_t* className,
                                                  const wchar_t* parentClassName, int dwgVer,
                                                  int maintVer, int proxyFlags,
                                                  KyRxPseudoConstructor pseudoConstructor,
                                                  const wchar_t* dxfName, const wchar_t* appName) {
  // Read at the top of a function that must not be inlined, so that it points into the code that
  // asked for the class.
  const void* caller = __builtin_return_address(0);
  if (!gClassDictionary) {
    kyHostDiag(KyDiag::kOther, L"newKyRxClass called while the host is not running");
    return nullptr;
  }
  if (!className || !*className) {
    kyHostDiag(KyDiag::kOther, L"newKyRxClass called without a class name");
    return nullptr;
  }
  if (gClassDictionary->has(className)) {
    kyHostDiag(KyDiag::kDuplicateClass,
               std::wstring(L"class ") + className + L" is registered already");
    return nullptr;
  }
  auto* cls = new KyRxClass(className, parentClassName, dwgVer, maintVer, proxyFlags,
                            pseudoConstructor, dxfName, appName);
  gClassDictionary->atPut(className, cls);
  if (parentClassName && *parentClassName)
    cls->setParent(asClass(gClassDictionary->at(parentClassName)));
  owners()[cls] = classOwnerOf(caller);  // a reused address forgets its former owner
  return cls;
}

void deleteKyRxClass(KyRxClass* cls) {
  if (!cls) return;
  if (isHostClass(cls)) {
    kyHostDiag(KyDiag::kOther,
               std::wstring(L"deleteKyRxClass refused for the host class ") + cls->name());
    return;
  }
  if (gClassDictionary) {
    // The name may have been given to another object in the meantime, so the entry is removed only
    // if it still holds this one.
    if (gClassDictionary->at(cls->name()) == cls) gClassDictionary->remove(cls->name());
    // No class keeps a parent or a protocol key that points at freed memory.
    for (auto& [key, obj] : gClassDictionary->snapshot()) {
      KyRxClass* other = asClass(obj);
      if (!other) continue;
      if (other->myParent() == cls) other->setParent(nullptr);
      other->delX(cls);
    }
  }
  // Erased so that the leak scans do not credit a later object at the same address to the former
  // owner.
  owners().erase(cls);
  delete cls;
}

// Links every class to its parent by name and returns how many have a name that cannot be resolved
// or a link that had to be cut. It can be run again after more classes are added.
int kyrxBuildClassHierarchy() {
  if (!gClassDictionary) return 0;
  int unresolved = 0;
  auto all = gClassDictionary->snapshot();
  for (auto& [key, obj] : all) {
    KyRxClass* cls = asClass(obj);
    if (!cls) continue;
    // An empty parent name marks a root and is not counted as unresolved.
    if (!*cls->parentName()) {
      cls->setParent(nullptr);
      continue;
    }
    KyRxClass* parent = asClass(gClassDictionary->at(cls->parentName()));
    cls->setParent(parent);
    if (!parent) ++unresolved;
  }
  // A chain that comes back to a class it passed is cut at the class that closes it.
  for (auto& [key, obj] : all) {
    KyRxClass* cls = asClass(obj);
    if (!cls) continue;
    size_t steps = 0;
    for (KyRxClass* c = cls->myParent(); c; c = c->myParent())
      if (c == cls || ++steps > all.size()) {
        kyHostDiag(KyDiag::kOther, L"class " + key + L" is its own ancestor; its parent is cut");
        cls->setParent(nullptr);
        ++unresolved;
        break;
      }
  }
  return unresolved;
}

// ---- Abort --------------------------------------------------------------------------------

void kyrxAbortText(const std::wstring& text) {
  // The handler sees the text first but cannot prevent the end by returning: the message is still
  // written and the process aborts.
  if (gAbortHandler) gAbortHandler(text);
  std::fprintf(stderr, "kyrx_abort: %s\n", kyutToUtf8(text).c_str());
  std::fflush(stderr);
  std::abort();
}

KyRxAbortHandler kyrxSetAbortHandler(KyRxAbortHandler h) {
  KyRxAbortHandler prev = gAbortHandler;
  gAbortHandler = h;
  return prev;
}

// ---- Services -----------------------------------------------------------------------------

KyRxClass* KyRxService::desc() {
  return gServiceDesc;
}

KyRxClass* KyRxService::isA() const {
  return gServiceDesc;
}

bool kyrxServiceIsRegistered(const wchar_t* name) {
  return gServiceDictionary && name && gServiceDictionary->has(name);
}

__attribute__((noinline)) KyRxService* kyrxRegisterService(const wchar_t* name) {
  const void* caller = __builtin_return_address(0);
  // A name already taken gives null and the first service stays, so callers must test the result.
  if (!gServiceDictionary || !name || !*name || gServiceDictionary->has(name)) return nullptr;
  // The running module takes precedence over the calling address, the reverse of classOwnerOf. A
  // service registered by host code during a module's message thus belongs to that module.
  const KyRxModule* owner = kyrxDynamicLinker() ? kyrx_impl::executingModule() : nullptr;
  if (!owner) owner = kyrx_impl::loadedModuleOfAddress(caller);
  auto* service = new KyRxService(name, const_cast<KyRxModule*>(owner));
  gServiceDictionary->atPut(name, service);
  // Written even when owner is null, so that an old record for a reused address cannot survive.
  owners()[service] = owner;
  return service;
}
