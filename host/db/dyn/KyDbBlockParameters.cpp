// Block parameters: value sets, the data record, the parameter base with its grips, the kinds
// with their ports and default labels, and the parameter entities that view their elements.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "db/KyDbInternal.h"
#include "db/dyn/KyDbDynInternal.h"
#include "ky/kydbdynelem.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kyhost.h"

// Keeps a block parameter's state in one record, KyDbBlockParameterData, and lets two objects work
// on it: the parameter, a node in the graph, and the entity that stands for it in the drawing. An
// entity that views an element reads and edits the element's record; otherwise it uses a record of
// its own. Edits through the entity go through editData to the parameter's setData, which moves
// the authoring entities when the base or end point changes. The parameter also makes, places and
// erases its grips, which must name it in return before it touches them. Records are read from a
// file into locals and checked before they replace the current state.
KY_RX_DEFINE_MEMBERS(KyDbBlock1PtParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlock2PtParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockPointParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockBasepointParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockVisibilityParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockLookupParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockLinearParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockPolarParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockXYParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockRotationParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockFlipParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockAlignmentParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockConstraintParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockLinearConstraintParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockHorizontalConstraintParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockVerticalConstraintParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockAlignedConstraintParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockAngularConstraintParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockRadialConstraintParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockDiametricConstraintParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlock1PtParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlock2PtParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockPointParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockBasepointParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockVisibilityParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockLookupParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockPropertiesTableEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockLinearParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockPolarParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockXYParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockRotationParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockFlipParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockAlignmentParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockConstraintParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockLinearConstraintParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockHorizontalConstraintParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockVerticalConstraintParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockAlignedConstraintParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockAngularConstraintParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockRadialConstraintParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockDiametricConstraintParameterEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockPropertiesTable)

namespace {

// More values than any set holds; a larger count in a file is refused before allocating.
constexpr std::int32_t kMaxValues = 1 << 16;

// A plain function because std::isfinite is overloaded and could not be passed to std::all_of by
// name. It turns away NaN as well as both infinities.
bool isFiniteValue(double v) {
  return std::isfinite(v);
}

}  // namespace

// ---- Value sets -------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbBlockParamValueSet::setMinimum(double v) {
  // Not compared with the maximum in force, so a range can be moved upwards by giving its minimum
  // first. setMaximum does the comparing.
  if (!isFiniteValue(v)) return Zelv::eInvalidInput;
  min_ = v;
  return Zelv::eOk;
}

// The maximum may equal the minimum but not lie below it, which makes the order of calls matter.
// To go from 20..30 to 0..10, set the minimum to 0 first; setMaximum(10) would be refused while
// the minimum is still 20.
Zelv::ErrorStatus KyDbBlockParamValueSet::setMaximum(double v) {
  if (!isFiniteValue(v) || v < min_) return Zelv::eInvalidInput;
  max_ = v;
  return Zelv::eOk;
}

// Giving an increment also switches the set to the increment type. A step of zero or less is
// refused, as it would not advance from the minimum towards the maximum. The limits are kept as
// they are.
Zelv::ErrorStatus KyDbBlockParamValueSet::setIncrement(double v) {
  if (!isFiniteValue(v) || v <= 0) return Zelv::eInvalidInput;
  inc_ = v;
  type_ = kIncrement;
  return Zelv::eOk;
}

// Switches the set to the list type, so an empty list is refused: it would allow no value at all.
// One NaN or infinity refuses the whole list, and the earlier list then stays.
Zelv::ErrorStatus KyDbBlockParamValueSet::setValueList(const std::vector<double>& values) {
  if (values.empty() || !std::all_of(values.begin(), values.end(), isFiniteValue))
    return Zelv::eInvalidInput;
  std::vector<double> sorted = values;
  // std::unique drops equal neighbours only, hence the sort before it. The values 3, 1, 3 become
  // 1, 3, 3 and then 1, 3.
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  list_ = std::move(sorted);
  type_ = kList;
  return Zelv::eOk;
}

// Every field is written whatever the type, limits and increment included, so the layout does not
// depend on the type and dwgIn can read it without branching.
void KyDbBlockParamValueSet::dwgOut(KyDbDwgFiler* f) const {
  f->setFieldName("value set");
  f->writeInt32(type_);
  f->writeBool(angular_);
  f->writeInt32(angDir_);
  f->writeDouble(min_);
  f->writeDouble(max_);
  f->writeDouble(inc_);
  // The count goes in front of the values, since dwgIn needs it to know where the list ends.
  f->writeInt32(static_cast<std::int32_t>(list_.size()));
  for (double v : list_) f->writeDouble(v);
}

void KyDbBlockParamValueSet::dwgIn(KyDbDwgFiler* f) {
  std::int32_t type = 0, dir = 0, n = 0;
  // A fresh set collects what is read, and it replaces this one only after the checks. A broken
  // file leaves the current set as it was.
  KyDbBlockParamValueSet s;
  f->setFieldName("value set");
  f->readInt32(&type);
  f->readBool(&s.angular_);
  f->readInt32(&dir);
  f->readDouble(&s.min_);
  f->readDouble(&s.max_);
  f->readDouble(&s.inc_);
  // The limit is applied to the count itself, before the loop, so a damaged number cannot make the
  // list grow without bound.
  f->readCount(&n, kMaxValues);
  // The status is part of the condition, so reading stops at the first failed value instead of
  // filling the list with zeros up to the count.
  for (std::int32_t i = 0; i < n && f->filerStatus() == Zelv::eOk; ++i) {
    double v = 0;
    f->readDouble(&v);
    s.list_.push_back(v);
  }
  if (f->filerStatus() != Zelv::eOk) return;
  // The limits and the increment matter for the increment type alone and are tested for no other.
  // The test is written as a negated "greater than" because comparisons with NaN are false: a NaN
  // increment or limit fails it and is refused as well.
  if (type < kNone || type > kList || (dir != 0 && dir != 1) ||
      (type == kIncrement && !(s.inc_ > 0 && s.min_ <= s.max_))) {
    f->setError(Zelv::eBadDwgFile,
                L"expected a value set of type 0 to 2, direction 0 or 1 and a positive increment");
    return;
  }
  s.type_ = static_cast<ValueSetType>(type);
  s.angDir_ = dir;
  *this = std::move(s);
}

// One line of text for the set, for example "increment 5 from 0 to 90 angular clockwise", with the
// numbers as kydbRoundedText writes them. The direction is mentioned for angular sets only, where
// it has a meaning.
std::wstring KyDbBlockParamValueSet::describe() const {
  std::wstring s;
  switch (type_) {
    case kNone:
      s = L"none";
      break;
    case kIncrement:
      s = L"increment " + kydbRoundedText(inc_) + L" from " + kydbRoundedText(min_) + L" to " +
          kydbRoundedText(max_);
      break;
    case kList:
      s = L"list";
      for (double v : list_) s += L" " + kydbRoundedText(v);
      break;
  }
  if (angular_) s += L" angular";
  if (angular_ && angDir_) s += L" clockwise";
  return s;
}

// ---- The record -------------------------------------------------------------------------------

