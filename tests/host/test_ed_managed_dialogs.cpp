// The managed bridge's dialogs as the module reaches them (LoadLibraryW, GetProcAddress): each
// call is logged and answers what the script queued under its name, cancel when nothing was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host_session.h"
#include "ky/kydb.h"
#include "ky/kymfc.h"
#include "ky/kysiblings.h"
#include "ky/kywin.h"
#include "kyhost/kysiblingsctl.h"

namespace {

bool logHas(const std::wstring& line) {
  const auto& log = KySiblings::log();
  return std::find(log.begin(), log.end(), line) != log.end();
}

class ManagedDialogs : public HostSession {
 protected:
  template <class Fn>
  Fn entry(const char* name) {
    HINSTANCE h = LoadLibraryW(L"KyMgd.dll");
    EXPECT_NE(h, nullptr);
    FARPROC p = h ? GetProcAddress(h, name) : nullptr;
    EXPECT_NE(p, nullptr) << name;
    if (h) FreeLibrary(h);
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
  }
};

using LookupFn = int (*)(const KyDbObjectId*, const KyDbObjectId*);
using TableFn = int (*)(const KyDbObjectId*, bool);

TEST_F(ManagedDialogs, EachDialogTakesTheAnswerQueuedUnderItsName) {
  const KyDbObjectId ms = db()->modelSpaceId();
  const std::wstring h = ms.handle().toString();
  auto lookup = entry<LookupFn>("InvokeLookupDialog");
  auto table = entry<TableFn>("InvokeBTableDialog3");
  ASSERT_TRUE(lookup && table);
  type(L"@task InvokeLookupDialog 1\n@task InvokeBTableDialog3 1\n");
  EXPECT_EQ(lookup(&ms, nullptr), IDOK);
  EXPECT_TRUE(logHas(L"InvokeLookupDialog " + h + L" (null) -> 1"));
  EXPECT_EQ(table(&ms, true), IDOK);
  EXPECT_TRUE(logHas(L"InvokeBTableDialog3 " + h + L" modal -> 1"));

  // Nothing queued: cancel, with the diagnostic of a dialog nobody answered.
  EXPECT_EQ(lookup(&ms, &ms), IDCANCEL);
  EXPECT_TRUE(logHas(L"InvokeLookupDialog " + h + L" " + h + L" -> 2"));
  EXPECT_EQ(takeDiagnostics(KyDiag::kUnansweredDialog).size(), 1u);
}

}  // namespace
