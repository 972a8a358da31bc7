// Loading the module: what it registers, what every command does outside the editor, and the
// messages that leave it alone.
#include <gtest/gtest.h>

#include "kyhost/kyrxctl.h"
#include "ky/kydi.h"
#include "ky/kyformat.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyresstack.h"

#include "module_test_support.h"

class ModuleLoad : public HostSession {};

TEST_F(ModuleLoad, RegistersTheCommandTableInOrderWithLocalNamesFlagsAndHelp) {
  ASSERT_TRUE(loadModule());
  const auto commands = kyedHostCommandsOf(kyedRegCmds(), kGroup);
  const auto& expected = expectedCommands();
  // Fatal, because the loop below uses one index for both lists. Comparing by index also makes the
  // order of the table part of the check.
  ASSERT_EQ(commands.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].global);
    EXPECT_STREQ(commands[i]->globalName(), expected[i].global);
    const std::wstring local = res(expected[i].localId);
    // An empty string would mean the resource is missing, and the comparison below could then pass
    // with two empty names.
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(commands[i]->localName(), local);
    EXPECT_EQ(commands[i]->commandFlags(), expected[i].flags);
    std::wstring file, topic;
    ASSERT_TRUE(kyedHostFunHelp(expected[i].global, file, topic));
    EXPECT_EQ(file, L"");
    EXPECT_EQ(topic, expected[i].global);
  }
  // A depth other than zero would mean that a switch of resources made during the load was not
  // undone, leaving later lookups on the wrong module.
  EXPECT_EQ(kyHostResourceStackDepth(), 0);
}

TEST_F(ModuleLoad, RegistersServiceClassesContextAndOneReactorOfEachKind) {
  ASSERT_TRUE(loadModule());
  EXPECT_TRUE(kyrxServiceIsRegistered(kService));
  EXPECT_TRUE(kyrxHostIsModuleLoaded(L"KyParameter.kcx"));
  // Each entry pairs a class name with its parent's name. Both are looked up in the host's
  // dictionary and checked for null before the derivation is tested.
  for (const auto& [name, parent] : moduleClasses()) {
    SCOPED_TRACE(name);
    KyRxClass* cls = classNamed(name);
    ASSERT_NE(cls, nullptr);
    KyRxClass* parentClass = classNamed(parent);
    ASSERT_NE(parentClass, nullptr);
    EXPECT_TRUE(cls->isDerivedFrom(parentClass));
  }
  KyRxClass* marker = classNamed(L"KyAeEditorObj");
  ASSERT_NE(marker, nullptr);
  EXPECT_STREQ(marker->dxfName(), L"KYAECUSTOBJ");
  EXPECT_STREQ(marker->appName(), L"KyAeEditorObj");
  EXPECT_EQ(marker->dwgVersion(), 31);
  EXPECT_EQ(marker->maintenanceVersion(), 8);
  EXPECT_EQ(marker->proxyFlags(), 1024);
  EXPECT_NE(KyDiContextManager::getContext(L"BLOCKEDITOR", false), nullptr);

  const KyRxModule* module = moduleRecord();
  ASSERT_NE(module, nullptr);
  // Only reactors belonging to this module are counted, so those of others do not disturb the
  // result. A missing registration gives 0 and a doubled one 2.
  EXPECT_EQ(countInModule(kyedEditor()->reactors(), *module), 1);
  EXPECT_EQ(countInModule(kyDocManagerPtr()->reactors(), *module), 1);
}