void KyDbBlockParameterData::dwgOut(KyDbDwgFiler* f) const {
  // Writes the whole record for every kind, also the fields a kind does not use, so one layout
  // serves all parameters. The string pairs have a fixed size and are filed without a count;
  // changing their size, or the order of the fields, changes the file layout and has to be done in
  // dwgIn too.
  f->setFieldName("base");
  f->writePoint3d(base);
  f->setFieldName("end");
  f->writePoint3d(end);
  f->setFieldName("labels");
  for (const auto& l : labels) f->writeString(l);
  f->setFieldName("descriptions");
  for (const auto& d : descriptions) f->writeString(d);
  f->setFieldName("state names");
  for (const auto& n : stateNames) f->writeString(n);
  for (const auto& v : values) v.dwgOut(f);
  f->setFieldName("label offset");
  f->writeDouble(labelOffset);
  f->setFieldName("label point");
  f->writePoint3d(labelPoint);
  f->setFieldName("base angle point");
  f->writePoint3d(baseAnglePoint);
  f->setFieldName("base location");
  f->writeInt32(baseLocation);
  f->setFieldName("alignment type");
  f->writeInt32(alignmentType);
  f->setFieldName("show in palette");
  f->writeBool(showInPalette);
  f->setFieldName("table name");
  f->writeString(tableName);
  f->setFieldName("linear constraint type");
  f->writeInt32(linearConstraintType);
  f->setFieldName("dimension offset");
  f->writeDouble(dimensionOffset);
  f->setFieldName("vertex");
  f->writePoint3d(vertex);
  f->setFieldName("arc point");
  f->writePoint3d(arcPoint);
  f->setFieldName("two lines");
  f->writeBool(twoLines);
}

void KyDbBlockParameterData::dwgIn(KyDbDwgFiler* f) {
  // Reads into a separate record with its own defaults, in the order dwgOut wrote. A failure part
  // way therefore cannot leave a mix of old and new fields.
  KyDbBlockParameterData d;
  std::int32_t baseLoc = 0, align = 0, linType = 0;
  f->setFieldName("base");
  f->readPoint3d(&d.base);
  f->setFieldName("end");
  f->readPoint3d(&d.end);
  f->setFieldName("labels");
  for (auto& l : d.labels) f->readString(&l);
  f->setFieldName("descriptions");
  for (auto& s : d.descriptions) f->readString(&s);
  f->setFieldName("state names");
  for (auto& n : d.stateNames) f->readString(&n);
  // A value set checks itself and reports through the filer, so a bad one is caught by the status
  // test after the last field.
  for (auto& v : d.values) v.dwgIn(f);
  f->setFieldName("label offset");
  f->readDouble(&d.labelOffset);
  f->setFieldName("label point");
  f->readPoint3d(&d.labelPoint);
  f->setFieldName("base angle point");
  f->readPoint3d(&d.baseAnglePoint);
  f->setFieldName("base location");
  f->readInt32(&baseLoc);
  f->setFieldName("alignment type");
  f->readInt32(&align);
  f->setFieldName("show in palette");
  f->readBool(&d.showInPalette);
  f->setFieldName("table name");
  f->readString(&d.tableName);
  f->setFieldName("linear constraint type");
  f->readInt32(&linType);
  f->setFieldName("dimension offset");
  f->readDouble(&d.dimensionOffset);
  f->setFieldName("vertex");
  f->readPoint3d(&d.vertex);
  f->setFieldName("arc point");
  f->readPoint3d(&d.arcPoint);
  f->setFieldName("two lines");
  f->readBool(&d.twoLines);
  if (f->filerStatus() != Zelv::eOk) return;
  // These three are held to 0 or 1, the same values the entities' setBaseLocation,
  // setAlignmentType and setLinearConstraintType accept.
  if ((baseLoc != 0 && baseLoc != 1) || (align != 0 && align != 1) ||
      (linType != 0 && linType != 1)) {
    f->setError(Zelv::eBadDwgFile,
                L"expected a base location, alignment type and linear "
                L"constraint type of 0 or 1");
    return;
  }
  d.baseLocation = baseLoc;
  d.alignmentType = align;
  d.linearConstraintType = linType;
  *this = std::move(d);
}

// ---- Names and labels -------------------------------------------------------------------------

