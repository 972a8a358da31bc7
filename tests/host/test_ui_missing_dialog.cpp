// A dialog the task-dialog resource does not hold fails to load and shows nothing.
#include "host_session.h"
#include "ky/kyui.h"
#include "kyhost/kyhostui.h"

namespace {

using MissingDialog = HostSession;

TEST_F(MissingDialog, FailsToLoadUntilTheUiIsCleared) {
  KyHostUi::get().failToLoad(L"KyAuthEnviron.RedefineBlock");
  expectDialog(L"KyAuthEnviron.RedefineBlock", 1001);
  PuHostTaskDialog d;
  const size_t m = mark();
  EXPECT_FALSE(d.loadFromFile(kPuTaskDialogResource, L"kyauthenviron.redefineblock", nullptr, 0));
  EXPECT_EQ(d.showDialog(), IDCANCEL);
  EXPECT_NE(since(m).find(L"kyauthenviron.redefineblock not found"), std::wstring::npos);
  EXPECT_TRUE(KyHostUi::get().log().empty());
  // Other dialogs still load, and the queued answer waits.
  EXPECT_TRUE(d.loadFromFile(kPuTaskDialogResource, L"Block.CircularReference", nullptr, 0));
  EXPECT_EQ(KyHostUi::get().pendingAnswers(), 1u);

  KyHostUi::get().clear();
  EXPECT_TRUE(d.loadFromFile(kPuTaskDialogResource, L"KyAuthEnviron.RedefineBlock", nullptr, 0));
}

}  // namespace
