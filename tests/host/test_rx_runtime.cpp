// Run-time classes, dictionaries, the system registry, services, protocol extensions, the abort
// path and dynamic-input contexts.
#include <stdexcept>

#include "ky/kydi.h"
#include "ky/kygi.h"
#include "ky/kyrx.h"
#include "kyhost/kyrxctl.h"
#include "fresh_host.h"

namespace {

using Runtime = FreshHost;

// Checks the host's run-time type system: class descriptors with their parent links, ordered
// dictionaries, services, protocol extensions, the abort handler and named dynamic-input contexts.
// Tests make classes with newKyRxClass, link them by name with kyrxBuildClassHierarchy and give
// them back with deleteKyRxClass, while cls looks a descriptor up in the class dictionary for
// comparison. The fixture rejects leftover diagnostics, so a test that provokes one has to take it
// out, and a refusal with no take() after it is expected to be silent.
KyRxClass* cls(const wchar_t* name) {
  return static_cast<KyRxClass*>(kyrxClassDictionary()->at(name));
}

TEST_F(Runtime, RegistryHoldsItsDictionariesAndTheHostClasses) {
  KyRxDictionary* reg = kyrxSysRegistry();
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->at(L"ClassDictionary"), kyrxClassDictionary());
  EXPECT_EQ(reg->at(L"ServiceDictionary"), kyrxServiceDictionary());
  EXPECT_EQ(reg->at(L"DynamicLinker"), kyrxDynamicLinker());
  EXPECT_NE(KyRxDictionary::cast(reg->at(L"ClassDictionary")), nullptr);
  // cast() checks the run-time class, so an object of another kind gives null instead of a wrongly
  // typed pointer.
  EXPECT_EQ(KyRxDictionary::cast(kyrxDynamicLinker()), nullptr);

  // A null parent marks the root, which is the KyRxObject row.
  struct Row {
    const wchar_t* name;
    const wchar_t* parent;
  } rows[] = {
      {L"KyRxObject", nullptr},
      {L"KyRxClass", L"KyRxObject"},
      {L"KyRxDictionary", L"KyRxObject"},
      {L"KyRxService", L"KyRxObject"},
      {L"KyRxDynamicLinker", L"KyRxObject"},
      {L"KyGiDrawableOverrule", L"KyRxObject"},
      {L"KyGiSubEntityTraits", L"KyRxObject"},
      {L"KyGiWorldDraw", L"KyRxObject"},
      {L"KyGiViewportDraw", L"KyGiWorldDraw"},
      {L"KyDiContext", L"KyRxObject"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.name));
    KyRxClass* c = cls(r.name);
    ASSERT_NE(c, nullptr);
    if (r.parent)
      EXPECT_EQ(c->myParent(), cls(r.parent));
    else
      EXPECT_EQ(c->myParent(), nullptr);
    // The KyRxObject row asks the class about itself, so this also fixes that a class counts as
    // derived from itself.
    EXPECT_TRUE(c->isDerivedFrom(KyRxObject::desc()));
  }
  EXPECT_EQ(KyGiViewportDraw::desc(), cls(L"KyGiViewportDraw"));
  EXPECT_EQ(kyrxDynamicLinker()->isA(), cls(L"KyRxDynamicLinker"));
  EXPECT_TRUE(kyrxDynamicLinker()->isKindOf(KyRxObject::desc()));
  EXPECT_FALSE(kyrxDynamicLinker()->isKindOf(KyRxDictionary::desc()));
}

TEST_F(Runtime, DictionaryKeepsOrderAndHandsBackWhatItRemoves) {
  KyRxDictionary d;
  // These live on the stack, which works because a dictionary made without an argument does not
  // own its entries.
  KyRxObject a, b, c, b2;
  EXPECT_EQ(d.atPut(L"b", &b), nullptr);
  EXPECT_EQ(d.atPut(L"a", &a), nullptr);
  EXPECT_EQ(d.atPut(L"c", &c), nullptr);
  EXPECT_EQ(d.atPut(L"b", &b2), &b);  // replaced in place, the old entry handed back
  // A null key or a null object stores nothing. The null answer looks the same as that of a
  // successful new entry, so only the count below, still 3, tells them apart.
  EXPECT_EQ(d.atPut(nullptr, &a), nullptr);
  EXPECT_EQ(d.atPut(L"z", nullptr), nullptr);
  EXPECT_EQ(d.numEntries(), 3);
  EXPECT_EQ(d.at(L"B"), nullptr);  // keys keep their case

  auto snap = d.snapshot();
  ASSERT_EQ(snap.size(), 3u);
  // The order is that of first insertion: b, a, c. Replacing b kept its first place and changed
  // only the object.
  EXPECT_EQ(snap[0], std::make_pair(std::wstring(L"b"), static_cast<KyRxObject*>(&b2)));
  EXPECT_EQ(snap[1].first, L"a");
  EXPECT_EQ(snap[2].first, L"c");
  // The snapshot is a copy: removing every entry while walking it is safe.
  for (auto& [key, obj] : snap) EXPECT_EQ(d.remove(key.c_str()), obj);
  EXPECT_EQ(d.numEntries(), 0);
  EXPECT_EQ(d.remove(L"a"), nullptr);
}

