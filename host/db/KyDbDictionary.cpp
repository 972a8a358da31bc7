// Dictionaries, xrecords and the groups of result-buffer chains.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "db/KyDbInternal.h"
#include "ky/kydbdict.h"

// Keeps named object references in dictionaries and typed value lists in xrecords, and files both.
// A group's code decides its kind, and the kind decides which field holds the value, so conversion
// to result buffers and filing both switch on it. A dictionary entry whose object is erased can
// stay in the list, where lookups, counts and iteration pass over it. Adding and removing entries
// also updates the owner pointer in the object's stub, so the list and the ownership must change
// together.
KY_RX_DEFINE_MEMBERS(KyDbDictionary)
KY_RX_DEFINE_MEMBERS(KyDbXrecord)

// ---- Groups ----------------------------------------------------------------------------------

bool KyDbGroup::operator==(const KyDbGroup& o) const {
  // Every value field is compared whatever the kind, and reals are compared exactly, with no
  // tolerance.
  return code == o.code && kind == o.kind && s == o.s && p[0] == o.p[0] && p[1] == o.p[1] &&
         p[2] == o.p[2] && l == o.l;
}

// Looks the code up in closed ranges: 71 lies in 60 to 79 and gives kShort, while 18 falls in the
// gap between 17 and 38 and gives false. On false, k is left as it was.
bool KyDbGroup::kindOfCode(short c, Kind& k) {
  struct Range {
    short lo, hi;
    Kind kind;
  };
  // The runtime's result buffers carry the same kinds for the same codes (handles travel as
  // their hexadecimal text), so a chain goes in and out without conversion.
  static const Range ranges[] = {
      {0, 9, kString},       {10, 17, kPoint},     {38, 59, kReal},      {60, 79, kShort},
      {90, 99, kLong},       {100, 102, kString},  {110, 112, kPoint},   {140, 149, kReal},
      {170, 179, kShort},    {210, 219, kPoint},   {270, 289, kShort},   {300, 319, kString},
      {320, 369, kHandle},   {370, 389, kShort},   {390, 399, kHandle},  {400, 409, kShort},
      {410, 419, kString},   {420, 429, kLong},    {430, 439, kString},  {440, 459, kLong},
      {460, 469, kReal},     {470, 479, kString},  {999, 1004, kString}, {1005, 1005, kHandle},
      {1006, 1009, kString}, {1010, 1013, kPoint}, {1040, 1042, kReal},  {1070, 1070, kShort},
      {1071, 1071, kLong},
  };
  for (const Range& r : ranges)
    if (c >= r.lo && c <= r.hi) {
      k = r.kind;
      return true;
    }
  return false;
}

// Converts a whole chain or nothing: groups gather in a local list, so a refused buffer leaves out
// untouched and its code goes to bad when the caller passed one. A null chain succeeds and adds
// nothing.
bool KyDbGroup::fromResBuf(const KyResBuf* rb, std::vector<KyDbGroup>& out, short* bad) {
  std::vector<KyDbGroup> v;
  for (; rb; rb = rb->rbnext) {
    KyDbGroup g;
    g.code = rb->restype;
    if (!kindOfCode(g.code, g.kind)) {
      if (bad) *bad = g.code;
      return false;
    }
    switch (g.kind) {
      case kString:
        if (!rb->resval.rstring) {
          if (bad) *bad = g.code;
          return false;
        }
        g.s = rb->resval.rstring;
        break;
      case kHandle:
        // A null handle is legal only when written as "0". Any other text that parses to a null
        // handle is taken as malformed, so the text has to be compared before the parsed value is
        // judged.
        if (!rb->resval.rstring ||
            (std::wstring(rb->resval.rstring) != L"0" && KyDbHandle(rb->resval.rstring).isNull())) {
          if (bad) *bad = g.code;
          return false;
        }
        // Stores the text the parsed handle produces, not the caller's spelling, since operator==
        // compares handles as strings.
        g.s = KyDbHandle(rb->resval.rstring).toString();
        break;
      case kReal:
        g.p[0] = rb->resval.rreal;
        break;
      case kPoint:
        std::copy(rb->resval.rpoint, rb->resval.rpoint + 3, g.p);
        break;
      case kShort:
        g.l = rb->resval.rint;
        break;
      case kLong:
        g.l = rb->resval.rlong;
        break;
    }
    v.push_back(std::move(g));
  }
  // Appends, so groups already in out stay ahead of the new ones.
  out.insert(out.end(), v.begin(), v.end());
  return true;
}

