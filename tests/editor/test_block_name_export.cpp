// The edited block's name and its tooltip as a sibling module reads them: through the module's
// exports, found by the host's dynamic linker.
#include <gtest/gtest.h>

#include <string>

#include "ky/kymfc.h"

#include "edit_test_support.h"

namespace {

// C++ linkage: a sibling names the mangled symbols.
constexpr const char* kGetBlockName = "_ZN8KyAeUtil12getBlockNameEv";
constexpr const char* kGetBlockNameTooltip = "_ZN8KyAeUtil19getBlockNameTooltipEv";

std::wstring exported(const char* symbol) {
  auto fn = requiredEntry<CString (*)()>(symbol);
  return fn ? std::wstring(fn().GetString()) : L"<no export>";
}

}  // namespace

using BlockNameExport = EditFixture;

TEST_F(BlockNameExport, TheNameIsTheEditedBlocksAndTheDrawingsOwnSpaceShowsItsDisplayName) {
  const std::wstring drawingName = res(KyAeRes::kStrDrawingDisplayName);
  ASSERT_FALSE(drawingName.empty());
  struct Case {
    std::wstring typed, shown;
  };
  const Case cases[] = {
      {L"X", L"X"},
      {L"x", L"x"},  // as typed, the spelling the edit keeps
      {L"*Model_Space", drawingName},
      {L"*model_space", drawingName},
      {drawingName, drawingName},
  };
  EXPECT_EQ(exported(kGetBlockName), L"");
  for (const Case& c : cases) {
    SCOPED_TRACE(kyutToUtf8(c.typed));
    ASSERT_EQ(beginEdit(c.typed.c_str()), 1);
    EXPECT_EQ(exported(kGetBlockName), c.shown);
    ASSERT_EQ(endEdit(false), 1);
    EXPECT_EQ(exported(kGetBlockName), L"");
  }
}

TEST_F(BlockNameExport, AnotherDocumentWithoutAnEditHasNoName) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  KyApDocument* editing = doc();
  KyApDocument* other = kyDocManagerPtr()->newDocument(L"Other");
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(other), Zelv::eOk);
  EXPECT_EQ(exported(kGetBlockName), L"");
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(editing), Zelv::eOk);
  EXPECT_EQ(exported(kGetBlockName), L"X");
}

TEST_F(BlockNameExport, TheTooltipIsItsResourceStringInAndOutOfTheEditor) {
  const std::wstring tooltip = res(KyAeRes::kStrBlockNameTooltip);
  ASSERT_FALSE(tooltip.empty());
  EXPECT_EQ(exported(kGetBlockNameTooltip), tooltip);
  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_EQ(exported(kGetBlockNameTooltip), tooltip);
}
