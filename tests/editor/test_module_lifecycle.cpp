// Unloading the module, refusing to, quitting with editor state, a missing resource module and
// the module's COM self-load. Each case runs in a process of its own.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ky/kyatl.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "ky/kydi.h"
#include "ky/kyut.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhostui.h"
#include "kyhost/kyrxctl.h"

#include "module_test_support.h"

namespace {

// Looks from the host's side for each kind of registration the module makes: its command group,
// its service, its classes and its dialog context. The checks are EXPECTs, so one run reports
// every leftover, and a class that stayed behind is named in the message.
void expectModuleGone() {
  EXPECT_TRUE(kyedHostCommandsOf(kyedRegCmds(), kGroup).empty());
  EXPECT_FALSE(kyrxServiceIsRegistered(kService));
  for (const auto& cls : moduleClasses()) EXPECT_EQ(classNamed(cls.first), nullptr) << cls.first;
  EXPECT_EQ(KyDiContextManager::getContext(L"BLOCKEDITOR", false), nullptr);
}

std::string modulePath() {
  return std::string(KY_TEST_BIN_DIR) + "/KyAuthEnviron.kyx";
}

}  // namespace

class ModuleLifecycle : public HostSession {};

TEST_F(ModuleLifecycle, UnloadWithoutEditorStateRemovesEverythingAndUnmaps) {
  ASSERT_TRUE(loadModule());
  // Copied while the module record still exists, because the dlopen check needs the path after the
  // unload.
  const std::string path = moduleRecord()->path;
  ASSERT_TRUE(kyrxUnloadModule(kModuleName));
  expectModuleGone();
  EXPECT_FALSE(kyrxHostIsModuleLoaded(L"KyParameter.kcx"));
  EXPECT_TRUE(doc()->inputPointManager()->inputContextReactors().empty());
  EXPECT_TRUE(takeDiagnostics(KyDiag::kModuleLeak).empty());
  // RTLD_NOLOAD maps nothing. It only returns a handle when the library is already resident, so
  // null proves that the last reference to it is gone.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

  // The mark limits the search to what this one command prints. Finding the module's own refusal
  // there would mean its command handler still ran after the unload.
  const size_t before = mark();
  type(L"BCLOSE\n");
  const std::wstring refusal =
      kyFormat(res(KyAeRes::kStrNotInBlockEditor).c_str(), res(KyAeRes::kCmdBClose).c_str());
  EXPECT_EQ(since(before).find(refusal), std::wstring::npos);
}

TEST_F(ModuleLifecycle, UnloadIsRefusedWhileADocumentHasEditorState) {
  ASSERT_TRUE(loadModule());
  // Asking for the environment is what gives the document editor state, so this line is the setup
  // for the refusal and not just a lookup.
  KyAeEnvironment* env = environmentOf(doc());
  ASSERT_NE(env, nullptr);
  EXPECT_FALSE(kyrxUnloadModule(kModuleName));
  EXPECT_TRUE(kyrxHostIsModuleLoaded(kModuleName));
  EXPECT_TRUE(kyrxServiceIsRegistered(kService));
  EXPECT_EQ(kyedHostCommandsOf(kyedRegCmds(), kGroup).size(), expectedCommands().size());
  // The refusal has to come before any teardown: the document must still answer with the record it
  // had, next to the full command table and the service.
  EXPECT_EQ(environmentOf(doc()), env);
}

TEST_F(ModuleLifecycle, PreQuitWithEditorStateTearsDownAndLeavesNoMonitorsBehind) {
  ASSERT_TRUE(loadModule());
  ASSERT_NE(environmentOf(doc()), nullptr);
  // Both lists are counted while they are filled, so that finding them empty after the message
  // shows a removal and not a registration that never happened.
  EXPECT_EQ(doc()->inputPointManager()->inputContextReactors().size(), 1u);
  EXPECT_EQ(doc()->inputPointManager()->pointMonitors().size(), 1u);
  // Message 13 is the pre-quit. Unlike an unload request it is not refused while a document has
  // editor state; it takes that state down along with the registrations.
  EXPECT_EQ(kyrxHostSendMessage(kModuleName, 13), 0);
  expectModuleGone();
  EXPECT_TRUE(doc()->inputPointManager()->inputContextReactors().empty());
  EXPECT_TRUE(doc()->inputPointManager()->pointMonitors().empty());
  EXPECT_TRUE(doc()->inputPointManager()->subSelectFilters().empty());
  // A second pre-quit finds nothing left to do.
  EXPECT_EQ(kyrxHostSendMessage(kModuleName, 13), 0);
}