// Builds a new chain in the order of the groups, with its own copies of the strings; the caller
// must release it. No groups give a null chain.
KyResBuf* KyDbGroup::toResBuf(const std::vector<KyDbGroup>& groups) {
  KyResBuf* head = nullptr;
  // Points at the link to fill next: first head, then the rbnext of the last buffer, so the first
  // buffer needs no special case.
  KyResBuf** tail = &head;
  for (const KyDbGroup& g : groups) {
    KyResBuf* rb = kyutNewRb(g.code);
    switch (g.kind) {
      case kString:
        rb->resval.rstring = kyutNewString(g.s.c_str());
        break;
      case kHandle:
        rb->resval.rstring = kyutNewString(g.s.c_str());
        break;
      case kReal:
        rb->resval.rreal = g.p[0];
        break;
      case kPoint:
        std::copy(g.p, g.p + 3, rb->resval.rpoint);
        break;
      case kShort:
        // Groups from fromResBuf or dwgIn got this value from a short, so narrowing it back loses
        // nothing.
        rb->resval.rint = static_cast<short>(g.l);
        break;
      case kLong:
        rb->resval.rlong = g.l;
        break;
    }
    *tail = rb;
    tail = &rb->rbnext;
  }
  return head;
}

// Files the code before the value and does not file the kind, because dwgIn derives that from the
// code again. A change to the ranges in kindOfCode therefore changes how filed groups are read.
Zelv::ErrorStatus KyDbGroup::dwgOut(KyDbDwgFiler* f) const {
  f->setFieldName("group code");
  f->writeInt16(code);
  f->setFieldName("group value");
  switch (kind) {
    case kString:
    // A handle is filed as text, not as an object id.
    case kHandle:
      f->writeString(s);
      break;
    case kReal:
      f->writeDouble(p[0]);
      break;
    case kPoint:
      f->writePoint3d({p[0], p[1], p[2]});
      break;
    case kShort:
      f->writeInt16(static_cast<short>(l));
      break;
    case kLong:
      f->writeInt32(l);
      break;
  }
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbGroup::dwgIn(KyDbDwgFiler* f) {
  f->setFieldName("group code");
  f->readInt16(&code);
  // The code must have been read before it can choose the kind, and with it the type of the next
  // read.
  if (f->filerStatus() != Zelv::eOk) return f->filerStatus();
  if (!kindOfCode(code, kind)) {
    f->setError(Zelv::eBadDwgFile, L"expected a known group code, found " + std::to_wstring(code));
    return f->filerStatus();
  }
  f->setFieldName("group value");
  switch (kind) {
    case kString:
      f->readString(&s);
      break;
    case kHandle:
      // Applies the same rule as fromResBuf, "0" or a handle that is not null, but keeps the text
      // as read.
      f->readString(&s);
      if (f->filerStatus() == Zelv::eOk && s != L"0" && KyDbHandle(s.c_str()).isNull())
        f->setError(Zelv::eBadDwgFile, L"expected a hexadecimal handle");
      break;
    case kReal:
      f->readDouble(&p[0]);
      break;
    case kPoint: {
      KyGePoint3d q;
      f->readPoint3d(&q);
      p[0] = q.x, p[1] = q.y, p[2] = q.z;
      break;
    }
    case kShort: {
      short v = 0;
      f->readInt16(&v);
      l = v;
      break;
    }
    case kLong:
      f->readInt32(&l);
      break;
  }
  return f->filerStatus();
}

// ---- Xrecords --------------------------------------------------------------------------------

Zelv::ErrorStatus KyDbXrecord::rbChain(KyResBuf** chain) const {
  // An xrecord without groups answers eOk with a null chain, so callers must not take null for a
  // failure.
  if (!chain) return Zelv::eInvalidInput;
  *chain = KyDbGroup::toResBuf(groups_);
  return Zelv::eOk;
}

// Replaces all groups; a null chain empties the xrecord. Every check comes before
// assertWriteEnabled, so a refused chain leaves the contents as they were.
Zelv::ErrorStatus KyDbXrecord::setFromRbChain(const KyResBuf* chain) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  std::vector<KyDbGroup> v;
  if (!KyDbGroup::fromResBuf(chain, v, nullptr)) return Zelv::eInvalidInput;
  // The same limit that dwgInFields reads with, so a list accepted here is not too long to be read
  // back.
  if (v.size() > static_cast<size_t>(kMaxGroups)) return Zelv::eOutOfMemory;
  assertWriteEnabled();
  groups_ = std::move(v);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbXrecord::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  f->setFieldName("groups");
  f->writeInt32(static_cast<std::int32_t>(groups_.size()));
  for (const KyDbGroup& g : groups_) g.dwgOut(f);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbXrecord::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
  return kydbi::readList(f, groups_, "groups", kMaxGroups, [&](KyDbGroup& g) { g.dwgIn(f); });
}

