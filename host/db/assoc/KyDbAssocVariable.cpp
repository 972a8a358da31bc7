// Associative variables: name, expression, evaluator, value; renames rewrite the network's
// texts, expressions are refused on a bad text or a cycle, values follow their expressions.
#include <algorithm>

#include "db/assoc/KyDbAssocInternal.h"

// Gives a variable its value from an expression over other variables of the same network.
// setExpression checks and stores the text and can mark the variable changed; evaluate later
// computes the result from the stored values of the variables named in it. Names link the
// variables: readersOfResults parses the other expressions to find who uses this one, and setName
// rewrites those texts so the links survive. Since evaluation reads stored values and does not
// recurse, a variable must be evaluated after those it uses.
KY_RX_DEFINE_MEMBERS(KyDbAssocVariable)

using namespace kydbassoc;

namespace {

// The returned function keeps the bare network pointer, so it may be used only while that network
// stays in memory. An unknown name, or no network at all, gives false and leaves value untouched.
KyDbExprLookup lookupIn(const KyDbAssocNetwork* net) {
  return [net](const std::wstring& name, KyDbEvalVariant& value) {
    auto* v = peekLive<KyDbAssocVariable>(net ? net->findVariable(name) : KyDbObjectId());
    if (!v) return false;
    value = v->value();
    return true;
  };
}

}  // namespace

// ---- Variables --------------------------------------------------------------------------------

const std::wstring& KyDbAssocVariable::name() const {
  return name_;
}
const std::wstring& KyDbAssocVariable::expression() const {
  return expression_;
}
const std::wstring& KyDbAssocVariable::evaluatorId() const {
  return evaluator_;
}
const KyDbEvalVariant& KyDbAssocVariable::value() const {
  return value_;
}
const std::wstring& KyDbAssocVariable::description() const {
  return description_;
}

// Finds the actions to tell when this variable changes. Another variable reads it when its
// expression uses the name, so for w the variable with "w*2" is listed. Other actions read it
// through a dependency whose body refers to this variable's id. Without a name or a network there
// are no readers.
std::vector<KyDbObjectId> KyDbAssocVariable::readersOfResults() const {
  std::vector<KyDbObjectId> out;
  auto* net = peekLive<KyDbAssocNetwork>(owningNetwork());
  if (!net || name_.empty()) return out;
  for (const KyDbObjectId& id : net->getActions()) {
    auto* a = peekLive<KyDbAssocAction>(id);
    if (!a || a == this) continue;
    if (auto* v = KyDbAssocVariable::cast(a)) {
      std::vector<std::wstring> used;
      // A text that does not parse yields no reliable names, so its variable is not counted as a
      // reader.
      if (kydbParseExpression(v->expression_.c_str(), &used) != Zelv::eOk) continue;
      if (std::any_of(used.begin(), used.end(),
                      [&](const std::wstring& u) { return kydbi::sameNoCase(u, name_); }))
        out.push_back(id);
      continue;
    }
    for (const KyDbObjectId& d : a->getDependencies()) {
      auto* dep = peekLive<KyDbAssocDependency>(d);
      auto* body = dep ? peekLive<KyDbAssocDimDependencyBodyBase>(dep->dependencyBody()) : nullptr;
      if (body && body->variable() == objectId()) {
        out.push_back(id);
        // One matching dependency is enough, and stopping here lists the action once.
        break;
      }
    }
  }
  return out;
}

Zelv::ErrorStatus KyDbAssocVariable::setName(const std::wstring& name, bool updateReferences) {
  if (!kydbIsIdentifier(name.c_str())) return Zelv::eNotAnIdentifier;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto* net = peekLive<KyDbAssocNetwork>(owningNetwork());
  const KyDbObjectId other = net ? net->findVariable(name) : KyDbObjectId();
  // Finding this variable itself is allowed, so a change of case alone, such as "w" to "W", goes
  // through although the lookup ignores case.
  if (!other.isNull() && other != objectId()) return Zelv::eDuplicateKey;
  if (name == name_) return Zelv::eOk;
  // The rewrites are computed first, so that a failure changes nothing.
  std::vector<std::pair<KyDbAssocVariable*, std::wstring>> rewrites;
  if (updateReferences && net && !name_.empty())
    for (KyDbAssocVariable* v : variablesOf(net)) {
      if (v == this || v->expression_.empty()) continue;
      std::wstring text;
      if (kydbRenameInExpression(v->expression_.c_str(), name_.c_str(), name.c_str(), text) !=
          Zelv::eOk)
        continue;  // a text that does not parse names nothing
      // Only texts that really change are written. Renaming w to width turns "w*2" into "width*2"
      // and leaves "h+1" unopened.
      if (text != v->expression_) rewrites.emplace_back(v, std::move(text));
    }
  for (auto& rewrite : rewrites) {
    const std::wstring& text = rewrite.second;
    Zelv::ErrorStatus es =
        withWrite<KyDbAssocVariable>(rewrite.first->objectId(), [&text](KyDbAssocVariable* w) {
          w->assertWriteEnabled();
          w->expression_ = text;
          return Zelv::eOk;
        });
    if (es != Zelv::eOk) return es;
  }
  assertWriteEnabled();
  // Stored last, because the rewriting above needs the former name to search for.
  name_ = name;
  return Zelv::eOk;
}