namespace {

// Works on one character at a time, so letters whose upper case is longer than one character are
// not folded.
wchar_t upperChar(wchar_t c) {
  return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

// Whether `s` from `at` on starts with `part`, case ignored.
bool startsNoCase(const std::wstring& s, size_t at, const std::wstring& part) {
  // `at` must not exceed the length of `s`: the subtraction is unsigned and would wrap to a huge
  // number. The callers here pass 0.
  if (s.size() - at < part.size()) return false;
  for (size_t i = 0; i < part.size(); ++i)
    if (upperChar(s[at + i]) != upperChar(part[i])) return false;
  return true;
}

// One pass over the texts the graph's other nodes have taken (the names, or the labels): whether
// `text` is among them, and the smallest number from `from` up that makes `stem` + number a text
// none has taken. Nothing is sorted or copied: a call costs one look at each text.
class TakenTexts {
 public:
  // Keeps references to both texts, not copies, so they must outlive the object. The callers pass
  // locals of the function that also holds it.
  TakenTexts(const std::wstring& text, const std::wstring& stem, long from)
      : text_(text), stem_(stem), from_(from) {}

  // Takes note of one text in two independent ways: whether it equals the text asked about, and
  // whether it is the stem followed by a number. An empty text counts for neither.
  void see(const std::wstring& s) {
    if (s.empty()) return;
    // Equal length plus a matching start means equal texts, so one helper serves both comparisons.
    if (s.size() == text_.size() && startsNoCase(s, 0, text_)) taken_ = true;
    // The length test comes first because the subtraction after it is unsigned and needs a text
    // longer than the stem. Tails of more than 18 characters are not taken as numbers.
    if (s.size() <= stem_.size() || s.size() - stem_.size() > 18 || !startsNoCase(s, 0, stem_))
      return;
    // The rest must read as a number does when written: digits without a leading zero.
    long n = 0;
    for (size_t i = stem_.size(); i < s.size(); ++i) {
      if (s[i] < L'0' || s[i] > L'9') return;
      n = n * 10 + (s[i] - L'0');
    }
    // "Distance07" does not block "Distance7": firstFree writes numbers without leading zeros, so
    // the two can never be the same text. A single 0 is a proper number and passes.
    if (s[stem_.size()] == L'0' && s.size() - stem_.size() > 1) return;
    if (n >= from_) numbers_.push_back(n);
  }
  bool taken() const { return taken_; }
  // With k numbers noted there are k + 1 slots, so at least one stays free and the search always
  // succeeds. From 1 with 1, 2 and 4 taken there are four slots; 0, 1 and 3 are marked, slot 2 is
  // free, and the result ends in 3. Numbers beyond the slots cannot change the answer, and
  // duplicates mark the same slot twice.
  std::wstring firstFree() const {
    std::vector<char> used(numbers_.size() + 1, 0);
    for (long n : numbers_)
      if (static_cast<size_t>(n - from_) < used.size()) used[static_cast<size_t>(n - from_)] = 1;
    const size_t free = static_cast<size_t>(std::find(used.begin(), used.end(), 0) - used.begin());
    return stem_ + std::to_wstring(from_ + static_cast<long>(free));
  }

 private:
  const std::wstring& text_;
  const std::wstring& stem_;
  long from_;
  bool taken_ = false;
  // Filled in the order the nodes come, unsorted and possibly with repeats, which firstFree allows
  // for.
  std::vector<long> numbers_;  // those from `from` up that a text ends in
};

// Shows `texts` every node of the graph other than `except` (erased ones left out).
template <class Collect>
void visitTaken(const KyDbEvalGraph* graph, KyDbObjectId except, TakenTexts& texts,
                Collect collect) {
  // Without a graph nothing is taken, so any text counts as unique.
  if (!graph) return;
  KyDbEvalNodeIdArray ids;
  graph->getAllNodes(ids);
  for (KyDbEvalNodeId id : ids) {
    const KyDbObjectId obj = graph->nodeObjectId(id);
    // `except` is the object being named, which must not clash with its own present name. Erased
    // objects are passed over, so their texts are free again.
    if (obj == except || obj.isErased()) continue;
    collect(kydbi::peek(obj), texts);
  }
}

}  // namespace

bool KyDbBlockElement::isNameUnique(const KyDbEvalGraph* graph, const wchar_t* name,
                                    std::wstring* unique, KyDbObjectId except) {
  // A null name is treated like an empty one, and an empty name counts as unique, so several
  // elements may go unnamed.
  const std::wstring n = name ? name : L"";
  // Filled at once, so the caller can use *unique after either result: the name itself when it is
  // free, a numbered one when it is taken.
  if (unique) *unique = n;
  if (n.empty()) return true;
  // The whole name serves as the stem, even when it ends in digits. If "Move" is taken the
  // proposal is "Move1"; if "Move1" is taken it is "Move11", unlike the labels below, which count
  // on.
  TakenTexts texts(n, n, 1);
  visitTaken(graph, except, texts, [](KyDbObject* o, TakenTexts& out) {
    if (auto* el = KyDbBlockElement::cast(o)) out.see(el->name());
  });
  if (!texts.taken()) return true;
  if (unique) *unique = texts.firstFree();
  return false;
}

bool KyDbBlockParameter::isPropertyLabelUnique(const KyDbEvalGraph* graph, const wchar_t* label,
                                               std::wstring* unique, KyDbObjectId except) {
  // Works as isNameUnique does, but a number at the end of the label is counted up instead of
  // being appended to. With "Distance3" taken, the stem is "Distance" and the search starts at 4;
  // should "Distance4" be taken as well, the result is "Distance5". For a taken "Distance" it is
  // "Distance1".
  const std::wstring l = label ? label : L"";
  if (unique) *unique = l;
  if (l.empty()) return true;
  size_t digits = l.size();
  while (digits > 0 && std::iswdigit(static_cast<wint_t>(l[digits - 1]))) --digits;
  // A trailing number goes up from its value; a label without one gets numbers from 1.
  const bool counted = digits < l.size() && l.size() - digits < 10;
  const std::wstring stem = counted ? l.substr(0, digits) : l;
  // A label counts as numbered with at most nine trailing digits, so the largest start is
  // 999999999 + 1, which a 32-bit long still holds. Longer digit runs are left in the stem and are
  // not converted.
  TakenTexts texts(l, stem, counted ? std::stol(l.substr(digits)) + 1 : 1);
  visitTaken(graph, except, texts, [](KyDbObject* o, TakenTexts& out) {
    auto* p = KyDbBlockParameter::cast(o);
    if (!p) return;
    // Labels and flip state names share one pool: a label that equals another parameter's state
    // name is taken too.
    for (const auto* field : {&p->data().labels, &p->data().stateNames})
      for (const std::wstring& s : *field) out.see(s);
  });
  if (!texts.taken()) return true;
  if (unique) *unique = texts.firstFree();
  return false;
}

// Gives the live parameters of a graph consecutive numbers in node order. The first one gets start
// + 1, so a start of 0 numbers them 1, 2, 3.
Zelv::ErrorStatus kydbResequenceParameterOrders(KyDbObjectId graphId, int start) {
  KyDbEvalGraph* graph = nullptr;
  Zelv::ErrorStatus es = kydbOpenObject(graph, graphId, KyDb::kForRead);
  // An id that names some other object is reported as eKeyNotFound, the same as having no graph
  // there.
  if (es != Zelv::eOk) return es == Zelv::eWrongObjectType ? Zelv::eKeyNotFound : es;
  KyDbEvalNodeIdArray ids;
  graph->getAllNodes(ids);
  std::vector<KyDbObjectId> objects;
  for (KyDbEvalNodeId id : ids) objects.push_back(graph->nodeObjectId(id));
  // The ids are copied out and the graph is closed before any parameter is opened for write, so
  // the graph is not held open while its nodes change.
  graph->close();
  int order = start;
  Zelv::ErrorStatus last = Zelv::eOk;
  for (const KyDbObjectId& id : objects) {
    // Other nodes and erased parameters use up no number, so the sequence has no gaps because of
    // them. The class test also justifies the static_cast further down.
    if (id.isErased() || !id.objectClass() ||
        !id.objectClass()->isDerivedFrom(KyDbBlockParameter::desc()))
      continue;
    ++order;
    // A parameter that has its number already is not opened: renumbering a graph in order
    // opens only what changes.
    if (const auto* p = KyDbBlockParameter::cast(kydbi::peek(id)); p && p->order() == order)
      continue;
    kydbdyn::InternalWrite w;
    if (Zelv::ErrorStatus open = w.open(id, true); open != Zelv::eOk) {
      // A parameter that cannot be opened does not stop the others. Its number stays reserved, the
      // remaining ones go on from it, and the last such error is returned.
      last = open;
      continue;
    }
    static_cast<KyDbBlockParameter*>(w.get())->setOrder(order);
  }
  return last;
}

// ---- The parameter base -----------------------------------------------------------------------

Zelv::ErrorStatus KyDbBlockParameter::setData(const KyDbBlockParameterData& data) {
  // The old record is copied before setField overwrites it, because placeEntities works out from
  // it how far each point has moved. If setField refuses the change, nothing is moved.
  const KyDbBlockParameterData before = data_;
  const Zelv::ErrorStatus es = kydbi::setField(this, data_, data);
  // Only the base and end points decide where entities stand. A change of labels, value sets or
  // offsets leaves them in place.
  if (es == Zelv::eOk && !(before.base == data_.base && before.end == data_.end))
    placeEntities(&before);
  return es;
}

Zelv::ErrorStatus KyDbBlockParameter::setChainActions(bool chain) {
  return kydbi::setField(this, chain_, chain);
}

Zelv::ErrorStatus KyDbBlockParameter::setShowInPalette(bool show) {
  return kydbi::setField(this, data_.showInPalette, show);
}

// Zero is allowed, negative numbers are not; dwgInFields refuses them in a file as well.
Zelv::ErrorStatus KyDbBlockParameter::setOrder(int order) {
  return kydbi::setField(this, order_, order, order >= 0);
}

namespace {

// An index other than 0 or 1 gives an empty text. It is static because a reference is returned,
// which must stay good after the call. The getters are thus lenient, while the setters answer
// eInvalidInput for the same index.
const std::wstring& at(const std::wstring (&a)[2], int i) {
  static const std::wstring empty;
  return i == 0 || i == 1 ? a[i] : empty;
}

}  // namespace

const std::wstring& KyDbBlockParameter::label(int i) const {
  return at(data_.labels, i);
}

// Does not look for clashes with other parameters. A caller that needs a unique label asks
// isPropertyLabelUnique first.
Zelv::ErrorStatus KyDbBlockParameter::setLabel(const wchar_t* label, int i) {
  if (!label || (i != 0 && i != 1)) return Zelv::eInvalidInput;
  return kydbi::setField(this, data_.labels[i], std::wstring(label));
}

const std::wstring& KyDbBlockParameter::description(int i) const {
  return at(data_.descriptions, i);
}

Zelv::ErrorStatus KyDbBlockParameter::setDescription(const wchar_t* text, int i) {
  if (!text || (i != 0 && i != 1)) return Zelv::eInvalidInput;
  return kydbi::setField(this, data_.descriptions[i], std::wstring(text));
}

// Takes over the record from an entity. It is assigned directly and not through setData, so no
// entity is moved by it. False means the entity is no parameter entity or the base class declined,
// and the record is then unchanged.
bool KyDbBlockParameter::takeEntityData(const KyDbBlockElementEntity& ent) {
  const auto* p = KyDbBlockParameterEntity::cast(&ent);
  if (!p || !KyDbBlockElement::takeEntityData(ent)) return false;
  assertWriteEnabled();
  data_ = p->data();
  return true;
}

// A parameter takes actions when it has outputs (constraint parameters drive constraints);
// it drives one through a connection or a lookup column, either way.
int KyDbBlockParameter::structuralAlerts() const {
  const auto* g = kydbi::peekAs<KyDbEvalGraph>(graphId());
  const KyDbEvalNodeId self = nodeId();
  // Nothing to report for a parameter outside a graph, for a kind without outputs, which no action
  // could be connected to, or for a constraint parameter.
  if (!g || self == kKyDbEvalNullNodeId || outputPorts().empty() ||
      KyDbBlockConstraintParameter::cast(this))
    return 0;
  // A lookup column counts in both directions, a connection only when it leaves the parameter. The
  // node at the other end must also be an action: an edge to a grip or to another parameter does
  // not clear the alert.
  auto drives = [&](const KyDbEvalEdgeInfoArray& edges, bool out) {
    return std::any_of(edges.begin(), edges.end(), [&](const auto& e) {
      const bool kindOk = e->kind() == KyDbEvalEdgeKind::kLookupColumn ||
                          (out && e->kind() == KyDbEvalEdgeKind::kConnection);
      const KyDbObjectId other = g->nodeObjectId(out ? e->to() : e->from());
      return kindOk && kydbi::peekAs<KyDbBlockAction>(other) != nullptr;
    });
  };
  KyDbEvalEdgeInfoArray out, in;
  g->getOutgoingEdges(self, out);
  g->getIncomingEdges(self, in);
  return drives(out, true) || drives(in, false) ? 0 : kAlertNoAction;
}

// Returns the first live grip for the component, or null. makeGrips uses the null to see which
// grips are missing.
KyDbObjectId KyDbBlockParameter::gripOf(int component) const {
  for (const KyDbObjectId& g : grips_) {
    const auto* grip = kydbi::peekAs<KyDbBlockGrip>(g);
    if (grip && !g.isErased() && grip->component() == component) return g;
  }
  return KyDbObjectId::kNull;
}

namespace {

// A grip the parameter lists that is its own: a file could name anything in the list, and only
// the parameter's grips may be changed or erased with it.
bool ownGrip(const KyDbBlockParameter* p, KyDbObjectId g) {
  // Both sides have to agree: the grip must name this parameter as well. Since
  // getAssociatedParameter turns away an erased parameter, this also gives false once the
  // parameter itself is marked erased.
  const auto* grip = kydbi::peekAs<KyDbBlockGrip>(g);
  KyDbObjectId of;
  return grip && !g.isErased() && grip->getAssociatedParameter(of) == Zelv::eOk &&
         of == p->objectId();
}

// Moves an authoring entity onto `to`, or by `by`. One held elsewhere is changed in place after
// its state was journalled, as the erase cascade does, so that a change of the points never
// stops half way.
void moveEntity(KyDbObjectId entity, const KyGePoint3d* to, const KyGeVector3d& by) {
  // An entity that is missing, erased or not openable is passed over silently, so a parameter
  // without authoring entities can go through the same code.
  if (!entity.isValid() || entity.isErased()) return;
  kydbdyn::InternalWrite w;
  if (w.open(entity, false) != Zelv::eOk) return;
  auto* e = KyDbBlockElementEntity::cast(w.get());
  if (!e) return;
  // `to` takes precedence when given; `by` is used only with a null `to`. When the result equals
  // the present position setPosition is not called.
  const KyGePoint3d p = to ? *to : e->position() + by;
  if (!(p == e->position())) e->setPosition(p);
}

// The components a count gives.
std::vector<int> componentsOf(const KyDbBlockParameter* p, int count) {
  // For one point any count above zero gives the single component 0. With two points a count of 1
  // means component 1 and not 0, so going from 1 to 2 keeps the existing grip and adds component 0
  // to it.
  if (KyDbBlock1PtParameter::cast(p)) return count ? std::vector<int>{0} : std::vector<int>{};
  switch (count) {
    case 1:
      return {1};
    case 2:
      return {0, 1};
    case 3:
      return {0, 1, 2};
    case 4:
      return {0, 1, 2, 3};
    default:
      return {};
  }
}

// The record an authoring entity stands in: its owner, when it is a block's.
KyDbBlockTableRecord* spaceOf(KyDbObjectId entity) {
  // Found through the owner in the entity's stub, which needs no opening of the entity. An owner
  // that is not a block table record gives null.
  if (!entity.isValid() || entity.isErased()) return nullptr;
  return kydbi::peekAs<KyDbBlockTableRecord>(KyDbObjectId(entity.stub()->owner));
}

}  // namespace

Zelv::ErrorStatus KyDbBlockParameter::setGripCount(int count) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // maxGripCount depends on the kind, so a count one kind accepts may be refused by another.
  if (count < 0 || count > maxGripCount()) return Zelv::eInvalidInput;
  assertWriteEnabled();
  // Stored before makeGrips, which takes the wanted components from gripCount_. It is also what
  // joinedGraph goes by if the parameter is not in a graph yet.
  gripCount_ = count;
  return makeGrips();
}