// ---- Dictionaries ----------------------------------------------------------------------------

KyDbDictionaryIterator::KyDbDictionaryIterator(
    std::vector<std::pair<std::wstring, KyDbObjectId>> entries)
    : entries_(std::move(entries)) {
  // Moves off any erased entries at the front, so a new iterator stands on a live entry or is
  // done.
  skip();
}

// Tests erasure at the moment of the step, not when the list was copied. An entry erased while the
// iterator stands on it is still returned until next is called.
void KyDbDictionaryIterator::skip() {
  while (pos_ < entries_.size() && entries_[pos_].second.isEffectivelyErased()) ++pos_;
}

bool KyDbDictionaryIterator::done() const {
  return pos_ >= entries_.size();
}

// Returns whether it landed on an entry, so false on reaching the end as well as when already
// there.
bool KyDbDictionaryIterator::next() {
  if (done()) return false;
  ++pos_;
  skip();
  return !done();
}

// The text belongs to the iterator's own copy of the list and must not be used after the iterator
// is deleted.
const wchar_t* KyDbDictionaryIterator::name() const {
  return done() ? L"" : entries_[pos_].first.c_str();
}

KyDbObjectId KyDbDictionaryIterator::objectId() const {
  return done() ? KyDbObjectId() : entries_[pos_].second;
}

Zelv::ErrorStatus KyDbDictionaryIterator::getObject(KyDbObject*& obj, KyDb::OpenMode mode) const {
  obj = nullptr;
  if (done()) return Zelv::eInvalidIndex;
  return kydbOpenKyDbObject(obj, entries_[pos_].second, mode);
}

// Linear search without regard to case, giving the index of the live entry or -1. The index holds
// only until entries_ next changes, which is why setAt adjusts the one it keeps.
long KyDbDictionary::find(const wchar_t* key) const {
  if (!key) return -1;
  std::wstring k = key;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i].second.isEffectivelyErased() && kydbi::sameNoCase(entries_[i].first, k))
      return static_cast<long>(i);
  return -1;
}

