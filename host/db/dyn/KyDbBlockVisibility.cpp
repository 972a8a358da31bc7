// The visibility parameter's states: stored, filed, undone and cloned with the parameter.
#include <algorithm>
#include <set>

#include "db/KyDbInternal.h"
#include "db/dyn/KyDbDynInternal.h"
#include "ky/kydbdynparam.h"

namespace {

// The ids once each, in their order; false for a null id or one of another database.
bool takeIds(const KyDbObjectIdArray& ids, const KyDbDatabase* db, std::vector<KyDbObjectId>& out) {
  // The list is built apart and moved out at the end, so a refused id leaves `out` as it was. Ids
  // a, b, a come out as a, b.
  std::vector<KyDbObjectId> v;
  for (const KyDbObjectId& id : ids) {
    if (!id.isValid() || id.database() != db) return false;
    if (std::find(v.begin(), v.end(), id) == v.end()) v.push_back(id);
  }
  out = std::move(v);
  return true;
}

KyDbObjectIdArray toArray(const std::vector<KyDbObjectId>& ids) {
  KyDbObjectIdArray out;
  for (const KyDbObjectId& id : ids) out.append(id);
  return out;
}

void dropErased(std::vector<KyDbObjectId>& ids) {
  // The ids that remain keep their order, which the comparison in update relies on to see an
  // unchanged list as equal.
  std::erase_if(ids, [](const KyDbObjectId& id) { return id.isErased(); });
}

// More states than an editor offers; a larger count in a file is refused before allocating.
constexpr std::int32_t kMaxStates = 1 << 16;

}  // namespace

Zelv::ErrorStatus KyDbBlockVisibilityParameter::setCurrentStateIndex(int index) {
  // With no states this refuses every index, 0 and -1 included; the current index goes back to -1
  // through removeAllStates.
  if (index < 0 || index >= stateCount()) return Zelv::eInvalidIndex;
  return kydbi::setField(this, current_, index);
}