// Checks the evaluator, the open state, the syntax and the cycles before anything is stored, so a
// refusal keeps the former expression. The value is not recomputed here: value_ holds the former
// result until evaluate runs. An empty expression is accepted and leaves the variable with its
// plain value.
Zelv::ErrorStatus KyDbAssocVariable::setExpression(const std::wstring& expression,
                                                   const std::string& evaluatorId, bool checkCycles,
                                                   bool updateDependents, std::wstring* errorText,
                                                   bool /*silent*/) {
  // The host prints nothing, silent or not: the text goes to the caller.
  auto fail = [&](Zelv::ErrorStatus es, const wchar_t* text) {
    if (errorText) *errorText = text;
    return es;
  };
  if (!evaluatorId.empty() && evaluatorId != kEvaluatorId)
    return fail(Zelv::eInvalidInput, L"unknown evaluator");
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!expression.empty() && kydbParseExpression(expression.c_str()) != Zelv::eOk)
    return fail(Zelv::eInvalidExpression, L"syntax error in expression");
  if (checkCycles && !expression.empty()) {
    std::vector<KyDbNamedExpression> set;
    bool self = false;
    // The check runs on the network as it would be, with the new text in place of this variable's
    // present one. If a is "b+1", setting b to "a*2" closes the loop a, b and is refused.
    for (KyDbAssocVariable* v : variablesOf(peekLive<KyDbAssocNetwork>(owningNetwork()))) {
      self = self || v == this;
      set.push_back({v->name_, v == this ? expression : v->expression_});
    }
    // A variable outside any network is not in the list, yet a text that refers to its own name
    // must still be caught.
    if (!self) set.push_back({name_, expression});
    std::vector<std::wstring> cycle;
    if (kydbCheckExpressionCycles(set, &cycle) == Zelv::eCyclicExpression &&
        std::any_of(cycle.begin(), cycle.end(),
                    [&](const std::wstring& n) { return kydbi::sameNoCase(n, name_); }))
      return fail(Zelv::eCyclicExpression, L"cyclic dependency in expression");
  }
  assertWriteEnabled();
  expression_ = expression;
  // Widening character by character is enough, as the id is either empty or equal to kEvaluatorId
  // by now.
  evaluator_ = std::wstring(evaluatorId.begin(), evaluatorId.end());
  if (evaluator_.empty()) evaluator_ = L"KyDbCalc:1.0";
  if (errorText) errorText->clear();
  return updateDependents ? setStatus(kChangedDirectlyAssocStatus) : Zelv::eOk;
}

Zelv::ErrorStatus KyDbAssocVariable::setValue(const KyDbEvalVariant& value) {
  // Setting no value over no value is treated as no change, but the open state is still checked so
  // the caller gets the same error as for other values.
  if (value.type() == KyDbEvalVariant::kNone && value_.type() == KyDbEvalVariant::kNone)
    return isWriteEnabled() ? Zelv::eOk : Zelv::eInvalidOpenState;
  return kydbi::setField(this, value_, value);
}

Zelv::ErrorStatus KyDbAssocVariable::setDescription(const std::wstring& description) {
  return kydbi::setField(this, description_, description);
}

Zelv::ErrorStatus KyDbAssocVariable::evaluateExpression(KyDbEvalVariant& value) const {
  std::vector<KyDbObjectId> ids;
  std::vector<KyDbEvalVariant> values;
  return evaluateExpression(ids, values, value);
}

// usedIds and usedValues run in parallel, one pair for each name found in the network. With a
// holding 2 and this expression "a*3", they hold a's id and 2, and value becomes 6. Names that are
// not found are left out of both lists, and the evaluation itself decides what they mean.
Zelv::ErrorStatus KyDbAssocVariable::evaluateExpression(std::vector<KyDbObjectId>& usedIds,
                                                        std::vector<KyDbEvalVariant>& usedValues,
                                                        KyDbEvalVariant& value) const {
  usedIds.clear();
  usedValues.clear();
  // Without an expression the stored value is the result and nothing counts as used.
  if (expression_.empty()) {
    value = value_;
    return Zelv::eOk;
  }
  auto* net = peekLive<KyDbAssocNetwork>(owningNetwork());
  std::vector<std::wstring> used;
  if (Zelv::ErrorStatus es = kydbParseExpression(expression_.c_str(), &used); es != Zelv::eOk)
    return es;
  for (const std::wstring& n : used) {
    const KyDbObjectId id = net ? net->findVariable(n) : KyDbObjectId();
    if (auto* v = peekLive<KyDbAssocVariable>(id)) {
      usedIds.push_back(id);
      usedValues.push_back(v->value_);
    }
  }
  return kydbEvaluateExpression(expression_.c_str(), lookupIn(net), value);
}