Zelv::ErrorStatus KyDbDictionary::getAt(const wchar_t* key, KyDbObjectId& id) const {
  // Cleared first, so the caller sees a null id on failure.
  id = KyDbObjectId();
  long i = find(key);
  if (i < 0) return Zelv::eKeyNotFound;
  id = entries_[static_cast<size_t>(i)].second;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbDictionary::getAt(const wchar_t* key, KyDbObject*& obj,
                                        KyDb::OpenMode mode) const {
  obj = nullptr;
  KyDbObjectId id;
  Zelv::ErrorStatus es = getAt(key, id);
  if (es != Zelv::eOk) return es;
  return kydbOpenKyDbObject(obj, id, mode);
}

bool KyDbDictionary::has(const wchar_t* key) const {
  return find(key) >= 0;
}

// An id that is listed but erased counts as absent, in step with the search by key.
bool KyDbDictionary::has(KyDbObjectId id) const {
  for (const auto& e : entries_)
    if (e.second == id && !id.isEffectivelyErased()) return true;
  return false;
}

// Leaves key unchanged when no live entry has the id.
Zelv::ErrorStatus KyDbDictionary::nameAt(KyDbObjectId id, std::wstring& key) const {
  for (const auto& e : entries_)
    if (e.second == id && !id.isEffectivelyErased()) {
      key = e.first;
      return Zelv::eOk;
    }
  return Zelv::eKeyNotFound;
}

int KyDbDictionary::numEntries() const {
  int n = 0;
  for (const auto& e : entries_)
    if (!e.second.isEffectivelyErased()) ++n;
  return n;
}

// Works in order: checks the object, opens the dictionary it comes from, erases what the key
// named, drops erased namesakes, gives the object its owner, and writes the entry last. The object
// may be new or already in the same database.
Zelv::ErrorStatus KyDbDictionary::setAt(const wchar_t* key, KyDbObject* obj, KyDbObjectId& id) {
  id = KyDbObjectId();
  if (!key || !*key || !obj) return Zelv::eInvalidInput;
  if (!database()) return Zelv::eNoDatabase;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (obj == this) return Zelv::eInvalidInput;
  // An entry of another dictionary moves here: it leaves that one, opened now so that one held
  // elsewhere refuses the move with nothing changed. Anything else that something else owns
  // stays there: one owner holds it.
  KyDbObjectPointer<KyDbDictionary> from;
  // A new object is in no database yet, so it has no owner to leave and skips these checks.
  if (!obj->isNewObject()) {
    if (obj->database() != database()) return Zelv::eInvalidInput;
    KyDbObjectId owner = obj->ownerId();
    if (!owner.isNull() && owner != objectId() && !owner.isEffectivelyErased()) {
      if (!owner.objectClass() || !owner.objectClass()->isDerivedFrom(KyDbDictionary::desc()))
        return Zelv::eInvalidInput;
      // Climbs the owners from this dictionary upwards. If A owns B, putting A into B would close
      // a ring of ownership, so meeting the object on the way refuses the move.
      for (KyDbStub* s = stub(); s; s = s->owner)
        if (s == obj->stub()) return Zelv::eInvalidInput;  // into what it owns
      if (from.open(owner, KyDb::kForWrite) != Zelv::eOk) return from.openStatus();
    }
  }
  long old = find(key);
  // The key already names this object, so nothing is written and the entry keeps the spelling of
  // its key.
  if (old >= 0 && entries_[static_cast<size_t>(old)].second == obj->objectId()) {
    id = obj->objectId();
    return Zelv::eOk;
  }
  if (old >= 0) {
    KyDbObject* prev = nullptr;
    Zelv::ErrorStatus es =
        kydbOpenKyDbObject(prev, entries_[static_cast<size_t>(old)].second, KyDb::kForWrite);
    // Nothing has changed yet if the old object cannot be opened for writing.
    if (es != Zelv::eOk) return es;
    prev->erase();
    prev->close();
    // The replaced entry leaves the dictionary: it is owned by nothing from then on.
    KyDbStub* replaced = entries_[static_cast<size_t>(old)].second.stub();
    // Cleared only while this dictionary is still the owner, so that another owner's claim is not
    // undone.
    if (replaced->owner == stub()) replaced->owner = nullptr;
  }
  if (old >= 0)
    assertWriteEnabled();  // replacing may leave the filed state as it was
  else
    recordCertainChange();
  // An erased entry under the key is dropped, owned by nothing from then on, so that the key
  // never names two entries.
  for (size_t i = entries_.size(); i-- > 0;)
    if (static_cast<long>(i) != old && entries_[i].second.isEffectivelyErased() &&
        kydbi::sameNoCase(entries_[i].first, key)) {
      KyDbStub* dropped = entries_[i].second.stub();
      if (dropped && dropped->owner == stub()) dropped->owner = nullptr;
      // Running from the end down keeps the indices still to be visited valid after each removal.
      entries_.erase(entries_.begin() + static_cast<long>(i));
      // Keeps old on its entry: with old at 3, removing entry 1 shifts it to 2.
      if (old > static_cast<long>(i)) --old;
    }
  if (obj->isNewObject()) {
    Zelv::ErrorStatus es = database()->addKyDbObject(id, obj, objectId());
    if (es != Zelv::eOk) return es;
  } else {
    // Taking the object out of its former dictionary clears its owner there; setOwnerId then names
    // this one.
    if (from) from->remove(obj->objectId());
    Zelv::ErrorStatus es = obj->setOwnerId(objectId());
    if (es != Zelv::eOk) return es;
    id = obj->objectId();
  }
  // A replacement keeps the old position in the order but takes the new spelling of the key.
  if (old >= 0)
    entries_[static_cast<size_t>(old)] = {key, id};
  else
    entries_.push_back({key, id});
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbDictionary::remove(const wchar_t* key) {
  KyDbObjectId id;
  return remove(key, id);
}

// Detaches the object without erasing it and hands its id back, leaving it without an owner if
// this dictionary owned it. A key that names only an erased entry gives eKeyNotFound.
Zelv::ErrorStatus KyDbDictionary::remove(const wchar_t* key, KyDbObjectId& id) {
  id = KyDbObjectId();
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  long i = find(key);
  if (i < 0) return Zelv::eKeyNotFound;
  assertWriteEnabled();
  id = entries_[static_cast<size_t>(i)].second;
  entries_.erase(entries_.begin() + i);
  if (id.stub() && id.stub()->owner == stub()) id.stub()->owner = nullptr;
  return Zelv::eOk;
}

// Goes through the key, which relies on a key naming no more than one live entry.
Zelv::ErrorStatus KyDbDictionary::remove(KyDbObjectId id) {
  std::wstring key;
  if (nameAt(id, key) != Zelv::eOk) return Zelv::eKeyNotFound;
  return remove(key.c_str());
}

// The iterator gets a copy of the list, so adding or removing entries during a walk does not
// disturb it. The caller deletes it.
KyDbDictionaryIterator* KyDbDictionary::newIterator() const {
  return new KyDbDictionaryIterator(entries_);
}

std::vector<std::pair<std::wstring, KyDbObjectId>> KyDbDictionary::entries(
    bool includeErased) const {
  std::vector<std::pair<std::wstring, KyDbObjectId>> v;
  for (const auto& e : entries_)
    if (includeErased || !e.second.isEffectivelyErased()) v.push_back(e);
  return v;
}

Zelv::ErrorStatus KyDbDictionary::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  // The undo history keeps erased entries in place, for an undone erase.
  std::vector<std::pair<std::wstring, KyDbObjectId>> live =
      entries(f->filerType() == KyDb::kUndoFiler);
  f->setFieldName("entries");
  // Counts the filtered list, not entries_, because the reader expects exactly as many pairs as
  // the count says.
  f->writeInt32(static_cast<std::int32_t>(live.size()));
  for (const auto& e : live) {
    f->setFieldName("key");
    f->writeString(e.first);
    f->setFieldName("entry");
    f->writeHardOwnershipId(e.second);
  }
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbDictionary::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
  // Holds upper-cased keys, so "Abc" and "ABC" collide here just as find would confuse them.
  std::unordered_set<std::wstring> seen;
  return kydbi::readList(f, entries_, "entries", 1 << 22, [&](auto& entry) {
    auto& [key, id] = entry;
    f->setFieldName("key");
    f->readString(&key);
    // Checks the status first, so that a failed read is not reported as an empty or repeated key.
    if (f->filerStatus() == Zelv::eOk && key.empty())
      f->setError(Zelv::eBadDwgFile, L"expected a key that is not empty");
    if (f->filerStatus() == Zelv::eOk && !seen.insert(kyutUpper(key)).second)
      f->setError(Zelv::eBadDwgFile, L"expected a key not used before in the dictionary");
    f->setFieldName("entry");
    kydbi::readOwnedId(f, id, L"an entry");
  });
}

void KyDbDictionary::getOwnedIds(std::vector<KyDbObjectId>& ids) const {
  KyDbObject::getOwnedIds(ids);
  // Erased entries are listed too; a caller that wants only live ones must test each id, as
  // deepClone does.
  for (const auto& e : entries_) ids.push_back(e.second);
}
