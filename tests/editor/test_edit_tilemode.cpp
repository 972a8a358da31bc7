// TILEMODE while a block is edited: paper space would become the current space and take what is
// drawn next, outside the edited block. The change is refused with the reason and nothing
// changes, however it is typed; outside the editor, and for the editor's own writes around a
// drawing save, TILEMODE changes as ever.
#include <gtest/gtest.h>

#include <string>

#include "edit_test_support.h"

namespace {

class EditTileMode : public EditFixture {
 protected:
  std::wstring refusal() const { return shown(res(KyAeRes::kStrTileModeInEditor)); }
};

struct Typed {
  const char* name;
  const wchar_t* text;  // sets TILEMODE to 0
};

const Typed kTyped[] = {
    {"SETVAR", L"SETVAR\nTILEMODE\n0\n"},
    {"the variable's name", L"TILEMODE\n0\n"},
};

TEST_F(EditTileMode, ARefusedChangeLeavesTheEditAndTheNextEntityInTheEditedBlock) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  const KyDbObjectId paper = db()->paperSpaceId();
  for (const Typed& t : kTyped) {
    SCOPED_TRACE(t.name);
    const size_t m = mark();
    const size_t paperBefore = kytest::entitiesOf(paper).size();
    const size_t editBefore = kytest::entitiesOf(db()->modelSpaceId()).size();
    // The line right after is drawn as typed, not taken for another value of TILEMODE.
    type(std::wstring(t.text) + L"LINE 20,3 21,3 \n");
    EXPECT_EQ(countOf(since(m), refusal()), 1u) << kyutToUtf8(since(m));
    EXPECT_EQ(shortVar(L"TILEMODE"), 1);
    EXPECT_TRUE(inEditor());
    EXPECT_EQ(db()->currentSpaceId(), db()->modelSpaceId());
    EXPECT_EQ(kytest::entitiesOf(paper).size(), paperBefore);
    EXPECT_GT(kytest::entitiesOf(db()->modelSpaceId()).size(), editBefore);
  }
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
}

TEST_F(EditTileMode, OutsideTheEditorTileModeChanges) {
  for (const Typed& t : kTyped) {
    SCOPED_TRACE(t.name);
    const size_t m = mark();
    type(t.text);
    EXPECT_EQ(shortVar(L"TILEMODE"), 0);
    EXPECT_EQ(since(m).find(refusal()), std::wstring::npos);
    setShortVar(L"TILEMODE", 1);
  }
}

// Entered from a layout: the file written during the edit gets the drawing's TILEMODE, the edit
// goes on with 1, and leaving puts the layout back, all without a refusal.
TEST_F(EditTileMode, TheEditorsOwnWritesPass) {
  setShortVar(L"TILEMODE", 0);
  const size_t m = mark();
  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  short atWrite = -1;
  ASSERT_TRUE(saveDrawing([&] { atWrite = shortVar(L"TILEMODE"); }));
  EXPECT_EQ(atWrite, 0);
  EXPECT_EQ(shortVar(L"TILEMODE"), 1);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(shortVar(L"TILEMODE"), 0);
  EXPECT_EQ(since(m).find(refusal()), std::wstring::npos) << kyutToUtf8(since(m));
}

}  // namespace