// Counts its own deletion, so a test sees which entries a dictionary deleted.
struct Counted : KyRxObject {
  explicit Counted(int& deleted) : deleted_(deleted) {}
  ~Counted() override { ++deleted_; }
  // Held by reference, so the counter has to outlive the object; the test declares it before
  // everything that counts in it.
  int& deleted_;
};

TEST_F(Runtime, OwningDictionaryDeletesItsEntries) {
  int deleted = 0;
  auto* d = new KyRxDictionary(true);
  EXPECT_EQ(d->atPut(L"x", new Counted(deleted)), nullptr);
  auto* inner = new KyRxDictionary(true);  // an owning entry deletes what it owns in turn
  EXPECT_EQ(inner->atPut(L"z", new Counted(deleted)), nullptr);
  EXPECT_EQ(d->atPut(L"y", inner), nullptr);
  // An entry handed back is the caller's again: the dictionary no longer deletes it.
  Counted kept(deleted);
  // This entry is on the stack, so it has to be removed before the owning dictionary is deleted,
  // or the dictionary would delete memory that did not come from new.
  EXPECT_EQ(d->atPut(L"k", &kept), nullptr);
  EXPECT_EQ(d->remove(L"k"), &kept);
  delete d;
  // One for x and one for z, which went when the inner dictionary y was deleted. The removed entry
  // is still alive and has not counted.
  EXPECT_EQ(deleted, 2);

  // A dictionary that does not own its entries leaves them alone.
  Counted a(deleted);
  auto* plain = new KyRxDictionary();
  EXPECT_EQ(plain->atPut(L"a", &a), nullptr);
  delete plain;
  EXPECT_EQ(deleted, 2);
}

TEST_F(Runtime, ClassesResolveParentsAndRefuseDuplicates) {
  KyRxClass* child = newKyRxClass(L"TestChild", L"TestParent");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->myParent(), nullptr);
  // The answer is the number of classes whose parent could not be found, here TestChild alone.
  EXPECT_EQ(kyrxBuildClassHierarchy(), 1);  // the parent does not exist yet
  KyRxClass* parent = newKyRxClass(L"TestParent", L"KyDiContext");
  KyRxClass* orphan = newKyRxClass(L"TestOrphan", L"Nowhere");
  // TestChild now finds TestParent, and TestParent finds KyDiContext, so the 1 left over is
  // TestOrphan.
  EXPECT_EQ(kyrxBuildClassHierarchy(), 1);
  EXPECT_EQ(child->myParent(), parent);
  // The walk goes TestChild, TestParent, KyDiContext, KyRxObject, so an indirect ancestor counts
  // as well.
  EXPECT_TRUE(child->isDerivedFrom(KyDiContext::desc()));
  EXPECT_TRUE(child->isDerivedFrom(KyRxObject::desc()));
  EXPECT_FALSE(parent->isDerivedFrom(child));
  EXPECT_FALSE(orphan->isDerivedFrom(KyRxObject::desc()));
  EXPECT_FALSE(child->isDerivedFrom(nullptr));

  // A name already taken gives null, and the first class stays registered.
  EXPECT_EQ(newKyRxClass(L"TestChild", L"KyRxObject"), nullptr);
  EXPECT_EQ(cls(L"TestChild"), child);
  EXPECT_EQ(take(KyDiag::kDuplicateClass), L"class TestChild is registered already\n");
  EXPECT_EQ(newKyRxClass(nullptr, L"KyRxObject"), nullptr);
  EXPECT_EQ(newKyRxClass(L"", L"KyRxObject"), nullptr);
  // One diagnostic for the null name and one for the empty name.
  EXPECT_EQ(KyHostDiagnostics::get().take(KyDiag::kOther).size(), 2u);

  deleteKyRxClass(parent);
  EXPECT_EQ(cls(L"TestParent"), nullptr);
  EXPECT_EQ(child->myParent(), nullptr);  // no parent pointer outlives its class
  deleteKyRxClass(child);
  deleteKyRxClass(orphan);
  EXPECT_EQ(cls(L"TestChild"), nullptr);

  deleteKyRxClass(KyRxObject::desc());  // host classes belong to the host
  EXPECT_EQ(cls(L"KyRxObject"), KyRxObject::desc());
  // The refused deletion of a host class leaves one diagnostic, which has to be taken out here.
  EXPECT_EQ(KyHostDiagnostics::get().take(KyDiag::kOther).size(), 1u);
}

