// The block element family, proxies, the construction flag and the constraint group of a space:
// classes, links, filing, display-only state and the services built on them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host_session.h"
#include "drawing.h"
#include "kytestrecords.h"
#include "ky/kydbclone.h"
#include "ky/kydbdict.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kydbfault.h"

namespace {

using kytest::erase;
using kytest::fileText;
using kytest::narrow;

// Application name under which the construction flag is kept as extended data. It has to be
// registered with kydbRegApp first; until then setConstruction(true) answers eRegappIdNotFound.
constexpr wchar_t kConstruction[] = L"ZELV_BCONSTRUCTION";

// Counts the modification notices a database sends. A notice counts whatever the object is, so a
// test that expects a certain number must know each change made while the reactor is attached. The
// database holds a plain pointer to it, so it has to be removed before it goes out of scope.
struct Recorder : KyDbDatabaseReactor {
  int modified = 0;
  void objectModified(const KyDbDatabase*, const KyDbObject*) override { ++modified; }
};

class DbDynFamily : public HostSession {
 protected:
  // Files a non-graphical object in d, or in the session's database when d is null, and closes it
  // so that a later open does not meet one still in force. The check is an EXPECT because gtest's
  // ASSERT macros return without a value and do not compile in a function that returns an id.
  KyDbObjectId add(KyDbObject* o, KyDbDatabase* d = nullptr) {
    KyDbObjectId id;
    EXPECT_EQ((d ? d : db())->addKyDbObject(id, o), Zelv::eOk);
    o->close();
    return id;
  }
  KyDbObjectId append(KyDbEntity* e, KyDbDatabase* d = nullptr) {
    return kytest::append(e, (d ? d : db())->modelSpaceId());
  }
  KyDbObjectId line() { return append(new KyDbLine({0, 0, 0}, {1, 0, 0})); }
  // Fixes the start of a line in the group; the group's degrees of freedom afterwards.
  int fixStart(KyDbObjectId group, KyDbObjectId ln) {
    // Returns -1 when the constraint is refused. dof also starts at -1, so a getDOF that leaves it
    // untouched cannot pass for a real count. The constraint's own id is needed by the call but
    // not used here.
    KyDbObjectPointer<KyDbAssoc2dConstraintGroup> g(group, KyDb::kForWrite);
    int id = 0, dof = -1;
    if (g->addGeometricConstraint(KyDbAssoc2dConstraintGroup::kFixConstraint,
                                  {{ln, KyDb::kVertexSubentType, 1}}, id) != Zelv::eOk)
      return -1;
    g->getDOF(dof);
    return dof;
  }
  // An element with its authoring entity in model space.
  KyDbObjectId element(KyDbBlockElement* el, KyDbObjectId* entity = nullptr) {
    KyDbObjectId id;
    // The order matters: the element enters the database first, and is then asked for its entity
    // while it is still open from that call. The entity's id is read before close(), since the
    // pointer is not to be used afterwards.
    EXPECT_EQ(db()->addKyDbObject(id, el), Zelv::eOk);
    {
      // Model space is open for write just for this block, so a caller can open it again as soon
      // as the helper returns.
      KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
      EXPECT_TRUE(el->createElementEntity(ms));
    }
    if (entity) *entity = el->elementEntityId();
    el->close();
    return id;
  }
  // Finds the counterpart of an object in a database read back from text. A handle survives the
  // trip and an object id does not, so the original's handle is the key. Passing false means that
  // no id is made up for a handle the database does not know.
  KyDbObjectId in(KyDbDatabase& d, KyDbObjectId original) {
    KyDbObjectId id;
    EXPECT_EQ(d.getKyDbObjectId(id, false, original.handle()), Zelv::eOk);
    return id;
  }
  // Lists the applications that have extended data on the object. An empty list shows that
  // clearing a flag left no empty entry behind.
  std::vector<std::wstring> xdataApps(KyDbObjectId id) {
    KyDbObjectPointer<KyDbObject> o(id, KyDb::kForRead);
    return o->xDataApplications();
  }
  bool construction(KyDbObjectId id) {
    KyDbObjectPointer<KyDbEntity> e(id, KyDb::kForRead);
    return e->isConstruction();
  }
  // gtest builds a new fixture for each test, so these start null every time and carry nothing
  // from one test to the next.
  KyDbObjectId grip_, param_, action_, actionEntity_, stretch_;
};

// One expected line of the class tree. The class is held as a pointer to its desc function, so the
// lookup happens when the test runs and not while the static table is being set up.
struct ClassRow {
  KyRxClass* (*desc)();
  const wchar_t* name;
  const wchar_t* parent;
};

// Builds a row from two class names, so the text compared with the class can't drift from the
// class itself. ROW(KyDbBlockGrip, KyDbBlockElement) becomes { &KyDbBlockGrip::desc,
// L"KyDbBlockGrip", L"KyDbBlockElement" }: the empty L"" in front makes the stringized name a wide
// literal.
#define ROW(C, P) \
  { &C::desc, L"" #C, L"" #P }
// The second column is the immediate parent, not just some ancestor, because the test compares it
// with myParent(). Putting a new class between two existing ones therefore means changing the rows
// of its children as well. The order of the rows has no effect on the test.
const ClassRow kClassRows[] = {
    ROW(KyDbEvalConnectable, KyDbEvalExpr),
    ROW(KyDbBlockElement, KyDbEvalConnectable),
    ROW(KyDbBlockParameter, KyDbBlockElement),
    ROW(KyDbBlockUserParameter, KyDbBlockParameter),
    ROW(KyDbBlock1PtParameter, KyDbBlockParameter),
    ROW(KyDbBlock2PtParameter, KyDbBlockParameter),
    ROW(KyDbBlockPointParameter, KyDbBlock1PtParameter),
    ROW(KyDbBlockBasepointParameter, KyDbBlock1PtParameter),
    ROW(KyDbBlockVisibilityParameter, KyDbBlock1PtParameter),
    ROW(KyDbBlockLookupParameter, KyDbBlock1PtParameter),
    ROW(KyDbBlockPropertiesTable, KyDbBlock1PtParameter),
    ROW(KyDbBlockLinearParameter, KyDbBlock2PtParameter),
    ROW(KyDbBlockPolarParameter, KyDbBlock2PtParameter),
    ROW(KyDbBlockXYParameter, KyDbBlock2PtParameter),
    ROW(KyDbBlockRotationParameter, KyDbBlock2PtParameter),
    ROW(KyDbBlockFlipParameter, KyDbBlock2PtParameter),
    ROW(KyDbBlockAlignmentParameter, KyDbBlock2PtParameter),
    ROW(KyDbBlockConstraintParameter, KyDbBlock2PtParameter),
    ROW(KyDbBlockLinearConstraintParameter, KyDbBlockConstraintParameter),
    ROW(KyDbBlockHorizontalConstraintParameter, KyDbBlockLinearConstraintParameter),
    ROW(KyDbBlockVerticalConstraintParameter, KyDbBlockLinearConstraintParameter),
    ROW(KyDbBlockAlignedConstraintParameter, KyDbBlockLinearConstraintParameter),
    ROW(KyDbBlockAngularConstraintParameter, KyDbBlockConstraintParameter),
    ROW(KyDbBlockRadialConstraintParameter, KyDbBlockConstraintParameter),
    ROW(KyDbBlockDiametricConstraintParameter, KyDbBlockConstraintParameter),
    ROW(KyDbBlockGrip, KyDbBlockElement),
    ROW(KyDbBlockAction, KyDbBlockElement),
    ROW(KyDbBlockActionWithBasePt, KyDbBlockAction),
    ROW(KyDbBlockMoveAction, KyDbBlockAction),
    ROW(KyDbBlockStretchAction, KyDbBlockAction),
    ROW(KyDbBlockPolarStretchAction, KyDbBlockAction),
    ROW(KyDbBlockArrayAction, KyDbBlockAction),
    ROW(KyDbBlockFlipAction, KyDbBlockAction),
    ROW(KyDbBlockLookupAction, KyDbBlockAction),
    ROW(KyDbBlockRotateAction, KyDbBlockActionWithBasePt),
    ROW(KyDbBlockScaleAction, KyDbBlockActionWithBasePt),
    ROW(KyDbBlockParameterEntity, KyDbBlockElementEntity),
    ROW(KyDbBlock1PtParameterEntity, KyDbBlockParameterEntity),
    ROW(KyDbBlock2PtParameterEntity, KyDbBlockParameterEntity),
    ROW(KyDbBlockPointParameterEntity, KyDbBlock1PtParameterEntity),
    ROW(KyDbBlockBasepointParameterEntity, KyDbBlock1PtParameterEntity),
    ROW(KyDbBlockVisibilityParameterEntity, KyDbBlock1PtParameterEntity),
    ROW(KyDbBlockLookupParameterEntity, KyDbBlock1PtParameterEntity),
    ROW(KyDbBlockPropertiesTableEntity, KyDbBlock1PtParameterEntity),
    ROW(KyDbBlockXYParameterEntity, KyDbBlock2PtParameterEntity),
    ROW(KyDbBlockLinearParameterEntity, KyDbBlock2PtParameterEntity),
    ROW(KyDbBlockPolarParameterEntity, KyDbBlock2PtParameterEntity),
    ROW(KyDbBlockRotationParameterEntity, KyDbBlock2PtParameterEntity),
    ROW(KyDbBlockFlipParameterEntity, KyDbBlock2PtParameterEntity),
    ROW(KyDbBlockAlignmentParameterEntity, KyDbBlock2PtParameterEntity),
    ROW(KyDbBlockConstraintParameterEntity, KyDbBlock2PtParameterEntity),
    ROW(KyDbBlockLinearConstraintParameterEntity, KyDbBlockConstraintParameterEntity),
    ROW(KyDbBlockAlignedConstraintParameterEntity, KyDbBlockLinearConstraintParameterEntity),
    ROW(KyDbBlockHorizontalConstraintParameterEntity, KyDbBlockLinearConstraintParameterEntity),
    ROW(KyDbBlockVerticalConstraintParameterEntity, KyDbBlockLinearConstraintParameterEntity),
    ROW(KyDbBlockAngularConstraintParameterEntity, KyDbBlockConstraintParameterEntity),
    ROW(KyDbBlockRadialConstraintParameterEntity, KyDbBlockConstraintParameterEntity),
    ROW(KyDbBlockDiametricConstraintParameterEntity, KyDbBlockConstraintParameterEntity),
    ROW(KyDbBlockGripEntity, KyDbBlockElementEntity),
    ROW(KyDbBlockActionEntity, KyDbBlockElementEntity),
    ROW(KyDbBlockActionEntityWithBasePt, KyDbBlockActionEntity),
    ROW(KyDbBlockArrayActionEntity, KyDbBlockActionEntity),
    ROW(KyDbBlockLookupActionEntity, KyDbBlockActionEntity),
    ROW(KyDbBlockFlipActionEntity, KyDbBlockActionEntity),
    ROW(KyDbBlockMoveActionEntity, KyDbBlockActionEntity),
    ROW(KyDbBlockRotateActionEntity, KyDbBlockActionEntityWithBasePt),
    ROW(KyDbBlockScaleActionEntity, KyDbBlockActionEntityWithBasePt),
    ROW(KyDbBlockStretchActionEntity, KyDbBlockActionEntity),
    ROW(KyDbBlockPolarStretchActionEntity, KyDbBlockActionEntity),
    ROW(KyDbProxyEntity, KyDbEntity),
    ROW(KyDbProxyObject, KyDbObject),
    ROW(KyDbProxyEvalExpr, KyDbEvalExpr),
    ROW(KyDbAssoc2dConstraintGroup, KyDbAssocAction),
};
#undef ROW

}  // namespace

// Walks the table and checks each class from both sides: its descriptor (name, parent, entry in
// the class dictionary) and an object made through it. The rfind(L"KyDbProxy", 0) == 0 at the end
// is a starts-with test, so the three proxy rows expect isAProxy() to be true and the others
// expect false.
TEST_F(DbDynFamily, EveryKindIsItsOwnClassUnderItsParentAndIsMadeExactly) {
  std::set<KyRxClass*> seen;
  for (const ClassRow& row : kClassRows) {
    SCOPED_TRACE(narrow(row.name));
    KyRxClass* c = row.desc();
    ASSERT_NE(c, nullptr);
    // insert reports false when the descriptor is already in the set. That happens when a class
    // lacks its own desc(): &C::desc then finds the base's function, and two rows share one
    // descriptor.
    EXPECT_TRUE(seen.insert(c).second);
    EXPECT_STREQ(c->name(), row.name);
    ASSERT_NE(c->myParent(), nullptr);
    EXPECT_STREQ(c->myParent()->name(), row.parent);
    // The dictionary must hand back the same descriptor, not merely one with an equal name.
    EXPECT_EQ(kyrxClassDictionary()->at(row.name), c);
    KyRxObject* made = c->create();
    ASSERT_NE(made, nullptr);
    // isA() has to be exactly this class. A creation function taken over from the base would make
    // a base object, which this comparison catches.
    EXPECT_EQ(made->isA(), c);
    EXPECT_TRUE(made->isKindOf(c->myParent()));
    // Only the proxies say they are.
    EXPECT_EQ(KyDbObject::cast(made)->isAProxy(),
              std::wstring(row.name).rfind(L"KyDbProxy", 0) == 0);
    // The object was never added to a database, so the test still owns it.
    delete made;
  }
}

// Pairs an element class with the entity class it must create. A class without an entity class of
// its own uses its base's: KyDbBlockUserParameter makes a KyDbBlockParameterEntity, while
// KyDbBlockLinearParameter makes its own KyDbBlockLinearParameterEntity.
TEST_F(DbDynFamily, EachElementBaseMakesItsOwnEntityClass) {
  struct Row {
    KyDbBlockElement* element;
    KyRxClass* entity;
  } rows[] = {
      {new KyDbBlockUserParameter, KyDbBlockParameterEntity::desc()},
      {new KyDbBlockPropertiesTable, KyDbBlockPropertiesTableEntity::desc()},
      {new KyDbBlockLinearParameter, KyDbBlockLinearParameterEntity::desc()},
      {new KyDbBlockPolarParameter, KyDbBlockPolarParameterEntity::desc()},
      {new KyDbBlockHorizontalConstraintParameter,
       KyDbBlockHorizontalConstraintParameterEntity::desc()},
      {new KyDbBlockMoveAction, KyDbBlockMoveActionEntity::desc()},
      {new KyDbBlockRotateAction, KyDbBlockRotateActionEntity::desc()},
      {new KyDbBlockGrip, KyDbBlockGripEntity::desc()},
      {new KyDbBlockAction, KyDbBlockActionEntity::desc()},
  };
  for (const Row& r : rows) {
    // The name is read before element() runs, because that call files and closes the object and
    // the raw pointer is not used after it.
    SCOPED_TRACE(narrow(r.element->isA()->name()));
    KyDbObjectId entity;
    element(r.element, &entity);
    EXPECT_EQ(entity.objectClass(), r.entity);
  }
}

TEST_F(DbDynFamily, TheFamilyTravelsThroughAFileAndWritesTheSameText) {
  // Needed before setConstruction(true) further down, which is refused while the application is
  // unknown to the database.
  ASSERT_EQ(kydbRegApp(kConstruction), Zelv::eOk);
  KyDbObjectId paramEntity, gripEntity;
  param_ = element(new KyDbBlockUserParameter, &paramEntity);
  grip_ = element(new KyDbBlockGrip, &gripEntity);
  action_ = element(new KyDbBlockAction, &actionEntity_);
  KyDbObjectId a = line(), b = append(new KyDbCircle({5, 5, 0}, 2));
  {
    KyDbObjectPointer<KyDbBlockGrip> g(grip_, KyDb::kForWrite);
    ASSERT_EQ(g->setAssociatedParameter(param_), Zelv::eOk);
    KyDbObjectPointer<KyDbBlockActionEntity> e(actionEntity_, KyDb::kForWrite);
    KyDbObjectIdArray set;
    // b goes in before a although a was created first. If filing sorted the members by handle or
    // by age, the order checked after reading would come out reversed.
    set.append(b);
    set.append(a);
    ASSERT_EQ(e->setSelectionSet(set), Zelv::eOk);
  }
  auto* pe = new KyDbProxyEntity;
  // The name has to be set before the proxy joins the database; afterwards the setter answers
  // eInvalidOpenState even to a writer.
  ASSERT_EQ(pe->setOriginalClassName(L"GearEntity"), Zelv::eOk);
  KyDbObjectId proxyEntity = append(pe);
  auto* po = new KyDbProxyObject;
  ASSERT_EQ(po->setOriginalClassName(L"GearTable"), Zelv::eOk);
  KyDbObjectId proxyObject = add(po);
  KyDbObjectId proxyNode = add(new KyDbProxyEvalExpr);
  {
    KyDbObjectPointer<KyDbEntity> e(a, KyDb::kForWrite);
    ASSERT_EQ(e->setConstruction(true), Zelv::eOk);
  }
  KyDbObjectId group;
  ASSERT_EQ(CConstraintParameterUtils::getConstraintGroup(group, true, db()), Zelv::eOk);
  // Gives the group a state that differs from a new one: an empty group has 0 degrees of freedom,
  // and one fixed start makes it 2. The same 2 is expected from the group that is read back, so a
  // group that was merely made anew would be noticed.
  ASSERT_EQ(fixStart(group, a), 2);

  const std::unique_ptr<KyDbDatabase> read = kytest::readBack(db());
  ASSERT_NE(read, nullptr);
  KyDbDatabase& back = *read;
  // Compares the two databases as a whole before the single fields are looked at, so a difference
  // in an object not named below shows up too.
  EXPECT_EQ(kydbCensusOf(&back), kydbCensusOf(db()));

  // Every object comes back as its exact class, with its links resolved in the new database.
  for (KyDbObjectId id : {param_, paramEntity, grip_, gripEntity, action_, actionEntity_,
                          proxyEntity, proxyObject, proxyNode, group})
    EXPECT_EQ(in(back, id).objectClass(), id.objectClass()) << narrow(id.objectClass()->name());
  {
    KyDbObjectPointer<KyDbBlockGrip> g(in(back, grip_), KyDb::kForRead);
    KyDbObjectId p;
    ASSERT_EQ(g->getAssociatedParameter(p), Zelv::eOk);
    // The expected id is the parameter in the new database. A link that still pointed into the
    // original database would not compare equal.
    EXPECT_EQ(p, in(back, param_));
    KyDbObjectPointer<KyDbBlockActionEntity> e(in(back, actionEntity_), KyDb::kForRead);
    KyDbObjectIdArray set = e->selectionSet();
    ASSERT_EQ(set.length(), 2);
    EXPECT_EQ(set[0], in(back, b));
    EXPECT_EQ(set[1], in(back, a));
    KyDbObjectPointer<KyDbProxyEntity> x(in(back, proxyEntity), KyDb::kForRead);
    EXPECT_EQ(x->originalClassName(), L"GearEntity");
    KyDbObjectPointer<KyDbProxyObject> y(in(back, proxyObject), KyDb::kForRead);
    EXPECT_EQ(y->originalClassName(), L"GearTable");
    EXPECT_TRUE(y->isAProxy());
    KyDbObjectPointer<KyDbEntity> c(in(back, a), KyDb::kForRead);
    EXPECT_TRUE(c->isConstruction());
    KyDbObjectId backGroup;
    // Asked with false, so the group must already be there from the file. With true a lost group
    // would be replaced by a new one and the lookup would still succeed.
    ASSERT_EQ(CConstraintParameterUtils::getConstraintGroup(backGroup, false, &back), Zelv::eOk);
    EXPECT_EQ(backGroup, in(back, group));
    KyDbObjectPointer<KyDbAssoc2dConstraintGroup> g2(backGroup, KyDb::kForRead);
    int dof = -1;
    ASSERT_EQ(g2->getDOF(dof), Zelv::eOk);
    EXPECT_EQ(dof, 2);
  }

  // The census names each entity by its class, the proxy by the class it stands for, and the
  // group by its key.
  const std::wstring census = kydbCensusOf(&back);
  for (const wchar_t* part :
       {L"KyDbBlockParameterEntity layer=", L"KyDbBlockGripEntity layer=",
        L"KyDbBlockActionEntity layer=\"0\" at 0,0,0 selects 2", L"proxy of \"GearEntity\"",
        L"extension dictionary \"ZELV_2DCONSTRAINTGROUP\""})
    EXPECT_NE(census.find(part), std::wstring::npos) << narrow(part) << "\n" << narrow(census);
  // Compares against a census kept with the test data. A deliberate change to the objects made
  // above, or to the wording of the census, needs that file to change as well.
  EXPECT_TRUE(kytest::censusMatches(&back, "host/data/dyn_family.census"));
}

// Takes the text of a valid drawing, spoils one value per row, and expects the reader to refuse
// the whole drawing with a message that names the broken rule.
TEST_F(DbDynFamily, AFileThatBreaksAFamilyFieldIsRefused) {
  auto* pe = new KyDbProxyObject;
  ASSERT_EQ(pe->setOriginalClassName(L"Gear"), Zelv::eOk);
  add(pe);
  KyDbObjectId group;
  // The group is made last and gets no constraint, so its degrees of freedom are filed as 0, the
  // value that the second row turns into -2.
  ASSERT_EQ(CConstraintParameterUtils::getConstraintGroup(group, true), Zelv::eOk);
  const std::string good = fileText(db());
  // from is replaced by to in the text, and message is a part of the error that must appear. Both
  // patterns depend on the exact form of the file, so they have to follow a change in how these
  // fields are written.
  struct Row {
    const char* what;
    std::string from, to;
    const wchar_t* message;
  } rows[] = {
      {"empty original class", "\"Gear\"", "\"\"", L"the name of the class the proxy stands for"},
      {"negative degrees of freedom", "{\"l\":0}]}", "{\"l\":-2}]}", L"0 or more"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row starts from the valid text again, so just one value is wrong at a time and the
    // message can be tied to it.
    std::string text = good;
    // The last match: the group and its dictionary are the newest objects.
    size_t at = text.rfind(r.from);
    // A pattern that no longer occurs has to stop the test here, since replace() at npos would
    // throw.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, r.from.size(), r.to);
    KyDbDatabase back(false);
    std::wstring err;
    EXPECT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eBadDwgFile);
    EXPECT_NE(err.find(r.message), std::wstring::npos) << narrow(err);
  }
}

TEST_F(DbDynFamily, AGripAnswersItsParameterOnlyWhileThatIsALiveParameter) {
  param_ = element(new KyDbBlockUserParameter);
  grip_ = element(new KyDbBlockGrip);
  KyDbObjectId action = element(new KyDbBlockAction), ln = line();
  // Reads the link of a grip and returns the status with the id. id starts as the line's id, not
  // null, so a failed call has to clear it: the check passes on failure only if the output was set
  // to null.
  auto linked = [&](KyDbObjectId g) {
    KyDbObjectPointer<KyDbBlockGrip> p(g, KyDb::kForRead);
    KyDbObjectId id = ln;
    Zelv::ErrorStatus es = p->getAssociatedParameter(id);
    EXPECT_TRUE(id.isNull() || es == Zelv::eOk);
    return std::make_pair(es, id);
  };
  EXPECT_EQ(linked(grip_).first, Zelv::eKeyNotFound);  // none yet

  KyDbDatabase other;
  // A valid parameter, but of another database. Together with the erased one below it covers ids
  // of the right class that still may not be linked.
  KyDbObjectId foreign = add(new KyDbBlockUserParameter, &other);
  KyDbObjectId gone = element(new KyDbBlockUserParameter);
  erase(gone);
  {
    KyDbObjectPointer<KyDbBlockGrip> g(grip_, KyDb::kForWrite);
    // Four ways to be wrong: an element that is no parameter, an entity that is no element, a
    // parameter of another database and an erased parameter. The class alone is therefore not
    // enough; the target must also be live and in the grip's own database.
    for (KyDbObjectId bad : {action, ln, foreign, gone})
      EXPECT_EQ(g->setAssociatedParameter(bad), Zelv::eInvalidInput);
    ASSERT_EQ(g->setAssociatedParameter(param_), Zelv::eOk);
  }
  {
    KyDbObjectPointer<KyDbBlockGrip> g(grip_, KyDb::kForRead);
    // Null is a legal value for a writer, as the end of this test shows, so the refusal here comes
    // from the open mode alone.
    EXPECT_EQ(g->setAssociatedParameter(KyDbObjectId::kNull), Zelv::eInvalidOpenState);
  }
  EXPECT_EQ(linked(grip_), std::make_pair(Zelv::eOk, param_));
  // The grip is not touched. It stops answering because the link is checked when it is asked for,
  // not just when it is set.
  erase(param_);
  EXPECT_EQ(linked(grip_).first, Zelv::eKeyNotFound);

  // A drawing whose grip names an element that is no parameter is refused, naming the grip's
  // field.
  KyDbObjectId p2 = element(new KyDbBlockUserParameter);
  {
    KyDbObjectPointer<KyDbBlockGrip> g(grip_, KyDb::kForWrite);
    ASSERT_EQ(g->setAssociatedParameter(p2), Zelv::eOk);
  }
  std::string text = fileText(db());
  // Looks for class name and handle together, which leads to the grip's own record and not to a
  // place that merely mentions its handle.
  const size_t gripAt =
      text.find("\"KyDbBlockGrip\",\"handle\":\"" + narrow(grip_.handle().toString()) + "\"");
  ASSERT_NE(gripAt, std::string::npos);
  const std::string from = "{\"h\":\"" + narrow(p2.handle().toString()) + "\"}";
  // The search starts at the grip's record because the same reference can occur earlier in the
  // text, for instance where another object names the parameter.
  size_t at = text.find(from, gripAt);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), "{\"h\":\"" + narrow(action.handle().toString()) + "\"}");
  // From here p2 stands for the handle now written in the file, which is the one the error message
  // has to quote.
  p2 = action;
  KyDbDatabase back(false);
  std::wstring err;
  EXPECT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eBadDwgFile);
  EXPECT_NE(err.find(L"(KyDbBlockGrip " + grip_.handle().toString() + L"), field 6 (parameter)"),
            std::wstring::npos)
      << narrow(err);
  EXPECT_NE(err.find(L"expected a handle of a block parameter, found " + p2.handle().toString() +
                     L", which names KyDbBlockAction"),
            std::wstring::npos)
      << narrow(err);

  // Unlinking is allowed.
  {
    KyDbObjectPointer<KyDbBlockGrip> g(grip_, KyDb::kForWrite);
    EXPECT_EQ(g->setAssociatedParameter(KyDbObjectId::kNull), Zelv::eOk);
  }
  EXPECT_EQ(linked(grip_).first, Zelv::eKeyNotFound);
}