// Every row of the command table, typed outside the block editor, then in a document that
// another module registered through the environment request (which counts as in the editor).
TEST_F(ModuleLoad, EveryCommandOutsideTheEditorReportsItsOwnLocalName) {
  ASSERT_TRUE(loadModule());
  const std::wstring format = res(KyAeRes::kStrNotInBlockEditor);
  // Without the placeholder all commands would print the same text, and the search could not tell
  // whether a command reported its own name.
  ASSERT_NE(format.find(L"%s"), std::wstring::npos);
  for (const ExpectedCommand& row : expectedCommands()) {
    SCOPED_TRACE(row.global);
    const std::wstring local = res(row.localId);
    // A fresh mark for each row, so that a refusal printed by an earlier command cannot satisfy a
    // later one.
    const size_t before = mark();
    type(std::wstring(row.global) + L"\n");
    const std::wstring out = since(before);
    // BEDIT and -BEDIT outside the editor go on to ask for a block instead of refusing.
    const bool asksForBlock =
        row.localId == KyAeRes::kCmdBEdit || row.localId == KyAeRes::kCmdDashBEdit;
    const std::wstring message = kyFormat(format.c_str(), local.c_str());
    // Both directions are tested in one comparison: a command that refuses must print the message,
    // and one that asks for a block must not. The output is added to the failure text.
    EXPECT_EQ(out.find(message) != std::wstring::npos, !asksForBlock) << out;
    EXPECT_EQ(kyHostResourceStackDepth(), 0);
  }

  ASSERT_NE(environmentOf(doc()), nullptr);
  // One mark is enough for this round, because no row's refusal may appear anywhere in the
  // collected output.
  const size_t inEditor = mark();
  for (const ExpectedCommand& row : expectedCommands()) type(std::wstring(row.global) + L"\n");
  const std::wstring out = since(inEditor);
  for (const ExpectedCommand& row : expectedCommands()) {
    SCOPED_TRACE(row.global);
    EXPECT_EQ(out.find(kyFormat(format.c_str(), res(row.localId).c_str())), std::wstring::npos);
  }
  // BEDIT and -BEDIT asked for a block in both rounds, BSAVEAS for a name in the second, and
  // no answer followed.
  EXPECT_EQ(takeDiagnostics(KyDiag::kInputExhausted).size(), 5u);
}

TEST_F(ModuleLoad, UnknownMessagesAnswerZeroAndChangeNothing) {
  ASSERT_TRUE(loadModule());
  const auto commandsBefore = kyedHostCommandsOf(kyedRegCmds(), kGroup).size();
  // Whole dictionaries are compared, so an added, removed or replaced entry shows up. The
  // snapshots are taken once before the loop, which means that small changes over several messages
  // cannot go unnoticed.
  const auto classesBefore = kyrxClassDictionary()->snapshot();
  const auto servicesBefore = kyrxServiceDictionary()->snapshot();
  for (int msg : {3, 4, 7, 9}) {
    SCOPED_TRACE(msg);
    EXPECT_EQ(kyrxHostSendMessage(kModuleName, msg), 0);
    EXPECT_EQ(kyedHostCommandsOf(kyedRegCmds(), kGroup).size(), commandsBefore);
    EXPECT_EQ(kyrxClassDictionary()->snapshot(), classesBefore);
    EXPECT_EQ(kyrxServiceDictionary()->snapshot(), servicesBefore);
  }
}

TEST_F(ModuleLoad, AServiceRegisteredByAnotherIsKeptAndTheModuleStillTearsDown) {
  // Registered before the module loads, so the module finds its service name taken. The pointer
  // comparisons below would notice an entry that was replaced by another of the same name.
  KyRxService* foreign = kyrxRegisterService(kService);
  ASSERT_NE(foreign, nullptr);
  ASSERT_TRUE(loadModule());
  EXPECT_EQ(kyrxServiceDictionary()->at(kService), foreign);
  EXPECT_EQ(kyedHostCommandsOf(kyedRegCmds(), kGroup).size(), expectedCommands().size());

  ASSERT_TRUE(kyrxUnloadModule(kModuleName));
  // The unload takes away the module's own commands and classes but not the service entry, which
  // it did not make.
  EXPECT_EQ(kyrxServiceDictionary()->at(kService), foreign);
  EXPECT_TRUE(kyedHostCommandsOf(kyedRegCmds(), kGroup).empty());
  EXPECT_EQ(classNamed(L"KyAeEditorObj"), nullptr);
  EXPECT_TRUE(takeDiagnostics(KyDiag::kModuleLeak).empty());
  // Taken out of the dictionary before it is deleted, so that the dictionary never holds a
  // dangling pointer.
  kyrxServiceDictionary()->remove(kService);
  delete foreign;
}

// The death test runs its block in a child process, so the conflicting class never reaches this
// one. The class has to exist before the load, and the text is matched against what the child
// writes to its error stream.
TEST_F(ModuleLoad, AForeignClassUnderAModuleClassNameStopsTheHost) {
  EXPECT_DEATH(
      {
        newKyRxClass(L"KyAeEditorObj", L"KyDbObject");
        loadModule();
      },
      "Class mismatch");
}
