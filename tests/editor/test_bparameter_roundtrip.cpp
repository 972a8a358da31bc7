// A dynamic block made with BPARAMETER survives the drawing: saved, opened in a fresh host,
// edited and saved again, its graph is the same, node numbers and all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_bparameter_fixture.h"

namespace {

using BParameterRoundTrip = bparam::Session;

TEST_F(BParameterRoundTrip, TheGraphOfEveryKindIsKeptThroughSaveOpenAndEdit) {
  for (const wchar_t* answers :
       {L"Linear\nName\nWidth\n0,0\n10,0\n5,-5\n\n", L"Point\n1,2\n3,4\n\n", L"Base\n1,1\n",
        L"Polar\n0,0\n5,0\n2,2\n1\n", L"XY\n0,0\n4,3\n4\n", L"Rotation\n0,0\n2\n90\n3,3\n\n",
        L"Flip\n0,0\n5,0\n2,1\n\n", L"Alignment\n0,0\n3,3\n", L"Visibility\n2,2\n\n",
        L"Lookup\n3,3\n0\n"})
    type(L"BPARAMETER\n" + std::wstring(answers));
  const std::filesystem::path first = scratch().file("door.dwg");
  const std::filesystem::path second = scratch().file("door-again.dwg");
  type(L"BSAVE\nBCLOSE\nSAVEAS\n" + first.wstring() + L"\n");
  const std::wstring saved = census();
  const auto graph = graphOf(L"DOOR");
  ASSERT_EQ(graph.size(), 23u);
  EXPECT_EQ(graph[0], L"graph nodes 22");

  restartHost();
  ASSERT_TRUE(loadModule());
  ASSERT_NE(openDrawing(first.wstring()), nullptr);
  EXPECT_EQ(census(), saved);
  type(L"-BEDIT\nDOOR\n");
  // In the editor the elements are drawn again, one entity each and one per grip.
  EXPECT_EQ(editedGraph(), graph);
  type(L"BSAVE\nBCLOSE\nSAVEAS\n" + second.wstring() + L"\n");
  EXPECT_EQ(census(), saved);
}

}  // namespace