Zelv::ErrorStatus KyDbBlockVisibilityParameter::getGovernedIds(KyDbObjectIdArray& ids) const {
  ids = toArray(governed_);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockVisibilityParameter::setGovernedIds(const KyDbObjectIdArray& ids) {
  std::vector<KyDbObjectId> v;
  // The ids are checked before the open state, so a bad list gives eInvalidInput even when the
  // parameter is not open for write. The comparison below uses the list without its duplicates, so
  // repeating an id already governed is no change.
  if (!takeIds(ids, kydbi::databaseOrWorking(this), v)) return Zelv::eInvalidInput;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (v == governed_) return Zelv::eOk;
  return kydbi::setField(this, governed_, std::move(v));
}

Zelv::ErrorStatus KyDbBlockVisibilityParameter::removeAllStates() {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // An empty parameter that was never initialised still goes on, because the call has to set the
  // flag: "no states" and "never initialised" are different conditions and are filed as such.
  if (states_.empty() && current_ == -1 && initialized_) return Zelv::eOk;
  assertWriteEnabled();
  states_.clear();
  current_ = -1;
  initialized_ = true;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockVisibilityParameter::getState(int index, std::wstring& name,
                                                         KyDbObjectIdArray& entities,
                                                         KyDbObjectIdArray& elements) const {
  if (index < 0 || index >= stateCount()) return Zelv::eInvalidIndex;
  const State& s = states_[static_cast<size_t>(index)];
  name = s.name;
  entities = toArray(s.entities);
  elements = toArray(s.elements);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockVisibilityParameter::setState(int index, const wchar_t* name,
                                                         const KyDbObjectIdArray& entities,
                                                         const KyDbObjectIdArray& elements) {
  // An index equal to the count appends, and a larger one would leave a gap. With two states, 0
  // and 1 replace, 2 appends and 3 is refused.
  if (index < 0 || index > stateCount()) return Zelv::eInvalidIndex;
  State s;
  const KyDbDatabase* db = kydbi::databaseOrWorking(this);
  if (!name || !*name || !takeIds(entities, db, s.entities) || !takeIds(elements, db, s.elements))
    return Zelv::eInvalidInput;
  s.name = name;
  // Names must differ exactly, case included. The state being replaced is passed over so that it
  // can keep its own name; when appending, no entry has that index and all are compared.
  for (size_t i = 0; i < states_.size(); ++i)
    if (static_cast<int>(i) != index && states_[i].name == s.name) return Zelv::eInvalidInput;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // Setting a state to what it already holds is no change, unless the flag still has to be set.
  if (index < stateCount() && states_[static_cast<size_t>(index)] == s && initialized_)
    return Zelv::eOk;
  assertWriteEnabled();
  initialized_ = true;
  if (index == stateCount()) {
    states_.push_back(std::move(s));
    // The first state becomes the current one. This keeps the rule that dwgInFields checks: -1
    // without states, otherwise an index within the list.
    if (current_ < 0) current_ = 0;
  } else {
    states_[static_cast<size_t>(index)] = std::move(s);
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockVisibilityParameter::update(bool erased) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // Brings the index back into range: 4 with three states becomes 2, and -1 with states present
  // becomes 0.
  int current = states_.empty() ? -1 : std::clamp(current_, 0, stateCount() - 1);
  std::vector<KyDbObjectId> governed = governed_;
  std::vector<State> states = states_;
  // Erased ids are dropped from the copies, so the comparison below can tell whether anything
  // went. A state whose lists become empty stays, with its name.
  if (erased) {
    dropErased(governed);
    for (State& s : states) {
      dropErased(s.entities);
      dropErased(s.elements);
    }
  }
  // Only a real change counts as one: the editor calls this after every write.
  if (current == current_ && governed == governed_ && states == states_) return Zelv::eOk;
  assertWriteEnabled();
  current_ = current;
  governed_ = std::move(governed);
  states_ = std::move(states);
  return Zelv::eOk;
}

// The states follow the parameter's fields; a drawing written before visibility parameters
// kept states ends there and reads as a parameter never initialised.
Zelv::ErrorStatus KyDbBlockVisibilityParameter::dwgOutFields(KyDbDwgFiler* f) const {
  // The order of the fields from here on is the format: dwgInFields reads them in the same order,
  // and a field added to one has to be added to the other.
  KyDbBlock1PtParameter::dwgOutFields(f);
  f->setFieldName("states initialised");
  f->writeBool(initialized_);
  f->setFieldName("current state");
  f->writeInt32(current_);
  kydbdyn::writeIds(f, governed_, "governed count", "governed member");
  f->setFieldName("state count");
  f->writeInt32(static_cast<std::int32_t>(states_.size()));
  for (const State& s : states_) {
    f->setFieldName("state name");
    f->writeString(s.name);
    kydbdyn::writeIds(f, s.entities, "state entity count", "state entity");
    kydbdyn::writeIds(f, s.elements, "state element count", "state element");
  }
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbBlockVisibilityParameter::dwgInFields(KyDbDwgFiler* f) {
  if (KyDbBlock1PtParameter::dwgInFields(f) != Zelv::eOk) return f->filerStatus();
  // Everything is read into locals and moved into the parameter after the last check, so a bad
  // file leaves its states as they were. The defaults are also the result for a drawing that ends
  // before these fields, and they pass the checks below.
  bool initialized = false;
  std::int32_t current = -1;
  std::vector<KyDbObjectId> governed;
  std::vector<State> states;
  if (!f->atEndOfFields()) {
    f->setFieldName("states initialised");
    f->readBool(&initialized);
    f->setFieldName("current state");
    f->readInt32(&current);
    kydbdyn::readIds(f, governed, "governed count", "governed member");
    kydbi::readList(f, states, "state count", kMaxStates, [&](State& s) {
      f->setFieldName("state name");
      f->readString(&s.name);
      kydbdyn::readIds(f, s.entities, "state entity count", "state entity");
      kydbdyn::readIds(f, s.elements, "state element count", "state element");
    });
  }
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  const bool currentOk =
      states.empty() ? current == -1 : current >= 0 && current < std::ssize(states);
  // Inserting into the set fails for a name already there, so the names A, B, A are refused at the
  // third. The comparison is exact, as in setState.
  std::set<std::wstring> names;
  const bool namesOk = std::all_of(states.begin(), states.end(), [&](const State& s) {
    return !s.name.empty() && names.insert(s.name).second;
  });
  if (!currentOk || !namesOk) {
    f->setError(Zelv::eBadDwgFile,
                L"expected visibility states with names of their own and a current one among "
                L"them");
    return f->filerStatus();
  }
  initialized_ = initialized;
  current_ = current;
  governed_ = std::move(governed);
  states_ = std::move(states);
  return Zelv::eOk;
}
