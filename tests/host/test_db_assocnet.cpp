// The associative network: variables with their names, expressions and values, status
// propagation, evaluation in dependency order, and networks filed, undone and cloned.
#include <utility>

#include "db_fixture.h"
#include "host_session.h"
#include "ky/kydbassoc.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbundoctl.h"

namespace {

// A variable as tests compare it.
struct VarState {
  // The value is held as the text kydbEvalVariantToString gives, so an evaluated 15 compares equal
  // to the literal "15" whatever type the variant has.
  std::wstring name, expression, value;
  // An int rather than the status enum, so that stateOf can put -1 here for a variable that does
  // not open.
  int status = 0;
  bool operator==(const VarState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// VarState. Without it a failed comparison would print raw bytes instead of the fields.
void PrintTo(const VarState& v, std::ostream* os) {
  *os << kytest::narrow(v.name + L"=" + v.expression + L" value " + v.value + L" status ")
      << v.status;
}

// A variable added to the network, named, with its expression set (cycles checked).
KyDbObjectId addVariable(KyDbObjectId network, const wchar_t* name, const wchar_t* expression) {
  auto* v = new KyDbAssocVariable();
  KyDbObjectId id;
  // EXPECT and not ASSERT here and below: the fatal macros return without a value and so do not
  // compile in a function that returns an id.
  EXPECT_EQ(network.database()->addKyDbObject(id, v), Zelv::eOk);
  // The object is still open from its creation. It is closed here so that it can be opened for
  // write again below, through its id.
  v->close();
  {
    // The scope closes the network before the variable is named, because naming and setting an
    // expression look at the network's other variables.
    KyDbObjectPointer<KyDbAssocNetwork> n(network, KyDb::kForWrite);
    EXPECT_EQ(n->addAction(id, true), Zelv::eOk);
  }
  KyDbObjectPointer<KyDbAssocVariable> w(id, KyDb::kForWrite);
  // The variable has to belong to the network by now: the check for a taken name and the rewriting
  // of other expressions both work on the network's variables.
  EXPECT_EQ(w->setName(name, true), Zelv::eOk);
  // Setting the text does not compute it. The value follows only when the network is evaluated, so
  // tests call evaluate before they compare values.
  EXPECT_EQ(w->setExpression(expression, KyDbAssocVariable::kEvaluatorId, true, true), Zelv::eOk);
  return id;
}

// An action of the network with a dependency on the entity whose body takes its value from
// the variable.
KyDbObjectId addDrivenAction(KyDbObjectId network, KyDbObjectId entity, KyDbObjectId var) {
  // The objects are wired from the inside out: the body is closed before the dependency takes its
  // id, the dependency before the action does, and the action before the network does. The
  // finished chain runs network, action, dependency, body, variable, with the entity hanging on
  // the dependency.
  KyDbDatabase* db = network.database();
  KyDbObjectId actionId, depId, bodyId;
  auto* action = new KyDbAssocAction();
  EXPECT_EQ(db->addKyDbObject(actionId, action), Zelv::eOk);
  auto* dep = new KyDbAssocDependency();
  EXPECT_EQ(db->addKyDbObject(depId, dep), Zelv::eOk);
  auto* body = new KyDbAssocDimDependencyBody();
  EXPECT_EQ(db->addKyDbObject(bodyId, body), Zelv::eOk);
  EXPECT_EQ(body->setVariable(var), Zelv::eOk);
  body->close();
  EXPECT_EQ(dep->setDependencyBody(bodyId), Zelv::eOk);
  // A path of one id makes the entity itself the leaf, which is what leafId() gives back in
  // describe and drivenBy.
  KyDbObjectIdArray path;
  path.append(entity);
  KyDbCompoundObjectId object;
  EXPECT_EQ(object.setFullPath(path), Zelv::eOk);
  EXPECT_EQ(dep->attachToObject(object), Zelv::eOk);
  EXPECT_EQ(dep->setIsObjectStateDependent(false), Zelv::eOk);
  dep->close();
  EXPECT_EQ(action->addDependency(depId, true), Zelv::eOk);
  action->close();
  KyDbObjectPointer<KyDbAssocNetwork> n(network, KyDb::kForWrite);
  EXPECT_EQ(n->addAction(actionId, true), Zelv::eOk);
  return actionId;
}

class AssocNet : public DbTest {
 protected:
  void SetUp() override {
    // The base comes first because addBlock needs the database it opens.
    DbTest::SetUp();
    block = addBlock(L"B");
    // The first flag asks for the network to be made if the block has none; with false a missing
    // one is answered with eKeyNotFound. Making it also enters it in the top-level network, on
    // which topLevel and evaluate rely.
    ASSERT_EQ(KyDbAssocNetwork::getInstanceFromObject(block, true, true, L"", net), Zelv::eOk);
  }

  // A null network stands for net, since a default argument cannot name a non-static member.
  KyDbObjectId addVariable(const wchar_t* name, const wchar_t* expression,
                           KyDbObjectId network = KyDbObjectId()) {
    // The leading :: is needed because this member hides the free function of the same name.
    return ::addVariable(network.isNull() ? net : network, name, expression);
  }
  // The status is returned and not checked here, so that a test can expect a refusal as well as a
  // success. The variable is open for write only during the call, so callers must not hold it open
  // for write themselves.
  Zelv::ErrorStatus setExpression(KyDbObjectId var, const wchar_t* text) {
    KyDbObjectPointer<KyDbAssocVariable> w(var, KyDb::kForWrite);
    return w->setExpression(text, KyDbAssocVariable::kEvaluatorId, true, true);
  }
  Zelv::ErrorStatus rename(KyDbObjectId var, const wchar_t* name, bool update = true) {
    KyDbObjectPointer<KyDbAssocVariable> w(var, KyDb::kForWrite);
    return w->setName(name, update);
  }
  static VarState stateOf(KyDbObjectId var) {
    KyDbObjectPointer<KyDbAssocVariable> v(var, KyDb::kForRead);
    // A variable that cannot be opened, an erased one for example, gives a state that no real
    // variable matches, so the comparison fails with a readable text instead of using a null
    // pointer.
    if (v.openStatus() != Zelv::eOk) return {L"<cannot open>", L"", L"", -1};
    return {v->name(), v->expression(), kydbEvalVariantToString(v->value()), v->status()};
  }
  // Every variable of a network, in order.
  static std::vector<VarState> variables(KyDbObjectId network) {
    // The order is that of the network's action list, so comparing two results also compares the
    // order. Actions that are not variables are left out by class, without being opened.
    std::vector<VarState> out;
    KyDbObjectPointer<KyDbAssocNetwork> n(network, KyDb::kForRead);
    for (const KyDbObjectId& id : n->getActions())
      if (id.objectClass()->isDerivedFrom(KyDbAssocVariable::desc())) out.push_back(stateOf(id));
    return out;
  }
  // A network is an action too, so this also serves for net and for the top-level network. The -1
  // for a failed open matches no status the tests expect.
  static int statusOf(KyDbObjectId action) {
    KyDbObjectPointer<KyDbAssocAction> a(action, KyDb::kForRead);
    return a.openStatus() == Zelv::eOk ? a->status() : -1;
  }
  bool evaluate(KyDbAssocEvaluationCallback* cb = nullptr) {
    // Evaluation starts at the top of the database and so reaches the networks of other owners as
    // well as net. The answer is false when an action fails.
    return KyDbAssocManager::evaluateTopLevelNetwork(db, cb, 0);
  }
  KyDbObjectId topLevel() {
    // The top-level network must exist already; SetUp brought it about when it made the block's
    // network.
    KyDbObjectId top;
    EXPECT_EQ(KyDbAssocNetwork::getTopLevelNetwork(db, false, top), Zelv::eOk);
    return top;
  }
  KyDbObjectId addDrivenAction(KyDbObjectId entity, KyDbObjectId var,
                               KyDbObjectId network = KyDbObjectId()) {
    return ::addDrivenAction(network.isNull() ? net : network, entity, var);
  }

  KyDbObjectId block, net;
};

// Records what evaluation reports. An entry in seen is the variable's name, a space and the
// numeric error status, such as "d1 402"; order holds the names in the order their evaluation
// began.
struct Errors : KyDbAssocEvaluationCallback {
  void setActionEvaluationErrorStatus(KyDbAssocAction* a, Zelv::ErrorStatus es,
                                      KyDbObjectId) override {
    // The callback is given networks and other actions too, for which the cast is null. They show
    // as "?" here and are left out of order below.
    KyDbAssocVariable* v = KyDbAssocVariable::cast(a);
    seen.push_back((v ? v->name() : L"?") + L" " + std::to_wstring(es));
  }
  void beginActionEvaluation(KyDbAssocAction* a) override {
    if (auto* v = KyDbAssocVariable::cast(a)) order.push_back(v->name());
  }
  std::vector<std::wstring> seen, order;
};

TEST_F(AssocNet, AnOwnersNetworkIsMadeOnceAndHeldByTheTopLevelNetwork) {
  KyDbObjectId again;
  // The create flag is false, so this can only succeed by finding the network SetUp made.
  EXPECT_EQ(KyDbAssocNetwork::getInstanceFromObject(block, false, true, L"", again), Zelv::eOk);
  EXPECT_EQ(again, net);
  const KyDbObjectId top = topLevel();
  {
    // The scope ends this read before the removal further down, which has to take the network out
    // of this very list.
    KyDbObjectPointer<KyDbAssocNetwork> t(top, KyDb::kForRead);
    EXPECT_EQ(t->getActions(), std::vector<KyDbObjectId>{net});
  }
  KyDbObjectId none;
  EXPECT_EQ(KyDbAssocNetwork::getInstanceFromObject(addBlock(L"C"), false, false, L"", none),
            Zelv::eKeyNotFound);
  EXPECT_TRUE(none.isNull());
  // An entry of another kind under the key is not taken for a network, nor replaced.
  const KyDbObjectId other = addBlock(L"D");
  // The entry sits under the key where a network is looked up but is of another class. Even with
  // the create flag set, the answer is an error and the id stays null.
  kytest::addExtensionEntry(other, KyDbAssocNetwork::kNetworkKey);
  EXPECT_EQ(KyDbAssocNetwork::getInstanceFromObject(other, true, false, L"", none),
            Zelv::eWrongObjectType);

  // Removed with erasure, the network goes with its variables and leaves the top level.
  const KyDbObjectId d1 = addVariable(L"d1", L"10");
  ASSERT_EQ(KyDbAssocNetwork::removeInstanceFromObject(block, true), Zelv::eOk);
  EXPECT_TRUE(net.isErased());
  EXPECT_TRUE(d1.isErased());
  KyDbObjectPointer<KyDbAssocNetwork> t(top, KyDb::kForRead);
  EXPECT_TRUE(t->getActions().empty());
}

TEST_F(AssocNet, RenamingRewritesTheNamesInTheNetworksOtherExpressions) {
  const KyDbObjectId d1 = addVariable(L"d1", L"10");
  // The first mention is in capitals, so the rewrite below shows that names match without regard
  // to case.
  const KyDbObjectId d2 = addVariable(L"d2", L"D1*2 + d1");
  // d10 is a name of its own that merely begins with d1, so a plain text replacement would turn it
  // into len0. No variable d10 exists, which is accepted here: an unknown name fails only on
  // evaluation.
  const KyDbObjectId d3 = addVariable(L"d3", L"sin(d1)+d10");
  ASSERT_EQ(rename(d1, L"len"), Zelv::eOk);
  EXPECT_EQ(stateOf(d1).name, L"len");
  EXPECT_EQ(stateOf(d2).expression, L"len*2 + len");
  EXPECT_EQ(stateOf(d3).expression, L"sin(len)+d10");
  // Without updating references the others keep their texts.
  ASSERT_EQ(rename(d1, L"width", false), Zelv::eOk);
  // The text now names len, which no variable has any more; that is the price of renaming with the
  // update flag off.
  EXPECT_EQ(stateOf(d2).expression, L"len*2 + len");
  // A change of case only is the same variable.
  EXPECT_EQ(rename(d1, L"WIDTH"), Zelv::eOk);
  // The variable's own old name does not count as taken when only the case differs, and the new
  // spelling is the one stored.
  EXPECT_EQ(stateOf(d1).name, L"WIDTH");
}

struct Refusal {
  // Goes to SCOPED_TRACE, so a failure inside the loop says which row it came from.
  const char* name;
  bool isRename;  // else an expression of d1
  const wchar_t* text;
  Zelv::ErrorStatus status;
};

TEST_F(AssocNet, RefusedNamesAndExpressionsLeaveEveryVariableAsItWas) {
  // The three form a chain: d2 reads d1 and d3 reads d2. Giving d1 the text d3*3 would close it
  // into a ring, d1 to d3 to d2 to d1, which is the "through two" row.
  const KyDbObjectId d1 = addVariable(L"d1", L"15");
  addVariable(L"d2", L"d1*2");
  addVariable(L"d3", L"d2/3");
  const Refusal cases[] = {
      {"assignment", false, L"2*d2=3", Zelv::eInvalidExpression},
      {"dangling operator", false, L"d2+", Zelv::eInvalidExpression},
      {"comparison", false, L"d2<3", Zelv::eInvalidExpression},
      {"list", false, L"1,2", Zelv::eInvalidExpression},
      {"itself", false, L"D1+1", Zelv::eCyclicExpression},
      {"through two", false, L"d3*3", Zelv::eCyclicExpression},
      {"not a name", true, L"2x", Zelv::eNotAnIdentifier},
      {"a function", true, L"Sin", Zelv::eNotAnIdentifier},
      {"pi", true, L"PI", Zelv::eNotAnIdentifier},
      {"empty", true, L"", Zelv::eNotAnIdentifier},
      {"taken", true, L"D3", Zelv::eDuplicateKey},
  };
  // Taken once, before the loop. Since a refused row must change nothing, each row starts from
  // this same state and is measured against it.
  const std::vector<VarState> before = variables(net);
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // The "taken" row tries D3 while the network holds d3, so the duplicate check ignores case
    // just as references do.
    EXPECT_EQ(c.isRename ? rename(d1, c.text) : setExpression(d1, c.text), c.status);
    EXPECT_EQ(variables(net), before);
  }
  // Another evaluator is refused too, with its text.
  KyDbObjectPointer<KyDbAssocVariable> w(d1, KyDb::kForWrite);
  // The variable is opened here only after the loop, whose helpers open d1 for write themselves.
  // The text is an optional last argument that the other calls leave out.
  std::wstring error;
  EXPECT_EQ(w->setExpression(L"3", "Other:1.0", true, true, &error), Zelv::eInvalidInput);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(w->expression(), L"15");
}

TEST_F(AssocNet, AValueFollowsItsExpressionInDependencyOrder) {
  // d3 comes first in the network and names d1, unknown when its text is set.
  const KyDbObjectId d3 = addVariable(L"d3", L"d1/3");
  // d1 is made after d3, so the network's order is the reverse of the order evaluation needs.
  const KyDbObjectId d1 = addVariable(L"d1", L"15");
  Errors cb;
  EXPECT_TRUE(evaluate(&cb));
  // Evaluation goes by who reads whom, not by position in the network: d1 has to have its 15
  // before d3 can be 15/3 = 5.
  EXPECT_EQ(cb.order, (std::vector<std::wstring>{L"d1", L"d3"}));
  EXPECT_EQ(stateOf(d1), (VarState{L"d1", L"15", L"15", 0}));
  EXPECT_EQ(stateOf(d3), (VarState{L"d3", L"d1/3", L"5", 0}));

  ASSERT_EQ(setExpression(d1, L"12"), Zelv::eOk);
  // The variable that was edited is told apart from those that merely read it. The mark spreads
  // from d1 to d3, to the network that holds them and on to the top level, and that is how
  // evaluation from the top finds the work.
  EXPECT_EQ(statusOf(d1), kChangedDirectlyAssocStatus);
  EXPECT_EQ(statusOf(d3), kChangedTransitivelyAssocStatus);
  EXPECT_EQ(statusOf(net), kChangedTransitivelyAssocStatus);
  EXPECT_EQ(statusOf(topLevel()), kChangedTransitivelyAssocStatus);
  EXPECT_TRUE(evaluate());
  // 12/3 = 4. The evaluation also clears the marks on both networks, not only on the variables.
  EXPECT_EQ(stateOf(d3).value, L"4");
  EXPECT_EQ(statusOf(net), kIsUpToDateAssocStatus);
  EXPECT_EQ(statusOf(topLevel()), kIsUpToDateAssocStatus);

  // evaluateExpression alone reads the others' current values, and says which it used.
  {
    KyDbObjectPointer<KyDbAssocVariable> v(d3, KyDb::kForRead);
    // The two arrays run in parallel: values[i] is the value used for the variable ids[i].
    std::vector<KyDbObjectId> ids;
    std::vector<KyDbEvalVariant> values;
    KyDbEvalVariant value;
    // An ASSERT, because values[0] is read below and an empty array must stop the test first.
    ASSERT_EQ(v->evaluateExpression(ids, values, value), Zelv::eOk);
    EXPECT_EQ(ids, std::vector<KyDbObjectId>{d1});
    EXPECT_EQ(kydbEvalVariantToString(values[0]), L"12");
    EXPECT_EQ(kydbEvalVariantToString(value), L"4");
  }

  // A reader held open by someone else does not fail the change, and still follows it.
  {
    // The change to d1 has to mark d3 as well, while d3 is open for read here; that must neither
    // fail the call nor lose the mark.
    KyDbObjectPointer<KyDbAssocVariable> held(d3, KyDb::kForRead);
    EXPECT_EQ(setExpression(d1, L"6"), Zelv::eOk);
    EXPECT_EQ(held->expression(), L"d1/3");
  }
  EXPECT_EQ(stateOf(d1).expression, L"6");
  EXPECT_TRUE(evaluate());
  // 6/3 = 2, so the mark did reach d3 although it was held open at the time.
  EXPECT_EQ(stateOf(d3).value, L"2");
  // Puts back 12 and 4, the values the failing step below must leave in place.
  ASSERT_EQ(setExpression(d1, L"12"), Zelv::eOk);
  EXPECT_TRUE(evaluate());

  // A name that is known nowhere fails d1 and what uses it; the values stay.
  ASSERT_EQ(setExpression(d1, L"x"), Zelv::eOk);
  Errors failed;
  EXPECT_FALSE(evaluate(&failed));
  // d3 has a sound text of its own but reads d1, so it is reported with the same error, after d1.
  EXPECT_EQ(failed.seen, (std::vector<std::wstring>{L"d1 402", L"d3 402"}));
  // The new text is kept although it cannot be evaluated, and the value is still the 12 from the
  // last evaluation that worked.
  EXPECT_EQ(stateOf(d1), (VarState{L"d1", L"x", L"12", kFailedToEvaluateAssocStatus}));
  EXPECT_EQ(stateOf(d3).value, L"4");
  // Mended, both come back.
  ASSERT_EQ(setExpression(d1, L"9"), Zelv::eOk);
  EXPECT_TRUE(evaluate());
  // 9/3 = 3, and the failed status is gone without d3 itself having been touched.
  EXPECT_EQ(stateOf(d3), (VarState{L"d3", L"d1/3", L"3", 0}));
}

TEST_F(AssocNet, ChangesPropagateToReadersAndNetworksOnly) {
  const KyDbObjectId d1 = addVariable(L"d1", L"15");
  const KyDbObjectId d2 = addVariable(L"d2", L"d1+1");
  const KyDbObjectId other = addVariable(L"other", L"7");
  const KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}), block);
  // The action reaches d1 only through d2, so a mark on it shows that the change travelled two
  // steps.
  const KyDbObjectId action = addDrivenAction(line, d2);
  // Brings the statuses to 0, so that whatever a row finds afterwards comes from its own
  // setStatus.
  ASSERT_TRUE(evaluate());
  struct Case {
    const char* name;
    KyDbAssocStatus set;
    bool notify;
    // The statuses expected of the others once d1 has been set. 0 is up to date and 2 is what a
    // reader of a changed variable gets. The failed and suppressed rows do notify and still leave
    // the others at 0: only the two changed statuses spread.
    int d2, other, action, net;
  };
  const Case cases[] = {
      {"changed directly", kChangedDirectlyAssocStatus, true, 2, 0, 2, 2},
      {"changed transitively", kChangedTransitivelyAssocStatus, true, 2, 0, 2, 2},
      {"not told", kChangedDirectlyAssocStatus, false, 0, 0, 0, 0},
      {"failed", kFailedToEvaluateAssocStatus, true, 0, 0, 0, 0},
      {"suppressed", kSuppressedAssocStatus, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      KyDbObjectPointer<KyDbAssocVariable> v(d1, KyDb::kForWrite);
      ASSERT_EQ(v->setStatus(c.set, c.notify), Zelv::eOk);
    }
    // d1 itself takes the status in each row, with or without the notification.
    EXPECT_EQ(statusOf(d1), c.set);
    EXPECT_EQ(statusOf(d2), c.d2);
    EXPECT_EQ(statusOf(other), c.other);
    EXPECT_EQ(statusOf(action), c.action);
    EXPECT_EQ(statusOf(net), c.net);
    {
      KyDbObjectPointer<KyDbAssocNetwork> n(net, KyDb::kForWrite);
      // Resets for the next row: no notification, but the status is passed down to the actions the
      // network holds, as the check on d1 below confirms.
      ASSERT_EQ(n->setStatus(kIsUpToDateAssocStatus, false, true), Zelv::eOk);
    }
    EXPECT_EQ(statusOf(d1), 0);
  }
  KyDbObjectPointer<KyDbAssocVariable> v(d1, KyDb::kForWrite);
  // The cast forces in a number that setStatus does not accept. It is refused, and the old status
  // stays.
  EXPECT_EQ(v->setStatus(static_cast<KyDbAssocStatus>(7)), Zelv::eInvalidInput);
  EXPECT_EQ(v->status(), 0);
}

