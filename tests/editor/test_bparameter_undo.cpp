// Undo and redo of BPARAMETER in a block whose graph already holds many parameters: the census
// comes back to what it was before, and to what the placement made, for each kind.
#include <gtest/gtest.h>

#include <string>

#include "test_bparameter_fixture.h"

namespace {

using BParameterUndo = bparam::Session;

TEST_F(BParameterUndo, UndoAndRedoOfAPlacementInABigGraphGiveTheSameCensus) {
  for (int i = 0; i < 60; ++i) {
    const std::wstring x = std::to_wstring(i % 10), y = std::to_wstring(i / 10);
    type(L"BPARAMETER\nPoint\n" + x + L"," + y + L"\n" + x + L".5," + y + L"\n1\n");
  }
  ASSERT_EQ(editedGraph().front(), L"graph nodes 120");
  struct Case {
    const char* kind;
    const wchar_t* answers;
  };
  const Case cases[] = {
      {"linear", L"Linear\nName\nWidth\n20,0\n30,0\n25,-5\n\n"},
      {"point", L"Point\n21,2\n23,4\n\n"},
      {"xy", L"XY\n20,0\n24,3\n4\n"},
      {"visibility", L"Visibility\n22,2\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::wstring before = census();
    type(L"BPARAMETER\n" + std::wstring(c.answers));
    const std::wstring after = census();
    ASSERT_NE(after, before);
    type(L"U\n");
    EXPECT_EQ(census(), before);
    type(L"REDO\n");
    EXPECT_EQ(census(), after);
  }
}

}  // namespace
