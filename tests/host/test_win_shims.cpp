// Windows-flavoured services: libraries and their handles, last error and its text, files and
// environment, CString and CStringArray, extension modules and the small component layer.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ky/kyatl.h"
#include "ky/kymfc.h"
#include "ky/kyrx.h"
#include "ky/kyut.h"
#include "kyhost/kymfcctl.h"
#include "drawing.h"
#include "fresh_host.h"

namespace fs = std::filesystem;

namespace {

using WinShims = FreshHost;

// The string is built from the returned length, so a failed call, which answers 0, gives an empty
// name.
std::wstring fileNameOf(HMODULE h) {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(h, buf, MAX_PATH);
  return std::wstring(buf, n);
}

// A second function of this program: every address in it maps to one module handle.
void anotherFunction() {}

TEST_F(WinShims, LibrariesByNameStemAndPath) {
  // Neither case nor extension has to match: this name finds KyTestPlain.kyx.
  HINSTANCE h = LoadLibraryW(L"kytestplain.DLL");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fileNameOf(h), binPath("KyTestPlain.kyx"));
  EXPECT_EQ(LoadLibraryW(binPath("KyTestPlain.kyx").c_str()), h);  // one handle per library
  EXPECT_NE(GetProcAddress(h, "kyTestRefuseUnload"), nullptr);
  EXPECT_EQ(GetProcAddress(h, "noSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(h, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The two loads above each took a reference, so two frees succeed and the third is refused.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(FreeLibrary(h));
  // RTLD_NOLOAD opens a library only if it is still resident, so null proves that it was closed.
  // Had it been open, the call would have added a reference, which the dlclose gives back.
  void* still = dlopen((binDir() + "/KyTestPlain.kyx").c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(still, nullptr);  // the last free closed it
  if (still) dlclose(still);

  // A library built into the host answers with a handle whose file is the host's own, and it is
  // freed like any other.
  HINSTANCE stat = LoadLibraryW(L"KyParameter.kyx");  // built into the host
  ASSERT_NE(stat, nullptr);
  EXPECT_EQ(fileNameOf(stat), binPath("libkyhost.so"));
  EXPECT_TRUE(FreeLibrary(stat));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(WinShims, FailedLoadsSetTheLastErrorAndItsText) {
  kytest::ScratchDir scratch("kywin-bad");
  const fs::path& dir = scratch.path();
  // The file exists but holds plain text, so loading it fails on its format and not as a missing
  // module.
  std::ofstream(dir / "Broken.dll") << "not a library";
  EXPECT_EQ(LoadLibraryW(L"NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(KyUt::GetSystemErrorMessage(GetLastError()), L"The specified module cannot be found");

  EXPECT_EQ(LoadLibraryW(kyutFromUtf8((dir / "Broken.dll").string()).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  KyString text = KyUt::GetSystemErrorMessage(ERROR_BAD_EXE_FORMAT);
  // Searching backwards from position 0 can only match at the start, so a result of 0 means the
  // text begins with this phrase.
  EXPECT_EQ(text.rfind(L"The file is not a valid library for this system (", 0), 0u);
  EXPECT_NE(text.find(L"Broken.dll"), std::wstring::npos);  // the loader's own words follow
  EXPECT_EQ(text.back(), L')');
  // Another code than the last one has no loader text.
  EXPECT_EQ(KyUt::GetSystemErrorMessage(ERROR_MOD_NOT_FOUND),
            L"The specified module cannot be found");
  // A code without a text of its own is named by its number.
  EXPECT_EQ(KyUt::GetSystemErrorMessage(9999), L"Unknown error 9999");

  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(GetLastError(), 0u);
}

// The load is made from inside a module, through a function it exports, because the search depends
// on which library is asking.
TEST_F(WinShims, ALibraryAskingLooksOnlyBesideItself) {
  kytest::ScratchDir scratch("kywin-beside");
  const fs::path& dir = scratch.path();
  // The copy sits alone in a scratch folder, away from the libraries beside the host.
  fs::copy_file(binDir() + "/KyTestPlain.kyx", dir / "KyTestAlone.kyx");
  std::wstring alone = kyutFromUtf8((dir / "KyTestAlone.kyx").string());
  ASSERT_TRUE(kyrxLoadModule(alone.c_str(), false));
  // The symbol is looked up under KYTESTPLAIN, although the file was copied as KyTestAlone.
  auto ask = reinterpret_cast<HINSTANCE (*)(const wchar_t*)>(
      kyrxDynamicLinker()->getSymbolAddress(L"KYTESTPLAIN", "kyTestLoadLibrary"));
  ASSERT_NE(ask, nullptr);
  // The host's folder holds KyTestRes, but the module's own folder does not.
  EXPECT_EQ(ask(L"KyTestRes.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // With the file now beside the asking module, the same call succeeds. The folder is what
  // decides.
  fs::copy_file(binDir() + "/KyTestRes.kyx", dir / "KyTestRes.dll");
  HINSTANCE beside = ask(L"KyTestRes.dll");
  ASSERT_NE(beside, nullptr);
  // The reported name has links resolved, so the expected path is made canonical before the
  // comparison.
  EXPECT_EQ(fileNameOf(beside), kyutFromUtf8(fs::canonical(dir / "KyTestRes.dll").string()));
  EXPECT_TRUE(FreeLibrary(beside));
  EXPECT_TRUE(kyrxUnloadModule(alone.c_str()));
}

TEST_F(WinShims, ModuleHandlesAndFileNames) {
  // The handle is found from an address, and two functions of this program must give the same one.
  HINSTANCE self = kyHostModuleHandleOf(reinterpret_cast<void*>(&fileNameOf));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(kyHostModuleHandleOf(reinterpret_cast<void*>(&anotherFunction)), self);
  EXPECT_EQ(fileNameOf(self), kyutFromUtf8(fs::canonical("/proc/self/exe").string()));
  // A null handle stands for the running program.
  EXPECT_EQ(fileNameOf(nullptr), fileNameOf(self));
  HINSTANCE host = kyHostModuleHandleOf(reinterpret_cast<void*>(&kyHostStart));
  EXPECT_EQ(fileNameOf(host), binPath("libkyhost.so"));
  EXPECT_EQ(kyHostModuleHandleOf(nullptr), nullptr);
  EXPECT_TRUE(DisableThreadLibraryCalls(self));

  // A short buffer gets a terminated prefix, and the error says so.
  wchar_t small[6];
  // Six places hold five characters and the terminator. The answer is the buffer size, 6, and not
  // the 5 characters copied, so a caller has to look at the last error to notice the cut.
  EXPECT_EQ(GetModuleFileNameW(host, small, 6), 6u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::wstring(small), binPath("libkyhost.so").substr(0, 5));
  EXPECT_EQ(GetModuleFileNameW(host, small, 0), 0u);
  // The address of a local buffer was never handed out as a module handle, so it is refused.
  HMODULE bogus = reinterpret_cast<HMODULE>(small);
  EXPECT_EQ(GetModuleFileNameW(bogus, small, 6), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(WinShims, TemporaryFolderEnvironmentAndFiles) {
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because changing the variable may invalidate the pointer from getenv.
  // After this, saved only tells whether the variable was set.
  std::string keep = saved ? saved : "";
  wchar_t buf[64];
  struct Row {
    const char* tmpdir;  // null: unset
    const wchar_t* path;
  } rows[] = {{"/var/scratch", L"/var/scratch/"},
              {"/var/scratch/", L"/var/scratch/"},
              {"relative", L"/tmp/"},
              {nullptr, L"/tmp/"}};
  // An absolute folder gets a closing slash if it has none. A relative or unset one falls back to
  // /tmp/.
  for (const Row& r : rows) {
    if (r.tmpdir)
      setenv("TMPDIR", r.tmpdir, 1);
    else
      unsetenv("TMPDIR");
    DWORD n = GetTempPathW(64, buf);
    EXPECT_EQ(std::wstring(buf, n), r.path);
  }
  // The last row left TMPDIR unset, which is why the path here is "/tmp/". A buffer that is too
  // small gets the size needed, 5 characters and the terminator.
  EXPECT_EQ(GetTempPathW(3, buf), 6u);  // "/tmp/" and its terminator
  if (saved)
    setenv("TMPDIR", keep.c_str(), 1);
  else
    unsetenv("TMPDIR");

  // The value is UTF-8: each C3 A9 pair becomes one character, so eight bytes are read as six
  // characters.
  setenv("KYWIN_TEST_VAR", "v\xC3\xA9rit\xC3\xA9", 1);
  EXPECT_EQ(GetEnvironmentVariableW(L"KYWIN_TEST_VAR", buf, 64), 6u);
  EXPECT_STREQ(buf, L"v\x00e9rit\x00e9");
  // Success answers the length without the terminator, 6. A buffer of 6 cannot hold the terminator
  // too, so the answer is the size needed, 7.
  EXPECT_EQ(GetEnvironmentVariableW(L"KYWIN_TEST_VAR", buf, 6), 7u);
  EXPECT_EQ(GetEnvironmentVariableW(L"KYWIN_NO_SUCH_VAR", buf, 64), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  unsetenv("KYWIN_TEST_VAR");

  kytest::ScratchDir scratch("kywin-files");
  const fs::path& dir = scratch.path();
  std::ofstream(dir / "doomed.dwg") << "x";
  std::wstring doomed = kyutFromUtf8((dir / "doomed.dwg").string());
  EXPECT_TRUE(DeleteFileW(doomed.c_str()));
  EXPECT_FALSE(fs::exists(dir / "doomed.dwg"));
  EXPECT_FALSE(DeleteFileW(doomed.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(kyutFromUtf8(dir.string()).c_str()));  // never a folder
  EXPECT_TRUE(fs::exists(dir));
  EXPECT_FALSE(DeleteFileW(nullptr));

  EXPECT_EQ(lstrcmpiW(L"KyParameter.KCX", L"kyparameter.kcx"), 0);
  // By character code 'a' (97) comes after 'B' (66). It sorts first only because case is ignored.
  EXPECT_LT(lstrcmpiW(L"a", L"B"), 0);
}

TEST_F(WinShims, CStringOperations) {
  CString s(L"  Block Editor \t");
  // Each trim works on a temporary copy, so s keeps its blanks for the next check.
  EXPECT_EQ(CString(s).Trim(), L"Block Editor");
  EXPECT_EQ(CString(s).TrimLeft(), L"Block Editor \t");
  EXPECT_EQ(CString(s).TrimRight(), L"  Block Editor");
  EXPECT_EQ(CString(L"xxabcxx").Trim(L'x'), L"abc");
  EXPECT_EQ(CString(L"   ").Trim(), L"");
  CString t(L"Block Editor");
  EXPECT_EQ(t.GetLength(), 12);
  EXPECT_EQ(t.Find(L'E'), 6);
  EXPECT_EQ(t.Find(L"or"), 10);
  // The 'o' at index 2 lies before the start position 3, so the one at 10 is found.
  EXPECT_EQ(t.Find(L'o', 3), 10);
  EXPECT_EQ(t.Find(L'z'), -1);
  EXPECT_EQ(t.Find(L"o", 99), -1);
  EXPECT_EQ(t.ReverseFind(L'o'), 10);
  EXPECT_EQ(t.Left(5), L"Block");
  EXPECT_EQ(t.Right(6), L"Editor");
  EXPECT_EQ(t.Mid(6), L"Editor");
  EXPECT_EQ(t.Mid(6, 2), L"Ed");
  EXPECT_EQ(t.Left(99), t);  // counts are clamped
  // A negative count or a start past the end gives an empty string.
  EXPECT_EQ(t.Right(-1), L"");
  EXPECT_EQ(t.Mid(40, 2), L"");
  EXPECT_EQ(t.CompareNoCase(L"BLOCK editor"), 0);
  EXPECT_NE(t.Compare(L"BLOCK editor"), 0);
  EXPECT_EQ(t.Compare(L"Block Editor"), 0);
  EXPECT_EQ(CString(t).MakeUpper(), L"BLOCK EDITOR");
  EXPECT_EQ(CString(t).MakeLower(), L"block editor");
  EXPECT_EQ(t + L"!", L"Block Editor!");
  EXPECT_EQ(L"[" + t + CString(L"]"), L"[Block Editor]");
  EXPECT_TRUE(CString().IsEmpty());
  EXPECT_EQ(CString(static_cast<const wchar_t*>(nullptr)), L"");
  // Narrow text is read as UTF-8, so the last two bytes become one character.
  EXPECT_EQ(CString("caf\xC3\xA9"), L"caf\x00e9");
  EXPECT_STREQ(static_cast<const wchar_t*>(t), L"Block Editor");

  CString b;
  wchar_t* p = b.GetBuffer(10);
  std::wcscpy(p, L"abc");
  // Without a count the length is taken up to the terminator that was written, here 3.
  b.ReleaseBuffer();
  EXPECT_EQ(b, L"abc");
  // A null is put at index 1. The explicit count of 2 decides the length, where a search for the
  // terminator would give 1.
  b.GetBuffer(10)[1] = 0;
  b.ReleaseBuffer(2);
  EXPECT_EQ(b.GetLength(), 2);

  EXPECT_EQ(t.GetAt(0), L'B');
  // Index 12 is the length, one past the last character. The read answers 0 and leaves a
  // diagnostic.
  EXPECT_EQ(t.GetAt(12), 0);
  EXPECT_NE(take(KyDiag::kOther).find(L"CString::GetAt: index 12 outside 0..11"),
            std::wstring::npos);
}

TEST_F(WinShims, CStringArrayHoldsCopies) {
  CStringArray a;
  CString first(L"a.tmp");
  EXPECT_EQ(a.Add(first), 0);
  EXPECT_EQ(a.Add(L"b.tmp"), 1);
  // Changing the source after Add must not reach the stored element.
  first = L"changed";
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a.GetAt(0), L"a.tmp");
  EXPECT_EQ(a[1], L"b.tmp");
  // Reading past the end gives an empty string and exactly one diagnostic.
  EXPECT_EQ(a.GetAt(2), L"");
  EXPECT_EQ(KyHostDiagnostics::get().take(KyDiag::kOther).size(), 1u);
  // Removing an element moves the later ones down, so "b.tmp" is now at index 0.
  a.RemoveAt(0);
  EXPECT_EQ(a.GetAt(0), L"b.tmp");
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
}

TEST_F(WinShims, ExtensionModulesJoinAndLeaveTheChain) {
  HINSTANCE h = kyHostModuleHandleOf(reinterpret_cast<void*>(&fileNameOf));
  AFX_EXTENSION_MODULE ext, other;
  // A null module is refused and leaves the state uninitialised, so a later call with a real
  // handle can still succeed.
  EXPECT_FALSE(AfxInitExtensionModule(ext, nullptr));
  EXPECT_FALSE(ext.bInitialized);
  ASSERT_TRUE(AfxInitExtensionModule(ext, h));
  EXPECT_TRUE(ext.bInitialized);
  EXPECT_EQ(ext.hModule, h);
  EXPECT_EQ(ext.hResource, h);
  EXPECT_TRUE(AfxInitExtensionModule(ext, nullptr));  // already done: nothing changes
  EXPECT_EQ(ext.hModule, h);
  AfxInitExtensionModule(other, h);

  // Constructing the object is what joins it to the chain. The test keeps no pointer to the second
  // one and deletes neither: they leave through AfxTermExtensionModule.
  auto* lib = new CDynLinkLibrary(ext);
  new CDynLinkLibrary(other);
  EXPECT_EQ(lib->m_hResource, h);
  EXPECT_EQ(kyHostDynLinkLibraries().size(), 2u);
  // Without the flag only the entry made from ext leaves, although both states share one module
  // handle.
  AfxTermExtensionModule(ext);
  ASSERT_EQ(kyHostDynLinkLibraries().size(), 1u);
  EXPECT_EQ(kyHostDynLinkLibraries()[0]->state(), &other);
  // With TRUE the entry of the other state goes too, even though ext is the one passed.
  AfxTermExtensionModule(ext, TRUE);
  EXPECT_TRUE(kyHostDynLinkLibraries().empty());
}

TEST(WinAtomics, InterlockedCountsAndAnswersTheNewValue) {
  long n = 0;
  EXPECT_EQ(InterlockedIncrement(&n), 1);
  EXPECT_EQ(InterlockedIncrement(&n), 2);
  EXPECT_EQ(InterlockedDecrement(&n), 1);
  EXPECT_EQ(n, 1);
}

// ---- The component layer ------------------------------------------------------------------

constexpr CLSID kClsid = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from kClsid in the last byte alone, so a lookup that compared less than the whole id
// would confuse the two.
constexpr CLSID kOtherClsid = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 9}};

// A minimal counted object that deletes itself when its last reference goes. It answers to
// IUnknown and nothing else.
struct Counter final : IUnknown {
  HRESULT QueryInterface(REFIID riid, void** object) override {
    *object = riid == IID_IUnknown ? this : nullptr;
    // The out pointer is already null at this point, and no reference is taken on failure.
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone after the delete.
    ULONG r = --refs;
    if (!r) delete this;
    return r;
  }
  // Starts at 1: whoever creates the object holds the first reference.
  ULONG refs = 1;
};

// The creator function for the object map. On success the count goes 1, 2, 1, which leaves the
// caller the only reference. If the interface is refused it goes from 1 to 0 and the object is
// freed here.
HRESULT makeCounter(IUnknown*, REFIID riid, void** object) {
  auto* c = new Counter();
  HRESULT hr = c->QueryInterface(riid, object);
  c->Release();
  return hr;
}

// Counts the calls and still forwards them, so the module's real lock count, which decides
// unloading, keeps working.
struct CountingModule : CComModule {
  LONG Lock() override {
    ++locks;
    return CComModule::Lock();
  }
  LONG Unlock() override {
    ++unlocks;
    return CComModule::Unlock();
  }
  int locks = 0, unlocks = 0;
};

// Failure is the top bit: 0x80004005 is negative as a signed 32-bit value. S_FALSE is not negative
// and so counts as success, though it means "no".
TEST(MiniCom, ResultCodesAreNegativeOnFailure) {
  EXPECT_TRUE(FAILED(E_NOTIMPL));
  EXPECT_TRUE(FAILED(CLASS_E_CLASSNOTAVAILABLE));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(static_cast<std::uint32_t>(E_FAIL), 0x80004005u);
}

TEST(MiniCom, ClassFactoryServesOneClassAndLocksTheModule) {
  const _ATL_OBJMAP_ENTRY map[] = {{&kClsid, makeCounter}, {nullptr, nullptr}};
  CountingModule module;
  ASSERT_EQ(module.Init(map, nullptr), S_OK);

  // Starts as a non-null value so that the check below can tell that a failed lookup clears it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(ATL::kyAtlDllGetClassObject(module, kOtherClsid, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  // The class is found this time, but its factory does not offer the interface asked for, hence a
  // different error.
  EXPECT_EQ(module.GetClassObject(kClsid, kClsid, &object), E_NOINTERFACE);
  ASSERT_EQ(ATL::kyAtlDllGetClassObject(module, kClsid, IID_IClassFactory, &object), S_OK);
  auto* factory = static_cast<IClassFactory*>(object);

  // Locks add up: two calls need two unlocks before the module may be unloaded.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(module.locks, 2);
  EXPECT_EQ(module.GetLockCount(), 2);
  EXPECT_EQ(ATL::kyAtlDllCanUnloadNow(module), S_FALSE);
  factory->LockServer(FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(module.unlocks, 2);
  EXPECT_EQ(ATL::kyAtlDllCanUnloadNow(module), S_OK);

  // This one lives on the stack, so its count must never reach zero, or it would delete itself.
  // Aggregation is refused and its first reference stays.
  Counter outer;
  void* made = nullptr;
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &made), CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &made), S_OK);
  ASSERT_NE(made, nullptr);
  // An answer of 0 shows that creation left exactly one reference, the caller's.
  EXPECT_EQ(static_cast<IUnknown*>(made)->Release(), 0u);  // the sanitizer sees it freed
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  // The reference from the class lookup was the factory's last one.
  EXPECT_EQ(factory->Release(), 0u);

  // After Term the class that was served above is no longer found.
  module.Term();
  EXPECT_EQ(module.GetClassObject(kClsid, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
}

// An entry with a null creator still yields a factory. The refusal comes only when an instance is
// asked for, and the out pointer stays null.
TEST(MiniCom, ClassWithoutCreatorRefusesInstances) {
  const _ATL_OBJMAP_ENTRY map[] = {{&kClsid, nullptr}};
  CComModule module;
  module.Init(map, nullptr);
  void* object = nullptr;
  ASSERT_EQ(module.GetClassObject(kClsid, IID_IUnknown, &object), S_OK);
  // The object was asked for as IUnknown, so the untyped pointer is turned back into that type
  // first and only then into the factory interface.
  auto* factory = static_cast<IClassFactory*>(static_cast<IUnknown*>(object));
  void* made = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &made), E_NOTIMPL);
  EXPECT_EQ(made, nullptr);
  factory->Release();
}

}  // namespace
