// The constraint group of model space driven through the constraint manager's commands: the
// geometry follows the variables, refusals leave the drawing as it was, undo restores geometry
// and group together, and the group follows what other commands do to its geometry.
#include <cmath>

#include "drawing.h"
#include "host_session.h"
#include "ky/kydbassoc.h"
#include "ky/kydbdim.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kysiblingsctl.h"

namespace {

class ConstraintGroup : public HostSession {
 protected:
  std::vector<KyDbObjectId> lines() {
    std::vector<KyDbObjectId> out;
    for (const KyDbObjectId& id : kytest::entitiesOf(db()->modelSpaceId()))
      if (id.objectClass() == KyDbLine::desc()) out.push_back(id);
    return out;
  }
  double length(KyDbObjectId line) {
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForRead);
    return l->startPoint().distanceTo(l->endPoint());
  }
  KyGePoint3d start(KyDbObjectId line) {
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForRead);
    return l->startPoint();
  }
  KyDbObjectId group() {
    KyDbObjectId id;
    CConstraintParameterUtils::getConstraintGroup(id, false, db());
    return id;
  }
  int dof() {
    KyDbObjectPointer<KyDbAssoc2dConstraintGroup> g(group(), KyDb::kForRead);
    int n = -1;
    if (g.openStatus() == Zelv::eOk) g->getDOF(n);
    return n;
  }
  KyDbAssocStatus groupStatus() {
    KyDbObjectPointer<KyDbAssoc2dConstraintGroup> g(group(), KyDb::kForRead);
    return g->status();
  }
  double variable(const wchar_t* name) {
    KyDbObjectId net;
    EXPECT_EQ(KyDbAssocNetwork::getInstanceFromObject(db()->modelSpaceId(), false, false, L"", net),
              Zelv::eOk);
    KyDbObjectPointer<KyDbAssocNetwork> n(net, KyDb::kForRead);
    KyDbObjectPointer<KyDbAssocVariable> v(n->findVariable(name), KyDb::kForRead);
    double value = NAN;
    if (v.openStatus() == Zelv::eOk) v->value().getNumber(value);
    return value;
  }
  std::wstring census() { return kydbCensusOf(db()); }
  struct Refusal {
    const wchar_t* answer;
    const wchar_t* message;
  };
  // Each answer after the command's start prints its reason and leaves the drawing as it was.
  void expectRefusals(const std::wstring& command, std::initializer_list<Refusal> rows) {
    const std::wstring before = census();
    for (const Refusal& r : rows) {
      SCOPED_TRACE(kytest::narrow(r.answer));
      const size_t m = mark();
      type(command + r.answer + L"\n");
      EXPECT_NE(since(m).find(r.message), std::wstring::npos) << kytest::narrow(since(m));
      EXPECT_EQ(census(), before);
    }
  }
  // A line from 0,0 to 10,0 driven to 15 by d1.
  void lineOf15() { type(L"LINE 0,0 10,0 \n-DIMCONSTRAINT Aligned 0,0 10,0 5,2\nd1=15\n"); }
};