// TestA names TestB as its parent and TestB names TestA. One of the two links is dropped and
// counted as unresolved; with both in place, a walk up the parents would not end.
TEST_F(Runtime, ACycleOfParentsIsCut) {
  KyRxClass* a = newKyRxClass(L"TestA", L"TestB");
  KyRxClass* b = newKyRxClass(L"TestB", L"TestA");
  EXPECT_EQ(kyrxBuildClassHierarchy(), 1);
  // Which link is cut is left open: the check only demands that the two do not both hold.
  EXPECT_FALSE(a->isDerivedFrom(b) && b->isDerivedFrom(a));
  EXPECT_NE(take(KyDiag::kOther).find(L"is its own ancestor"), std::wstring::npos);
  deleteKyRxClass(a);
  deleteKyRxClass(b);
}

TEST_F(Runtime, PseudoConstructorMakesObjects) {
  // The last argument is the function that create() calls. A lambda without captures converts to a
  // plain function pointer, and what it makes need not be tied to the class name: here it is a
  // dictionary.
  KyRxClass* c = newKyRxClass(L"TestMade", L"KyRxObject", 0, 0, 0,
                              []() -> KyRxObject* { return new KyRxDictionary(); });
  KyRxObject* made = c->create();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(KyRxDictionary::cast(made), nullptr);
  delete made;
  KyRxClass* none = newKyRxClass(L"TestUnmade", L"KyRxObject");
  // Without such a function create() answers null instead of failing.
  EXPECT_EQ(none->create(), nullptr);
  deleteKyRxClass(c);
  deleteKyRxClass(none);
}

TEST_F(Runtime, ProtocolExtensionsAreFoundThroughParents) {
  KyRxClass* protocol = newKyRxClass(L"TestProtocol", L"KyRxObject");
  KyRxClass* other = newKyRxClass(L"TestOtherProtocol", L"KyRxObject");
  // Extensions are not owned by the class that carries them: these are stack objects, so delX and
  // the deletion of the protocol class may only forget them.
  KyRxObject impl, impl2;
  // KyGiWorldDraw is the parent of KyGiViewportDraw, which is what the different answers of getX
  // and queryX below rest on.
  EXPECT_EQ(KyGiWorldDraw::desc()->addX(protocol, &impl), nullptr);
  EXPECT_EQ(KyGiWorldDraw::desc()->getX(protocol), &impl);
  EXPECT_EQ(KyGiViewportDraw::desc()->getX(protocol), nullptr);  // not on the child itself
  EXPECT_EQ(KyGiViewportDraw::desc()->queryX(protocol), &impl);  // but found through it
  EXPECT_EQ(KyGiViewportDraw::desc()->queryX(other), nullptr);
  EXPECT_EQ(KyGiViewportDraw::desc()->addX(protocol, &impl2), nullptr);
  EXPECT_EQ(KyGiViewportDraw::desc()->queryX(protocol), &impl2);       // the nearest wins
  EXPECT_EQ(KyGiViewportDraw::desc()->addX(protocol, &impl), &impl2);  // answers the previous

  EXPECT_EQ(KyGiViewportDraw::desc()->delX(protocol), &impl);
  // Only the child's own entry is taken off. The one on KyGiWorldDraw remains until the protocol
  // class is deleted.
  EXPECT_EQ(KyGiViewportDraw::desc()->delX(protocol), nullptr);
  deleteKyRxClass(protocol);  // its extensions go with it
  EXPECT_EQ(KyGiWorldDraw::desc()->getX(protocol), nullptr);
  deleteKyRxClass(other);
}

TEST_F(Runtime, ServicesAreRegisteredOnce) {
  EXPECT_FALSE(kyrxServiceIsRegistered(L"TESTSERVICE"));
  KyRxService* s = kyrxRegisterService(L"TESTSERVICE");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name(), L"TESTSERVICE");
  EXPECT_EQ(s->owner(), nullptr);  // no module is being initialised
  EXPECT_TRUE(s->isKindOf(KyRxService::desc()));
  EXPECT_TRUE(kyrxServiceIsRegistered(L"TESTSERVICE"));
  // A second registration and an empty name both give null, and the existing service stays in
  // place.
  EXPECT_EQ(kyrxRegisterService(L"TESTSERVICE"), nullptr);
  EXPECT_EQ(kyrxRegisterService(L""), nullptr);
  EXPECT_FALSE(kyrxServiceIsRegistered(nullptr));
  // Taking a service out hands it to the caller, who deletes it.
  EXPECT_EQ(kyrxServiceDictionary()->remove(L"TESTSERVICE"), s);
  delete s;
  EXPECT_FALSE(kyrxServiceIsRegistered(L"TESTSERVICE"));
}

