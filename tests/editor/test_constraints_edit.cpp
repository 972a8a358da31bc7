// Constraints in the block editor: those made in an edit travel with the block through BSAVE,
// BCLOSE, a drawing file and the next BEDIT, and the drawing's own constrained geometry, set
// aside while the edit runs, never moves.
#include <gtest/gtest.h>

#include "ky/kydbassoc.h"
#include "ky/kydbdynelem.h"
#include "kyhost/kydbcensus.h"

#include "edit_test_support.h"

namespace {

class ConstraintsEdit : public EditFixture {
 protected:
  // The census lines of one block, from its own line to the next block's.
  std::wstring blockCensus(const wchar_t* name) {
    const std::wstring all = kydbCensusOf(db());
    const size_t at = all.find(std::wstring(L"block \"") + name + L"\"");
    if (at == std::wstring::npos) return L"";
    const size_t end = all.find(L"\nblock ", at + 1);
    return all.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
  }
  KyDbObjectId stashVariable(const wchar_t* name) {
    KyDbObjectId net;
    if (KyDbAssocNetwork::getInstanceFromObject(facts().stash, false, false, L"", net) != Zelv::eOk)
      return KyDbObjectId();
    KyDbObjectPointer<KyDbAssocNetwork> n(net, KyDb::kForRead);
    return n->findVariable(name);
  }
  static void setExpression(KyDbObjectId var, const wchar_t* text) {
    KyDbObjectPointer<KyDbAssocVariable> v(var, KyDb::kForWrite);
    ASSERT_EQ(v.openStatus(), Zelv::eOk);
    EXPECT_EQ(v->setExpression(text, KyDbAssocVariable::kEvaluatorId, true, true), Zelv::eOk);
  }
  static bool has(const std::wstring& text, const wchar_t* part) {
    return text.find(part) != std::wstring::npos;
  }
  KyGePoint3d start(KyDbObjectId line) {
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForRead);
    return l.openStatus() == Zelv::eOk ? l->startPoint() : KyGePoint3d(NAN, NAN, NAN);
  }
};

TEST_F(ConstraintsEdit, ConstraintsMadeInAnEditTravelWithTheBlock) {
  // The drawing's own constraint, on its third line.
  type(L"-DIMCONSTRAINT Aligned 0,2 1,2 0.5,3\ndm=2\n");
  const KyDbObjectId own = drawing_[2];
  ASSERT_NEAR(start(own).x, -0.5, 1e-9) << kytest::narrow(transcript());
  const std::wstring drawing = blockCensus(L"*Model_Space");

  ASSERT_EQ(beginEdit(L"X"), 1);
  type(L"-DIMCONSTRAINT Aligned 5,5 6,5 5.5,4\nd1=2\n");
  // A change of the drawing's own variable while it is set aside drives nothing, not even at the
  // end of the next command.
  const KyDbObjectId dm = stashVariable(L"dm");
  ASSERT_FALSE(dm.isNull());
  setExpression(dm, L"5");
  // Each change moves both ends alike: 5..6 to 4.5..6.5, then to 4..7.
  type(L"-DIMCONSTRAINT Edit d1=3\n");
  const std::wstring edited = blockCensus(L"*Model_Space");
  EXPECT_TRUE(has(edited, L"variable \"d1\" expression \"3\" value 3")) << kytest::narrow(edited);
  EXPECT_TRUE(has(edited, L"KyDbLine layer=\"0\" from (4,5,0) to (7,5,0)"))
      << kytest::narrow(edited);
  // The drawing's line, in the stash, kept its place and its constraint kept its value.
  EXPECT_NEAR(start(own).x, -0.5, 1e-9);
  EXPECT_FALSE(has(edited, L"\"dm\""));
  setExpression(dm, L"2");

  ASSERT_EQ(saveBlock(), 1);
  ASSERT_EQ(endEdit(false), 1);
  const std::wstring saved = blockCensus(L"X");
  for (const wchar_t* part :
       {L"variable \"d1\" expression \"3\" value 3", L"constraint group dof 3 status 0",
        L"constraint aligned value 3 <KyDbLine layer=\"0\" from (4,5,0) to (7,5,0)> vertex 1",
        L"variable \"d1\""})
    EXPECT_TRUE(has(saved, part)) << kytest::narrow(part) << "\n" << kytest::narrow(saved);
  EXPECT_EQ(blockCensus(L"*Model_Space"), drawing);

  // Through a file and the next edit: the same constraint, still driving the geometry.
  const std::filesystem::path file = scratch().file("constraints.dwg");
  type(L"SAVEAS\n" + file.wstring() + L"\n");
  KyApDocument* reopened = openDrawing(file.wstring());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(blockCensus(L"X"), saved);
  ASSERT_EQ(beginEdit(L"X"), 1);
  type(L"-DIMCONSTRAINT Edit d1=4\n");
  EXPECT_TRUE(
      has(blockCensus(L"*Model_Space"), L"KyDbLine layer=\"0\" from (3.5,5,0) to (7.5,5,0)"))
      << kytest::narrow(blockCensus(L"*Model_Space"));
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(blockCensus(L"X"), saved);
}

}  // namespace