// Checks what a set accepts, that a refused call changes nothing, and what becomes of a member
// that is erased later.
TEST_F(DbDynFamily, ASelectionSetTakesOnlyIdsOfItsDatabaseAndKeepsTheirOrder) {
  element(new KyDbBlockAction, &actionEntity_);
  KyDbObjectId a = line(), b = line();
  KyDbDatabase other;
  KyDbObjectId foreign = append(new KyDbLine({0, 0, 0}, {1, 1, 0}), &other);
  // Opens the entity for write for this one call and closes it on return, so that current() can
  // open it for read right after.
  auto set = [&](std::initializer_list<KyDbObjectId> ids) {
    KyDbObjectPointer<KyDbBlockActionEntity> e(actionEntity_, KyDb::kForWrite);
    KyDbObjectIdArray arr;
    for (KyDbObjectId id : ids) arr.append(id);
    return e->setSelectionSet(arr);
  };
  // Copies the ids into a vector, whose comparison covers both the members and their order.
  auto current = [&] {
    KyDbObjectPointer<KyDbBlockActionEntity> e(actionEntity_, KyDb::kForRead);
    KyDbObjectIdArray arr = e->selectionSet();
    return std::vector<KyDbObjectId>(arr.begin(), arr.end());
  };
  ASSERT_EQ(set({b, a}), Zelv::eOk);
  EXPECT_EQ(current(), (std::vector<KyDbObjectId>{b, a}));
  // One bad member refuses the whole set: a is valid, yet it is not taken either, as the check of
  // current() below confirms.
  EXPECT_EQ(set({a, KyDbObjectId::kNull}), Zelv::eInvalidInput);
  EXPECT_EQ(set({foreign}), Zelv::eInvalidInput);
  EXPECT_EQ(current(), (std::vector<KyDbObjectId>{b, a}));  // nothing changed
  {
    KyDbObjectPointer<KyDbBlockActionEntity> e(actionEntity_, KyDb::kForRead);
    // An empty set is accepted from a writer at the end of the test, so this status can only be
    // about the read open.
    EXPECT_EQ(e->setSelectionSet(KyDbObjectIdArray()), Zelv::eInvalidOpenState);
  }
  // An erased member stays until the set is set again.
  erase(a);
  EXPECT_EQ(current(), (std::vector<KyDbObjectId>{b, a}));
  // A file holds no erased object, so the member is filed as a null reference and reads back.
  {
    const std::string text = fileText(db());
    KyDbDatabase back(false);
    std::wstring err;
    ASSERT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << narrow(err);
    KyDbObjectPointer<KyDbBlockActionEntity> e(in(back, actionEntity_), KyDb::kForRead);
    KyDbObjectIdArray arr = e->selectionSet();
    // The null keeps the erased member's place. The set {b, a} comes back as {b, null}, with
    // length 2 and b still at index 0, so positions do not shift.
    ASSERT_EQ(arr.length(), 2);
    EXPECT_EQ(arr[0], in(back, b));
    EXPECT_TRUE(arr[1].isNull());
  }
  // Setting an empty set is the way to clear it, and it also drops the erased member.
  ASSERT_EQ(set({}), Zelv::eOk);
  EXPECT_TRUE(current().empty());
}