TEST_F(ConstraintGroup, AnAlignedConstraintDrivesTheLineAndASecondOneIsRefused) {
  type(L"LINE 0,0 10,0 \n");
  const std::wstring drawn = census();
  type(L"-DIMCONSTRAINT Aligned 0,0 10,0 5,2\nd1=15\n");
  ASSERT_EQ(lines().size(), 1u) << transcript();
  const KyDbObjectId line = lines()[0];
  EXPECT_NEAR(length(line), 15, 1e-9);
  // The least move: both ends go out by the same amount.
  EXPECT_NEAR(start(line).x, -2.5, 1e-9);
  EXPECT_EQ(variable(L"d1"), 15);
  EXPECT_EQ(dof(), 3);
  const std::wstring made = census();
  for (const wchar_t* part :
       {L"KyDbLine layer=\"0\" from (-2.5,0,0) to (12.5,0,0)",
        L"variable \"d1\" expression \"15\" value 15 status 0", L"constraint group dof 3 status 0",
        L"constraint aligned value 15 <KyDbLine layer=\"0\" from (-2.5,0,0) to (12.5,0,0)> vertex "
        L"1 <KyDbLine layer=\"0\" from (-2.5,0,0) to (12.5,0,0)> vertex 2 variable \"d1\"",
        L"KyDbAlignedDimension layer=\"0\" extension line 1 (-2.5,0,0) extension line 2 "
        L"(12.5,0,0)"})
    EXPECT_NE(made.find(part), std::wstring::npos) << kytest::narrow(part) << "\n"
                                                   << kytest::narrow(made);
  // The whole drawing, as a file written now would show it.
  EXPECT_TRUE(kytest::censusMatches(db(), "host/data/constraint_aligned.census"));
  // The dimension shows a constraint, and depends on nothing else.
  {
    std::vector<KyDbObjectId> dims;
    for (const KyDbObjectId& id : kytest::entitiesOf(db()->modelSpaceId()))
      if (id.objectClass() == KyDbAlignedDimension::desc()) dims.push_back(id);
    ASSERT_EQ(dims.size(), 1u);
    KyDbObjectPointer<KyDbDimension> dim(dims[0], KyDb::kForRead);
    bool hasExpression = true, reference = true;
    EXPECT_TRUE(dim->isConstraintObject(hasExpression, reference));
    EXPECT_FALSE(hasExpression);
    std::vector<KyDbObjectId> onLine, onDim;
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForRead);
    ASSERT_EQ(KyDbAssocDependency::getDependenciesOnObject(l.object(), true, true, onLine),
              Zelv::eOk);
    EXPECT_EQ(onLine.size(), 1u);
    ASSERT_EQ(KyDbAssocDependency::getDependenciesOnObject(dim.object(), false, true, onDim),
              Zelv::eOk);
    EXPECT_TRUE(onDim.empty());  // the dimension is only read
  }

  const size_t m = mark();
  type(L"-DIMCONSTRAINT Aligned 0,0 10,0 5,3\nd2=15\n");
  EXPECT_NE(since(m).find(L"The constraint would over-constrain the geometry."), std::wstring::npos)
      << since(m);
  EXPECT_EQ(census(), made);

  type(L"UNDO 1\n");
  EXPECT_EQ(census(), drawn);
  EXPECT_NEAR(length(line), 10, 1e-12);
}

// A refused answer prints the host's reason and adds nothing; a default takes the measure.
TEST_F(ConstraintGroup, RefusedNamesAndExpressionsLeaveTheDrawingAsItWas) {
  lineOf15();
  type(L"LINE 0,5 10,5 \n");
  expectRefusals(L"-DIMCONSTRAINT Aligned 0,5 10,5 5,7\n",
                 {{L"d2=-5", L"A length cannot be negative."},
                  {L"d2=x", L"The expression cannot be evaluated: x"},
                  {L"d2=2*d2=3", L"The expression is not valid: 2*d2=3"},
                  {L"d1=3", L"The name is in use: d1"},
                  {L"2x=3", L"The name is not valid: 2x"},
                  {L"d2=d1-20", L"A length cannot be negative."}});
  const size_t m = mark();
  type(L"-DIMCONSTRAINT Aligned 0,5 10,5 5,7\n\n");
  EXPECT_NE(since(m).find(L"<d2=10>"), std::wstring::npos) << kytest::narrow(since(m));
  EXPECT_EQ(variable(L"d2"), 10);
}