TEST_F(AssocNet, ABodyFoundFromItsEntityRenamesAndSetsItsVariableAsOneStep) {
  const KyDbObjectId d1 = addVariable(L"d1", L"10");
  const KyDbObjectId d2 = addVariable(L"d2", L"d1*2");
  const KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {1, 0, 0}), block);
  const KyDbObjectId action = addDrivenAction(line, d1);
  KyDbObjectId bodyId;
  // Goes the opposite way to addDrivenAction's wiring: from the entity to the dependency attached
  // to it, and from there to the body.
  ASSERT_EQ(KyDbAssocDimDependencyBodyBase::getFromEntity(line, bodyId), Zelv::eOk);
  ASSERT_FALSE(bodyId.isNull());
  KyDbObjectId none;
  // An entity without such a body is no error. The call answers eOk with a null id, so callers
  // must test the id and not only the status.
  EXPECT_EQ(KyDbAssocDimDependencyBodyBase::getFromEntity(
                append(new KyDbLine({0, 0, 0}, {2, 0, 0}), block), none),
            Zelv::eOk);
  EXPECT_TRUE(none.isNull());
  ASSERT_TRUE(evaluate());

  KyDbObjectPointer<KyDbAssocDimDependencyBodyBase> body(bodyId, KyDb::kForWrite);
  EXPECT_EQ(body->variable(), d1);
  EXPECT_TRUE(body->constraint().isNull());
  {
    KyDbObjectPointer<KyDbAssocDependency> dep(body->owningDependency(), KyDb::kForRead);
    EXPECT_EQ(dep->dependentOnObject().leafId(), line);
    EXPECT_EQ(dep->owningAction(), action);
    EXPECT_FALSE(dep->isObjectStateDependent());
  }
  // A refused expression leaves the name too; a good one takes both.
  EXPECT_EQ(body->setNameAndExpression(L"len", L"d2/2"), Zelv::eCyclicExpression);
  // The name len was free and would have been accepted alone, but d2 reads d1, so d2/2 would be a
  // cycle. Name and expression are taken together or not at all.
  EXPECT_EQ(stateOf(d1), (VarState{L"d1", L"10", L"10", 0}));
  EXPECT_EQ(body->setNameAndExpression(L"len", L"2*d2=3"), Zelv::eInvalidExpression);
  EXPECT_EQ(body->setNameAndExpression(L"len", L"12"), Zelv::eOk);
  EXPECT_EQ(stateOf(d1).name, L"len");
  // The combined call rewrites the readers' texts, just as a plain rename with updating does.
  EXPECT_EQ(stateOf(d2).expression, L"len*2");
  // A change on the body is handed up to the action that owns its dependency, with the same
  // status.
  ASSERT_EQ(body->setStatus(kChangedDirectlyAssocStatus, true), Zelv::eOk);
  // Closed by hand, so that the body is no longer open for write when the network is evaluated.
  body.close();
  EXPECT_EQ(statusOf(action), kChangedDirectlyAssocStatus);
  EXPECT_TRUE(evaluate());
  // 12*2 = 24, from the expression set through the body.
  EXPECT_EQ(stateOf(d2).value, L"24");
  EXPECT_EQ(statusOf(action), 0);
}