TEST_F(DbDynFamily, ADeepCloneTranslatesTheSelectionSetOfItsCopies) {
  element(new KyDbBlockAction, &actionEntity_);
  KyDbObjectId a = line(), kept = line();
  {
    KyDbObjectPointer<KyDbBlockActionEntity> e(actionEntity_, KyDb::kForWrite);
    KyDbObjectIdArray arr;
    arr.append(a);
    arr.append(kept);
    ASSERT_EQ(e->setSelectionSet(arr), Zelv::eOk);
  }
  // kept is left out on purpose: the copied set must mix one translated id and one unchanged id.
  // The action entity stands before a in the list, so its copy must end up with the right link
  // even though the target comes later.
  KyDbObjectIdArray ids;
  ids.append(actionEntity_);
  ids.append(a);
  KyDbIdMapping map;
  ASSERT_EQ(db()->deepCloneObjects(ids, db()->modelSpaceId(), map), Zelv::eOk);
  KyDbObjectPointer<KyDbBlockActionEntity> copy(map.valueOf(actionEntity_), KyDb::kForRead);
  // A smart pointer that failed to open has no object behind it, so the status is checked before
  // the first use.
  ASSERT_EQ(copy.openStatus(), Zelv::eOk);
  KyDbObjectIdArray arr = copy->selectionSet();
  ASSERT_EQ(arr.length(), 2);
  EXPECT_EQ(arr[0], map.valueOf(a));
  // Together with the line above this rules out a map that pairs a with itself.
  EXPECT_NE(arr[0], a);
  EXPECT_EQ(arr[1], kept);  // not copied, same database: it stays
}