// Brings the grip nodes in line with the count: grips of components no longer wanted are erased
// (leaving the graph through the erase cascade), missing ones made. Outside a graph only the
// count is kept; the grips follow when the parameter's count is set in one.
Zelv::ErrorStatus KyDbBlockParameter::makeGrips() {
  const KyDbObjectId graphId = this->graphId();
  if (graphId.isNull()) return Zelv::eOk;
  const std::vector<int> wanted = componentsOf(this, gripCount_);
  std::vector<KyDbObjectId> kept;
  for (const KyDbObjectId& g : grips_) {
    // An entry that is not the parameter's own is dropped from the list, but the object behind it
    // is not opened or erased.
    if (!ownGrip(this, g)) continue;
    const auto* grip = kydbi::peekAs<KyDbBlockGrip>(g);
    if (std::find(wanted.begin(), wanted.end(), grip->component()) != wanted.end()) {
      kept.push_back(g);
      continue;
    }
    // The grip is open through InternalWrite while it is erased. A failure here ends the method
    // with that error, before the new list is taken over.
    kydbdyn::InternalWrite w;
    if (Zelv::ErrorStatus es = w.open(g, true); es != Zelv::eOk) return es;
    if (Zelv::ErrorStatus es = w.get()->erase(); es != Zelv::eOk) return es;
  }
  // Must come before the loop below: gripOf searches grips_, and a component counts as present
  // only if its grip was kept.
  grips_ = kept;
  KyDbBlockTableRecord* space = spaceOf(elementEntityId());
  for (int c : wanted) {
    if (!gripOf(c).isNull()) continue;
    auto* grip = new KyDbBlockGrip();
    grip->setComponent(c);
    KyDbEvalNodeId gripNode = kKyDbEvalNullNodeId;
    // Once addNode has succeeded the grip is in the graph and is closed at the end of the loop
    // body. If it fails nobody else holds the grip, so it is deleted here.
    Zelv::ErrorStatus es = kydbdyn::addNode(graphId, grip, gripNode);
    if (es != Zelv::eOk) {
      delete grip;
      return es;
    }
    // Linked after joining the graph, so setAssociatedParameter compares databases when the grip
    // has its place. KyDbBlockGrip::joinedGraph relies on this link, so the same two edges are
    // added here by hand.
    grip->setAssociatedParameter(objectId());
    kydbdyn::addEdge(graphId, nodeId(), gripNode, KyDbEvalEdgeKind::kGrip);
    kydbdyn::addEdge(graphId, gripNode, nodeId(), KyDbEvalEdgeKind::kFeedback);
    // Grips get entities only where the parameter has one, and in the same block. If that block is
    // already open for write it is used as it is, since opening it for write a second time would
    // conflict; otherwise it is opened and closed just for this.
    if (space && space->isWriteEnabled())
      grip->createElementEntity(space);
    else if (space) {
      KyDbBlockTableRecord* rec = nullptr;
      if (kydbOpenObject(rec, space->objectId(), KyDb::kForWrite) == Zelv::eOk) {
        grip->createElementEntity(rec);
        rec->close();
      }
    }
    grips_.push_back(grip->objectId());
    const KyGePoint3d at = componentPoint(data_, c);
    // A new grip is put exactly on its point. Without an entity the id is null and moveEntity
    // returns at once.
    moveEntity(grip->elementEntityId(), &at, KyGeVector3d());
    grip->close();
  }
  // Keeps the list in component order whatever order the grips were made in. Going from one grip
  // to two, the list is first component 1 then 0, and the sort turns it round. The list holds kept
  // and newly made grips only, so each peek finds a grip.
  std::sort(grips_.begin(), grips_.end(), [](const KyDbObjectId& a, const KyDbObjectId& b) {
    return kydbi::peekAs<KyDbBlockGrip>(a)->component() <
           kydbi::peekAs<KyDbBlockGrip>(b)->component();
  });
  return Zelv::eOk;
}

