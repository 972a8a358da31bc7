// The dynamic linker with small real modules: messages, counts, refusals, leaks, unmapping,
// name rules and the search path.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ky/kydi.h"
#include "ky/kyrx.h"
#include "kyhost/kymodulecall.h"
#include "kyhost/kyrxctl.h"
#include "drawing.h"
#include "fresh_host.h"
#include "kyhost/kyrxprint.h"

namespace fs = std::filesystem;

namespace {

// Drives the dynamic linker with small real libraries and with built-in entry functions, then
// compares what it prints, what it logs and what is still mapped in the process. The fixture
// starts a fresh host for each test and sends printed lines through capture into gPrinted, which
// outlives a test and is therefore emptied in SetUp. The entry functions write lines beginning
// with KyTest to the host event log, and messages() filters on that prefix to recover the order in
// which messages arrived. Library tests reach into the loaded module through symbol(), which needs
// the module's service to be registered.
std::vector<std::wstring> gPrinted;
void capture(const std::wstring& line) {
  gPrinted.push_back(line);
}

// Registers itself as unloadable on the init message. Without that step the linker refuses to
// unload it, which is the case stubbornEntry provides.
int staticEntry(int msg, void* appId) {
  kyHostEvent(L"KyTestStatic message " + std::to_wstring(msg));
  if (msg == KyRx::kInitAppMsg) kyrxDynamicLinker()->registerUnloadable(appId);
  return KyRx::kRetOK;
}

// Answers kRetOK to every message but never calls registerUnloadable, so a refused unload can only
// come from the missing registration and not from the module's answer.
int stubbornEntry(int msg, void*) {
  kyHostEvent(L"KyTestStubborn message " + std::to_wstring(msg));
  return KyRx::kRetOK;
}

int answer42() {
  return 42;
}

// A built-in module with a service of its own and a symbol table.
int serviceEntry(int msg, void* appId) {
  if (msg == KyRx::kInitAppMsg) {
    kyrxDynamicLinker()->registerUnloadable(appId);
    // Registering while the init message is being handled is what ties the service to this module:
    // its owner() is then the module, whereas a service registered outside any initialisation has
    // a null owner.
    kyrxRegisterService(L"KYTESTSERVICE");
  } else if (msg == KyRx::kUnloadAppMsg || msg == KyRx::kPreQuitMsg) {
    // Both ways out need this, because quitting sends kPreQuitMsg instead of kUnloadAppMsg.
    // remove() gives the service up to the caller, so it is deleted here, and deleting null does
    // nothing if the name is already gone.
    delete kyrxServiceDictionary()->remove(L"KYTESTSERVICE");
  }
  return KyRx::kRetOK;
}

class Linker : public FreshHost {
 protected:
  void SetUp() override {
    FreshHost::SetUp();
    gPrinted.clear();
    // Set once the host has started, so gPrinted holds only lines printed from here on.
    kyrxSetPrintHook(capture);
    plainPath = binDir() + "/KyTestPlain.kyx";
  }
  void TearDown() override {
    // The hook is taken off before the base class quits the host, so lines printed while quitting
    // do not reach gPrinted.
    kyrxSetPrintHook(nullptr);
    // The base quits the host and then fails the test if a diagnostic is left. A test that has
    // called kyHostQuit itself therefore quits twice, and must take out the diagnostics it
    // provoked.
    FreshHost::TearDown();
  }
  // Asks whether the library is in the process without bringing it in: RTLD_NOLOAD makes dlopen
  // answer a handle only for a library that is already loaded.
  static bool mapped(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // A successful probe adds a reference of its own. If it were kept, the library would stay
    // mapped after the linker closed it and the later unmapping checks would fail.
    if (h) dlclose(h);
    return h != nullptr;
  }
  // Event-log lines of the test modules, in order.
  static std::vector<std::wstring> messages() {
    std::vector<std::wstring> v;
    // rfind with position 0 can only match at the start of the line, so this is a prefix test that
    // drops the lines of other modules.
    for (auto& l : KyHostEventLog::get().lines())
      if (l.rfind(L"KyTest", 0) == 0) v.push_back(l);
    return v;
  }
  // Looks for one whole line anywhere in the linker log, so it proves presence but not order.
  static bool logged(const std::wstring& line) {
    auto& log = kyrxHostLinkerLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // Finds an exported symbol through the service name KYTESTPLAIN, so it works for renamed copies
  // of the plain module too, but only while that service is registered. The cast is unchecked: F
  // must match the real signature, and the pointer must not be called once the library is
  // unmapped.
  template <class F>
  static F symbol(const char* name) {
    return reinterpret_cast<F>(kyrxDynamicLinker()->getSymbolAddress(L"KYTESTPLAIN", name));
  }
  std::string plainPath;
};

using Lines = std::vector<std::wstring>;

TEST_F(Linker, MessagesComeInOrderAndTheLibraryReallyUnloads) {
  // The second argument asks for printed messages: true leaves the "loaded" line expected below,
  // while tests that pass false expect no line from a successful load.
  ASSERT_TRUE(kyrxLoadModule(L"KyTestPlain.kyx", true));
  EXPECT_TRUE(kyrxServiceIsRegistered(L"KYTESTPLAIN"));
  EXPECT_TRUE(mapped(plainPath));
  ASSERT_TRUE(kyrxUnloadModule(L"KyTestPlain.kyx"));

  // Message 1 is the init message sent by the load and message 2 the unload message.
  EXPECT_EQ(messages(), (Lines{L"KyTestPlain message 1", L"KyTestPlain message 2"}));
  EXPECT_FALSE(kyrxHostIsModuleLoaded(L"KyTestPlain.kyx"));
  EXPECT_FALSE(kyrxServiceIsRegistered(L"KYTESTPLAIN"));
  EXPECT_FALSE(mapped(plainPath));
  EXPECT_EQ(gPrinted, (Lines{L"KyTestPlain.kyx loaded."}));
  for (const wchar_t* line :
       {L"load KyTestPlain.kyx", L"message 1 KyTestPlain.kyx -> 0",
        L"message 2 KyTestPlain.kyx -> 0", L"unload KyTestPlain.kyx", L"close KyTestPlain.kyx"})
    EXPECT_TRUE(logged(line)) << kyutToUtf8(line);
}

// Loading Plain and then Static must give the pre-quit message, 13, to Static first and Plain
// last, so a module hears it while those loaded before it are still there.
TEST_F(Linker, QuitSendsPreQuitInReverseLoadOrderThenCloses) {
  kyrxHostAddStaticModule({L"KyTestStatic.kcx", staticEntry, {}});
  ASSERT_TRUE(kyrxLoadModule(L"KyTestPlain.kyx", false));
  ASSERT_TRUE(kyrxLoadModule(L"KyTestStatic.kcx", false));
  kyHostQuit();
  // Message 2 is absent: on quit a module gets 13 in place of the unload message, so its cleanup
  // has to answer to both.
  EXPECT_EQ(messages(), (Lines{L"KyTestPlain message 1", L"KyTestStatic message 1",
                               L"KyTestStatic message 13", L"KyTestPlain message 13"}));
  EXPECT_FALSE(mapped(plainPath));
}

TEST_F(Linker, RefusedUnloadKeepsEverything) {
  ASSERT_TRUE(kyrxLoadModule(L"KyTestPlain.kyx", false));
  auto refuse = symbol<void (*)(int)>("kyTestRefuseUnload");
  ASSERT_NE(refuse, nullptr);
  // From now on the module answers the unload message with a refusal, which shows up as "answer 3"
  // in the printed line.
  refuse(1);
  EXPECT_FALSE(kyrxHostUnloadModule(L"KyTestPlain.kyx", true));
  EXPECT_TRUE(kyrxHostIsModuleLoaded(L"KyTestPlain.kyx"));
  // A refused unload must not use up the load, or the count would drop to 0 with the module still
  // in place.
  EXPECT_EQ(kyrxHostModule(L"KyTestPlain.kyx")->loadCount, 1);
  EXPECT_TRUE(kyrxServiceIsRegistered(L"KYTESTPLAIN"));
  EXPECT_TRUE(mapped(plainPath));
  EXPECT_EQ(gPrinted, (Lines{L"unload KyTestPlain.kyx refused: answer 3"}));

  // The pointer fetched earlier is still good because the refused unload left the library mapped.
  refuse(0);
  EXPECT_TRUE(kyrxUnloadModule(L"KyTestPlain.kyx"));
  // Message 2 appears twice because the refused attempt also reached the module; only the second
  // one was accepted.
  EXPECT_EQ(messages(),
            (Lines{L"KyTestPlain message 1", L"KyTestPlain message 2", L"KyTestPlain message 2"}));
  EXPECT_FALSE(mapped(plainPath));
}

TEST_F(Linker, SecondLoadByAnyNameOnlyCounts) {
  kytest::ScratchDir scratch("kylinker");
  const fs::path& dir = scratch.path();
  // The link has another stem, so a comparison of names cannot match it; the linker has to
  // recognise the file behind it.
  fs::create_symlink(plainPath, dir / "Elsewhere.kyx");
  const std::wstring second[] = {
      L"KyTestPlain.kyx",
      L"KYTESTPLAIN.KYX",
      L"KyTestPlain.dll",  // same stem
      kyutFromUtf8(plainPath),
      kyutFromUtf8((dir / "Elsewhere.kyx").string()),  // same file through a link
  };
  for (const std::wstring& name : second) {
    SCOPED_TRACE(kyutToUtf8(name));
    // Each round starts with an empty event log, so messages() shows this name's round alone.
    KyHostEventLog::get().clear();
    ASSERT_TRUE(kyrxLoadModule(L"KyTestPlain.kyx", false));
    ASSERT_TRUE(kyrxLoadModule(name.c_str(), false));
    // The first load sets the count to 1 and the second raises it to 2. The first unload brings it
    // back to 1 without a message, and only the last one sends message 2.
    EXPECT_EQ(kyrxHostModule(L"KyTestPlain.kyx")->loadCount, 2);
    EXPECT_TRUE(kyrxUnloadModule(name.c_str()));
    EXPECT_TRUE(kyrxHostIsModuleLoaded(L"KyTestPlain.kyx"));
    EXPECT_EQ(messages(), (Lines{L"KyTestPlain message 1"}));
    EXPECT_TRUE(kyrxUnloadModule(L"KyTestPlain.kyx"));
    EXPECT_EQ(messages(), (Lines{L"KyTestPlain message 1", L"KyTestPlain message 2"}));
  }
}

TEST_F(Linker, UnloadFromInsideTheModuleIsDeferredUntilTheCallReturns) {
  ASSERT_TRUE(kyrxLoadModule(L"KyTestPlain.kyx", false));
  auto unloadSelf = symbol<int (*)(const char*)>("kyTestUnloadSelf");
  ASSERT_NE(unloadSelf, nullptr);
  {
    // While this guard lives the host counts as being inside a module call, so the library is not
    // closed yet. Closing it at once would unmap the code that unloadSelf still has to return to.
    KyHostModuleCall call;
    EXPECT_EQ(unloadSelf(plainPath.c_str()), 2);  // unloaded, still mapped while it runs
    EXPECT_FALSE(kyrxHostIsModuleLoaded(L"KyTestPlain.kyx"));
    EXPECT_TRUE(mapped(plainPath));
  }
  // The guard's end brings the depth back to 0, and that is when the postponed close happens.
  EXPECT_EQ(kyrxModuleCallDepth(), 0);
  EXPECT_FALSE(mapped(plainPath));
}

TEST_F(Linker, RegistrationsLeftBehindAreReported) {
  ASSERT_TRUE(kyrxLoadModule(L"KyTestLeaky.kyx", false));
  EXPECT_NE(KyDiContextManager::getContext(L"KYTESTLEAKY"), nullptr);
  // Leftovers do not block an unload: it succeeds, and they are reported as diagnostics.
  ASSERT_TRUE(kyrxUnloadModule(L"KyTestLeaky.kyx"));
  // Taking the leak texts out is also what lets the test pass, since TearDown fails on a
  // diagnostic that remains.
  std::wstring leaks = take(KyDiag::kModuleLeak);
  EXPECT_NE(leaks.find(L"KyTestLeaky.kyx: class KyTestLeakyClass left in ClassDictionary"),
            std::wstring::npos)
      << kyutToUtf8(leaks);
  EXPECT_NE(leaks.find(L"KyTestLeaky.kyx: service KYTESTLEAKY left in ServiceDictionary"),
            std::wstring::npos);
  EXPECT_NE(leaks.find(L"KyTestLeaky.kyx: dynamic-input context KYTESTLEAKY left"),
            std::wstring::npos);
  // The context's code is gone with the library, so the host no longer offers it.
  EXPECT_EQ(KyDiContextManager::getContext(L"KYTESTLEAKY"), nullptr);
}

TEST_F(Linker, ModulesStillLoadedAtQuitAreCheckedToo) {
  ASSERT_TRUE(kyrxLoadModule(L"KyTestLeaky.kyx", false));
  kyHostQuit();
  // The three are the class, the service and the dynamic-input context, as after an explicit
  // unload. Diagnostics outlive the quit, so they can still be read here.
  EXPECT_EQ(KyHostDiagnostics::get().take(KyDiag::kModuleLeak).size(), 3u);
  EXPECT_FALSE(mapped(binDir() + "/KyTestLeaky.kyx"));
}

TEST_F(Linker, FailedInitialisationReportsLeaksAndCloses) {
  EXPECT_FALSE(kyrxLoadModule(L"KyTestFailInit.kyx", true));
  EXPECT_FALSE(kyrxHostIsModuleLoaded(L"KyTestFailInit.kyx"));
  EXPECT_FALSE(mapped(binDir() + "/KyTestFailInit.kyx"));
  EXPECT_EQ(gPrinted, (Lines{L"Unable to load KyTestFailInit.kyx: its initialisation failed."}));
  // The service was registered before the initialisation failed, and the module gets no chance to
  // be unloaded later, so the leak check has to run on this path as well.
  EXPECT_EQ(take(KyDiag::kModuleLeak),
            L"KyTestFailInit.kyx: service KYTESTFAILINIT left in ServiceDictionary\n");
}

TEST_F(Linker, StaticModulesByStemAndNamesWithoutCase) {
  // Neither the case nor the extension matches KyParameter.kcx; the stem alone finds it.
  ASSERT_TRUE(kyrxLoadModule(L"kyparameter.KYX", false));
  EXPECT_TRUE(kyrxHostIsModuleLoaded(L"KyParameter.kcx"));
  EXPECT_TRUE(kyrxUnloadModule(L"KYPARAMETER.kcx"));
  EXPECT_FALSE(kyrxHostIsModuleLoaded(L"KyParameter.kcx"));

  kyrxHostAddStaticModule({L"KyTestStatic.kcx", staticEntry, {}});
  EXPECT_TRUE(kyrxLoadModule(L"KyTestStatic.kyx", false));
  EXPECT_TRUE(kyrxUnloadModule(L"kyteststatic.kcx"));
  // With its table entry gone the name can only be looked up as a file, and there is none, hence
  // the "cannot be found" text below.
  kyrxHostRemoveStaticModule(L"KyTestStatic.kcx");
  EXPECT_FALSE(kyrxHostLoadModule(L"KyTestStatic.kcx", true));
  EXPECT_EQ(gPrinted.back(), L"Unable to load KyTestStatic.kcx: the module cannot be found.");

  ASSERT_TRUE(kyrxLoadModule(L"kytestplain.KYX", false));
  // The module keeps the spelling of its file, not the one used in the request.
  EXPECT_EQ(kyrxHostModule(L"KyTestPlain.kyx")->name, L"KyTestPlain.kyx");
  EXPECT_EQ(messages(), (Lines{L"KyTestStatic message 1", L"KyTestStatic message 2",
                               L"KyTestPlain message 1"}));
}

TEST_F(Linker, SymbolsOfABuiltInModuleComeFromItsTable) {
  kyrxHostAddStaticModule(
      {L"KyTestService.kcx", serviceEntry, {{"answer42", reinterpret_cast<void*>(&answer42)}}});
  ASSERT_TRUE(kyrxLoadModule(L"KyTestService.kcx", false));
  auto* service = static_cast<KyRxService*>(kyrxServiceDictionary()->at(L"KYTESTSERVICE"));
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->owner(), kyrxHostModule(L"KyTestService.kcx"));
  // The key is the service name, not the module's file name. A built-in module has no library to
  // ask, so the answer comes from the name and address pairs given when it was added.
  auto fn = reinterpret_cast<int (*)()>(
      kyrxDynamicLinker()->getSymbolAddress(L"KYTESTSERVICE", "answer42"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  EXPECT_EQ(kyrxDynamicLinker()->getSymbolAddress(L"KYTESTSERVICE", "other"), nullptr);
  EXPECT_TRUE(kyrxUnloadModule(L"KyTestService.kcx"));
  EXPECT_FALSE(kyrxServiceIsRegistered(L"KYTESTSERVICE"));
}

TEST_F(Linker, AModuleAskingFindsModulesBesideItself) {
  kytest::ScratchDir scratch("kylinker-beside");
  const fs::path& dir = scratch.path();
  fs::copy_file(plainPath, dir / "KyTestAsker.kyx");
  fs::copy_file(plainPath, dir / "KyTestNeighbour.kyx");
  EXPECT_FALSE(kyrxLoadModule(L"KyTestNeighbour.kyx", false));  // not in the host's search path
  // The asker is a copy of the plain module and registers the same service name, which is why
  // symbol() finds its functions below.
  ASSERT_TRUE(kyrxLoadModule(kyutFromUtf8((dir / "KyTestAsker.kyx").string()).c_str(), false));
  auto ask = symbol<bool (*)(const wchar_t*)>("kyTestLoadModule");
  ASSERT_NE(ask, nullptr);
  // The same name failed when the host asked for it. Now the request comes from code inside
  // KyTestAsker.kyx, so the folder of that file is searched too, again without regard to case.
  EXPECT_TRUE(ask(L"kytestneighbour.kyx"));
  KyRxModule* neighbour = kyrxHostModule(L"KyTestNeighbour.kyx");
  ASSERT_NE(neighbour, nullptr);
  // The linker stores the resolved path, so the expected one is made canonical in case the scratch
  // folder is reached through a link.
  EXPECT_EQ(neighbour->path, fs::canonical(dir / "KyTestNeighbour.kyx").string());
  EXPECT_TRUE(kyrxUnloadModule(L"KyTestNeighbour.kyx"));
  EXPECT_TRUE(kyrxUnloadModule(L"KyTestAsker.kyx"));
}

TEST_F(Linker, ModuleThatNeverRegisteredUnloadableStays) {
  kyrxHostAddStaticModule({L"KyTestStubborn.kcx", stubbornEntry, {}});
  ASSERT_TRUE(kyrxLoadModule(L"KyTestStubborn.kcx", false));
  EXPECT_FALSE(kyrxHostUnloadModule(L"KyTestStubborn.kcx", true));
  EXPECT_TRUE(kyrxHostIsModuleLoaded(L"KyTestStubborn.kcx"));
  EXPECT_EQ(gPrinted, (Lines{L"unload KyTestStubborn.kcx refused: not unloadable"}));
  // Message 2 is missing, so the refusal is decided before the module is asked.
  EXPECT_EQ(messages(), (Lines{L"KyTestStubborn message 1"}));
}

TEST_F(Linker, ModulesThatCannotLoadAnswerFalseWithTheReason) {
  kytest::ScratchDir scratch("kylinker-bad");
  const fs::path& dir = scratch.path();
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before the linker opens it.
  std::ofstream(dir / "Garbage.kyx") << "not a library";
  struct Case {
    std::wstring name;
    std::wstring said;  // the start of the printed reason
  } cases[] = {
      {L"NoSuchModule.kyx", L"Unable to load NoSuchModule.kyx: the module cannot be found."},
      {L"/nonexistent/Gone.kyx", L"Unable to load /nonexistent/Gone.kyx: the file does not exist."},
      {L"", L"load refused: no module name"},
      {binPath("KyTestBadVersion.kyx"), L"Unable to load " + binPath("KyTestBadVersion.kyx") +
                                            L": it was built for interface version 42"},
      {binPath("libkyhost.so"),
       L"Unable to load " + binPath("libkyhost.so") + L": it is not a module of this host"},
      {kyutFromUtf8((dir / "Garbage.kyx").string()),
       L"Unable to load " + kyutFromUtf8((dir / "Garbage.kyx").string()) + L": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kyutToUtf8(c.name));
    gPrinted.clear();
    EXPECT_FALSE(kyrxHostLoadModule(c.name.c_str(), true));
    ASSERT_EQ(gPrinted.size(), 1u);
    // Only the start is compared, because some reasons carry more text: the Garbage case fixes
    // nothing after the colon.
    EXPECT_EQ(gPrinted[0].rfind(c.said, 0), 0u) << kyutToUtf8(gPrinted[0]);
    EXPECT_GT(gPrinted[0].size(), c.said.size() - 1);
  }
  EXPECT_EQ(messages(), Lines{});
}

TEST_F(Linker, NeverLoadsFromTheCurrentDirectory) {
  kytest::ScratchDir scratch("kylinker-cwd");
  const fs::path& dir = scratch.path();
  fs::copy_file(plainPath, dir / "KyTestCwdOnly.kyx");
  fs::path before = fs::current_path();
  fs::current_path(dir);
  // Both entries could be read as the current directory, so a linker that simply joined folder and
  // name would find the copy.
  kyHostOptions().modulePath = {".", ""};
  EXPECT_FALSE(kyrxLoadModule(L"KyTestCwdOnly.kyx", false));
  // The file itself is a sound module: named by its path, it loads.
  EXPECT_TRUE(kyrxLoadModule(L"./KyTestCwdOnly.kyx", false));
  EXPECT_TRUE(kyrxUnloadModule(L"KyTestCwdOnly.kyx"));
  // The current directory belongs to the whole process, so it is put back before the scratch
  // folder object goes away and later tests run. The checks above use EXPECT, which carries on
  // after a failure, so this line is still reached.
  fs::current_path(before);
}

TEST_F(Linker, TheModulePathIsSearchedBeforeTheHostsFolder) {
  kytest::ScratchDir scratch("kylinker-path");
  const fs::path& dir = scratch.path();
  fs::copy_file(plainPath, dir / "KyTestPathOnly.kyx");
  EXPECT_FALSE(kyrxLoadModule(L"KyTestPathOnly.kyx", false));
  // The failed load above shows the folder was unknown until this call.
  kyrxHostSetSearchPath({dir.string()});
  ASSERT_TRUE(kyrxLoadModule(L"kytestpathonly.kyx", false));
  EXPECT_EQ(kyrxHostModule(L"KyTestPathOnly.kyx")->path,
            fs::canonical(dir / "KyTestPathOnly.kyx").string());
  EXPECT_TRUE(kyrxUnloadModule(L"KyTestPathOnly.kyx"));
}

TEST_F(Linker, MessagesAndSymbolsReachOnlyLoadedModules) {
  // Nothing is loaded yet, so the send answers an error and leaves no line in the event log.
  EXPECT_EQ(kyrxHostSendMessage(L"KyTestPlain.kyx", KyRx::kEndMsg), KyRx::kRetError);
  ASSERT_TRUE(kyrxLoadModule(L"KyTestPlain.kyx", false));
  EXPECT_EQ(kyrxHostSendMessage(L"KyTestPlain.kyx", KyRx::kEndMsg), KyRx::kRetOK);
  // kEndMsg is the 7 here; the earlier send to the unloaded module added nothing.
  EXPECT_EQ(messages(), (Lines{L"KyTestPlain message 1", L"KyTestPlain message 7"}));
  EXPECT_NE(symbol<void*>("kyTestRefuseUnload"), nullptr);
  EXPECT_EQ(symbol<void*>("noSuchSymbol"), nullptr);
  EXPECT_EQ(kyrxDynamicLinker()->getSymbolAddress(L"NOSUCHSERVICE", "kyTestRefuseUnload"), nullptr);
  KyRxModule* m = kyrxHostModule(L"KyTestPlain.kyx");
  EXPECT_EQ(kyrxHostModuleOfAddress(symbol<void*>("kyTestRefuseUnload")), m);
  // The address of a host function belongs to no module, so the answer is null and not the nearest
  // one.
  EXPECT_EQ(kyrxHostModuleOfAddress(reinterpret_cast<void*>(&kyrxLoadModule)), nullptr);
  ASSERT_TRUE(kyrxUnloadModule(L"KyTestPlain.kyx"));
  EXPECT_EQ(kyrxDynamicLinker()->getSymbolAddress(L"KYTESTPLAIN", "kyTestRefuseUnload"), nullptr);
}

}  // namespace