// Runs the same test body for two entity classes that share a base but not a common frame
// interface. The parameter says which of them is made.
class DbStretchFrame : public DbDynFamily, public ::testing::WithParamInterface<bool> {};

// Both stretch kinds, the plain one (false) and the polar one (true).
TEST_P(DbStretchFrame, TheFrameFlagIsDisplayStateOnly) {
  const bool polar = GetParam();
  // The cast gives the conditional expression its type. The two classes are siblings, so neither
  // pointer converts to the other, and without the cast the expression does not compile.
  KyDbEntity* made = polar ? static_cast<KyDbEntity*>(new KyDbBlockPolarStretchActionEntity)
                           : new KyDbBlockStretchActionEntity;
  stretch_ = append(made);
  KyDbObjectId ln = line();
  // The entity is opened as a plain KyDbEntity and then cast by kind, because each class is asked
  // for showStretchFrame() through its own type.
  auto shown = [&] {
    KyDbObjectPointer<KyDbEntity> e(stretch_, KyDb::kForRead);
    return polar ? KyDbBlockPolarStretchActionEntity::cast(e.object())->showStretchFrame()
                 : KyDbBlockStretchActionEntity::cast(e.object())->showStretchFrame();
  };
  // The open mode is a parameter so that the same lambda can try the refused read open and the
  // accepted write open.
  auto setFrame = [&](bool show, KyDb::OpenMode mode) {
    KyDbObjectPointer<KyDbEntity> e(stretch_, mode);
    return polar ? KyDbBlockPolarStretchActionEntity::cast(e.object())->setShowStretchFrame(show)
                 : KyDbBlockStretchActionEntity::cast(e.object())->setShowStretchFrame(show);
  };
  EXPECT_FALSE(shown());
  EXPECT_EQ(setFrame(true, KyDb::kForRead), Zelv::eInvalidOpenState);
  EXPECT_FALSE(shown());

  // Taken with the frame off and the line ending at x = 1. The last check compares with this text
  // while the frame is on, which works only if the flag is not filed.
  const std::string before = fileText(db());
  Recorder rec;
  db()->addReactor(&rec);
  // Empties the list of pending regenerations, so that the flush further down reports only what
  // happens from here on.
  kydbHostFlushRegen();
  KyDbUndoController* undo = kydbHostUndoController(db());
  // The frame and the line change inside one group. The line gives the group something to record;
  // the frame change must leave no trace beside it.
  ASSERT_EQ(undo->beginGroup(L"FRAME"), Zelv::eOk);
  ASSERT_EQ(setFrame(true, KyDb::kForWrite), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbLine> l(ln, KyDb::kForWrite);
    // Moves the end from x = 1 to x = 4, an ordinary change that is notified, recorded and undone.
    // It serves as the contrast to the frame flag.
    ASSERT_EQ(l->setEndPoint({4, 0, 0}), Zelv::eOk);
  }
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  // Detached before the undo below, so the count covers the group's own changes and not those that
  // undoing makes. It also ends the database's use of a reactor that lives on this stack.
  db()->removeReactor(&rec);
  EXPECT_TRUE(shown());
  EXPECT_EQ(rec.modified, 1);  // the line only
  // The frame change does ask for the entity to be drawn again, and the entity is the sole entry:
  // the display is refreshed although no modification was reported.
  EXPECT_EQ(kydbHostFlushRegen(), std::vector<KyDbObjectId>{stretch_});
  // front() below needs at least one description, so an empty list has to stop the test here.
  ASSERT_FALSE(undo->describeUndo().empty());
  EXPECT_EQ(undo->describeUndo().front().find(L"StretchActionEntity"), std::wstring::npos)
      << narrow(undo->describeUndo().front());

  // Undo takes the line back and leaves the frame; the file never holds it.
  ASSERT_EQ(undo->undoGroups(1), 1);
  EXPECT_TRUE(shown());
  // The line is back at x = 1 and the frame is still shown, yet the text equals the one taken
  // before. This proves both that undo restored the line and that the flag stays out of the file.
  EXPECT_EQ(fileText(db()), before);
}