// The network's text as the tests compare it: variables, then each other action's dependencies
// (the entity's digest and the body's variable's name).
std::vector<std::wstring> describe(KyDbObjectId network) {
  // Only names, texts and digests go in, no object ids, so a network read from a file or cloned
  // can be compared directly with its source.
  std::vector<std::wstring> out;
  KyDbObjectPointer<KyDbAssocNetwork> n(network, KyDb::kForRead);
  if (n.openStatus() != Zelv::eOk) return {L"<cannot open>"};
  // The network's status takes index 0, so the variables start at index 1. The undo test counts on
  // this when it reads edited[2] for d3.
  out.push_back(L"status " + std::to_wstring(n->status()));
  for (const KyDbObjectId& id : n->getActions()) {
    KyDbObjectPointer<KyDbAssocAction> a(id, KyDb::kForRead);
    if (auto* v = KyDbAssocVariable::cast(a.object())) {
      out.push_back(v->name() + L"=" + v->expression() + L" " +
                    kydbEvalVariantToString(v->value()) + L" " + v->evaluatorId() + L" " +
                    std::to_wstring(v->status()));
      continue;
    }
    for (const KyDbObjectId& d : a->getDependencies()) {
      KyDbObjectPointer<KyDbAssocDependency> dep(d, KyDb::kForRead);
      KyDbObjectPointer<KyDbAssocDimDependencyBodyBase> body(dep->dependencyBody(), KyDb::kForRead);
      KyDbObjectPointer<KyDbAssocVariable> var(body->variable(), KyDb::kForRead);
      out.push_back(L"depends on " + kytest::hostDigest(dep->dependentOnObject().leafId()) +
                    L" through " + (var.openStatus() == Zelv::eOk ? var->name() : L"<none>"));
    }
  }
  return out;
}

