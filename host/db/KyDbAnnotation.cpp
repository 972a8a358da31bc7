/*
 * Keeps an object's annotative flag and its list of scales in the object's extended data, and
 * offers both through two protocol extensions that annoInit attaches to host classes. Queries read
 * that data afresh with readAnno. Edits read the whole state, change it and hand it to writeAnno,
 * so no second copy can go stale. Names are resolved against a fixed scale table, which also
 * decides what CANNOSCALE may hold. An object must be made annotative before a scale can be added
 * to it.
 */
#include "ky/kydbanno.h"

#include <cmath>

#include "db/KyDbInternal.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyhost.h"

KY_RX_DEFINE_MEMBERS(KyDbObjectContext)
KY_RX_DEFINE_MEMBERS(KyDbAnnotationScale)
KY_RX_DEFINE_MEMBERS(KyDbAnnotativeObjectPE)
KY_RX_DEFINE_MEMBERS(KyDbObjectContextPE)

namespace {

constexpr wchar_t kCannoscaleVar[] = L"CANNOSCALE";
constexpr short kFlagCode = 1070;
constexpr short kNameCode = 1000;
constexpr short kValueCode = 1040;

struct ScaleDef {
  const wchar_t* name;
  // The ratio is paper over drawing, so "1:50" holds 1 and 50 and scales by 0.02.
  double paper, drawing;
};
// The unit scale first: it is the default of CANNOSCALE.
constexpr ScaleDef kDefaultScales[] = {
    {L"1:1", 1, 1},   {L"1:2", 1, 2},     {L"1:4", 1, 4},   {L"1:5", 1, 5},   {L"1:8", 1, 8},
    {L"1:10", 1, 10}, {L"1:16", 1, 16},   {L"1:20", 1, 20}, {L"1:30", 1, 30}, {L"1:40", 1, 40},
    {L"1:50", 1, 50}, {L"1:100", 1, 100}, {L"2:1", 2, 1},   {L"4:1", 4, 1},   {L"8:1", 8, 1},
    {L"10:1", 10, 1}, {L"100:1", 100, 1},
};

// What an object's annotative extended data holds: the flag, then its scale contexts.
struct AnnoData {
  bool annotative = false;
  std::vector<KyDbAnnotationScale> scales;
};

// A null object, or one without this data, reads as not annotative with no scales. Groups are
// paired by order: a name waits in pendingName until a positive value completes it.
AnnoData readAnno(const KyDbObject* obj) {
  AnnoData d;
  if (!obj) return d;
  KyResBuf* chain = obj->xData(KyDbAnnotativeObjectPE::kAppName);
  const KyResBuf* rb = chain ? chain->rbnext : nullptr;  // past the 1001 group
  std::wstring pendingName;
  for (; rb; rb = rb->rbnext) {
    if (rb->restype == kFlagCode) d.annotative = rb->resval.rint != 0;
    if (rb->restype == kNameCode) pendingName = rb->resval.rstring ? rb->resval.rstring : L"";
    // The value is the ratio, so "1:50" followed by 0.02 becomes 1 paper unit to 50 drawing units.
    // The test for a positive value guards the division; a value that fails it is passed over
    // while the name goes on waiting.
    if (rb->restype == kValueCode && !pendingName.empty() && rb->resval.rreal > 0) {
      // Kept as a scale of so many drawing units per paper unit.
      d.scales.emplace_back(pendingName.c_str(), 1.0, 1.0 / rb->resval.rreal);
      if (const KyDbDatabase* db = obj->database()) {
        KyDbAnnotationScale listed;
        // A listed name takes its spelling and units from the table. "2:1" stored as 2.0 first
        // becomes 1 to 0.5, then the listed 2 to 1. An unlisted name keeps the computed units.
        if (kydbFindAnnotationScale(db, pendingName.c_str(), &listed)) d.scales.back() = listed;
      }
      pendingName.clear();
    }
  }
  kyutRelRb(chain);
  return d;
}

// The tail is the address of the link to fill next and starts at the head pointer, so the first
// node needs no special case. It is passed by reference because each call must move it on.
KyResBuf* append(KyResBuf**& tail, int type) {
  KyResBuf* rb = kyutNewRb(type);
  *tail = rb;
  tail = &rb->rbnext;
  return rb;
}

// The group is built from d alone, so callers pass the complete state, not just the part they
// changed.
Zelv::ErrorStatus writeAnno(KyDbObject* obj, const AnnoData& d) {
  if (!obj->isWriteEnabled()) return Zelv::eInvalidOpenState;
  KyDbDatabase* db = obj->database();
  if (!db) return Zelv::eNoDatabase;
  // The application name is registered before any data is written under it. If that fails, the
  // object has not been touched.
  if (Zelv::ErrorStatus es = kydbRegAppIn(db, KyDbAnnotativeObjectPE::kAppName); es != Zelv::eOk)
    return es;
  KyResBuf* head = nullptr;
  KyResBuf** tail = &head;
  append(tail, 1001)->resval.rstring = kyutNewString(KyDbAnnotativeObjectPE::kAppName);
  // With the flag off, the scales are left out too, whatever d.scales holds.
  if (d.annotative) {  // a bare application group drops the data
    append(tail, kFlagCode)->resval.rint = 1;
    for (const KyDbAnnotationScale& s : d.scales) {
      append(tail, kNameCode)->resval.rstring = kyutNewString(s.name().c_str());
      // Only the ratio is stored. The two units are worked out again by readAnno.
      append(tail, kValueCode)->resval.rreal = s.scale();
    }
  }
  Zelv::ErrorStatus es = obj->setXData(head);
  // The chain still belongs to this function after setXData, so it is released on success and
  // failure alike.
  kyutRelRb(head);
  return es;
}

// Gives the index of the first match, ignoring case, or -1. The result is signed so that callers
// can test for >= 0.
long findScale(const std::vector<KyDbAnnotationScale>& v, const std::wstring& name) {
  for (size_t i = 0; i < v.size(); ++i)
    if (kydbi::sameNoCase(v[i].name(), name)) return static_cast<long>(i);
  return -1;
}

// The name is filled in only once the context has proved to be a scale, so callers must not use it
// after a false result.
bool isScaleContext(const KyDbObjectContext& ctx, KyString& name) {
  return KyDbAnnotationScale::cast(&ctx) && ctx.getName(name) == Zelv::eOk && !name.empty();
}

bool sameCollection(const wchar_t* collection) {
  return collection && kydbi::sameNoCase(collection, kydbAnnotationScaleCollectionName);
}

std::vector<std::wstring> gAnnoCalls;
// One instance is shared by entities and block table records. annoTerm deletes it once, after
// detaching it from both.
KyDbAnnotativeObjectPE* gAnnotativePE = nullptr;
KyDbObjectContextPE* gContextPE = nullptr;

// A record without a name is logged by its handle, so that its entries can still be told apart.
std::wstring recordName(const KyDbBlockTableRecord* r) {
  return r->name().empty() ? r->getDbHandle().toString() : r->name();
}

}  // namespace