// The last argument names the two runs Plain and Polar, so a failure says which class it belongs
// to instead of giving a bare index.
INSTANTIATE_TEST_SUITE_P(Kinds, DbStretchFrame, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Polar" : "Plain"; });

// A proxy takes its class name once, before it joins a database. After that even a writer can
// neither rename nor transform it.
TEST_F(DbDynFamily, AProxyKeepsItsClassNameAndCannotBeChanged) {
  auto* pe = new KyDbProxyEntity;
  // An empty name is refused but does no harm: the object can still be named by the next call.
  EXPECT_EQ(pe->setOriginalClassName(L""), Zelv::eInvalidInput);
  ASSERT_EQ(pe->setOriginalClassName(L"Gear"), Zelv::eOk);
  KyDbObjectId id = append(pe);
  auto* po = new KyDbProxyObject;
  ASSERT_EQ(po->setOriginalClassName(L"Table"), Zelv::eOk);
  KyDbObjectId oid = add(po);
  {
    KyDbObjectPointer<KyDbProxyEntity> e(id, KyDb::kForWrite);
    // The entity is open for write, so the status is not about a missing write open. The name is
    // closed to change because the proxy is now in the database.
    EXPECT_EQ(e->setOriginalClassName(L"Other"), Zelv::eInvalidOpenState);
    EXPECT_EQ(e->transformBy(KyGeMatrix3d::translation({1, 0, 0})), Zelv::eCannotBeEdited);
    KyDbExtents ext;
    // The proxy offers no geometry to measure, so callers that add up extents have to expect this
    // status from it.
    EXPECT_EQ(e->getGeomExtents(ext), Zelv::eInvalidExtents);
    EXPECT_EQ(e->originalClassName(), L"Gear");
    EXPECT_TRUE(e->isAProxy());
    KyDbObjectPointer<KyDbProxyObject> o(oid, KyDb::kForWrite);
    EXPECT_EQ(o->setOriginalClassName(L"Other"), Zelv::eInvalidOpenState);
    EXPECT_EQ(o->originalClassName(), L"Table");
  }
  KyDbObjectPointer<KyDbObject> l(line(), KyDb::kForRead);
  EXPECT_FALSE(l->isAProxy());
}

// Follows the flag through its life: refused without the application, stored as extended data,
// copied with the entity, and removed again on clearing.
TEST_F(DbDynFamily, TheConstructionFlagIsTheApplicationsExtendedData) {
  KyDbObjectId ln = line();
  {
    // Without the application registered nothing changes.
    KyDbObjectPointer<KyDbEntity> e(ln, KyDb::kForWrite);
    EXPECT_EQ(e->setConstruction(true), Zelv::eRegappIdNotFound);
    EXPECT_FALSE(e->isConstruction());
    EXPECT_TRUE(e->xDataApplications().empty());
    EXPECT_EQ(e->setConstruction(false), Zelv::eOk);  // nothing to clear
  }
  ASSERT_EQ(kydbRegApp(kConstruction), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbEntity> e(ln, KyDb::kForRead);
    EXPECT_EQ(e->setConstruction(true), Zelv::eInvalidOpenState);
  }
  {
    KyDbObjectPointer<KyDbEntity> e(ln, KyDb::kForWrite);
    ASSERT_EQ(e->setConstruction(true), Zelv::eOk);
    // xData() hands over a chain that the caller must free, hence kyutRelRb below. The checks
    // start at the second node: it must have type 1070 and the value 1, and the chain must end
    // there.
    KyResBuf* rb = e->xData(kConstruction);
    ASSERT_NE(rb, nullptr);
    ASSERT_NE(rb->rbnext, nullptr);
    EXPECT_EQ(rb->rbnext->restype, 1070);
    EXPECT_EQ(rb->rbnext->resval.rint, 1);
    EXPECT_EQ(rb->rbnext->rbnext, nullptr);
    kyutRelRb(rb);
    // Read through a notify open while the entity is open for write here.
    KyDbObjectPointer<KyDbEntity> seen(ln, KyDb::kForNotify);
    // The notify open must give the very object the writer holds. A separate copy could lag behind
    // the flag that was just set.
    ASSERT_EQ(seen.object(), e.object());
    EXPECT_TRUE(seen->isConstruction());
  }
  EXPECT_TRUE(construction(ln));

  // The flag travels with a copy.
  KyDbObjectIdArray ids;
  // The copy is made while the flag is set and is looked at again after the original is cleared,
  // which shows that the two do not share their data.
  ids.append(ln);
  KyDbIdMapping map;
  ASSERT_EQ(db()->deepCloneObjects(ids, db()->modelSpaceId(), map), Zelv::eOk);
  EXPECT_TRUE(construction(map.valueOf(ln)));

  {
    KyDbObjectPointer<KyDbEntity> e(ln, KyDb::kForWrite);
    ASSERT_EQ(e->setConstruction(false), Zelv::eOk);
    EXPECT_FALSE(e->isConstruction());
    // Clearing twice is no error, so callers need not ask first whether the flag is set.
    EXPECT_EQ(e->setConstruction(false), Zelv::eOk);
  }
  // Clearing removes the application's entry altogether instead of storing a 0, so the entity
  // carries no extended data afterwards.
  EXPECT_TRUE(xdataApps(ln).empty());
  EXPECT_TRUE(construction(map.valueOf(ln)));
}

// A notify open nests inside a write open; it answers only for a live object.
TEST_F(DbDynFamily, ANotifyOpenReadsWhatTheWriterHas) {
  KyDbObjectId ln = line();
  KyDbObject* o = nullptr;
  EXPECT_EQ(kydbOpenKyDbObject(o, KyDbObjectId::kNull, KyDb::kForNotify), Zelv::eNullObjectId);
  {
    KyDbObjectPointer<KyDbLine> l(ln, KyDb::kForWrite);
    // Opened by the plain function and not by a smart pointer, so this open needs its own close()
    // below. That close must end the notify open and leave the writer's in force.
    ASSERT_EQ(kydbOpenKyDbObject(o, ln, KyDb::kForNotify), Zelv::eOk);
    EXPECT_EQ(o, l.object());
    EXPECT_TRUE(o->isNotifyEnabled());
    EXPECT_EQ(o->close(), Zelv::eOk);
    EXPECT_TRUE(l->isWriteEnabled());  // still the writer's
  }
  // Both opens have been closed by now. A count above 0 would mean that the notify close did not
  // balance its open.
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
  KyDbObjectId id;
  // Passing true makes an id for a handle that no object uses. This yields an id that is not null
  // and still has nothing behind it, a different case from the null id at the top.
  ASSERT_EQ(db()->getKyDbObjectId(id, true, KyDbHandle(0xFFFFF)), Zelv::eOk);
  EXPECT_EQ(kydbOpenKyDbObject(o, id, KyDb::kForNotify), Zelv::eKeyNotFound);  // nothing behind it
}

TEST_F(DbDynFamily, TheConstraintGroupIsFoundOrMadeInModelSpace) {
  // Starts as a line's id, so the null check after the failed look-up proves that the output was
  // cleared and not simply left alone.
  KyDbObjectId group = line();
  // With the defaults the call only looks and does not create, and it uses the working database,
  // as the part without one at the end of the test shows.
  EXPECT_EQ(CConstraintParameterUtils::getConstraintGroup(group), Zelv::eKeyNotFound);
  EXPECT_TRUE(group.isNull());
  {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForRead);
    EXPECT_TRUE(ms->extensionDictionary().isNull());  // the look-up made nothing
  }
  ASSERT_EQ(CConstraintParameterUtils::getConstraintGroup(group, true), Zelv::eOk);
  EXPECT_EQ(group.objectClass(), KyDbAssoc2dConstraintGroup::desc());
  KyDbObjectId again;
  // Asking to create when the group exists must return the existing one. A second group would
  // split the constraints of the space in two.
  ASSERT_EQ(CConstraintParameterUtils::getConstraintGroup(again, true), Zelv::eOk);
  EXPECT_EQ(again, group);
  const KyDbObjectId ln = line();
  // The path to one vertex of the line: the line's id, the vertex kind and the index 1. This is
  // the same path that fixStart() builds.
  const std::vector<KyDbFullSubentPath> start{{ln, KyDb::kVertexSubentType, 1}};
  {
    KyDbObjectPointer<KyDbAssoc2dConstraintGroup> g(group, KyDb::kForWrite);
    // dof starts at -1, so the 0 expected next has to be written by the call.
    int dof = -1, id = 0;
    EXPECT_EQ(g->getDOF(dof), Zelv::eOk);
    EXPECT_EQ(dof, 0);
    // A fix takes one path: two are refused and change nothing.
    EXPECT_EQ(g->addGeometricConstraint(KyDbAssoc2dConstraintGroup::kFixConstraint,
                                        {start[0], start[0]}, id),
              Zelv::eInvalidInput);
    EXPECT_EQ(g->getDOF(dof), Zelv::eOk);
    EXPECT_EQ(dof, 0);
    EXPECT_EQ(g->addGeometricConstraint(KyDbAssoc2dConstraintGroup::kFixConstraint, start, id),
              Zelv::eOk);
    EXPECT_EQ(g->getDOF(dof), Zelv::eOk);
    EXPECT_EQ(dof, 2);
  }
  {
    KyDbObjectPointer<KyDbAssoc2dConstraintGroup> g(group, KyDb::kForRead);
    int id = 0;
    // The same path was accepted from a writer above, so the only thing wrong here is the read
    // open.
    EXPECT_EQ(g->addGeometricConstraint(KyDbAssoc2dConstraintGroup::kFixConstraint, start, id),
              Zelv::eInvalidOpenState);
  }

  // Another database is asked by name; none at all is refused.
  KyDbDatabase other;
  KyDbObjectId there;
  EXPECT_EQ(CConstraintParameterUtils::getConstraintGroup(there, false, &other),
            Zelv::eKeyNotFound);
  // The working database belongs to the whole host, so it is put back below. The check in between
  // is an EXPECT, which does not leave the function, so the restoring line runs even when it
  // fails.
  KyDbDatabase* working = kydbHostApplicationServices()->workingDatabase();
  kydbHostApplicationServices()->setWorkingDatabase(nullptr);
  EXPECT_EQ(CConstraintParameterUtils::getConstraintGroup(there, true), Zelv::eNoDatabase);
  kydbHostApplicationServices()->setWorkingDatabase(working);
}