KyGePoint3d KyDbBlockParameter::componentPoint(const KyDbBlockParameterData& d,
                                               int component) const {
  // A one-point parameter has the base point for every component. For two points with base (0,0)
  // and end (10,5), the X corner is (10,0) and the Y corner (0,5), both at the base's height. The
  // record is an argument, so that placeEntities can also ask for the points before a change.
  if (KyDbBlock1PtParameter::cast(this)) return d.base;
  switch (component) {
    case kEnd:
      return d.end;
    case kXCorner:
      return KyGePoint3d(d.end.x, d.base.y, d.base.z);
    case kYCorner:
      return KyGePoint3d(d.base.x, d.end.y, d.base.z);
    default:
      return d.base;
  }
}

void KyDbBlockParameter::placeEntities(const KyDbBlockParameterData* before) {
  // With an old record each entity is shifted by as much as its point moved, which keeps an offset
  // it was given: if the base goes from (0,0) to (2,0), an entity at (1,1) goes to (3,1). Without
  // one each entity is put exactly on its point.
  auto place = [&](KyDbObjectId entity, int component) {
    const KyGePoint3d now = componentPoint(data_, component);
    if (before)
      moveEntity(entity, nullptr, now - componentPoint(*before, component));
    else
      moveEntity(entity, &now, KyGeVector3d());
  };
  // The parameter's own entity follows the base point; each grip's entity follows the point of the
  // grip's component.
  place(elementEntityId(), kBase);
  for (const KyDbObjectId& g : grips_)
    if (ownGrip(this, g))
      place(kydbi::peekAs<KyDbBlockGrip>(g)->elementEntityId(),
            kydbi::peekAs<KyDbBlockGrip>(g)->component());
}

Zelv::ErrorStatus KyDbBlockParameter::repositionGrips() {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // A null record means absolute placing, so offsets from the points are lost. It also puts the
  // parameter's own entity back on the base point.
  placeEntities(nullptr);
  return Zelv::eOk;
}

void KyDbBlockParameter::joinedGraph() {
  // A count set before the parameter had a graph takes effect here, since makeGrips could do
  // nothing then. With a count of 0 there is nothing to make.
  if (gripCount_ > 0) (void)makeGrips();
}

// Once the parameter has an entity, its grips get theirs in the same block, and then all are
// placed. Placing comes last because the grips' entities do not exist before the loop.
void KyDbBlockParameter::entityCreated(KyDbBlockTableRecord* space) {
  for (const KyDbObjectId& g : grips_) {
    kydbdyn::InternalWrite w;
    // ownGrip is asked first, so a listed object that is not this parameter's grip is not even
    // opened. It also establishes the class that the static_cast below assumes.
    if (!ownGrip(this, g) || w.open(g, true) != Zelv::eOk) continue;
    static_cast<KyDbBlockGrip*>(w.get())->createElementEntity(space);
  }
  placeEntities(nullptr);
}

// The counterpart of entityCreated: the grips lose their entities but remain in the graph and in
// grips_.
void KyDbBlockParameter::entityRemoved(KyDbBlockTableRecord* space) {
  for (const KyDbObjectId& g : grips_) {
    kydbdyn::InternalWrite w;
    if (!ownGrip(this, g) || w.open(g, true) != Zelv::eOk) continue;
    static_cast<KyDbBlockGrip*>(w.get())->removeElementEntity(space);
  }
}