// A variable that names another follows it; an edit moves everything it drives, and undo gives
// the geometry, the values and the degrees of freedom back without a solve.
TEST_F(ConstraintGroup, EditingAVariableMovesWhatFollowsIt) {
  lineOf15();
  type(L"LINE 0,5 10,5 \n-DIMCONSTRAINT Aligned 0,5 10,5 5,7\nd3=d1/3\n");
  ASSERT_EQ(lines().size(), 2u);
  const KyDbObjectId a = lines()[0], b = lines()[1];
  EXPECT_NEAR(length(b), 5, 1e-9);
  EXPECT_EQ(dof(), 6);
  const std::wstring before = census();

  type(L"-DIMCONSTRAINT Edit d1=12\n");
  EXPECT_NEAR(length(a), 12, 1e-9);
  EXPECT_NEAR(length(b), 4, 1e-9);
  EXPECT_EQ(variable(L"d3"), 4);
  EXPECT_EQ(groupStatus(), kIsUpToDateAssocStatus);
  expectRefusals(L"-DIMCONSTRAINT Edit ", {{L"d1=-5", L"A length cannot be negative."},
                                           {L"d1=x", L"The expression cannot be evaluated: x"},
                                           {L"d1=2*d2=3", L"The expression is not valid: 2*d2=3"},
                                           {L"d1=d3", L"The expression would depend on itself."},
                                           {L"d9=1", L"There is no variable named d9."}});

  type(L"UNDO 1\n");
  EXPECT_EQ(census(), before);
  EXPECT_NEAR(length(a), 15, 1e-9);
}

TEST_F(ConstraintGroup, GeometricConstraintsLowerTheDegreesOfFreedom) {
  type(L"LINE 0,0 10,0 \nLINE 10,1 20,1 \n");
  struct Row {
    const wchar_t* command;
    int dof;
  };
  // Only constrained geometry counts: the second line joins with the coincidence.
  const Row rows[] = {
      {L"GEOMCONSTRAINT Fix 0,0\n", 2},
      {L"GEOMCONSTRAINT Coincident 10,0 10,1\n", 4},
      {L"GEOMCONSTRAINT Fix Object 20,1\n", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kytest::narrow(r.command));
    type(r.command);
    EXPECT_EQ(dof(), r.dof) << kytest::narrow(transcript());
  }
  // The coincidence moved the second line's start onto the first one's end, the least move
  // sharing it between the two free points.
  KyDbObjectPointer<KyDbLine> first(lines()[0], KyDb::kForRead), second(lines()[1], KyDb::kForRead);
  EXPECT_NEAR(first->endPoint().distanceTo(second->startPoint()), 0, 1e-9);
  EXPECT_EQ(first->startPoint(), KyGePoint3d(0, 0, 0));
  first.close();
  second.close();
  // Fixing what is fixed already adds nothing.
  const std::wstring before = census();
  const size_t m = mark();
  type(L"GEOMCONSTRAINT Fix 0,0\n");
  EXPECT_NE(since(m).find(L"over-constrain"), std::wstring::npos);
  EXPECT_EQ(census(), before);
}

// An angle is typed in degrees and held in radians: the network converts with the angle
// multiplier.
TEST_F(ConstraintGroup, AnAngularConstraintTakesDegrees) {
  type(L"LINE 0,0 10,0 \nLINE 0,0 10,10 \nGEOMCONSTRAINT Fix Object 5,0\n");
  type(L"GEOMCONSTRAINT Coincident 0.01,0 0.01,0.01\n");
  const size_t m = mark();
  type(L"-DIMCONSTRAINT Angular 5,0 5,5 3,1\nang1=60\n");
  EXPECT_NE(since(m).find(L"<ang1=45>"), std::wstring::npos) << kytest::narrow(since(m));
  KyDbObjectPointer<KyDbLine> second(lines()[1], KyDb::kForRead);
  const KyGeVector3d d = second->endPoint() - second->startPoint();
  EXPECT_NEAR(std::atan2(d.y, d.x), 60 * KyAngleConstraint::angleMultiplier(), 1e-9);
  EXPECT_DOUBLE_EQ(KyAngleConstraint::angleMultiplier(), std::acos(-1.0) / 180);
  second.close();
  EXPECT_NE(census().find(L"constraint angular value 60"), std::wstring::npos)
      << kytest::narrow(census());
}

