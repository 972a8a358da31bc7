// "KyCmMgr.kyx": the constraint manager, built into the host and reached by name. The host's
// -DIMCONSTRAINT and GEOMCONSTRAINT load it on demand (a failed load says so and does nothing)
// and then run its commands on model space's constraint group.
//
// Grammar of the commands (scripts and the command line):
//   -DIMCONSTRAINT
//     type [Aligned/Horizontal/Vertical/Angular/Radius/Diameter/Edit] <Aligned>
//     Aligned, Horizontal, Vertical: two points; each picks the entity under it (the host's
//       aperture) and that entity's vertex nearest to it
//     Angular: two points, each picking a line (the angle from the first to the second, each
//       line from its start to its end, in degrees)
//     Radius, Diameter: one point picking an arc or a circle
//     then the dimension line location (a point), then `name=expression` in line mode; Enter
//     takes the default, the next free name (d, ang, rad, dia and a number) = the value measured
//     now; a text without "=" is an expression for the default name
//     Edit: `name=expression` naming a variable of model space's network
//   GEOMCONSTRAINT
//     type [Fix/Coincident] <Coincident>
//     Fix: a point fixes the vertex nearest to it; the keyword Object, then a point, fixes the
//       whole entity
//     Coincident: two points, two vertices
// A refusal prints why and leaves the drawing as it was: names and expressions are checked
// first, and what a creation or an edit did is taken back when the group refuses it.
#include <cmath>
#include <memory>

#include "KySiblingsImpl.h"
#include "db/assoc/KyDbAssocInternal.h"
#include "ed/hostcmds_common.h"
#include "ed/input_engine.h"
#include "ky/kydbassoc.h"
#include "ky/kydbdim.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"

namespace {

constexpr wchar_t kModule[] = L"KyCmMgr.kyx";
using Group = KyDbAssoc2dConstraintGroup;

int entry(int msg, void* appId) {
  if (msg == KyRx::kInitAppMsg) kyrxDynamicLinker()->registerUnloadable(appId);
  return KyRx::kRetOK;
}

bool ensureLoaded() {
  if (kyrxHostIsModuleLoaded(kModule) || kyrxLoadModule(kModule, false, false)) return true;
  kyutPrintf(L"\nThe constraint manager %s cannot be loaded.", kModule);
  return false;
}

void say(const wchar_t* text) {
  kyutPrintf(L"%s", text);
}

// ---- Picks ------------------------------------------------------------------------------------

// The line, arc or circle of model space under a point, by the host's aperture rule.
bool entityAt(const KyGePoint3d& p, KyDbObjectId& picked) {
  KyDbDatabase* db = kyedCurrentDatabase();
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->modelSpaceId(), KyDb::kForRead);
  if (space.openStatus() != Zelv::eOk) return false;
  std::vector<KyDbObjectId> curves;
  for (const KyDbObjectId& id : space->entityIds()) {
    KyRxClass* c = id.objectClass();
    if (c && (c->isDerivedFrom(KyDbLine::desc()) || c->isDerivedFrom(KyDbArc::desc()) ||
              c->isDerivedFrom(KyDbCircle::desc())))
      curves.push_back(id);
  }
  const double pt[3] = {p.x, p.y, p.z};
  return KyEdInputEngine::nearestShown(curves, pt, picked);
}

KyDbAssocPersSubentIdPE* peOf(const KyDbEntity* e) {
  return KyDbAssocPersSubentIdPE::cast(e->queryX(KyDbAssocPersSubentIdPE::desc()));
}

// The vertex nearest to the point of the entity under it.
bool vertexAt(const KyGePoint3d& p, KyDbFullSubentPath& path, KyGePoint3d& at) {
  KyDbObjectId id;
  if (!entityAt(p, id)) return false;
  KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForRead);
  KyDbAssocPersSubentIdPE* pe = e.openStatus() == Zelv::eOk ? peOf(e.object()) : nullptr;
  std::vector<KyDbSubentId> vertices;
  if (!pe || pe->getAllSubentities(e.object(), KyDb::kVertexSubentType, vertices) != Zelv::eOk)
    return false;
  double best = INFINITY;
  for (const KyDbSubentId& v : vertices) {
    KyGePoint3d q;
    if (pe->getVertexSubentityGeometry(e.object(), v, q) != Zelv::eOk || !(q.distanceTo(p) < best))
      continue;
    best = q.distanceTo(p);
    path = KyDbFullSubentPath(id, v);
    at = q;
  }
  return best < INFINITY;
}