// Takes the text of the drawing before each failing call and compares it afterwards, so a
// half-made dictionary or group left in the drawing would be seen.
TEST_F(DbDynFamily, AFailedMakingOfTheGroupLeavesNothingBehind) {
  const std::string before = fileText(db());
  // Arms a failure in the step that creates the extension dictionary. The drawing has none on
  // model space yet, so making the group has to pass through that step, and the failure comes out
  // as eOutOfMemory.
  kydbHostFailAt(KyDbHostStep::kCreateExtensionDictionary, 1);
  {
    KyDbObjectId group;
    EXPECT_EQ(CConstraintParameterUtils::getConstraintGroup(group, true), Zelv::eOutOfMemory);
    EXPECT_TRUE(group.isNull());
  }
  EXPECT_EQ(fileText(db()), before);
  // The record open for write elsewhere: its open status, nothing made.
  {
    // The writer here stands for some other user of model space. The call must report that open's
    // status and give up, and must not make a group it cannot file.
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
    KyDbObjectId group;
    EXPECT_EQ(CConstraintParameterUtils::getConstraintGroup(group, true), Zelv::eWasOpenForWrite);
    EXPECT_TRUE(group.isNull());
  }
  EXPECT_EQ(fileText(db()), before);
  // A key held by something else is left to its holder.
  {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
    ASSERT_EQ(ms->createExtensionDictionary(), Zelv::eOk);
    // Puts a record of another class under the group's key, the one situation in which the key is
    // present and yet no group exists.
    KyDbObjectPointer<KyDbDictionary> d(ms->extensionDictionary(), KyDb::kForWrite);
    KyDbObjectId x;
    auto* rec = new KyDbXrecord;
    ASSERT_EQ(d->setAt(KyDbAssoc2dConstraintGroup::kGroupKey, rec, x), Zelv::eOk);
    rec->close();
  }
  const std::string held = fileText(db());
  // Confirms that the text does show an extension dictionary. Without this the unchanged-text
  // checks above could pass even if one had been left behind.
  EXPECT_NE(held, before);
  KyDbObjectId group;
  // The same foreign entry gives two answers: a mere look-up finds no group, while a request to
  // create one reports the occupied key and does not overwrite the record.
  EXPECT_EQ(CConstraintParameterUtils::getConstraintGroup(group, false), Zelv::eKeyNotFound);
  EXPECT_EQ(CConstraintParameterUtils::getConstraintGroup(group, true), Zelv::eDuplicateKey);
  EXPECT_TRUE(group.isNull());
  EXPECT_EQ(fileText(db()), held);
}