TEST_F(Runtime, ServicesAndClassesLeftAtQuitAreFreed) {
  ASSERT_NE(kyrxRegisterService(L"TESTLEFT"), nullptr);
  ASSERT_NE(newKyRxClass(L"TestLeft", L"KyRxObject"), nullptr);
  // TearDown quits again afterwards, so quitting a host that has already quit must do no harm.
  kyHostQuit();  // the sanitizer's leak check sees what quit did not free
  EXPECT_EQ(kyrxSysRegistry(), nullptr);
  // Descriptors are cleared by the quit, so a class pointer kept from before must not be used
  // after it.
  EXPECT_EQ(KyRxObject::desc(), nullptr);
}

// Uses no fixture and starts the host by hand. Each EXPECT_DEATH runs its statement in a child
// process and searches the child's error output for the pattern, so this process survives to quit
// the host.
TEST(RuntimeDeath, AbortPrintsItsTextAndEnds) {
  kyHostStart();
  EXPECT_DEATH(kyrx_abort(L"Class mismatch"), "kyrx_abort: Class mismatch");
  // The text is a format: the wide string and the 7 are filled in before it is printed.
  EXPECT_DEATH(kyrx_abort(L"%s of %d", L"mismatch", 7), "mismatch of 7");
  kyHostQuit();
}

// Throwing is how a handler keeps the process alive: control leaves kyrx_abort by unwinding and
// does not come back into it. The text becomes UTF-8 because a runtime_error holds narrow
// characters.
[[noreturn]] void throwingHandler(const std::wstring& text) {
  throw std::runtime_error(kyutToUtf8(text));
}

TEST_F(Runtime, AbortHandlerMayTakeOver) {
  // The setter answers the handler it replaces, null here because none was set.
  EXPECT_EQ(kyrxSetAbortHandler(throwingHandler), nullptr);
  try {
    kyrx_abort(L"Class mismatch");
    ADD_FAILURE() << "kyrx_abort returned";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Class mismatch");
  }
  // Clearing the handler keeps it from reaching later tests, and the answer shows that the abort
  // left it installed.
  EXPECT_EQ(kyrxSetAbortHandler(nullptr), throwingHandler);
}

TEST_F(Runtime, DynamicInputContextsByName) {
  KyDiContext mine;
  EXPECT_EQ(KyDiContextManager::addContext(L"BLOCKEDITOR", &mine), Zelv::eOk);
  // The name alone decides: even the same object is refused a second time.
  EXPECT_EQ(KyDiContextManager::addContext(L"BLOCKEDITOR", &mine), Zelv::eDuplicateKey);
  EXPECT_EQ(KyDiContextManager::addContext(L"", &mine), Zelv::eInvalidInput);
  EXPECT_EQ(KyDiContextManager::addContext(L"X", nullptr), Zelv::eInvalidInput);
  EXPECT_EQ(KyDiContextManager::getContext(L"BLOCKEDITOR"), &mine);
  EXPECT_EQ(KyDiContextManager::getContext(L"blockeditor"), nullptr);
  EXPECT_EQ(KyDiContextManager::getContext(L"OTHER"), nullptr);
  // The second argument asks for a context to be made when the name is unknown; asking again finds
  // that one instead of making another.
  KyDiContext* made = KyDiContextManager::getContext(L"OTHER", true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(KyDiContextManager::getContext(L"OTHER", true), made);
  // The two are the caller's BLOCKEDITOR and the OTHER made on request.
  EXPECT_EQ(kydiHostContextCount(), 2);
  // The caller's context is a local that ends before TearDown quits the host, so it has to be
  // taken out by then.
  EXPECT_EQ(KyDiContextManager::removeContext(L"BLOCKEDITOR"), Zelv::eOk);  // mine stays mine
  EXPECT_EQ(KyDiContextManager::removeContext(L"BLOCKEDITOR"), Zelv::eKeyNotFound);
  EXPECT_EQ(kydiHostContextCount(), 1);
  // The made one is the manager's: quit frees it (the sanitizer's leak check would tell).
}

}  // namespace