// ---- Scales ------------------------------------------------------------------------------

KyDbAnnotationScale::KyDbAnnotationScale(const wchar_t* name, double paperUnits,
                                         double drawingUnits) {
  // The statuses are dropped here: a rejected name or pair of units leaves those members at their
  // initial values.
  setName(name);
  setUnits(paperUnits, drawingUnits);
}

Zelv::ErrorStatus KyDbAnnotationScale::getName(KyString& name) const {
  name = name_;
  return name_.empty() ? Zelv::eInvalidInput : Zelv::eOk;
}

Zelv::ErrorStatus KyDbAnnotationScale::setName(const wchar_t* name) {
  if (!name || !*name) return Zelv::eInvalidInput;
  name_ = name;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbAnnotationScale::setUnits(double paperUnits, double drawingUnits) {
  // NaN and infinity are rejected along with zero and negatives. Both values are checked before
  // either is stored, so a failed call never leaves a mixed pair.
  auto ok = [](double v) { return std::isfinite(v) && v > 0; };
  if (!ok(paperUnits) || !ok(drawingUnits)) return Zelv::eInvalidInput;
  paper_ = paperUnits;
  drawing_ = drawingUnits;
  return Zelv::eOk;
}

double KyDbAnnotationScale::scale() const {
  return drawing_ > 0 ? paper_ / drawing_ : 0;
}

Zelv::ErrorStatus KyDbAnnotationScale::getScale(double& scale) const {
  // The parameter hides the method of the same name, hence the explicit this.
  scale = this->scale();
  return scale > 0 ? Zelv::eOk : Zelv::eInvalidInput;
}

// The database only decides between an empty list, when null, and the full table in its own order.
std::vector<KyDbAnnotationScale> kydbAnnotationScales(const KyDbDatabase* db) {
  std::vector<KyDbAnnotationScale> v;
  if (!db) return v;
  for (const ScaleDef& d : kDefaultScales) v.emplace_back(d.name, d.paper, d.drawing);
  return v;
}

// The out argument may be null for a plain existence test, and it is left untouched when nothing
// matches.
bool kydbFindAnnotationScale(const KyDbDatabase* db, const wchar_t* name,
                             KyDbAnnotationScale* out) {
  if (!db || !name || !*name) return false;
  for (const ScaleDef& d : kDefaultScales)
    if (kydbi::sameNoCase(d.name, name)) {
      if (out) *out = KyDbAnnotationScale(d.name, d.paper, d.drawing);
      return true;
    }
  return false;
}

KyDbAnnotationScale* kydbGetUnitScaleContext(KyDbDatabase* db) {
  for (const KyDbAnnotationScale& s : kydbAnnotationScales(db))
    if (s.scale() == 1.0) return s.copy();
  return nullptr;
}

KyDbAnnotationScale* KyDbDatabase::cannoscale() const {
  KyHostValue v;
  KyDbAnnotationScale s;
  if (getHeaderVar(kCannoscaleVar, v)) {
    // A value that is not a string is treated like an unset one.
    if (const auto* name = std::get_if<std::wstring>(&v);
        name && kydbFindAnnotationScale(this, name->c_str(), &s))
      return s.copy();
  }
  // Unset, or a name the list does not hold (a hand-edited file): the unit scale.
  return kydbGetUnitScaleContext(const_cast<KyDbDatabase*>(this));
}

Zelv::ErrorStatus KyDbDatabase::setCannoscale(const KyDbAnnotationScale* scale) {
  KyDbAnnotationScale listed;
  if (!scale || !kydbFindAnnotationScale(this, scale->name().c_str(), &listed))
    return Zelv::eInvalidInput;
  // Only the listed name is stored. A caller's "1:50" built with units 1 and 60 therefore reads
  // back as 1 and 50.
  setHeaderVar(kCannoscaleVar, KyHostValue(listed.name()));
  return Zelv::eOk;
}

// ---- Annotative state and contexts --------------------------------------------------------

bool KyDbAnnotativeObjectPE::annotative(const KyDbObject* obj) const {
  return readAnno(obj).annotative;
}

Zelv::ErrorStatus KyDbAnnotativeObjectPE::setAnnotative(KyDbObject* obj, bool annotative) {
  if (!obj) return Zelv::eNullObjectPointer;
  if (obj->isNewObject()) return Zelv::eNoDatabase;
  // Checked before the state is compared, so a request that would change nothing also fails on an
  // object not open for write.
  if (!obj->isWriteEnabled()) return Zelv::eInvalidOpenState;
  AnnoData d = readAnno(obj);
  // Setting the current state again keeps the scales. A real change in either direction clears
  // them, so an object that becomes annotative starts with none.
  if (d.annotative == annotative) return Zelv::eOk;
  d.annotative = annotative;
  d.scales.clear();
  return writeAnno(obj, d);
}

KyDbAnnotativeObjectPE* KyDbAnnotativeObjectPE::of(const KyDbObject* obj) {
  return obj ? KyDbAnnotativeObjectPE::cast(obj->queryX(KyDbAnnotativeObjectPE::desc())) : nullptr;
}

bool KyDbObjectContextPE::supportsCollection(const KyDbObject* obj,
                                             const wchar_t* collection) const {
  return obj && sameCollection(collection);
}

bool KyDbObjectContextPE::hasContext(const KyDbObject* obj, const KyDbObjectContext& ctx) const {
  KyString name;
  if (!obj || !isScaleContext(ctx, name)) return false;
  return findScale(readAnno(obj).scales, name) >= 0;
}

Zelv::ErrorStatus KyDbObjectContextPE::addContext(KyDbObject* obj, const KyDbObjectContext& ctx) {
  if (!obj) return Zelv::eNullObjectPointer;
  if (obj->isNewObject()) return Zelv::eNoDatabase;
  if (!obj->isWriteEnabled()) return Zelv::eInvalidOpenState;
  KyString name;
  KyDbAnnotationScale listed;
  // The scale must be in the table, and the table's entry is what gets added, not the units
  // carried by ctx.
  if (!isScaleContext(ctx, name) ||
      !kydbFindAnnotationScale(obj->database(), name.c_str(), &listed))
    return Zelv::eInvalidInput;
  AnnoData d = readAnno(obj);
  if (!d.annotative) return Zelv::eNotApplicable;
  if (findScale(d.scales, name) >= 0) return Zelv::eDuplicateKey;
  d.scales.push_back(listed);
  return writeAnno(obj, d);
}

// The name need not be in the table, so an unlisted scale read from the data can still be removed.
// The flag is written back as it was read, so an annotative object stays so after losing its last
// scale.
Zelv::ErrorStatus KyDbObjectContextPE::removeContext(KyDbObject* obj,
                                                     const KyDbObjectContext& ctx) {
  if (!obj) return Zelv::eNullObjectPointer;
  if (!obj->isWriteEnabled()) return Zelv::eInvalidOpenState;
  KyString name;
  if (!isScaleContext(ctx, name)) return Zelv::eInvalidInput;
  AnnoData d = readAnno(obj);
  long i = findScale(d.scales, name);
  if (i < 0) return Zelv::eKeyNotFound;
  d.scales.erase(d.scales.begin() + i);
  return writeAnno(obj, d);
}

Zelv::ErrorStatus KyDbObjectContextPE::removeAllContexts(KyDbObject* obj,
                                                         const wchar_t* collection) {
  if (!obj) return Zelv::eNullObjectPointer;
  if (!obj->isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!sameCollection(collection)) return Zelv::eInvalidInput;
  AnnoData d = readAnno(obj);
  // With nothing to clear, the call succeeds without writing.
  if (d.scales.empty()) return Zelv::eOk;
  d.scales.clear();
  return writeAnno(obj, d);
}

// annoInit attaches this extension to KyDbEntity but not to KyDbBlockTableRecord, unlike the
// annotative one.
KyDbObjectContextPE* KyDbObjectContextPE::of(const KyDbObject* obj) {
  return obj ? KyDbObjectContextPE::cast(obj->queryX(KyDbObjectContextPE::desc())) : nullptr;
}

KyDbObjectContextDataIterNoLock::KyDbObjectContextDataIterNoLock(const KyDbObject* obj,
                                                                 const wchar_t* collection)
    : obj_(obj), collection_(collection ? collection : L"") {
  start();
}

KyDbObjectContextDataIterNoLock::~KyDbObjectContextDataIterNoLock() = default;

// Takes a snapshot, so adding or removing contexts during a walk does not disturb it. Calling
// start again rereads the object. A null object or another collection gives an empty walk.
void KyDbObjectContextDataIterNoLock::start() {
  items_.clear();
  pos_ = 0;
  if (obj_ && sameCollection(collection_.c_str())) items_ = readAnno(obj_).scales;
}

bool KyDbObjectContextDataIterNoLock::done() const {
  return pos_ >= items_.size();
}

void KyDbObjectContextDataIterNoLock::next() {
  // Stepping past the end does nothing, so pos_ never exceeds the item count.
  if (!done()) ++pos_;
}

KyDbObjectContext* KyDbObjectContextDataIterNoLock::getContext() const {
  return done() ? nullptr : items_[pos_].copy();
}

// ---- Block records -------------------------------------------------------------------------

Zelv::ErrorStatus KyDbBlockTableRecord::postProcessAnnotativeBTR(int& stripCount, bool ignorePolicy,
                                                                 bool addAnnoScales) {
  // Set before the open check, so the caller gets a defined count on failure too.
  stripCount = 0;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // For a record DOOR with ignorePolicy set and addAnnoScales clear, the entry ends in "DOOR 1 0".
  gAnnoCalls.push_back(L"postProcessAnnotativeBTR " + recordName(this) + L" " +
                       (ignorePolicy ? L"1" : L"0") + L" " + (addAnnoScales ? L"1" : L"0"));
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockTableRecord::addAnnoScalestoBlkRefs(bool scale) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  gAnnoCalls.push_back(L"addAnnoScalestoBlkRefs " + recordName(this) + L" " +
                       (scale ? L"1" : L"0"));
  return Zelv::eOk;
}

std::vector<std::wstring> kydbHostAnnoCalls() {
  return gAnnoCalls;
}

void kydbHostClearAnnoCalls() {
  gAnnoCalls.clear();
}

namespace {

void annoInit() {
  gAnnoCalls.clear();
  KyDbObjectContext::gpDesc = newKyRxClass(L"KyDbObjectContext", L"KyRxObject");
  KyDbAnnotationScale::gpDesc = newKyRxClass(L"KyDbAnnotationScale", L"KyDbObjectContext");
  KyDbAnnotativeObjectPE::gpDesc = newKyRxClass(L"KyDbAnnotativeObjectPE", L"KyRxObject");
  KyDbObjectContextPE::gpDesc = newKyRxClass(L"KyDbObjectContextPE", L"KyRxObject");
  // Parents are given by name, so the hierarchy is built once all four classes exist and before
  // the extensions are created and attached.
  kyrxBuildClassHierarchy();
  gAnnotativePE = new KyDbAnnotativeObjectPE;
  gContextPE = new KyDbObjectContextPE;
  KyDbEntity::desc()->addX(KyDbAnnotativeObjectPE::desc(), gAnnotativePE);
  KyDbBlockTableRecord::desc()->addX(KyDbAnnotativeObjectPE::desc(), gAnnotativePE);
  KyDbEntity::desc()->addX(KyDbObjectContextPE::desc(), gContextPE);
}

// Teardown order matters: the extensions are detached while their descriptors still exist, then
// deleted, and the descriptors go last.
void annoTerm() {
  if (KyDbAnnotativeObjectPE::gpDesc) {
    if (KyDbEntity::desc()) KyDbEntity::desc()->delX(KyDbAnnotativeObjectPE::gpDesc);
    if (KyDbBlockTableRecord::desc())
      KyDbBlockTableRecord::desc()->delX(KyDbAnnotativeObjectPE::gpDesc);
  }
  if (KyDbObjectContextPE::gpDesc && KyDbEntity::desc())
    KyDbEntity::desc()->delX(KyDbObjectContextPE::gpDesc);
  delete gAnnotativePE;
  delete gContextPE;
  gAnnotativePE = nullptr;
  gContextPE = nullptr;
  // The derived scale class is deleted before its parent KyDbObjectContext. Looping over the
  // addresses of the pointers lets each one be reset to null.
  for (KyRxClass** slot : {&KyDbObjectContextPE::gpDesc, &KyDbAnnotativeObjectPE::gpDesc,
                           &KyDbAnnotationScale::gpDesc, &KyDbObjectContext::gpDesc}) {
    if (*slot) deleteKyRxClass(*slot);
    *slot = nullptr;
  }
  gAnnoCalls.clear();
}

// After the database's classes, which the extensions attach to.
KyHostSubsystemRegistrar gAnnoSubsystem({"db-anno", 24, &annoInit, nullptr, nullptr, nullptr,
                                         &annoTerm});

}  // namespace