// Radii and diameters drive circles and arcs; an arc keeps its centre and its angles, its
// dimension follows.
TEST_F(ConstraintGroup, RadiusAndDiameterDriveCirclesAndArcs) {
  type(L"CIRCLE 0,0 5\nARC C 20,0 25,0 20,5\n");
  type(L"-DIMCONSTRAINT Radius 5,0 8,0\nrad1=3\n");
  type(L"-DIMCONSTRAINT Diameter 25,0 28,0\n\n");
  type(L"-DIMCONSTRAINT Edit dia1=4\n");
  const std::wstring c = census();
  for (const wchar_t* part :
       {L"KyDbCircle layer=\"0\" center (0,0,0) radius 3", L"constraint radius value 3",
        L"KyDbArc layer=\"0\" center (20,0,0) radius 2 angles 0 1.570796",
        L"KyDbDiametricDimension layer=\"0\" far chord (18,0,0) chord (22,0,0) text at (0,0,0) "
        L"leader 0 measures 4",
        L"constraint diameter value 4", L"variable \"dia1\" expression \"4\" value 4"})
    EXPECT_NE(c.find(part), std::wstring::npos) << kytest::narrow(part) << "\n"
                                                << kytest::narrow(c);
  EXPECT_EQ(dof(), 6);  // circle 3 and arc 5 unknowns, one row each
}

// Geometry that something else moves is followed at the end of the next command: the group
// takes the change and solves its constraints again around it.
TEST_F(ConstraintGroup, GeometryMovedByOthersIsFollowedAtTheEndOfTheNextCommand) {
  lineOf15();
  type(L"GEOMCONSTRAINT Fix -2.5,0\n");
  const KyDbObjectId line = lines()[0];
  {
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForWrite);
    ASSERT_EQ(l->setEndPoint({0, 20, 0}), Zelv::eOk);
  }
  type(L"CIRCLE 50,50 1\n");
  EXPECT_NEAR(length(line), 15, 1e-9);
  EXPECT_NEAR(start(line).distanceTo({-2.5, 0, 0}), 0, 1e-9);  // the fix held
  EXPECT_EQ(groupStatus(), kIsUpToDateAssocStatus);
  // The undo of that command gives the moved end back as the move left it, unsolved.
  type(L"U\n");
  KyDbObjectPointer<KyDbLine> l(line, KyDb::kForRead);
  EXPECT_EQ(l->endPoint(), KyGePoint3d(0, 20, 0));
}

// Erasing constrained geometry fails the group at the end of the command; undoing the erase
// gives the group back as it was, with nothing solved.
TEST_F(ConstraintGroup, ErasedGeometryFailsTheGroupUntilUndone) {
  lineOf15();
  const std::wstring before = census();
  type(L"ERASE ALL \n");
  EXPECT_EQ(groupStatus(), kFailedToEvaluateAssocStatus);
  type(L"U\n");
  EXPECT_EQ(groupStatus(), kIsUpToDateAssocStatus);
  EXPECT_EQ(census(), before);
}

TEST_F(ConstraintGroup, AConstraintManagerThatCannotLoadChangesNothing) {
  type(L"LINE 0,0 10,0 \n");
  const std::wstring before = census();
  KySiblings::setAvailable(L"KyCmMgr.kyx", false);
  const size_t m = mark();
  type(L"GEOMCONSTRAINT\n");
  EXPECT_NE(since(m).find(L"The constraint manager KyCmMgr.kyx cannot be loaded."),
            std::wstring::npos)
      << kytest::narrow(since(m));
  EXPECT_EQ(census(), before);
  KySiblings::setAvailable(L"KyCmMgr.kyx", true);
}

}  // namespace