constexpr wchar_t kNoVertex[] = L"\nNo point of a line, arc or circle there.";

bool pickVertex(const wchar_t* prompt, KyDbFullSubentPath& path, KyGePoint3d& at) {
  for (;;) {
    KyGePoint3d p;
    if (KyHostCmds::askPoint(prompt, p) != KyRt::kNorm) return false;
    if (vertexAt(p, path, at)) return true;
    say(kNoVertex);
  }
}

// The edge of the entity under the point, when it is one of the kinds asked for.
bool pickEdge(const wchar_t* prompt, bool lines, bool arcs, KyDbFullSubentPath& path) {
  for (;;) {
    KyGePoint3d p;
    if (KyHostCmds::askPoint(prompt, p) != KyRt::kNorm) return false;
    KyDbObjectId id;
    if (entityAt(p, id)) {
      KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForRead);
      const bool isLine = KyDbLine::cast(e.object()) != nullptr;
      const bool isArc = KyDbArc::cast(e.object()) || KyDbCircle::cast(e.object());
      if ((lines && isLine) || (arcs && isArc)) {
        path = KyDbFullSubentPath(id, KyDb::kEdgeSubentType, 1);
        return true;
      }
    }
    say(lines && arcs ? L"\nNo line, arc or circle there."
        : lines       ? L"\nNo line there."
                      : L"\nNo arc or circle there.");
  }
}

// ---- The group and the network -----------------------------------------------------------------

struct Space {
  KyDbDatabase* db = nullptr;
  KyDbObjectId group, network;
};

bool openSpace(Space& s, bool create) {
  s.db = kyedCurrentDatabase();
  if (!s.db) return false;
  if (s.db->currentSpaceId() != s.db->modelSpaceId()) {
    say(L"\nConstraints are made in model space.");
    return false;
  }
  if (CConstraintParameterUtils::getConstraintGroup(s.group, create, s.db) != Zelv::eOk ||
      KyDbAssocNetwork::getInstanceFromObject(s.db->modelSpaceId(), create, create, L"",
                                              s.network) != Zelv::eOk) {
    if (create) say(L"\nThe constraint group could not be made.");
    return false;
  }
  return true;
}

// What a change that held leaves the user to know.
void sayFreedom(const Space& s) {
  KyDbObjectPointer<Group> g(s.group, KyDb::kForRead);
  int dof = 0;
  if (g.openStatus() == Zelv::eOk && g->getDOF(dof) == Zelv::eOk)
    kyutPrintf(L"\nDegrees of freedom left: %d.", dof);
}

// Takes back what the command did since its mark, when a step was refused.
struct Attempt {
  explicit Attempt(KyDbDatabase* db) : undo(kydbHostUndoController(db)) {
    marked = undo->setMark() == Zelv::eOk;
  }
  void takeBack() {
    if (marked) undo->undoToMark();
    marked = false;
  }
  KyDbUndoController* undo;
  bool marked = false;
};

const wchar_t* refusal(Zelv::ErrorStatus es) {
  switch (es) {
    case Zelv::eOverConstrained:
      return L"\nThe constraint would over-constrain the geometry.";
    case Zelv::eCannotEvaluate:
      return L"\nThe expression cannot be evaluated.";
    case Zelv::eCyclicExpression:
      return L"\nThe expression would depend on itself.";
    case Zelv::eInvalidInput:
      return L"\nA length cannot be negative.";
    case Zelv::eNotApplicable:
      return L"\nOnly lines, arcs and circles of model space can be constrained.";
    default:
      return L"\nThe constraint could not be made.";
  }
}

// The name and the expression of an answer "name=expression"; a text without "=" is the
// expression for the default name.
void splitAnswer(const std::wstring& text, const std::wstring& defaultName, std::wstring& name,
                 std::wstring& expression) {
  const size_t eq = text.find(L'=');
  name = eq == std::wstring::npos ? defaultName : text.substr(0, eq);
  expression = eq == std::wstring::npos ? text : text.substr(eq + 1);
  auto trim = [](std::wstring& s) {
    s.erase(0, s.find_first_not_of(L' '));
    s.erase(s.find_last_not_of(L' ') + 1);
  };
  trim(name);
  trim(expression);
}