// The entity and the variable of the first dependency of the network's actions.
std::pair<KyDbObjectId, KyDbObjectId> drivenBy(KyDbObjectId network) {
  // Unlike describe this gives the ids themselves, which tell a copy from its source where the
  // texts are equal. Without a dependency in the network both ids come back null.
  KyDbObjectPointer<KyDbAssocNetwork> n(network, KyDb::kForRead);
  for (const KyDbObjectId& id : n->getActions()) {
    KyDbObjectPointer<KyDbAssocAction> a(id, KyDb::kForRead);
    for (const KyDbObjectId& d : a->getDependencies()) {
      KyDbObjectPointer<KyDbAssocDependency> dep(d, KyDb::kForRead);
      KyDbObjectPointer<KyDbAssocDimDependencyBodyBase> body(dep->dependencyBody(), KyDb::kForRead);
      return {dep->dependentOnObject().leafId(), body->variable()};
    }
  }
  return {};
}

KyDbObjectId networkOf(KyDbObjectId owner) {
  KyDbObjectId id;
  // The status is dropped on purpose: a missing network shows as a null id. The create flag is
  // false, so asking does not make the network whose absence a test wants to see.
  KyDbAssocNetwork::getInstanceFromObject(owner, false, false, L"", id);
  return id;
}

