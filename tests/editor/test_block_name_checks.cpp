// The checks a typed block name passes in -BEDIT and in BSAVEAS: the names refused with the
// reason shown and the question asked again, the names taken after trimming or under another
// case, and the stricter names of a drawing in compatibility mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kyformat.h"
#include "kyhost/kyhostcmd.h"

#include "edit_test_support.h"

namespace {

using namespace KyAeRes;

struct Refusal {
  std::wstring name;
  unsigned message;
  std::wstring bad;  // the characters the message names
};

class BlockNameChecks : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    door_ = kytest::addBlock(db(), L"Door");
    kytest::addLine(door_, {0, 0, 0}, {2, 0, 0});
  }
  std::wstring run(const std::wstring& input) {
    const size_t m = mark();
    type(input);
    return since(m);
  }
  std::wstring namePrompt() const { return shown(kyFormat(res(kStrBlockNamePrompt).c_str(), L"")); }
  std::wstring messageOf(const Refusal& r) const {
    const std::wstring text = res(r.message);
    return shown(r.message == kStrBlockNameBadCharacters ? kyFormat(text.c_str(), r.bad.c_str())
                                                         : text);
  }
  // Refused, the name is asked for again with the reason shown; nothing is made or entered.
  void expectRefusedEverywhere(const std::vector<Refusal>& rows) {
    const size_t records = recordCount();
    for (const Refusal& r : rows) {
      SCOPED_TRACE(kyutToUtf8(r.name));
      std::wstring out = run(L"-BEDIT\n" + r.name + L"\n^C\n");
      EXPECT_NE(out.find(messageOf(r) + L"\n"), std::wstring::npos) << kyutToUtf8(out);
      EXPECT_EQ(countOf(out, namePrompt()), 2u) << kyutToUtf8(out);
      EXPECT_FALSE(inEditor());
      EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
      EXPECT_EQ(recordCount(), records);

      ASSERT_EQ(beginEdit(L"X"), 1);
      const std::vector<std::wstring> x = contentOf(x_), door = contentOf(door_);
      drawInEditor();
      out = run(L"BSAVEAS\n" + r.name + L"\n^C\n");
      EXPECT_NE(out.find(messageOf(r) + L"\n"), std::wstring::npos) << kyutToUtf8(out);
      EXPECT_EQ(countOf(out, namePrompt()), 2u) << kyutToUtf8(out);
      EXPECT_EQ(out.find(shown(res(kStrRedefineBlock))), std::wstring::npos);
      EXPECT_TRUE(inEditor());
      EXPECT_EQ(facts().block, x_);
      EXPECT_EQ(contentOf(x_), x);
      EXPECT_EQ(contentOf(door_), door);
      ASSERT_EQ(endEdit(false), 1);
      EXPECT_EQ(recordCount(), records);
    }
    takeDiagnostics(KyDiag::kInputExhausted);
  }
  // A line drawn in the editor, so that a save would change what it writes to.
  void drawInEditor() { kytest::addLine(db()->modelSpaceId(), {7, 7, 0}, {9, 7, 0}); }
  size_t recordCount() {
    KyDbBlockTable* t = nullptr;
    if (db()->getSymbolTable(t, KyDb::kForRead) != Zelv::eOk) return 0;
    const size_t n = t->recordIds().size();
    t->close();
    return n;
  }
  KyDbObjectId door_;
};

}  // namespace

TEST_F(BlockNameChecks, RefusedNamesAreAskedAgainWithTheReason) {
  expectRefusedEverywhere({
      {L"a<b>c<", kStrBlockNameBadCharacters, L"<>"},
      {L"x|y", kStrBlockNameBadCharacters, L"|"},
      {L"*U5", kStrBlockNameBadCharacters, L"*"},
      {L"   ", kStrBlockNameEmpty, L""},
      {L"\tTab\x01", kStrBlockNameBadCharacters, L"\x01"},
      {std::wstring(256, L'n'), kStrBlockNameInvalid, L""},
  });
}