TEST_F(ModuleLifecycle, AMissingResourceModuleIsFatalAndMakesNothing) {
  // The module alone in a folder of its own, beside a resource module that cannot be loaded.
  namespace fs = std::filesystem;
  const fs::path& dir = scratch().path();
  fs::copy_file(modulePath(), dir / "KyAuthEnviron.kyx", fs::copy_options::overwrite_existing);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load. The file exists, so the load fails on its content and not on a missing name.
  std::ofstream(dir / "KyAuthEnvironRes.dll") << "not a library";

  // Boxes shown so far. Exactly one more may appear, which also makes back() below the box of this
  // load.
  const size_t shown = KyHostUi::get().mark();
  const std::wstring path = kyutFromUtf8((dir / "KyAuthEnviron.kyx").string());
  EXPECT_FALSE(kyrxLoadModule(path.c_str(), false));
  ASSERT_EQ(KyHostUi::get().log().size(), shown + 1);
  const KyHostUi::Shown& box = KyHostUi::get().log().back();
  EXPECT_EQ(box.name, L"AfxMessageBox");
  EXPECT_EQ(box.icon, static_cast<int>(MB_ICONERROR));
  const std::wstring prefix = L"FATAL ERROR: Unable to load file 'KyAuthEnvironRes.dll'. ";
  const std::wstring suffix = L".\nPress OK to abort.";
  // Only the fixed ends are compared, as the loader's reason stands between them. The strict
  // comparison demands that this reason is not empty, and it keeps the size subtraction below from
  // wrapping around on a short text.
  ASSERT_GT(box.text.size(), prefix.size() + suffix.size());
  EXPECT_EQ(box.text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(box.text.substr(box.text.size() - suffix.size()), suffix);

  expectModuleGone();
  EXPECT_FALSE(kyrxHostIsModuleLoaded(L"KyParameter.kcx"));
  EXPECT_TRUE(takeDiagnostics(KyDiag::kModuleLeak).empty());
}

namespace {
// Stands in for the parameters module, to see what the module's COM lock does to undo
// recording while the host loads the module.
bool g_recordingDuringLoad = true;
// Runs inside the host's load of the module. The flag starts as true, so a probe that is never
// called fails the later check instead of passing it unnoticed.
extern "C" int probeEntry(int msg, void*) {
  if (msg == KyRx::kInitAppMsg)
    g_recordingDuringLoad =
        kydbHostUndoController(kydbHostApplicationServices()->workingDatabase())->isRecording();
  return 0;
}
}  // namespace

TEST_F(ModuleLifecycle, ComLocksLoadTheModuleByItsOwnPathAndTheLastUnlockUnloadsIt) {
  // The probe takes over the name under which the module loads its parameters module. It has to be
  // in place before the first lock, since that lock triggers the load.
  kyrxHostRemoveStaticModule(L"KyParameter.kcx");
  KyStaticModule probe;
  probe.name = L"KyParameter.kcx";
  probe.entry = &probeEntry;
  kyrxHostAddStaticModule(probe);

  // Opened behind the host's back, so the host does not count the module as loaded yet. This
  // handle also keeps the code mapped after the last unlock, when canUnloadNow and the factory are
  // still called.
  void* lib = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr);
  auto getClassObject =
      reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(lib, "DllGetClassObject"));
  auto canUnloadNow = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllCanUnloadNow"));
  auto clsid = reinterpret_cast<const CLSID*>(dlsym(lib, "CLSID_KyParamConstListDlgLaunch"));
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnloadNow, nullptr);
  ASSERT_NE(clsid, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  ASSERT_NE(factory, nullptr);
  IUnknown* object = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
            E_NOTIMPL);
  EXPECT_EQ(object, nullptr);

  EXPECT_FALSE(kyrxHostIsModuleLoaded(kModuleName));
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  ASSERT_NE(moduleRecord(), nullptr);
  EXPECT_TRUE(kyrxServiceIsRegistered(kService));
  // Recording was off while the module loaded and, as the next line checks, is on again once the
  // lock returns.
  EXPECT_FALSE(g_recordingDuringLoad);
  EXPECT_TRUE(kydbHostUndoController(db())->isRecording());
  EXPECT_EQ(canUnloadNow(), S_FALSE);

  // Locks are counted, loads are not: with two locks held the load count stays 1. The first unlock
  // leaves one lock and a loaded module, the second leaves none and unloads it.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(moduleRecord()->loadCount, 1);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_TRUE(kyrxHostIsModuleLoaded(kModuleName));
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_FALSE(kyrxHostIsModuleLoaded(kModuleName));
  expectModuleGone();
  // The factory is still held here, so a live factory alone does not keep the library in use; only
  // the locks do.
  EXPECT_EQ(canUnloadNow(), S_OK);
  EXPECT_TRUE(takeDiagnostics(KyDiag::kModuleLeak).empty());

  // The factory's code lives in the library, so it must be released before the handle is closed.
  factory->Release();
  dlclose(lib);
}

TEST_F(ModuleLifecycle, ComLockKeepsUndoRecordingOffWhenItWasOff) {
  void* lib = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr);
  auto getClassObject =
      reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(lib, "DllGetClassObject"));
  auto clsid = reinterpret_cast<const CLSID*>(dlsym(lib, "CLSID_KyParamConstListDlgLaunch"));
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(clsid, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);

  // The lock has to put back the state it found. Simply switching recording on after the load
  // would pass the previous test and fail this one.
  kydbHostUndoController(db())->setRecording(false);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_TRUE(kyrxHostIsModuleLoaded(kModuleName));
  EXPECT_FALSE(kydbHostUndoController(db())->isRecording());
  kydbHostUndoController(db())->setRecording(true);

  // With editor state the unload is refused: the module stays loaded, and a later unlock may
  // try again.
  ASSERT_NE(environmentOf(doc()), nullptr);
  // The unlock answers S_OK even though the unload is refused, so a caller cannot tell from the
  // result whether the module is gone.
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_TRUE(kyrxHostIsModuleLoaded(kModuleName));
  factory->Release();
  dlclose(lib);  // the host's own handle keeps the library until it quits
}