TEST_F(AssocNet, ANetworkTravelsThroughAFileUndoAndAClone) {
  const KyDbObjectId d1 = addVariable(L"d1", L"15");
  addVariable(L"d3", L"d1/3");
  const KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {10, 0, 0}), block);
  addDrivenAction(line, d1);
  ASSERT_TRUE(evaluate());
  const std::vector<std::wstring> want = {
      L"status 0", L"d1=15 15 KyDbCalc:1.0 0", L"d3=d1/3 5 KyDbCalc:1.0 0",
      L"depends on " + kytest::hostDigest(line) + L" through d1"};
  ASSERT_EQ(describe(net), want);

  // The census lists the network after the block's dictionary, variables by name.
  const std::wstring census = kydbCensusOf(db);
  // The count of 3 is the two variables and the driven action.
  const std::wstring lines =
      L"  extension dictionary \"ZELV_ASSOCNETWORK\"\n"
      L"  network actions 3 status 0\n"
      L"  variable \"d1\" expression \"15\" value 15 status 0\n"
      L"  variable \"d3\" expression \"d1/3\" value 5 status 0\n"
      L"  action KyDbAssocAction status 0\n"
      L"    dependency on <" +
      kytest::hostDigest(line) + L"> variable \"d1\"\n";
  // Searched for and not compared whole, because the census covers the rest of the drawing too.
  EXPECT_NE(census.find(lines), std::wstring::npos) << narrow(census);

  {  // The file: read back the same, and the block's network is found again.
    const std::unique_ptr<KyDbDatabase> back = kytest::readBack(db);
    ASSERT_TRUE(back);
    EXPECT_EQ(kydbCensusOf(back.get()), census);
    KyDbObjectId backBlock;
    {
      // Ids belong to one database, so the block has to be looked up again by name in the one read
      // back.
      KyDbObjectPointer<KyDbBlockTable> bt(back->blockTableId(), KyDb::kForRead);
      ASSERT_EQ(bt->getAt(L"B", backBlock), Zelv::eOk);
    }
    EXPECT_EQ(describe(networkOf(backBlock)), want);
    KyDbObjectId top;
    ASSERT_EQ(KyDbAssocNetwork::getTopLevelNetwork(back.get(), false, top), Zelv::eOk);
    KyDbObjectPointer<KyDbAssocNetwork> t(top, KyDb::kForRead);
    EXPECT_EQ(t->getActions(), std::vector<KyDbObjectId>{networkOf(backBlock)});
  }

  {  // Undo: a rename with its rewrite and a new expression come back as one group.
    KyDbUndoController* undo = kydbHostUndoController(db);
    undo->beginGroup(L"EDIT");
    ASSERT_EQ(rename(d1, L"len"), Zelv::eOk);
    ASSERT_EQ(setExpression(d1, L"30"), Zelv::eOk);
    // Evaluated inside the group, so that the new values and statuses are undone along with the
    // texts.
    ASSERT_TRUE(evaluate());
    undo->endGroup();
    const std::vector<std::wstring> edited = describe(net);
    // d3 shows both edits at once: the new name in its text, and 30/3 = 10 as its value.
    EXPECT_EQ(edited[2], L"d3=len/3 10 KyDbCalc:1.0 0");
    ASSERT_EQ(undo->undoGroups(1), 1);
    EXPECT_EQ(describe(net), want);
    ASSERT_EQ(undo->redoGroups(1), 1);
    EXPECT_EQ(describe(net), edited);
    // Undone a second time, so that the erasing below starts from the state in want.
    ASSERT_EQ(undo->undoGroups(1), 1);
    // An erased network comes back whole.
    undo->beginGroup(L"ERASE");
    ASSERT_EQ(KyDbAssocNetwork::removeInstanceFromObject(block, true), Zelv::eOk);
    undo->endGroup();
    EXPECT_TRUE(d1.isErased());
    ASSERT_EQ(undo->undoGroups(1), 1);
    // The same id as before: undo brings the erased network back instead of making another.
    EXPECT_EQ(networkOf(block), net);
    EXPECT_EQ(describe(net), want);
  }

  {  // A clone of an entity whose network depends on it: the copy's network names the copies.
    const KyDbObjectId holder = append(new KyDbLine({0, 0, 0}, {4, 0, 0}));
    KyDbObjectId holderNet;
    ASSERT_EQ(KyDbAssocNetwork::getInstanceFromObject(holder, true, false, L"", holderNet),
              Zelv::eOk);
    const KyDbObjectId w = addVariable(L"w", L"4", holderNet);
    addDrivenAction(holder, w, holderNet);
    KyDbIdMapping map;
    KyDbObjectIdArray ids;
    ids.append(holder);
    ASSERT_EQ(db->deepCloneObjects(ids, db->modelSpaceId(), map), Zelv::eOk);
    const KyDbObjectId copy = map.valueOf(holder);
    const KyDbObjectId copyNet = networkOf(copy);
    ASSERT_FALSE(copyNet.isNull());
    EXPECT_NE(copyNet, holderNet);
    // The two texts can be equal only because the digest describes the entity's content and not
    // its identity. The id checks below are what prove that the copy points at copies.
    EXPECT_EQ(describe(copyNet), describe(holderNet));
    const auto [leaf, variable] = drivenBy(copyNet);
    EXPECT_EQ(leaf, copy);
    EXPECT_EQ(variable, map.valueOf(w));
    EXPECT_NE(variable, w);
    // The source must still name its own entity and variable, so the cloning translated ids in the
    // copy alone.
    EXPECT_EQ(drivenBy(holderNet), std::make_pair(holder, w));
  }
}