// The expression's value over the network's variables; a message and false when it has none.
bool valueOf(KyDbObjectId network, const std::wstring& expression, bool length,
             KyDbEvalVariant& value) {
  if (kydbParseExpression(expression.c_str()) != Zelv::eOk) {
    kyutPrintf(L"\nThe expression is not valid: %s", expression.c_str());
    return false;
  }
  auto* net = kydbi::peekAs<KyDbAssocNetwork>(network);
  auto lookup = [&](const std::wstring& name, KyDbEvalVariant& v) {
    auto* var = kydbi::peekAs<KyDbAssocVariable>(net->findVariable(name));
    if (!var) return false;
    v = var->value();
    return true;
  };
  double number = 0;
  if (kydbEvaluateExpression(expression.c_str(), lookup, value) != Zelv::eOk ||
      !value.getNumber(number)) {
    kyutPrintf(L"\nThe expression cannot be evaluated: %s", expression.c_str());
    return false;
  }
  if (length && number < 0) {
    say(refusal(Zelv::eInvalidInput));
    return false;
  }
  return true;
}

std::wstring freeName(KyDbObjectId network, const wchar_t* prefix) {
  auto* net = kydbi::peekAs<KyDbAssocNetwork>(network);
  for (int n = 1;; ++n) {
    std::wstring name = prefix + std::to_wstring(n);
    if (net->findVariable(name).isNull()) return name;
  }
}

// A variable of the network, owned by it.
Zelv::ErrorStatus addVariable(const Space& s, const std::wstring& name,
                              const std::wstring& expression, const KyDbEvalVariant& value,
                              KyDbObjectId& id) {
  auto* var = new KyDbAssocVariable();
  Zelv::ErrorStatus es = s.db->addKyDbObject(id, var);
  if (es != Zelv::eOk) {
    delete var;
    return es;
  }
  var->close();
  {
    KyDbObjectPointer<KyDbAssocNetwork> net(s.network, KyDb::kForWrite);
    es = net.openStatus() == Zelv::eOk ? net->addAction(id, true) : net.openStatus();
  }
  if (es != Zelv::eOk) return es;
  KyDbObjectPointer<KyDbAssocVariable> v(id, KyDb::kForWrite);
  es = v->setName(name, false);
  if (es == Zelv::eOk)
    es = v->setExpression(expression, KyDbAssocVariable::kEvaluatorId, true, false);
  if (es == Zelv::eOk) es = v->setValue(value);
  return es;
}

// ---- -DIMCONSTRAINT ---------------------------------------------------------------------------

struct Kind {
  const wchar_t* keyword;
  Group::ConstraintType type;
  const wchar_t* prefix;
};
constexpr Kind kKinds[] = {
    {L"Aligned", Group::kAlignedConstraint, L"d"},
    {L"Horizontal", Group::kHorizontalConstraint, L"d"},
    {L"Vertical", Group::kVerticalConstraint, L"d"},
    {L"Angular", Group::kAngularConstraint, L"ang"},
    {L"Radius", Group::kRadiusConstraint, L"rad"},
    {L"Diameter", Group::kDiameterConstraint, L"dia"},
};

// The dimension entity that shows a constraint.
KyDbDimension* newDimension(Group::ConstraintType type, const std::vector<KyGePoint3d>& pts,
                            const std::vector<KyDbFullSubentPath>& paths, const KyGePoint3d& at) {
  switch (type) {
    case Group::kAlignedConstraint:
      return new KyDbAlignedDimension(pts[0], pts[1], at);
    case Group::kHorizontalConstraint:
    case Group::kVerticalConstraint:
      return new KyDbRotatedDimension(type == Group::kVerticalConstraint ? std::acos(-1.0) / 2 : 0,
                                      pts[0], pts[1], at);
    case Group::kAngularConstraint: {
      KyDbObjectPointer<KyDbLine> a(paths[0].entityId(), KyDb::kForRead),
          b(paths[1].entityId(), KyDb::kForRead);
      auto* dim = new KyDb2LineAngularDimension();
      dim->setXLine1Start(a->startPoint());
      dim->setXLine1End(a->endPoint());
      dim->setXLine2Start(b->startPoint());
      dim->setXLine2End(b->endPoint());
      dim->setArcPoint(at);
      return dim;
    }
    default: {
      KyDbObjectPointer<KyDbEntity> c(paths[0].entityId(), KyDb::kForRead);
      KyGePoint3d centre;
      double r = 0;
      if (auto* arc = KyDbArc::cast(c.object())) {
        centre = arc->center();
        r = arc->radius();
      } else if (auto* circle = KyDbCircle::cast(c.object())) {
        centre = circle->center();
        r = circle->radius();
      }
      KyGeVector3d dir = at - centre;
      dir = dir.length() > 0 ? dir.normal() : KyGeVector3d(1, 0, 0);
      if (type == Group::kRadiusConstraint)
        return new KyDbRadialDimension(centre, centre + dir * r, 0);
      return new KyDbDiametricDimension(centre + dir * r, centre - dir * r, 0);
    }
  }
}