// The grips go with their parameter. The erase runs before the parameter is marked erased, so
// its grips still name it.
Zelv::ErrorStatus KyDbBlockParameter::subErase(bool erasing) {
  // The base class goes first, so that if it refuses the erase the grips are still untouched.
  if (Zelv::ErrorStatus es = KyDbBlockElement::subErase(erasing); es != Zelv::eOk) return es;
  // Only erasing is passed on to the grips; bringing a parameter back does not touch them here.
  if (!erasing) return Zelv::eOk;
  for (const KyDbObjectId& g : grips_) {
    kydbdyn::InternalWrite w;
    if (!ownGrip(this, g) || w.open(g, true) != Zelv::eOk) continue;
    w.get()->erase();
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockParameter::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbBlockElement::dwgOutFields(f);
  data_.dwgOut(f);
  f->setFieldName("chain actions");
  f->writeBool(chain_);
  f->setFieldName("order");
  f->writeInt32(order_);
  f->setFieldName("grip count");
  f->writeInt32(gripCount_);
  // An undo image keeps erased grips too, because undoing may bring them back and the list must
  // then still name them. Other filers get the live ones only.
  const bool all = f->filerType() == KyDb::kUndoFiler;
  std::vector<KyDbObjectId> grips;
  for (const KyDbObjectId& g : grips_)
    if (all || !g.isEffectivelyErased()) grips.push_back(g);
  f->setFieldName("grips");
  // The filtered list is built first because the count must match the ids that follow it.
  f->writeInt32(static_cast<std::int32_t>(grips.size()));
  for (const KyDbObjectId& g : grips) f->writeSoftPointerId(g);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbBlockParameter::dwgInFields(KyDbDwgFiler* f) {
  KyDbBlockElement::dwgInFields(f);
  assertWriteEnabled();
  // All fields go into locals, and the members are set together at the end, so an error leaves the
  // parameter as it was.
  KyDbBlockParameterData d;
  d.dwgIn(f);
  bool chain = false;
  std::int32_t order = 0, count = 0;
  f->setFieldName("chain actions");
  f->readBool(&chain);
  f->setFieldName("order");
  f->readInt32(&order);
  f->setFieldName("grip count");
  f->readInt32(&count);
  std::vector<KyDbObjectId> grips;
  kydbi::readList(f, grips, "grips", 4, [&](KyDbObjectId& id) { f->readSoftPointerId(&id); });
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  // 0 to 4 is the range over all kinds, matching the components 0 to 3 that a grip can have.
  if (order < 0 || count < 0 || count > 4) {
    f->setError(Zelv::eBadDwgFile, L"expected an order of 0 or more and a grip count of 0 to 4");
    return f->filerStatus();
  }
  data_ = std::move(d);
  chain_ = chain;
  order_ = order;
  gripCount_ = count;
  grips_ = std::move(grips);
  return Zelv::eOk;
}

// ---- One and two points -----------------------------------------------------------------------

Zelv::ErrorStatus KyDbBlock1PtParameter::setLocation(const KyGePoint3d& p) {
  // Goes through a copy of the record and setData instead of writing the point itself, so that the
  // entities follow. The two-point setters below do the same.
  KyDbBlockParameterData d = data();
  d.base = p;
  return setData(d);
}

Zelv::ErrorStatus KyDbBlock2PtParameter::setBasePoint(const KyGePoint3d& p) {
  KyDbBlockParameterData d = data();
  d.base = p;
  return setData(d);
}

Zelv::ErrorStatus KyDbBlock2PtParameter::setEndPoint(const KyGePoint3d& p) {
  KyDbBlockParameterData d = data();
  d.end = p;
  return setData(d);
}

Zelv::ErrorStatus KyDbBlock2PtParameter::point(int component, KyGePoint3d& p) const {
  // Gives the same four points as componentPoint, but an unknown component is refused with p left
  // untouched, where componentPoint falls back to the base.
  const KyGePoint3d& b = data().base;
  const KyGePoint3d& e = data().end;
  switch (component) {
    case kBase:
      p = b;
      return Zelv::eOk;
    case kEnd:
      p = e;
      return Zelv::eOk;
    case kXCorner:
      p = KyGePoint3d(e.x, b.y, b.z);
      return Zelv::eOk;
    case kYCorner:
      p = KyGePoint3d(b.x, e.y, b.z);
      return Zelv::eOk;
    default:
      return Zelv::eInvalidInput;
  }
}

namespace {

// Which outputs change when the point of a component moves. A name can stand in more than one
// table: the X corner takes its x from the end and its y from the base, so it shares EndXDelta
// with the end and BaseYDelta with the base.
const wchar_t* const kBaseOutputs[] = {L"BaseXDelta",  L"BaseYDelta",   L"Base",
                                       L"UpdatedBase", L"UpdatedBaseX", L"UpdatedBaseY"};
// Serves several kinds at once, so it also lists outputs that a linear parameter does not have,
// such as Flip and AngleDelta. They do no harm there, as no connection to that parameter would use
// them.
const wchar_t* const kEndOutputs[] = {
    L"EndXDelta", L"EndYDelta", L"End",         L"UpdatedEnd", L"AngleDelta", L"Scale",  L"XScale",
    L"YScale",    L"Flip",      L"UpdatedFlip", L"XDelta",     L"YDelta",     L"Updated"};
const wchar_t* const kXCornerOutputs[] = {L"EndXDelta", L"BaseYDelta", L"XScale"};
const wchar_t* const kYCornerOutputs[] = {L"BaseXDelta", L"EndYDelta", L"YScale"};

// The array is taken by reference, so its length is deduced and a name can be added to a table
// without keeping a count. Case is ignored.
template <size_t N>
bool inSet(const wchar_t* const (&set)[N], const std::wstring& name) {
  return std::any_of(std::begin(set), std::end(set),
                     [&](const wchar_t* s) { return kydbi::sameNoCase(s, name); });
}

bool belongsTo(int component, const std::wstring& output) {
  switch (component) {
    case KyDbBlockParameter::kBase:
      return inSet(kBaseOutputs, output);
    case KyDbBlockParameter::kEnd:
      return inSet(kEndOutputs, output);
    case KyDbBlockParameter::kXCorner:
      return inSet(kXCornerOutputs, output);
    case KyDbBlockParameter::kYCorner:
      return inSet(kYCornerOutputs, output);
    default:
      return false;
  }
}

}  // namespace

bool KyDbBlock2PtParameter::parameterComponentDrivesAction(int component,
                                                           const KyDbBlockAction* action) const {
  // Goes by the action's own connections and not by the graph's edges, because the output's name
  // is needed. An action connected to EndXDelta is driven by the end and the X corner, but not by
  // the base or the Y corner. A null action or a parameter outside a graph gives false.
  const KyDbEvalNodeId self = nodeId();
  if (!action || self == kKyDbEvalNullNodeId) return false;
  const auto& connections = action->connections();
  return std::any_of(connections.begin(), connections.end(), [&](const KyDbEvalConnection& c) {
    return c.source == self && belongsTo(component, c.output);
  });
}

// ---- The kinds --------------------------------------------------------------------------------

namespace {

using T = KyDbEvalValueType;

// The outputs that linear, polar and XY parameters have in common. The latter two add their own
// behind these.
std::vector<KyDbEvalPort> twoPointOutputs() {
  return {{L"Base", T::kPoint},        {L"End", T::kPoint},       {L"UpdatedBase", T::kPoint},
          {L"UpdatedEnd", T::kPoint},  {L"BaseXDelta", T::kReal}, {L"BaseYDelta", T::kReal},
          {L"EndXDelta", T::kReal},    {L"EndYDelta", T::kReal},  {L"UpdatedBaseX", T::kReal},
          {L"UpdatedBaseY", T::kReal}, {L"Scale", T::kReal}};
}

// A kind with one property leaves the second label empty, and empty labels are ignored in the
// search for taken ones.
void labelled(KyDbBlockParameterData& d, const wchar_t* first, const wchar_t* second = L"") {
  d.labels[0] = first;
  d.labels[1] = second;
}

}  // namespace

// The host's default labels: the names a new parameter's properties start with.
KyDbBlockPointParameter::KyDbBlockPointParameter() {
  labelled(initialData(), L"Position");
}
std::vector<KyDbEvalPort> KyDbBlockPointParameter::outputPorts() const {
  return {{L"XDelta", T::kReal}, {L"YDelta", T::kReal}, {L"Updated", T::kPoint}};
}

KyDbBlockBasepointParameter::KyDbBlockBasepointParameter() = default;
// Having no outputs also means that structuralAlerts reports no missing action. The same holds for
// the visibility and alignment kinds below.
std::vector<KyDbEvalPort> KyDbBlockBasepointParameter::outputPorts() const {
  return {};
}

KyDbBlockVisibilityParameter::KyDbBlockVisibilityParameter() {
  labelled(initialData(), L"Visibility State");
}
std::vector<KyDbEvalPort> KyDbBlockVisibilityParameter::outputPorts() const {
  return {};
}

KyDbBlockLookupParameter::KyDbBlockLookupParameter() {
  labelled(initialData(), L"Lookup");
}
std::vector<KyDbEvalPort> KyDbBlockLookupParameter::outputPorts() const {
  // connectionNameOf returns this name, so the two must be changed together.
  return {{L"Lookup", T::kString}};
}
// Gives the name of the lookup action this parameter is a column of, or an empty text when there
// is none or the parameter is outside a graph.
std::wstring KyDbBlockLookupParameter::lookupParameterQuery() const {
  const auto* g = kydbi::peekAs<KyDbEvalGraph>(graphId());
  const KyDbEvalNodeId self = nodeId();
  if (!g || self == kKyDbEvalNullNodeId) return {};
  KyDbEvalEdgeInfoArray edges, in;
  g->getOutgoingEdges(self, edges);
  g->getIncomingEdges(self, in);
  // Lookup column edges may run either way, so the incoming ones are put behind the outgoing ones
  // and searched in a single loop.
  for (auto& e : in) edges.push_back(std::move(e));
  for (const auto& e : edges) {
    if (e->kind() != KyDbEvalEdgeKind::kLookupColumn) continue;
    // The other end depends on the direction: for an edge that starts here it is the target,
    // otherwise the source.
    const KyDbObjectId other = g->nodeObjectId(e->from() == self ? e->to() : e->from());
    // The first live lookup action decides. One without a name is given by its class name, so that
    // an empty result keeps its meaning of no action.
    if (const auto* a = kydbi::peekAs<KyDbBlockLookupAction>(other); a && !other.isErased())
      return a->name().empty() ? std::wstring(a->isA()->name()) : a->name();
  }
  return {};
}

Zelv::ErrorStatus KyDbBlockLookupParameter::connectionNameOf(const wchar_t* property,
                                                             std::wstring& connection) const {
  // Translates the label, which can be changed, into the fixed name of the output. A parameter
  // labelled "Size" answers "Lookup" for "size"; another property gives eKeyNotFound and an empty
  // connection.
  connection.clear();
  if (!property || !kydbi::sameNoCase(property, label())) return Zelv::eKeyNotFound;
  connection = L"Lookup";
  return Zelv::eOk;
}

KyDbBlockLinearParameter::KyDbBlockLinearParameter() {
  labelled(initialData(), L"Distance");
}
std::vector<KyDbEvalPort> KyDbBlockLinearParameter::outputPorts() const {
  return twoPointOutputs();
}

KyDbBlockPolarParameter::KyDbBlockPolarParameter() {
  labelled(initialData(), L"Distance", L"Angle");
  // Value set 1 belongs to label 1, the angle; set 0 for the distance stays linear.
  initialData().values[1].setAngular(true);
}
std::vector<KyDbEvalPort> KyDbBlockPolarParameter::outputPorts() const {
  auto ports = twoPointOutputs();
  ports.push_back({L"AngleDelta", T::kReal});
  return ports;
}

KyDbBlockXYParameter::KyDbBlockXYParameter() {
  labelled(initialData(), L"Horizontal", L"Vertical");
}
std::vector<KyDbEvalPort> KyDbBlockXYParameter::outputPorts() const {
  auto ports = twoPointOutputs();
  ports.push_back({L"XScale", T::kReal});
  ports.push_back({L"YScale", T::kReal});
  return ports;
}

KyDbBlockRotationParameter::KyDbBlockRotationParameter() {
  labelled(initialData(), L"Angle");
  // Here the angle is the first and only property, so it is set 0 that is angular.
  initialData().values[0].setAngular(true);
}
std::vector<KyDbEvalPort> KyDbBlockRotationParameter::outputPorts() const {
  return {{L"UpdatedBaseX", T::kReal},
          {L"UpdatedBaseY", T::kReal},
          {L"AngleDelta", T::kReal},
          {L"Base", T::kPoint},
          {L"UpdatedBase", T::kPoint}};
}

KyDbBlockFlipParameter::KyDbBlockFlipParameter() {
  labelled(initialData(), L"Flip state");
  // The two state names take part in the label check as well, so another parameter cannot be
  // labelled "Flipped" and still count as unique.
  initialData().stateNames[0] = L"Not flipped";
  initialData().stateNames[1] = L"Flipped";
}
std::vector<KyDbEvalPort> KyDbBlockFlipParameter::outputPorts() const {
  return {{L"Flip", T::kInt},
          {L"UpdatedFlip", T::kInt},
          {L"UpdatedBase", T::kPoint},
          {L"UpdatedEnd", T::kPoint}};
}

KyDbBlockAlignmentParameter::KyDbBlockAlignmentParameter() = default;
std::vector<KyDbEvalPort> KyDbBlockAlignmentParameter::outputPorts() const {
  return {};
}

// Constraint parameters have no outputs in the graph. The constructors run from parent to child,
// so a later label replaces an earlier one: an angular constraint is first labelled "Distance" by
// its parent and then "Angle" by its own constructor.
#define KY_CONSTRAINT_KIND(NAME, LABEL)                 \
  NAME::NAME() {                                        \
    labelled(initialData(), LABEL);                     \
  }                                                     \
  std::vector<KyDbEvalPort> NAME::outputPorts() const { \
    return {};                                          \
  }
KY_CONSTRAINT_KIND(KyDbBlockConstraintParameter, L"Distance")
KY_CONSTRAINT_KIND(KyDbBlockLinearConstraintParameter, L"Distance")
KY_CONSTRAINT_KIND(KyDbBlockHorizontalConstraintParameter, L"Distance")
KY_CONSTRAINT_KIND(KyDbBlockVerticalConstraintParameter, L"Distance")
KY_CONSTRAINT_KIND(KyDbBlockAlignedConstraintParameter, L"Distance")
KY_CONSTRAINT_KIND(KyDbBlockAngularConstraintParameter, L"Angle")
KY_CONSTRAINT_KIND(KyDbBlockRadialConstraintParameter, L"Radius")
KY_CONSTRAINT_KIND(KyDbBlockDiametricConstraintParameter, L"Diameter")
#undef KY_CONSTRAINT_KIND

Zelv::ErrorStatus KyDbBlockPropertiesTable::setTableName(const wchar_t* name) {
  if (!name) return Zelv::eInvalidInput;
  // Changes one field by way of the whole record. Base and end stay equal, so setData moves no
  // entity.
  KyDbBlockParameterData d = data();
  d.tableName = name;
  return setData(d);
}

// ---- Parameter entities -----------------------------------------------------------------------

KyDbBlockParameterEntity::KyDbBlockParameterEntity() = default;

// Copies the record, so the element passed in may be a temporary, as it is in the constructors
// below.
void KyDbBlockParameterEntity::startFrom(const KyDbBlockParameter& element) {
  own_ = element.data();
}

// Returns a reference into the viewed element if there is one, otherwise into the entity's own
// record. It shows later edits and may point to another record once the viewed element changes, so
// it should not be kept.
const KyDbBlockParameterData& KyDbBlockParameterEntity::data() const {
  const KyDbBlockParameter* p = KyDbBlockParameter::cast(viewedElement());
  return p ? p->data() : own_;
}

Zelv::ErrorStatus KyDbBlockParameterEntity::editData(
    const std::function<void(KyDbBlockParameterData&)>& change) {
  // The entity itself must be open for write even if the change ends up in the element, so that
  // both cases ask the same of the caller.
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (auto* p = KyDbBlockParameter::cast(viewedElement())) {
    // The element is opened for the length of this branch and given back when w goes out of scope,
    // on the error path as well.
    kydbdyn::InternalWrite w;
    if (Zelv::ErrorStatus es = w.open(p->objectId(), true); es != Zelv::eOk) return es;
    KyDbBlockParameterData d = p->data();
    change(d);
    // If the points changed, setData also moves this entity, although the caller holds it open;
    // moveEntity is made for that case.
    Zelv::ErrorStatus es = p->setData(d);
    if (es == Zelv::eOk) {
      KyDbObjectId id = objectId();
      // The change was made in the element, so the entity that displays it has to be queued for
      // redrawing separately.
      kydbQueueForRegen(&id, 1);
    }
    return es;
  }
  KyDbBlockParameterData d = own_;
  change(d);
  // An edit that changes nothing ends here, before assertWriteEnabled, and so does not mark the
  // entity as modified.
  if (d == own_) return Zelv::eOk;
  assertWriteEnabled();
  own_ = std::move(d);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockParameterEntity::setData(const KyDbBlockParameterData& data) {
  return editData([&](KyDbBlockParameterData& d) { d = data; });
}

Zelv::ErrorStatus KyDbBlockParameterEntity::setShowInPalette(bool show) {
  return editData([&](KyDbBlockParameterData& d) { d.showInPalette = show; });
}

const std::wstring& KyDbBlockParameterEntity::label(int i) const {
  return at(data().labels, i);
}

Zelv::ErrorStatus KyDbBlockParameterEntity::setLabel(const wchar_t* label, int i) {
  if (!label || (i != 0 && i != 1)) return Zelv::eInvalidInput;
  return editData([&](KyDbBlockParameterData& d) { d.labels[i] = label; });
}

const std::wstring& KyDbBlockParameterEntity::description(int i) const {
  return at(data().descriptions, i);
}

Zelv::ErrorStatus KyDbBlockParameterEntity::setDescription(const wchar_t* text, int i) {
  if (!text || (i != 0 && i != 1)) return Zelv::eInvalidInput;
  return editData([&](KyDbBlockParameterData& d) { d.descriptions[i] = text; });
}

const KyDbBlockParamValueSet& KyDbBlockParameterEntity::valueSet(int i) const {
  // Unlike the text getters this one has no empty value to fall back on: any index other than 1
  // gives set 0. setValueSet refuses such an index.
  return data().values[i == 1 ? 1 : 0];
}

Zelv::ErrorStatus KyDbBlockParameterEntity::setValueSet(const KyDbBlockParamValueSet& set, int i) {
  if (i != 0 && i != 1) return Zelv::eInvalidInput;
  return editData([&](KyDbBlockParameterData& d) { d.values[i] = set; });
}

int KyDbBlockParameterEntity::gripCount() const {
  const KyDbBlockParameter* p = KyDbBlockParameter::cast(viewedElement());
  // Grips belong to the element, so an entity that views none has a count of 0.
  return p ? p->gripCount() : 0;
}

Zelv::ErrorStatus KyDbBlockParameterEntity::setGripCount(int count) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  auto* p = KyDbBlockParameter::cast(viewedElement());
  // Without an element there is nowhere to keep a count, and the call is refused. With one, the
  // element checks the range for its kind and makes the grips.
  if (!p) return Zelv::eInvalidInput;
  kydbdyn::InternalWrite w;
  if (Zelv::ErrorStatus es = w.open(p->objectId(), true); es != Zelv::eOk) return es;
  return p->setGripCount(count);
}

Zelv::ErrorStatus KyDbBlockParameterEntity::updateFromElement() {
  KyDbObjectId id = objectId();
  // Nothing is copied, since data() reads the element's record directly; the entity only has to be
  // drawn again.
  if (id.isValid()) kydbQueueForRegen(&id, 1);
  return Zelv::eOk;
}

// A resident entity files no record: its element holds it.
Zelv::ErrorStatus KyDbBlockParameterEntity::dwgOutFields(KyDbDwgFiler* f) const {
  return KyDbBlockElementEntity::dwgOutFields(f);
}

Zelv::ErrorStatus KyDbBlockParameterEntity::dwgInFields(KyDbDwgFiler* f) {
  return KyDbBlockElementEntity::dwgInFields(f);
}

std::wstring KyDbBlockParameterEntity::describeGeometry() const {
  return KyDbBlockElementEntity::describeGeometry();
}

Zelv::ErrorStatus KyDbBlock1PtParameterEntity::setLocation(const KyGePoint3d& p) {
  return editData([&](KyDbBlockParameterData& d) { d.base = p; });
}

Zelv::ErrorStatus KyDbBlock2PtParameterEntity::setBasePoint(const KyGePoint3d& p) {
  return editData([&](KyDbBlockParameterData& d) { d.base = p; });
}

Zelv::ErrorStatus KyDbBlock2PtParameterEntity::setEndPoint(const KyGePoint3d& p) {
  return editData([&](KyDbBlockParameterData& d) { d.end = p; });
}

Zelv::ErrorStatus KyDbBlock2PtParameterEntity::setBaseLocation(int location) {
  // The record's reader accepts just these two values, so another one could be saved but not
  // loaded again.
  if (location != 0 && location != 1) return Zelv::eInvalidInput;
  return editData([&](KyDbBlockParameterData& d) { d.baseLocation = location; });
}

Zelv::ErrorStatus KyDbBlock2PtParameterEntity::setLabelOffset(double offset) {
  // Refuses NaN and infinity before they enter the record. Negative offsets are allowed.
  if (!isFiniteValue(offset)) return Zelv::eInvalidInput;
  return editData([&](KyDbBlockParameterData& d) { d.labelOffset = offset; });
}

// Each kind's entity starts with the record its element starts with.
#define KY_ENTITY_STARTS_AS(ENTITY, ELEMENT) \
  ENTITY::ENTITY() {                         \
    startFrom(ELEMENT());                    \
  }
// Builds a temporary element merely to copy its default record, so the defaults are written down
// in one place, the element's constructor. As with the elements, the parent's constructor runs
// first and the kind's own record replaces what it set: an angular constraint entity ends up
// labelled "Angle".
KY_ENTITY_STARTS_AS(KyDbBlockPointParameterEntity, KyDbBlockPointParameter)
KY_ENTITY_STARTS_AS(KyDbBlockBasepointParameterEntity, KyDbBlockBasepointParameter)
KY_ENTITY_STARTS_AS(KyDbBlockVisibilityParameterEntity, KyDbBlockVisibilityParameter)
KY_ENTITY_STARTS_AS(KyDbBlockLookupParameterEntity, KyDbBlockLookupParameter)
KY_ENTITY_STARTS_AS(KyDbBlockPropertiesTableEntity, KyDbBlockPropertiesTable)
KY_ENTITY_STARTS_AS(KyDbBlockLinearParameterEntity, KyDbBlockLinearParameter)
KY_ENTITY_STARTS_AS(KyDbBlockPolarParameterEntity, KyDbBlockPolarParameter)
KY_ENTITY_STARTS_AS(KyDbBlockXYParameterEntity, KyDbBlockXYParameter)
KY_ENTITY_STARTS_AS(KyDbBlockRotationParameterEntity, KyDbBlockRotationParameter)
KY_ENTITY_STARTS_AS(KyDbBlockFlipParameterEntity, KyDbBlockFlipParameter)
KY_ENTITY_STARTS_AS(KyDbBlockAlignmentParameterEntity, KyDbBlockAlignmentParameter)
KY_ENTITY_STARTS_AS(KyDbBlockConstraintParameterEntity, KyDbBlockConstraintParameter)
KY_ENTITY_STARTS_AS(KyDbBlockLinearConstraintParameterEntity, KyDbBlockLinearConstraintParameter)
KY_ENTITY_STARTS_AS(KyDbBlockHorizontalConstraintParameterEntity,
                    KyDbBlockHorizontalConstraintParameter)
KY_ENTITY_STARTS_AS(KyDbBlockVerticalConstraintParameterEntity,
                    KyDbBlockVerticalConstraintParameter)
KY_ENTITY_STARTS_AS(KyDbBlockAlignedConstraintParameterEntity, KyDbBlockAlignedConstraintParameter)
KY_ENTITY_STARTS_AS(KyDbBlockAngularConstraintParameterEntity, KyDbBlockAngularConstraintParameter)
KY_ENTITY_STARTS_AS(KyDbBlockRadialConstraintParameterEntity, KyDbBlockRadialConstraintParameter)
KY_ENTITY_STARTS_AS(KyDbBlockDiametricConstraintParameterEntity,
                    KyDbBlockDiametricConstraintParameter)
#undef KY_ENTITY_STARTS_AS

Zelv::ErrorStatus KyDbBlockPointParameterEntity::setLabelLocation(const KyGePoint3d& p) {
  // The point and the flip kind store their label's place in the same field of the record.
  return editData([&](KyDbBlockParameterData& d) { d.labelPoint = p; });
}

Zelv::ErrorStatus KyDbBlockPropertiesTableEntity::setTableName(const wchar_t* name) {
  if (!name) return Zelv::eInvalidInput;
  return editData([&](KyDbBlockParameterData& d) { d.tableName = name; });
}

Zelv::ErrorStatus KyDbBlockRotationParameterEntity::setBaseAnglePoint(const KyGePoint3d& p) {
  // Not one of the points that setData compares, so changing it leaves the entities where they
  // are.
  return editData([&](KyDbBlockParameterData& d) { d.baseAnglePoint = p; });
}

const std::wstring& KyDbBlockFlipParameterEntity::stateName(int i) const {
  return at(data().stateNames, i);
}

Zelv::ErrorStatus KyDbBlockFlipParameterEntity::setStateName(const wchar_t* name, int i) {
  if (!name || (i != 0 && i != 1)) return Zelv::eInvalidInput;
  // Written to the record without looking for clashes; isPropertyLabelUnique is where state names
  // are compared with labels.
  return editData([&](KyDbBlockParameterData& d) { d.stateNames[i] = name; });
}

Zelv::ErrorStatus KyDbBlockFlipParameterEntity::setLabelLocation(const KyGePoint3d& p) {
  return editData([&](KyDbBlockParameterData& d) { d.labelPoint = p; });
}

Zelv::ErrorStatus KyDbBlockAlignmentParameterEntity::setAlignmentType(int type) {
  if (type != 0 && type != 1) return Zelv::eInvalidInput;
  return editData([&](KyDbBlockParameterData& d) { d.alignmentType = type; });
}

Zelv::ErrorStatus KyDbBlockConstraintParameterEntity::setDimensionOffset(double offset) {
  if (!isFiniteValue(offset)) return Zelv::eInvalidInput;
  return editData([&](KyDbBlockParameterData& d) { d.dimensionOffset = offset; });
}

Zelv::ErrorStatus KyDbBlockLinearConstraintParameterEntity::setLinearConstraintType(int type) {
  if (type != 0 && type != 1) return Zelv::eInvalidInput;
  return editData([&](KyDbBlockParameterData& d) { d.linearConstraintType = type; });
}

Zelv::ErrorStatus KyDbBlockAngularConstraintParameterEntity::setAngleGeometry(
    bool twoLines, const KyGePoint3d& vertex, const KyGePoint3d& arcPoint) {
  // The three values are set in one edit, so they reach the element together and a failure cannot
  // leave a vertex without its matching arc point.
  return editData([&](KyDbBlockParameterData& d) {
    d.twoLines = twoLines;
    d.vertex = vertex;
    d.arcPoint = arcPoint;
  });
}