struct FileCase {
  const char* name;
  // An empty second text marks the row that changes a status digit instead of replacing the first
  // text.
  std::string from, to;
};

// A crafted file: fields out of range are refused with what was expected and nothing is loaded;
// a stored cycle loads and fails on evaluation without recursing.
TEST_F(AssocNet, FilesWithBadNetworkFieldsAreRefusedAndAStoredCycleFailsItsVariables) {
  addVariable(L"d1", L"15");
  addVariable(L"d3", L"d1/3");
  ASSERT_TRUE(evaluate());
  const std::string text = kytest::fileText(db);
  const std::string variable = R"({"s":"d1"},{"s":"15"},{"s":"KyDbCalc:1.0"})";
  // Stops the test if the filed form of a variable ever changes. Otherwise find would give npos
  // below, and replace would throw.
  ASSERT_NE(text.find(variable), std::string::npos);
  const FileCase cases[] = {
      {"name", variable, R"({"s":"2x"},{"s":"15"},{"s":"KyDbCalc:1.0"})"},
      {"evaluator", variable, R"({"s":"d1"},{"s":"15"},{"s":"Other:2.0"})"},
      {"status", R"({"class":"KyDbAssocVariable","handle":)", ""},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = text;
    if (c.to.empty()) {
      // The first variable's status (after its extension dictionary and extended data) is 9.
      const size_t at = bad.find(c.from);
      // The search starts at the first variable's record, so the same field pattern in an earlier
      // object is not hit.
      const size_t fields = bad.find(R"("fields":[{"h":"0"},{"l":0},{"l":0})", at);
      ASSERT_NE(fields, std::string::npos);
      // 35 is the length of the text just searched for. The replacement is equally long and
      // differs only in its last digit, so the rest of the file keeps its place.
      bad.replace(fields, 35, R"("fields":[{"h":"0"},{"l":0},{"l":9})");
    } else {
      bad.replace(bad.find(c.from), c.from.size(), c.to);
    }
    // A fresh database for each row, so that nothing from an earlier refused file can affect the
    // next.
    KyDbDatabase back(false);
    std::wstring err;
    EXPECT_EQ(back.readDwgBuffer(bad.data(), bad.size(), &err), Zelv::eBadDwgFile);
    EXPECT_NE(err.find(L"expected"), std::wstring::npos) << narrow(err);
  }

  std::string cyclic = text;
  // d1 becomes d3*3 while d3 stays d1/3. setExpression would refuse this pair with
  // eCyclicExpression, so the ring can only be made in the file's text.
  cyclic.replace(cyclic.find(variable), variable.size(),
                 R"({"s":"d1"},{"s":"d3*3"},{"s":"KyDbCalc:1.0"})");
  KyDbDatabase back(false);
  std::wstring err;
  ASSERT_EQ(back.readDwgBuffer(cyclic.data(), cyclic.size(), &err), Zelv::eOk) << narrow(err);
  KyDbObjectId top;
  ASSERT_EQ(KyDbAssocNetwork::getTopLevelNetwork(&back, false, top), Zelv::eOk);
  KyDbObjectId backNet;
  {
    KyDbObjectPointer<KyDbAssocNetwork> t(top, KyDb::kForRead);
    backNet = t->getActions().at(0);
  }
  {
    KyDbObjectPointer<KyDbAssocNetwork> n(backNet, KyDb::kForWrite);
    // The file stores the variables as up to date. Marking the network together with what it holds
    // gives the evaluation something to do.
    ASSERT_EQ(n->setStatus(kChangedDirectlyAssocStatus, true, true), Zelv::eOk);
  }
  Errors cb;
  EXPECT_FALSE(KyDbAssocManager::evaluateTopLevelNetwork(&back, &cb, 0));
  // Both members of the ring are reported once, and the evaluation ends.
  EXPECT_EQ(cb.seen, (std::vector<std::wstring>{L"d1 20080", L"d3 20080"}));
  // The values are still the filed 15 and 5; only the statuses have changed.
  EXPECT_EQ(variables(backNet),
            (std::vector<VarState>{{L"d1", L"d3*3", L"15", 4}, {L"d3", L"d1/3", L"5", 4}}));
}