// A block written out takes its graph along: the copies of a grip and of an action entity name
// the copies of what the originals named.
TEST_F(DbDynFamily, AWrittenBlockKeepsTheLinksOfItsCopies) {
  KyDbObjectId block = kyTestAddBlock(db(), L"B");
  ASSERT_EQ(KyDbEvalGraph::createGraph(block, KyDbEvalGraph::kEnhancedBlockKey), Zelv::eOk);
  KyDbObjectId ln, actionEntity;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> btr(block, KyDb::kForWrite);
    auto* l = new KyDbLine({0, 0, 0}, {2, 0, 0});
    ASSERT_EQ(btr->appendKyDbEntity(ln, l), Zelv::eOk);
    l->close();
    KyDbEvalGraph* graph = nullptr;
    // The graph comes back open, and the caller has to close it; the matching close() follows once
    // the nodes are in place.
    ASSERT_EQ(KyDbEvalGraph::getGraph(btr.object(), KyDbEvalGraph::kEnhancedBlockKey, graph,
                                      KyDb::kForWrite),
              Zelv::eOk);
    auto* param = new KyDbBlockUserParameter;
    auto* grip = new KyDbBlockGrip;
    auto* action = new KyDbBlockAction;
    KyDbEvalNodeId n;
    for (KyDbBlockElement* el : std::initializer_list<KyDbBlockElement*>{param, grip, action}) {
      // addNode brings the element into the database and leaves it open, so it can make its entity
      // and be linked before the second loop closes it. The link below needs param->objectId(),
      // which is set only after this step.
      ASSERT_EQ(graph->addNode(el, n), Zelv::eOk);
      ASSERT_TRUE(el->createElementEntity(btr));
    }
    ASSERT_EQ(grip->setAssociatedParameter(param->objectId()), Zelv::eOk);
    // Read while the action is still open; the loop that follows closes all three elements.
    actionEntity = action->elementEntityId();
    for (KyDbBlockElement* el : std::initializer_list<KyDbBlockElement*>{param, grip, action})
      el->close();
    graph->close();
  }
  {
    KyDbObjectPointer<KyDbBlockActionEntity> e(actionEntity, KyDb::kForWrite);
    KyDbObjectIdArray set;
    set.append(ln);
    ASSERT_EQ(e->setSelectionSet(set), Zelv::eOk);
  }

  KyDbDatabase* out = nullptr;
  // The block's contents become model space of a new database, which the caller owns. That is why
  // the graph is looked up under out->modelSpaceId() below and out is deleted at the end.
  ASSERT_EQ(db()->wblock(out, block), Zelv::eOk);
  ASSERT_NE(out, nullptr);
  KyDbObjectId gripCopy, paramCopy, lineCopy, actionCopy;
  {
    KyDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KyDbEvalGraph::getGraph(out->modelSpaceId(), KyDbEvalGraph::kEnhancedBlockKey, graph,
                                      KyDb::kForRead),
              Zelv::eOk);
    KyDbEvalNodeIdArray nodes;
    graph->getAllNodes(nodes);
    // The copies are found by class, since the ids of the originals mean nothing in the new
    // database. The block holds one grip, one user parameter, one line and one action entity, so
    // each match is unambiguous.
    for (int i = 0; i < nodes.length(); ++i) {
      KyDbObjectId id = graph->nodeObjectId(nodes[i]);
      if (id.objectClass() == KyDbBlockGrip::desc()) gripCopy = id;
      if (id.objectClass() == KyDbBlockUserParameter::desc()) paramCopy = id;
    }
    graph->close();
    KyDbObjectPointer<KyDbBlockTableRecord> ms(out->modelSpaceId(), KyDb::kForRead);
    for (const KyDbObjectId& id : ms->entityIds()) {
      if (id.objectClass() == KyDbLine::desc()) lineCopy = id;
      if (id.objectClass() == KyDbBlockActionEntity::desc()) actionCopy = id;
    }
  }
  ASSERT_FALSE(gripCopy.isNull());
  ASSERT_FALSE(paramCopy.isNull());
  ASSERT_FALSE(actionCopy.isNull());
  {
    KyDbObjectPointer<KyDbBlockGrip> g(gripCopy, KyDb::kForRead);
    KyDbObjectId p;
    ASSERT_EQ(g->getAssociatedParameter(p), Zelv::eOk);
    // The link must name the parameter's copy in the new database, not the original it was set to.
    EXPECT_EQ(p, paramCopy);
    KyDbObjectPointer<KyDbBlockActionEntity> e(actionCopy, KyDb::kForRead);
    KyDbObjectIdArray set = e->selectionSet();
    ASSERT_EQ(set.length(), 1);
    EXPECT_EQ(set[0], lineCopy);
  }
  // The pointers into this database were declared in the block above and have closed their objects
  // by now. Deleting it earlier would leave them holding objects that are gone.
  delete out;
}