bool askNameAndExpression(const wchar_t* prompt, const std::wstring& defaultName,
                          const std::wstring& defaultExpression, std::wstring& name,
                          std::wstring& expression) {
  std::wstring text;
  const std::wstring full =
      std::wstring(prompt) + L" <" + defaultName + L"=" + defaultExpression + L">: ";
  int st = KyHostCmds::askString(full.c_str(), text, true);
  if (st != KyRt::kNorm && st != KyRt::kNone) return false;
  if (text.empty()) text = defaultName + L"=" + defaultExpression;
  splitAnswer(text, defaultName, name, expression);
  return true;
}

// Whether the name can be a new variable's; a message when not.
bool freshName(const Space& s, const std::wstring& name) {
  if (!kydbIsIdentifier(name.c_str())) {
    kyutPrintf(L"\nThe name is not valid: %s", name.c_str());
    return false;
  }
  if (!kydbi::peekAs<KyDbAssocNetwork>(s.network)->findVariable(name).isNull()) {
    kyutPrintf(L"\nThe name is in use: %s", name.c_str());
    return false;
  }
  return true;
}

void editConstraint() {
  std::wstring text, name, expression;
  if (KyHostCmds::askString(L"\nEnter name and expression to change: ", text, true) != KyRt::kNorm)
    return;
  splitAnswer(text, L"", name, expression);
  Space s;
  const KyDbObjectId varId = openSpace(s, false)
                                 ? kydbi::peekAs<KyDbAssocNetwork>(s.network)->findVariable(name)
                                 : KyDbObjectId();
  if (varId.isNull()) {
    kyutPrintf(L"\nThere is no variable named %s.", name.c_str());
    return;
  }
  KyDbEvalVariant value;
  if (!valueOf(s.network, expression, false, value)) return;
  Attempt attempt(s.db);
  Zelv::ErrorStatus es;
  {
    KyDbObjectPointer<KyDbAssocVariable> v(varId, KyDb::kForWrite);
    es = v.openStatus() == Zelv::eOk
             ? v->setExpression(expression, KyDbAssocVariable::kEvaluatorId, true, true)
             : v.openStatus();
  }
  if (es == Zelv::eOk) es = kydbassoc::evaluateChanges(s.db);
  if (es != Zelv::eOk) {
    attempt.takeBack();
    return say(refusal(es));
  }
  sayFreedom(s);
}