// The edit's clone: armed by the notification, the next clone into the destination copies the
// source's network, its variables and the actions whose targets it copied; once only.
TEST_F(AssocNet, AnArmedCloneCopiesTheSourcesNetworkWithTheTargetsItCopied) {
  const KyDbObjectId d1 = addVariable(L"d1", L"15");
  addVariable(L"d3", L"d1/3");
  const KyDbObjectId line = append(new KyDbLine({0, 0, 0}, {10, 0, 0}), block);
  addDrivenAction(line, d1);
  // An action on an entity the clone does not copy stays behind.
  addDrivenAction(append(new KyDbLine({0, 0, 0}, {3, 0, 0}), block), d1);
  ASSERT_TRUE(evaluate());
  const KyDbObjectId ms = db->modelSpaceId();
  KyDbObjectIdArray ids;
  ids.append(line);

  // Without the notification a clone copies entities only.
  KyDbIdMapping plain;
  ASSERT_EQ(db->deepCloneObjects(ids, ms, plain), Zelv::eOk);
  // Also shows that a plain clone does not leave an empty network behind in the destination.
  EXPECT_TRUE(networkOf(ms).isNull());

  ASSERT_EQ(KyDbAssocDeepCloning::notifyAboutSourceAndDestinationBTR(block, ms, true), Zelv::eOk);
  KyDbIdMapping map;
  ASSERT_EQ(db->deepCloneObjects(ids, ms, map), Zelv::eOk);
  const KyDbObjectId msNet = networkOf(ms);
  ASSERT_FALSE(msNet.isNull());
  const std::vector<std::wstring> copied = describe(msNet);
  // One dependency line where the source has two: the action on the second line was not copied, as
  // that line is not among the cloned ids. The values and statuses come over ready, without an
  // evaluation.
  EXPECT_EQ(copied, (std::vector<std::wstring>{
                        L"status 0", L"d1=15 15 KyDbCalc:1.0 0", L"d3=d1/3 5 KyDbCalc:1.0 0",
                        L"depends on " + kytest::hostDigest(line) + L" through d1"}));
  const auto [leaf, variable] = drivenBy(msNet);
  EXPECT_EQ(leaf, map.valueOf(line));
  EXPECT_EQ(variable, map.valueOf(d1));
  {
    KyDbObjectId top = topLevel();
    KyDbObjectPointer<KyDbAssocNetwork> t(top, KyDb::kForRead);
    // The new network is entered in the top-level one after the source's, so the evaluation below
    // reaches both.
    EXPECT_EQ(t->getActions(), (std::vector<KyDbObjectId>{net, msNet}));
  }
  // The copy's variables are its own: a change there leaves the source alone.
  ASSERT_EQ(setExpression(map.valueOf(d1), L"12"), Zelv::eOk);
  ASSERT_TRUE(evaluate());
  EXPECT_EQ(stateOf(map.valueOf(d1)).value, L"12");
  EXPECT_EQ(stateOf(d1).value, L"15");

  // The arming was used up: another clone adds no variables.
  KyDbIdMapping again;
  ASSERT_EQ(db->deepCloneObjects(ids, ms, again), Zelv::eOk);
  // A second copying would have brought d1 and d3 in again and made four.
  EXPECT_EQ(variables(msNet).size(), 2u);
}

