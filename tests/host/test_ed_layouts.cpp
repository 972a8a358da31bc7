// Layouts and viewports: the current layout follows TILEMODE, its viewport count, MSPACE, VPMAX
// and what CVPORT and VPMAXIMIZEDSTATE read.
#include "host_session.h"
#include "ky/kyedframe.h"
#include "kyhost/kyedframectl.h"
#include "kytestsysvars.h"

namespace {

using Layouts = HostSession;

TEST_F(Layouts, TilemodeSwitchesTheCurrentLayoutAndSpace) {
  KyEdLayout* model = kyedGetCurrentLayout();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->isModelLayout());
  EXPECT_STREQ(model->name(), L"Model");
  EXPECT_EQ(model->viewportCount(), 1);
  EXPECT_EQ(db()->currentSpaceId(), db()->modelSpaceId());
  // Writing the variable is enough to change both the current layout and the database's current
  // space; no command is run.
  setShortVar(L"TILEMODE", 0);
  KyEdLayout* paper = kyedGetCurrentLayout(doc());
  ASSERT_NE(paper, nullptr);
  EXPECT_FALSE(paper->isModelLayout());
  EXPECT_EQ(db()->currentSpaceId(), db()->paperSpaceId());
  EXPECT_EQ(paper->viewportCount(), 1);  // the overall paper viewport counts
  EXPECT_EQ(kyedHostAddFloatingViewport(nullptr), 0);
  // The result leaves out the overall paper viewport: the first floating one gives 1, while
  // viewportCount goes from 1 to 2. A null document gives 0.
  EXPECT_EQ(kyedHostAddFloatingViewport(doc()), 1);
  EXPECT_EQ(paper->viewportCount(), 2);
  setShortVar(L"TILEMODE", 1);
  // Compared by pointer: switching to paper and back must return the same layout object.
  EXPECT_EQ(kyedGetCurrentLayout(), model);
  kyDocManagerPtr()->closeDocument(doc());
  EXPECT_EQ(kyedGetCurrentLayout(), nullptr);
}

// A row holds the starting state of a new document, the text typed into it and what is read
// afterwards.
struct Case {
  const char* what;
  short tilemode;
  int floating;
  const wchar_t* script;
  // In these rows 1 is read in paper space, and 2 in the model layout or with the first floating
  // viewport active.
  short cvport;
  short maximized;
  const wchar_t* message;  // a text the command line shows; null for none expected
};

// A single floating viewport is picked by _vpmax itself, so CVPORT goes from 1 to 2. With two it
// stays 1 until _mspace has made one active. _pspace returns to 1, whereas _vpmin ends the
// maximized state and leaves 2.
const Case kCases[] = {
    {"model layout: nothing to maximize", 1, 0, L"_vpmax\n", 2, 0, L"not allowed in the Model"},
    {"model layout: no model space command", 1, 0, L"_mspace\n", 2, 0, L"not allowed in the Model"},
    {"layout without floating viewports", 0, 0, L"_mspace\n_vpmax\n", 1, 0,
     L"no floating viewports"},
    {"the only floating viewport is maximized from paper space", 0, 1, L"_vpmax\n", 2, 1, nullptr},
    {"two floating viewports need one active", 0, 2, L"_vpmax\n", 1, 0, L"MSPACE"},
    {"model space then maximize, as the editor asks", 0, 2, L"_mspace\n_vpmax\n", 2, 1, nullptr},
    {"paper space again ends the maximized state", 0, 1, L"_mspace\n_vpmax\n_pspace\n", 1, 0,
     nullptr},
    {"VPMIN ends it too", 0, 1, L"_vpmax\n_vpmin\n", 2, 0, nullptr},
};

TEST_F(Layouts, ViewportCommandsTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own document, which becomes current, so no layout state carries over from
    // the row before.
    KyApDocument* d = kyDocManagerPtr()->newDocument();
    ASSERT_NE(d, nullptr);
    setShortVar(L"TILEMODE", c.tilemode);
    for (int i = 0; i < c.floating; ++i) kyedHostAddFloatingViewport(d);
    // Marked after the set-up, so the output searched below comes from the script alone.
    size_t m = mark();
    type(c.script);
    std::wstring out = since(m);
    EXPECT_EQ(shortVar(L"CVPORT"), c.cvport);
    EXPECT_EQ(shortVar(L"VPMAXIMIZEDSTATE"), c.maximized);
    EXPECT_EQ(kyedGetCurrentLayout()->isViewportMaximized(), c.maximized == 1);
    if (c.message) {
      EXPECT_NE(out.find(c.message), std::wstring::npos) << testing::PrintToString(out);
    }
    kyDocManagerPtr()->closeDocument(d);
  }
}

TEST_F(Layouts, MaximizedStateReadsZeroOnTheModelLayout) {
  setShortVar(L"TILEMODE", 0);
  kyedHostAddFloatingViewport(doc());
  type(L"_vpmax\n");
  // Has to hold first, or the 0 read after the switch would prove nothing.
  ASSERT_EQ(shortVar(L"VPMAXIMIZEDSTATE"), 1);
  setShortVar(L"TILEMODE", 1);
  EXPECT_EQ(shortVar(L"VPMAXIMIZEDSTATE"), 0);
  EXPECT_EQ(shortVar(L"CVPORT"), 2);
}

}  // namespace