void cmdDimConstraint() {
  if (!ensureLoaded()) return;
  std::wstring kw;
  int st = KyHostCmds::askKeyword(
      L"\nEnter constraint type [Aligned/Horizontal/Vertical/Angular/Radius/Diameter/Edit] "
      L"<Aligned>: ",
      L"Aligned Horizontal Vertical Angular Radius Diameter Edit", kw);
  if (st == KyRt::kNone)
    kw = L"Aligned";
  else if (st != KyRt::kNorm)
    return;
  if (kw == L"Edit") return editConstraint();
  const Kind* kind = &kKinds[0];
  for (const Kind& k : kKinds)
    if (kw == k.keyword) kind = &k;
  std::vector<KyDbFullSubentPath> paths(1);
  std::vector<KyGePoint3d> pts(2);
  switch (kind->type) {
    case Group::kAngularConstraint:
      paths.resize(2);
      if (!pickEdge(L"\nSelect first line: ", true, false, paths[0]) ||
          !pickEdge(L"\nSelect second line: ", true, false, paths[1]))
        return;
      break;
    case Group::kRadiusConstraint:
    case Group::kDiameterConstraint:
      if (!pickEdge(L"\nSelect arc or circle: ", false, true, paths[0])) return;
      break;
    default:
      paths.resize(2);
      if (!pickVertex(L"\nSpecify first constraint point: ", paths[0], pts[0]) ||
          !pickVertex(L"\nSpecify second constraint point: ", paths[1], pts[1]))
        return;
  }
  KyGePoint3d at;
  if (KyHostCmds::askPoint(L"\nSpecify dimension line location: ", at) != KyRt::kNorm) return;
  Space s;
  if (!openSpace(s, true)) return;
  double measured = 0;
  {
    KyDbObjectPointer<Group> g(s.group, KyDb::kForRead);
    if (Zelv::ErrorStatus es = g->measure(kind->type, paths, measured); es != Zelv::eOk)
      return say(refusal(es));
  }
  const bool angular = kind->type == Group::kAngularConstraint;
  if (angular) measured /= KyAngleConstraint::angleMultiplier();
  measured = std::round(measured * 1e8) / 1e8;
  const std::wstring defaultName = freeName(s.network, kind->prefix);
  std::wstring name, expression;
  if (!askNameAndExpression(L"\nEnter name and expression", defaultName,
                            kydbEvalVariantToString(KyDbEvalVariant(measured)), name, expression))
    return;
  KyDbEvalVariant value;
  if (!freshName(s, name) || !valueOf(s.network, expression, !angular, value)) return;

  Attempt attempt(s.db);
  KyDbObjectId varId, dimId;
  Zelv::ErrorStatus es = addVariable(s, name, expression, value, varId);
  if (es == Zelv::eOk)
    es = KyHostCmds::appendToCurrentSpace(newDimension(kind->type, pts, paths, at), &dimId);
  if (es == Zelv::eOk) {
    KyDbObjectPointer<Group> g(s.group, KyDb::kForWrite);
    int id = 0;
    es = g.openStatus() == Zelv::eOk
             ? g->addDimensionalConstraint(kind->type, paths, varId, dimId, id)
             : g.openStatus();
  }
  if (es != Zelv::eOk) {
    attempt.takeBack();
    return say(refusal(es));
  }
  sayFreedom(s);
}

// ---- GEOMCONSTRAINT ---------------------------------------------------------------------------

void cmdGeomConstraint() {
  if (!ensureLoaded()) return;
  std::wstring kw;
  int st = KyHostCmds::askKeyword(L"\nEnter constraint type [Fix/Coincident] <Coincident>: ",
                                  L"Fix Coincident", kw);
  if (st == KyRt::kNone)
    kw = L"Coincident";
  else if (st != KyRt::kNorm)
    return;
  std::vector<KyDbFullSubentPath> paths(1);
  KyGePoint3d at;
  Group::ConstraintType type = Group::kCoincidentConstraint;
  if (kw == L"Fix") {
    type = Group::kFixConstraint;
    for (bool picked = false; !picked;) {
      KyGePoint3d p;
      std::wstring obj;
      st = KyHostCmds::askPoint(L"\nSelect point to fix or [Object]: ", p, nullptr, 0, L"Object",
                                &obj);
      if (st == KyRt::kKeyword) {
        if (!pickEdge(L"\nSelect object to fix: ", true, true, paths[0])) return;
        picked = true;
      } else if (st != KyRt::kNorm) {
        return;
      } else if (!(picked = vertexAt(p, paths[0], at))) {
        say(kNoVertex);
      }
    }
  } else {
    paths.resize(2);
    if (!pickVertex(L"\nSpecify first point: ", paths[0], at) ||
        !pickVertex(L"\nSpecify second point: ", paths[1], at))
      return;
  }
  Space s;
  if (!openSpace(s, true)) return;
  Attempt attempt(s.db);
  KyDbObjectPointer<Group> g(s.group, KyDb::kForWrite);
  int id = 0;
  Zelv::ErrorStatus es =
      g.openStatus() == Zelv::eOk ? g->addGeometricConstraint(type, paths, id) : g.openStatus();
  g.close();
  if (es != Zelv::eOk) {
    attempt.takeBack();
    return say(refusal(es));
  }
  sayFreedom(s);
}

void init() {
  kysib::declare({kModule, entry, {}});
  kyedHostAddBuiltin(L"-DIMCONSTRAINT", &cmdDimConstraint);
  kyedHostAddBuiltin(L"GEOMCONSTRAINT", &cmdGeomConstraint);
}

void term() {
  kyedHostRemoveBuiltin(L"-DIMCONSTRAINT");
  kyedHostRemoveBuiltin(L"GEOMCONSTRAINT");
}

KyHostSubsystemRegistrar reg({"siblings.constraints", 50, init, nullptr, nullptr, nullptr, term});

}  // namespace