// After a save copies a record's content, dependencies outside the record follow the copies;
// those inside it are the record's own and stay.
TEST_F(AssocNet, ExternalDependenciesFollowTheMapAndTheRecordsOwnStay) {
  const KyDbObjectId ms = db->modelSpaceId();
  KyDbObjectId msNet;
  ASSERT_EQ(KyDbAssocNetwork::getInstanceFromObject(ms, true, true, L"", msNet), Zelv::eOk);
  // Both lines are in block B, and both actions below depend on the first. They differ only in the
  // network that holds them: model space's or the block's own.
  const KyDbObjectId old = append(new KyDbLine({0, 0, 0}, {1, 0, 0}), block);
  const KyDbObjectId copy = append(new KyDbLine({0, 0, 0}, {1, 0, 0}), block);
  const KyDbObjectId outside = addVariable(L"o", L"1", msNet);
  addDrivenAction(old, outside, msNet);
  addDrivenAction(old, addVariable(L"i", L"2"));
  KyDbIdMapping map;
  // The map sends the old line to its copy for both actions alike. Only the predicate built from
  // the block decides which dependencies may follow it.
  map.assign(KyDbIdPair(old, copy, true));
  ASSERT_EQ(KyDbAssocDeepCloning::remapExternalDependenciesOnSourceObjectsInIdMapToMappedObjects(
                map, KyDbAssocDeepCloning::IsExternalToBTR(block)),
            Zelv::eOk);
  EXPECT_EQ(drivenBy(msNet).first, copy);
  // Unchanged although the map has an entry for this very line, because the action belongs to the
  // block's own network.
  EXPECT_EQ(drivenBy(net).first, old);
}

// Built on the host session and not on AssocNet, because the test types commands. It therefore
// calls the free helpers, with the network as first argument.
class AssocEdit : public HostSession {};

// The block editor: entering copies the block's network into model space with the block's
// content (the drawing's own network steps aside with the drawing's content), and leaving without
// a save drops the copy and gives the drawing's network back; the block's stays as it was.
TEST_F(AssocEdit, TheEditWorksOnACopyOfTheBlocksNetwork) {
  ASSERT_TRUE(loadModule());
  const KyDbObjectId block = kyTestAddBlock(db(), L"B", 10);
  const KyDbObjectId line = kytest::entitiesOf(block).at(0);
  KyDbObjectId blockNet, ownNet;
  ASSERT_EQ(KyDbAssocNetwork::getInstanceFromObject(block, true, true, L"", blockNet), Zelv::eOk);
  // Model space gets a network of its own before the edit, so that there is something to set aside
  // on entering and give back on leaving.
  ASSERT_EQ(KyDbAssocNetwork::getInstanceFromObject(db()->modelSpaceId(), true, true, L"", ownNet),
            Zelv::eOk);
  const KyDbObjectId d1 = addVariable(blockNet, L"d1", L"15");
  addVariable(blockNet, L"d3", L"d1/3");
  addDrivenAction(blockNet, line, d1);
  addVariable(ownNet, L"own", L"1");
  ASSERT_TRUE(KyDbAssocManager::evaluateTopLevelNetwork(db(), nullptr, 0));
  // Taken after the evaluation, so values and statuses are settled and the copy can be compared
  // with the same text.
  const std::vector<std::wstring> blockBefore = describe(blockNet);

  type(L"-BEDIT\nB\n");
  const KyDbObjectId editNet = networkOf(db()->modelSpaceId());
  ASSERT_FALSE(editNet.isNull());
  EXPECT_NE(editNet, blockNet);
  // Model space now answers with a third network, so the copy was not merged into the drawing's
  // own.
  EXPECT_NE(editNet, ownNet);
  EXPECT_EQ(describe(editNet), blockBefore);
  const KyDbObjectId copiedLine = drivenBy(editNet).first;
  EXPECT_NE(copiedLine, line);
  EXPECT_EQ(copiedLine.objectClass(), line.objectClass());
  KyDbObjectPointer<KyDbEntity> copied(copiedLine, KyDb::kForRead);
  ASSERT_EQ(copied.openStatus(), Zelv::eOk);
  EXPECT_EQ(copied->blockId(), db()->modelSpaceId());
  // Closed before the editor is left, because leaving drops this line along with the rest of the
  // copy.
  copied.close();

  type(L"BCLOSE\n");
  EXPECT_EQ(networkOf(db()->modelSpaceId()), ownNet);
  EXPECT_TRUE(editNet.isErased());
  EXPECT_EQ(describe(blockNet), blockBefore);
  KyDbObjectId top;
  ASSERT_EQ(KyDbAssocNetwork::getTopLevelNetwork(db(), false, top), Zelv::eOk);
  KyDbObjectPointer<KyDbAssocNetwork> t(top, KyDb::kForRead);
  // The list is as it was before the edit, in the same order, with no entry left over from the
  // dropped copy.
  EXPECT_EQ(t->getActions(), (std::vector<KyDbObjectId>{blockNet, ownNet}));
}

}  // namespace