// Entering the block editor moves model space's dictionary entries out of the way, the group
// among them, and leaving brings the same group back.
TEST_F(DbDynFamily, TheGroupMovesWithModelSpacesDictionaryEntries) {
  ASSERT_TRUE(loadModule());
  kyTestAddBlock(db(), L"B");
  KyDbObjectId group;
  ASSERT_EQ(CConstraintParameterUtils::getConstraintGroup(group, true), Zelv::eOk);
  // Leaves a mark on the group: 2 degrees of freedom instead of the 0 of a new one. The last check
  // uses it to show that the content came back along with the id.
  ASSERT_EQ(fixStart(group, line()), 2);
  type(L"-BEDIT\nB\n");
  KyDbObjectId during;
  // While the editor is open the key is absent from model space, so a look-up fails. The group
  // itself is not erased, which the next line checks; it is only kept elsewhere until the editor
  // closes.
  EXPECT_EQ(CConstraintParameterUtils::getConstraintGroup(during), Zelv::eKeyNotFound);
  EXPECT_FALSE(group.isErased());
  type(L"BCLOSE\n");
  KyDbObjectId after;
  ASSERT_EQ(CConstraintParameterUtils::getConstraintGroup(after), Zelv::eOk);
  // The same id, so references to the group held from before the editor was opened stay valid.
  EXPECT_EQ(after, group);
  KyDbObjectPointer<KyDbAssoc2dConstraintGroup> g(after, KyDb::kForRead);
  int dof = 0;
  ASSERT_EQ(g->getDOF(dof), Zelv::eOk);
  EXPECT_EQ(dof, 2);
}