// On failure the former value stays, the callback is told if there is one, and the status becomes
// failed. Neither outcome notifies readers, so evaluating does not mark other actions changed
// again.
Zelv::ErrorStatus KyDbAssocVariable::evaluate(KyDbAssocEvaluationCallback* cb) {
  KyDbEvalVariant v;
  const Zelv::ErrorStatus es = evaluateExpression(v);
  if (es != Zelv::eOk) {
    if (cb) cb->setActionEvaluationErrorStatus(this, es, objectId());
    setStatus(kFailedToEvaluateAssocStatus, false);
    return es;
  }
  // An unchanged result is not stored, which avoids a needless modification of the object.
  if (v != value_) setValue(v);
  return setStatus(kIsUpToDateAssocStatus, false);
}

namespace {

// The type goes first because readVariant needs it to choose how to read the value. An empty
// variant is filed as its type alone.
void writeVariant(KyDbDwgFiler* f, const KyDbEvalVariant& v) {
  f->setFieldName("value type");
  f->writeInt16(static_cast<short>(v.type()));
  f->setFieldName("value");
  switch (v.type()) {
    case KyDbEvalVariant::kNone:
      break;
    case KyDbEvalVariant::kInt32:
      f->writeInt32(v.intValue());
      break;
    case KyDbEvalVariant::kReal:
      f->writeDouble(v.realValue());
      break;
    case KyDbEvalVariant::kString:
      f->writeString(v.stringValue());
      break;
    case KyDbEvalVariant::kPoint3d:
      f->writePoint3d(v.pointValue());
      break;
  }
}

void readVariant(KyDbDwgFiler* f, KyDbEvalVariant& out) {
  short type = 0;
  f->setFieldName("value type");
  f->readInt16(&type);
  f->setFieldName("value");
  // Checked before the switch because type starts at 0: a failed read would otherwise pass for a
  // valid type.
  if (f->filerStatus() != Zelv::eOk) return;
  switch (type) {
    case KyDbEvalVariant::kNone:
      out = KyDbEvalVariant();
      return;
    case KyDbEvalVariant::kInt32: {
      std::int32_t i = 0;
      f->readInt32(&i);
      out = KyDbEvalVariant(i);
      return;
    }
    case KyDbEvalVariant::kReal: {
      double d = 0;
      f->readDouble(&d);
      out = KyDbEvalVariant(d);
      return;
    }
    case KyDbEvalVariant::kString: {
      std::wstring s;
      f->readString(&s);
      out = KyDbEvalVariant(s.c_str());
      return;
    }
    case KyDbEvalVariant::kPoint3d: {
      KyGePoint3d p;
      f->readPoint3d(&p);
      out = KyDbEvalVariant(p);
      return;
    }
    default:
      f->setError(Zelv::eBadDwgFile, L"expected a value type from 0 to 4");
  }
}

}  // namespace

// The order of the fields is the format: dwgInFields reads them in this same sequence, after the
// base class part.
Zelv::ErrorStatus KyDbAssocVariable::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbAssocAction::dwgOutFields(f);
  f->setFieldName("name");
  f->writeString(name_);
  f->setFieldName("expression");
  f->writeString(expression_);
  f->setFieldName("evaluator");
  f->writeString(evaluator_);
  writeVariant(f, value_);
  f->setFieldName("description");
  f->writeString(description_);
  return f->filerStatus();
}

// The variable's own fields are gathered in locals and stored only after reading and checks have
// succeeded, so a bad record leaves them as they were.
Zelv::ErrorStatus KyDbAssocVariable::dwgInFields(KyDbDwgFiler* f) {
  if (KyDbAssocAction::dwgInFields(f) != Zelv::eOk) return f->filerStatus();
  std::wstring name, expression, evaluator, description;
  KyDbEvalVariant value;
  f->setFieldName("name");
  f->readString(&name);
  f->setFieldName("expression");
  f->readString(&expression);
  f->setFieldName("evaluator");
  f->readString(&evaluator);
  readVariant(f, value);
  f->setFieldName("description");
  f->readString(&description);
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  // An empty name or evaluator is accepted, as a variable that was never given one is written that
  // way. The filer's status is tested again below because these checks report through it.
  if (!name.empty() && !kydbIsIdentifier(name.c_str()))
    f->setError(Zelv::eBadDwgFile, L"expected a variable name that is an identifier");
  else if (!evaluator.empty() && evaluator != L"KyDbCalc:1.0")
    f->setError(Zelv::eBadDwgFile, L"expected the evaluator \"KyDbCalc:1.0\"");
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  // A text that does not parse is kept: its evaluation fails and reports it.
  name_ = std::move(name);
  expression_ = std::move(expression);
  evaluator_ = std::move(evaluator);
  value_ = value;
  description_ = std::move(description);
  return Zelv::eOk;
}