TEST_F(BlockNameChecks, CompatibilityModeRefusesBlanksAndLongNames) {
  db()->setHeaderVar(L"EXTNAMES", static_cast<short>(0));
  expectRefusedEverywhere({
      {L"Two Words", kStrBlockNameBadCharacters, L" "},
      {L"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", kStrBlockNameInvalidCompatible, L""},
  });
}

// A name taken is the block's as the table holds it: blanks around it go, and its case does
// not make another block.
TEST_F(BlockNameChecks, BEditTakesTrimmedAndCaseBlindNames) {
  struct Row {
    const wchar_t* typed;
    bool compatible;
    const wchar_t* block;  // the record the edit is on
    bool created;
  };
  const Row rows[] = {
      {L" Door ", false, L"Door", false},
      {L"door", false, L"Door", false},
      {L"New Block-2", false, L"New Block-2", true},
      {L"DOOR_1$-A", true, L"DOOR_1$-A", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.typed));
    db()->setHeaderVar(L"EXTNAMES", static_cast<short>(r.compatible ? 0 : 1));
    const bool existed = !kytest::blockNamed(db(), r.block).isNull();
    ASSERT_EQ(beginEdit(r.typed), 1);
    const KyDbObjectId block = kytest::blockNamed(db(), r.block);
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(facts().block, block);
    EXPECT_EQ(facts().blockCreated, r.created);
    EXPECT_NE(existed, r.created);
    EXPECT_EQ(kytest::blockNamed(db(), L" Door "), KyDbObjectId::kNull);
    ASSERT_EQ(endEdit(false), 1);
  }
}

// Onto a block that is there under any spelling, the save asks first; refused, nothing changes.
TEST_F(BlockNameChecks, BSaveAsAsksBeforeATrimmedOrCaseBlindName) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  drawInEditor();
  const size_t records = recordCount();
  const std::vector<std::wstring> door = contentOf(door_);
  for (const wchar_t* typed : {L" Door ", L"DOOR"}) {
    SCOPED_TRACE(kyutToUtf8(typed));
    const std::wstring out = run(L"BSAVEAS\n" + std::wstring(typed) + L"\n_No\n");
    EXPECT_EQ(countOf(out, shown(res(kStrRedefineBlock))), 1u) << kyutToUtf8(out);
    EXPECT_EQ(contentOf(door_), door);
    EXPECT_EQ(recordCount(), records);
    EXPECT_EQ(facts().block, x_);
  }
  const std::wstring out = run(L"BSAVEAS\n door \n_Yes\n");
  EXPECT_EQ(countOf(out, shown(res(kStrRedefineBlock))), 1u) << kyutToUtf8(out);
  EXPECT_EQ(facts().block, door_);
  EXPECT_NE(contentOf(door_), door);
  EXPECT_EQ(contentOf(door_), contentOf(db()->modelSpaceId()));
  EXPECT_EQ(recordCount(), records);
  ASSERT_EQ(endEdit(false), 1);
}

// The listing orders the names without regard to case, whatever order the table holds them in;
// a name that begins another comes first.
TEST_F(BlockNameChecks, TheListingSortsWithoutRegardToCase) {
  for (const wchar_t* name : {L"b", L"door2", L"A", L"c"}) kytest::addBlock(db(), name);
  const std::wstring out = run(L"-BEDIT\n?\n\n");
  std::wstring expected;
  for (const wchar_t* name : {L"A", L"b", L"c", L"Door", L"door2", L"X"})
    expected += L"\n\t" + std::wstring(name);
  EXPECT_NE(out.find(expected), std::wstring::npos) << kyutToUtf8(out);
  EXPECT_EQ(countOf(out, L"\n\t"), 6u) << kyutToUtf8(out);
  EXPECT_FALSE(inEditor());
}
