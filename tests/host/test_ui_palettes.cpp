// The host's control bars: its two palette sets, docked or floating, their auto-rollup and
// enabled state, and a floating bar of another kind added by a test.
#include "host_session.h"
#include "kyhost/kyuictl.h"

namespace {

using Palettes = HostSession;

// What an editor does to the host's two palette sets when it takes the window (the rolled-up
// flags are the caller's); answers false where a floating bar of another kind ends the pass.
bool disableHostSets(std::vector<bool>& rolledUp) {
  rolledUp.assign(2, false);
  int i = 0;
  for (CPuUiControlBar* bar : CPuUiUtility::GetPuUiControlBars()) {
    bool ours = bar->GetGuid() == kPuUiPropertiesPaletteGuid;
    if (!ours && bar->GetGuid() != kPuUiToolPaletteGuid) continue;
    int slot = ours ? 0 : 1;
    if (bar->IsDocked()) {
      bar->EnableWindow(false);
    } else {
      auto* set = dynamic_cast<CPuUiPaletteSet*>(bar);
      if (!set) return false;
      if (!set->GetAutoRollup()) {
        set->SetAutoRollup(true);
        rolledUp[slot] = true;
      }
      set->EnableWindow(false);
    }
    ++i;
  }
  return i == 2;
}

TEST_F(Palettes, TheHostHasItsTwoPaletteSetsDockedAndEnabled) {
  const std::vector<CPuUiControlBar*>& bars = CPuUiUtility::GetPuUiControlBars();
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0]->GetGuid(), L"{bebbb318-2898-4c03-ada2-360dc6b7aa69}");
  EXPECT_EQ(bars[1]->GetGuid(), L"{9403002c-2b99-4281-b9dd-f708e0858542}");
  for (CPuUiControlBar* b : bars) {
    EXPECT_TRUE(b->IsDocked());
    EXPECT_TRUE(b->IsWindowEnabled());
    ASSERT_NE(dynamic_cast<CPuUiPaletteSet*>(b), nullptr);
    EXPECT_FALSE(static_cast<CPuUiPaletteSet*>(b)->GetAutoRollup());
  }
  EXPECT_EQ(kyuiHostControlBar(kPuUiToolPaletteGuid), bars[1]);
  EXPECT_EQ(kyuiHostControlBar(L"{00000000-0000-0000-0000-000000000000}"), nullptr);
}

TEST_F(Palettes, EnableWindowAnswersWhetherItWasDisabled) {
  CPuUiControlBar* b = kyuiHostControlBar(kPuUiPropertiesPaletteGuid);
  EXPECT_FALSE(b->EnableWindow(false));
  EXPECT_FALSE(b->IsWindowEnabled());
  EXPECT_TRUE(b->EnableWindow(false));
  EXPECT_TRUE(b->EnableWindow(true));
  EXPECT_TRUE(b->IsWindowEnabled());
}

struct Case {
  const char* what;
  bool floating;
  bool autoRollupBefore;
  bool rolledUpByEditor;
};

TEST_F(Palettes, DockedOrFloatingSetsAreDisabledAndRolledUpOnlyWhenTheyWereNot) {
  const Case cases[] = {
      {"docked: only disabled", false, false, false},
      {"floating, auto-rollup off: rolled up and disabled", true, false, true},
      {"floating, already rolled up: stays, disabled", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (CPuUiControlBar* b : CPuUiUtility::GetPuUiControlBars()) {
      b->SetFloating(c.floating);
      b->EnableWindow(true);
      static_cast<CPuUiPaletteSet*>(b)->SetAutoRollup(c.autoRollupBefore);
    }
    std::vector<bool> rolled;
    ASSERT_TRUE(disableHostSets(rolled));
    for (CPuUiControlBar* b : CPuUiUtility::GetPuUiControlBars()) {
      EXPECT_FALSE(b->IsWindowEnabled());
      EXPECT_EQ(static_cast<CPuUiPaletteSet*>(b)->GetAutoRollup(),
                c.floating ? true : c.autoRollupBefore);
    }
    EXPECT_EQ(rolled, std::vector<bool>(2, c.rolledUpByEditor));
  }
}

TEST_F(Palettes, AFloatingBarOfAnotherKindWithAHostGuidIsNoPaletteSet) {
  CPuUiControlBar* first = kyuiHostControlBar(kPuUiPropertiesPaletteGuid);
  first->SetFloating(true);
  CPuUiControlBar* other =
      kyuiHostAddControlBar(L"{11111111-2222-3333-4444-555555555555}", true, false);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(dynamic_cast<CPuUiPaletteSet*>(other), nullptr);
  EXPECT_EQ(CPuUiUtility::GetPuUiControlBars().back(), other);
  std::vector<bool> rolled;
  EXPECT_TRUE(disableHostSets(rolled));  // a bar with another GUID is skipped

  // A floating bar of another kind under a host GUID ends the pass there, untouched.
  CPuUiControlBar* impostor = kyuiHostAddControlBar(kPuUiToolPaletteGuid, true, false);
  first->EnableWindow(true);
  kyuiHostControlBar(kPuUiToolPaletteGuid)->EnableWindow(true);
  EXPECT_TRUE(impostor->IsWindowEnabled());
  EXPECT_FALSE(disableHostSets(rolled));
  EXPECT_TRUE(impostor->IsWindowEnabled());
}

}  // namespace
