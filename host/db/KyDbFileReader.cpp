// Reading a drawing: simdjson's on-demand parser walks the document once, each object takes its
// fields through its own filing, and the references, owners and roots are checked at the end.
// Nothing here recurses on the input, and nothing is sized by a count read from it.
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "db/KyDbFormat.h"
#include "db/KyDbInternal.h"
#include "ky/kydbdict.h"
#include "ky/kydbdyn.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbgroup.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"

namespace od = simdjson::ondemand;

namespace {

std::wstring widen(std::string_view s) {
  std::wstring w;
  if (!kydbi::fromUtf8(s.data(), s.size(), w)) return L"?";
  if (w.size() > 60) w = w.substr(0, 60) + L"...";
  return w;
}

bool parseHandle(std::string_view s, std::uint64_t& v) {
  v = 0;
  if (s.empty() || s.size() > 16) return false;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  return true;
}

// What a reference field of the host's classes names: a file whose reference names an object of
// another kind is refused, as it would not open as the drawing it claims to be. Owned members,
// owners and roots are checked with the ownership; references of other classes name any kind.
struct RefKind {
  KyRxClass* (*holder)();
  const char* field;
  KyRxClass* (*target)();
  const wchar_t* what;
  KyRxClass* (*orTarget)() = nullptr;  // a second kind the field may name
};

const RefKind kRefKinds[] = {
    {&KyDbObject::desc, "extension dictionary", &KyDbDictionary::desc, L"a dictionary"},
    {&KyDbEntity::desc, "layer", &KyDbLayerTableRecord::desc, L"a layer"},
    {&KyDbEntity::desc, "linetype", &KyDbLinetypeTableRecord::desc, L"a linetype"},
    {&KyDbLayerTableRecord::desc, "linetype", &KyDbLinetypeTableRecord::desc, L"a linetype"},
    {&KyDbBlockReference::desc, "block", &KyDbBlockTableRecord::desc, L"a block table record"},
    {&KyDbEntityGroup::desc, "members", &KyDbEntity::desc, L"an entity"},
    {&KyDbBlockElement::desc, "element entity", &KyDbBlockElementEntity::desc,
     L"a block element entity"},
    {&KyDbBlockElementEntity::desc, "element", &KyDbBlockElement::desc, L"a block element"},
    {&KyDbBlockGrip::desc, "parameter", &KyDbBlockParameter::desc, L"a block parameter"},
    // An action selects entities and elements (an element stands for its authoring entity).
    {&KyDbBlockActionEntity::desc, "selection member", &KyDbEntity::desc,
     L"an entity or a block element", &KyDbBlockElement::desc},
    {&KyDbBlockActionEntity::desc, "rotate-only member", &KyDbEntity::desc,
     L"an entity or a block element", &KyDbBlockElement::desc},
    {&KyDbBlockAction::desc, "selection member", &KyDbEntity::desc, L"an entity or a block element",
     &KyDbBlockElement::desc},
    {&KyDbBlockAction::desc, "rotate-only member", &KyDbEntity::desc,
     L"an entity or a block element", &KyDbBlockElement::desc},
    {&KyDbBlockVisibilityParameter::desc, "governed member", &KyDbEntity::desc, L"an entity"},
    {&KyDbBlockVisibilityParameter::desc, "state entity", &KyDbEntity::desc, L"an entity"},
    {&KyDbBlockVisibilityParameter::desc, "state element", &KyDbBlockElement::desc,
     L"a block element"},
};

const RefKind* refKindOf(const KyRxClass* holder, const char* field) {
  if (!holder || !field) return nullptr;
  for (const RefKind& k : kRefKinds)
    if (std::string_view(field) == k.field && holder->isDerivedFrom(k.holder())) return &k;
  return nullptr;
}

// A drawing holds a few classes many times over: the answers of the kind checks are kept per
// pair of class and question, so that each is worked out once per read rather than once per
// object. A slot holds the last pair that fell on it.
template <class V>
class PairCache {
 public:
  template <class F>
  V get(const void* a, const void* b, F compute) {
    auto h = (reinterpret_cast<std::uintptr_t>(a) >> 4) * 31 +
             (reinterpret_cast<std::uintptr_t>(b) >> 3);
    Slot& s = slots_[h % kSlots];
    if (!s.set || s.a != a || s.b != b) s = {a, b, compute(), true};
    return s.v;
  }

 private:
  static constexpr size_t kSlots = 64;
  struct Slot {
    const void* a = nullptr;
    const void* b = nullptr;
    V v{};
    bool set = false;
  };
  Slot slots_[kSlots];
};

// What the checks at the end ask of an object's class.
struct ClassFacts {
  bool container =
      false;  // holds members of one kind: a block's entities, a reference's attributes
  bool table = false;
};

class Kinds {
 public:
  // Whether an object of the class is what the reference field may name.
  bool names(const KyRxClass* mine, const RefKind& kind) {
    return is(mine, kind.target()) || (kind.orTarget && is(mine, kind.orTarget()));
  }
  bool is(const KyRxClass* mine, const KyRxClass* cls) {
    if (!mine || !cls) return false;
    return derived_.get(mine, cls, [&] { return mine->isDerivedFrom(cls); });
  }
  ClassFacts facts(const KyRxClass* cls) {
    return facts_.get(cls, nullptr, [&] {
      return ClassFacts{
          is(cls, KyDbBlockTableRecord::desc()) || is(cls, KyDbBlockReference::desc()),
          is(cls, KyDbSymbolTable::desc())};
    });
  }
  // Field names are the filings' literals, so a name is known by its address.
  const RefKind* ofField(const KyRxClass* holder, const char* field) {
    if (!holder || !field) return nullptr;
    return fields_.get(holder, field, [&] { return refKindOf(holder, field); });
  }

 private:
  PairCache<bool> derived_;
  PairCache<const RefKind*> fields_;
  PairCache<ClassFacts> facts_;
};

// Where a reference was read, for the message when it names nothing or the wrong kind.
struct RefSite {
  int object = -1;  // -1: the roots
  int field = 0;
  const char* fieldName = nullptr;
  size_t offset = 0;
  const RefKind* kind = nullptr;  // what it must name, when the field says
};

class Reader;

size_t firstBadUtf8(const char* p, size_t n) {
  size_t bad = 0;
  std::wstring scratch;
  kydbi::fromUtf8(p, n, scratch, &bad);
  return bad;
}

class JsonInFiler : public KyDbDwgFiler {
 public:
  JsonInFiler(Reader& r, KyDbDatabase* db) : r_(r), db_(db) {}
  KyDb::FilerType filerType() const override { return KyDb::kFileFiler; }
  KyDbDatabase* database() const override { return db_; }
  void setFieldName(const char* n) override { name_ = n; }

  Zelv::ErrorStatus begin(od::array& fields) {
    index_ = 0;
    name_ = nullptr;
    positioned_ = false;
    status_ = Zelv::eOk;
    error_.clear();
    if (auto e = fields.begin().get(it_)) return syntax(e);
    if (auto e = fields.end().get(end_)) return syntax(e);
    return Zelv::eOk;
  }
  bool atEnd() { return !(it_ != end_); }
  bool atEndOfFields() override { return atEnd(); }
  int index() const { return index_; }
  const char* fieldName() const { return name_; }
  bool positioned() const { return positioned_; }

  Zelv::ErrorStatus writeBool(bool) override { return refuse(); }
  Zelv::ErrorStatus writeInt16(short) override { return refuse(); }
  Zelv::ErrorStatus writeInt32(std::int32_t) override { return refuse(); }
  Zelv::ErrorStatus writeDouble(double) override { return refuse(); }
  Zelv::ErrorStatus writeString(const std::wstring&) override { return refuse(); }
  Zelv::ErrorStatus writePoint3d(const KyGePoint3d&) override { return refuse(); }
  Zelv::ErrorStatus writePoint2d(const KyGePoint2d&) override { return refuse(); }
  Zelv::ErrorStatus writeVector3d(const KyGeVector3d&) override { return refuse(); }
  Zelv::ErrorStatus writeId(KyDbObjectId) override { return refuse(); }

  Zelv::ErrorStatus readBool(bool* v) override;
  Zelv::ErrorStatus readInt16(short* v) override;
  Zelv::ErrorStatus readInt32(std::int32_t* v) override;
  Zelv::ErrorStatus readDouble(double* v) override;
  Zelv::ErrorStatus readString(std::wstring* v) override;
  Zelv::ErrorStatus readPoint3d(KyGePoint3d* v) override;
  Zelv::ErrorStatus readPoint2d(KyGePoint2d* v) override;
  Zelv::ErrorStatus readVector3d(KyGeVector3d* v) override;
  Zelv::ErrorStatus readId(KyDbObjectId* id) override;

  Zelv::ErrorStatus fail(const std::wstring& expected);
  Zelv::ErrorStatus syntax(simdjson::error_code e);

 private:
  template <class F>
  Zelv::ErrorStatus field(std::string_view tag, const wchar_t* what, F consume);
  Zelv::ErrorStatus refuse() {
    setError(Zelv::eFilerError, L"a file reader does not write");
    return status_;
  }
  Reader& r_;
  KyDbDatabase* db_;
  od::array_iterator it_, end_;
  int index_ = 0;
  const char* name_ = nullptr;
  bool positioned_ = false;
};

// The parser's buffers are about six times the size of the largest document it read; making
// them anew for every drawing would cost more than reading a small one, so the reader keeps them
// between reads. Buffers grown for a document of more than a megabyte are let go when the host
// is idle (kydbHostReleaseIdleMemory), so that opening one large drawing does not hold them for
// the life of the process, or by a read whose document they exceed many times over.
constexpr size_t kKeptParserCapacity = 1u << 20;
constexpr size_t kOversizedFactor = 4;

od::parser& sharedParser() {
  static thread_local od::parser parser;
  return parser;
}

void releaseLargeParser() {
  if (sharedParser().capacity() > kKeptParserCapacity) sharedParser() = od::parser();
}

void fitParserTo(size_t n) {
  if (sharedParser().capacity() / kOversizedFactor > n) releaseLargeParser();
}

// About the least that an entity takes in a file.
constexpr size_t kEntityBytes = 128;

class Reader {
 public:
  // An exact reader notes where every reference stands; the other notes only what it must check
  // at the end, and tells a fault found there by needsExact().
  Reader(KyDbDatabase* db, const char* data, size_t n, bool exact)
      : db_(db), json_(data, n), filer_(*this, db), exact_(exact) {
    // Room for as many objects as a drawing of this size holds when its objects are entities;
    // a file of smaller objects grows the lists as it goes.
    order_.reserve(n / kEntityBytes);
    classes_.reserve(n / kEntityBytes);
  }

  Zelv::ErrorStatus run(std::wstring* err);
  bool needsExact() const { return needsExact_; }

  size_t offset() {
    if (!docReady_) return badUtf8At_;
    const char* loc = nullptr;
    if (doc_.current_location().get(loc)) return json_.size();
    return static_cast<size_t>(loc - json_.data());
  }
  // "object 12 (KyDbLine 2F), field 3 (radius), byte 456"
  std::wstring where(int field, const char* fieldName, size_t off) const {
    std::wstring s;
    if (object_ >= 0) {
      s = L"object " + std::to_wstring(object_) + L" (" + widen(className_) + L" " +
          (handle_ ? KyDbHandle(handle_).toString() : std::wstring(L"?")) + L")";
      if (field >= 0) {
        s += L", field " + std::to_wstring(field);
        if (fieldName) s += L" (" + widen(fieldName) + L")";
      }
      s += L", ";
    }
    return s + L"byte " + std::to_wstring(off);
  }
  void setError(const std::wstring& text) {
    if (error_.empty()) error_ = text;
  }
  bool fail(const std::wstring& expected) {
    setError(where(-1, nullptr, offset()) + L": expected " + expected);
    return false;
  }
  bool syntax(simdjson::error_code e) {
    return fail(L"well-formed JSON (" + widen(simdjson::error_message(e)) + L")");
  }

  // A reference read anywhere: null for "0", otherwise the id of the handle, made now when its
  // object comes later in the file. A reference to an object already read is checked for its
  // kind at once; one to an object still to come is kept for the checks at the end (by a fast
  // reader only when its kind is to be checked: one that names nothing leaves a stub without an
  // object).
  bool reference(std::string_view text, KyDbObjectId& id, int field, const char* fieldName) {
    std::uint64_t h;
    if (!parseHandle(text, h)) return false;
    id = KyDbObjectId();
    if (h == 0) return true;
    KyDbStub* target = stubFor(h);
    id = KyDbObjectId(target);
    const RefKind* kind = field >= 0 ? kinds_.ofField(current_, fieldName) : nullptr;
    if (!target->obj) {
      if (target->loadIndex == -1) awaited(target);
      if (exact_ || kind)
        sites_.push_back({target, RefSite{object_, field, fieldName, offset(), kind}});
    } else if (kind && !wrongKind_.first && !kinds_.names(classOf(target), *kind)) {
      wrongKind_ = {target, RefSite{object_, field, fieldName, offset(), kind}};
      wrongKindAt_ = sites_.size();
    }
    return true;
  }

 private:
  bool readFormat(od::value v);
  bool readHandseed(od::value v);
  bool readRoots(od::value v);
  bool readHeader(od::value v);
  bool readObjects(od::value v);
  bool readObject(od::value v);
  bool checkReferences();
  bool checkGraph();
  bool checkRoots();
  void collect(KyDbStub* s);
  KyDbStub* memberOfAnotherKind(const KyDbStub* s);
  // References name a few handles over and over (the owner block, the layer, the linetype):
  // the stub last found for each slot saves most lookups of the handle table.
  KyDbStub* stubFor(std::uint64_t h) {
    Recent& r = recent_[(h * 0x9E3779B97F4A7C15ull) >> 58];
    if (r.stub && r.handle == h) return r.stub;
    KyDbObjectId id;
    db_->getKyDbObjectId(id, true, KyDbHandle(h));
    r = {h, id.stub()};
    return r.stub;
  }
  // Objects mostly come in the order their references were first read (a block's entities after
  // its list): the stubs made by references are kept in that order, each marked with its place,
  // so that an object finds its stub without looking its handle up.
  void awaited(KyDbStub* s) {
    if (awaited_.size() >= INT32_MAX / 2) return;
    s->loadIndex = -2 - static_cast<std::int32_t>(awaited_.size());
    awaited_.push_back(s);
  }
  KyDbStub* stubOfObject(std::uint64_t h) {
    // The stubs of a long list were made long before their objects come: the next few are
    // fetched ahead.
    if (next_ + kAhead < awaited_.size()) __builtin_prefetch(awaited_[next_ + kAhead], 1);
    if (next_ < awaited_.size() && awaited_[next_]->handle.value() == h) return awaited_[next_++];
    KyDbObjectId id;
    db_->getKyDbObjectId(id, true, KyDbHandle(h));
    KyDbStub* s = id.stub();
    if (s->loadIndex <= -2) next_ = static_cast<size_t>(-2 - s->loadIndex) + 1;
    return s;
  }
  const KyRxClass* classOf(const KyDbStub* s) const {
    return s->loadIndex >= 0 ? classes_[static_cast<size_t>(s->loadIndex)] : nullptr;
  }
  std::wstring describeAt(const KyDbStub* s) const {
    return L"object " + std::to_wstring(s->loadIndex) + L" (" + kydbi::describe(s->obj) + L")";
  }
  bool string(od::value v, std::string_view& s, const wchar_t* what) {
    if (v.get_string().get(s)) return fail(what);
    return true;
  }
  std::wstring siteText(const RefSite& s) const;
  // The database class of a name that makes objects (null when none); false when the name is not
  // UTF-8.
  bool classNamed(std::string_view s, KyRxClass*& cls) {
    for (const auto& [name, c] : named_)
      if (name.size() == s.size() && (s.empty() || name.back() == s.back()) && name == s) {
        cls = c;
        return true;
      }
    std::wstring w;
    if (!kydbi::fromUtf8(s.data(), s.size(), w)) return false;
    cls = static_cast<KyRxClass*>(kyrxClassDictionary()->at(w.c_str()));
    if (cls && !(cls->isDerivedFrom(KyDbObject::desc()) && cls->constructor())) cls = nullptr;
    if (named_.size() < 64) named_.emplace_back(std::string(s), cls);
    return true;
  }

  KyDbDatabase* db_;
  simdjson::padded_string json_;
  od::parser& parser_ = sharedParser();
  od::document doc_;
  JsonInFiler filer_;
  std::wstring error_;
  std::uint64_t handseed_ = 1;
  KyDbObjectId roots_[11];
  std::vector<std::pair<KyDbStub*, RefSite>> sites_;  // to objects still to come
  std::pair<KyDbStub*, RefSite> wrongKind_{};         // the first to a read object
  size_t wrongKindAt_ = SIZE_MAX;                     // how many sites came before it
  Kinds kinds_;
  struct Recent {
    std::uint64_t handle = 0;
    KyDbStub* stub = nullptr;
  };
  Recent recent_[64];
  static constexpr size_t kAhead = 8;
  std::vector<KyDbStub*> awaited_;  // stubs made by references, in the order made
  size_t next_ = 0;                 // the one the next object likely is
  std::vector<KyDbStub*> order_;    // objects in file order
  // What the checks at the end need of the objects, taken while each is read, so that they do
  // not visit every object again: each one's class (by its index in the file), the objects that
  // own or contain others, and the symbol tables, in file order.
  std::vector<const KyRxClass*> classes_;
  std::vector<KyDbStub*> holders_, tables_;
  std::vector<KyDbObjectId> scratch_;
  std::vector<std::pair<std::string, KyRxClass*>> named_;  // class names seen, for a quick lookup
  int object_ = -1;
  const KyRxClass* current_ = nullptr;  // the class of the object whose fields are read
  std::string_view className_;
  std::uint64_t handle_ = 0;
  bool docReady_ = false;
  size_t badUtf8At_ = 0;  // where a document that did not parse goes wrong, when known
  const bool exact_;
  bool needsExact_ = false;
  friend class JsonInFiler;
};

// ---- Typed fields ----------------------------------------------------------------------------

Zelv::ErrorStatus JsonInFiler::fail(const std::wstring& expected) {
  setError(Zelv::eBadDwgFile, r_.where(index_, name_, r_.offset()) + L": expected " + expected);
  positioned_ = true;
  return status_;
}

Zelv::ErrorStatus JsonInFiler::syntax(simdjson::error_code e) {
  return fail(L"well-formed JSON (" + widen(simdjson::error_message(e)) + L")");
}

template <class F>
Zelv::ErrorStatus JsonInFiler::field(std::string_view tag, const wchar_t* what, F consume) {
  if (status_ != Zelv::eOk) return status_;
  if (!(it_ != end_)) return fail(std::wstring(what) + L", found the end of the fields");
  od::value el;
  if (auto e = (*it_).get(el)) return syntax(e);
  od::object o;
  if (el.get_object().get(o))
    return fail(std::wstring(what) + L" as a typed field such as {\"" + widen(tag) + L"\":...}");
  int keys = 0;
  for (auto fr : o) {
    od::field f;
    if (auto e = std::move(fr).get(f)) return syntax(e);
    if (keys++) return fail(L"one key in a typed field");
    // The raw key is compared: typed fields never need escapes, and this is the hot path.
    od::raw_json_string key = f.key();
    if (!key.is_equal(tag)) {
      std::string_view raw(key.raw(), 0);
      while (raw.size() < 16 && key.raw()[raw.size()] != '"') raw = {key.raw(), raw.size() + 1};
      return fail(std::wstring(what) + L" (key \"" + widen(tag) + L"\"), found a field of type \"" +
                  widen(raw) + L"\"");
    }
    if (!consume(f.value())) return status_ != Zelv::eOk ? status_ : fail(what);
  }
  if (keys == 0) return fail(std::wstring(what) + L", found an empty field");
  ++it_;
  ++index_;
  return Zelv::eOk;
}

static bool realOf(od::value v, double& d) {
  if (!v.get_double().get(d)) return true;
  std::string_view s;
  if (v.get_string().get(s)) return false;
  if (s == kydbfmt::kNaN)
    d = std::nan("");
  else if (s == kydbfmt::kInf)
    d = HUGE_VAL;
  else if (s == kydbfmt::kNegInf)
    d = -HUGE_VAL;
  else
    return false;
  return true;
}

template <size_t N>
static bool realsOf(od::value v, double (&out)[N]) {
  od::array a;
  if (v.get_array().get(a)) return false;
  size_t k = 0;
  for (auto e : a) {
    od::value x;
    if (std::move(e).get(x) || k >= N || !realOf(x, out[k])) return false;
    ++k;
  }
  return k == N;
}

Zelv::ErrorStatus JsonInFiler::readBool(bool* v) {
  return field(kydbfmt::kBool, L"a boolean", [&](od::value x) { return !x.get_bool().get(*v); });
}

Zelv::ErrorStatus JsonInFiler::readInt16(short* v) {
  return field(kydbfmt::kInt16, L"a 16-bit integer", [&](od::value x) {
    std::int64_t i;
    if (x.get_int64().get(i) || i < -32768 || i > 32767) return false;
    *v = static_cast<short>(i);
    return true;
  });
}

Zelv::ErrorStatus JsonInFiler::readInt32(std::int32_t* v) {
  return field(kydbfmt::kInt32, L"a 32-bit integer", [&](od::value x) {
    std::int64_t i;
    if (x.get_int64().get(i) || i < INT32_MIN || i > INT32_MAX) return false;
    *v = static_cast<std::int32_t>(i);
    return true;
  });
}

Zelv::ErrorStatus JsonInFiler::readDouble(double* v) {
  return field(kydbfmt::kReal, L"a real number", [&](od::value x) { return realOf(x, *v); });
}

Zelv::ErrorStatus JsonInFiler::readString(std::wstring* v) {
  return field(kydbfmt::kString, L"a string", [&](od::value x) {
    std::string_view s;
    return !x.get_string().get(s) && kydbi::fromUtf8(s.data(), s.size(), *v);
  });
}

// Points and vectors of three reals read alike.
template <class T>
static auto threeReals(T* out) {
  return [out](od::value x) {
    double d[3];
    if (!realsOf(x, d)) return false;
    *out = {d[0], d[1], d[2]};
    return true;
  };
}

Zelv::ErrorStatus JsonInFiler::readPoint3d(KyGePoint3d* v) {
  return field(kydbfmt::kPoint3d, L"a point of 3 reals", threeReals(v));
}

Zelv::ErrorStatus JsonInFiler::readPoint2d(KyGePoint2d* v) {
  return field(kydbfmt::kPoint2d, L"a point of 2 reals", [&](od::value x) {
    double d[2];
    if (!realsOf(x, d)) return false;
    *v = {d[0], d[1]};
    return true;
  });
}

Zelv::ErrorStatus JsonInFiler::readVector3d(KyGeVector3d* v) {
  return field(kydbfmt::kVector3d, L"a vector of 3 reals", threeReals(v));
}

Zelv::ErrorStatus JsonInFiler::readId(KyDbObjectId* id) {
  return field(kydbfmt::kHandle, L"a handle in hexadecimal", [&](od::value x) {
    std::string_view s;
    return !x.get_string().get(s) && r_.reference(s, *id, index_, name_);
  });
}

// ---- The document ----------------------------------------------------------------------------

constexpr const char* kRootNames[11] = {
    "blockTable", "layerTable", "linetypeTable", "regAppTable", "namedObjects", "modelSpace",
    "paperSpace", "clayer",     "byLayer",       "byBlock",     "continuous"};

Zelv::ErrorStatus Reader::run(std::wstring* err) {
  bool ok = true;
  if (auto e = parser_.iterate(json_).get(doc_)) {
    if (e == simdjson::UTF8_ERROR) badUtf8At_ = firstBadUtf8(json_.data(), json_.size());
    // A string left open runs to the end of the file, which is where it shows.
    if (e == simdjson::UNCLOSED_STRING) badUtf8At_ = json_.size();
    ok = syntax(e);
  } else {
    docReady_ = true;
    od::object root;
    if (doc_.get_object().get(root)) {
      ok = fail(L"a JSON object holding a drawing");
    } else {
      static const char* const keys[] = {"format", "handseed", "roots", "header", "objects"};
      size_t state = 0;
      for (auto fr : root) {
        od::field f;
        if (auto e = std::move(fr).get(f)) {
          ok = syntax(e);
          break;
        }
        std::string_view key;
        if (auto e = f.unescaped_key().get(key)) {
          ok = syntax(e);
          break;
        }
        if (state >= 5) {
          ok = fail(L"the end of the drawing, found the key \"" + widen(key) + L"\"");
          break;
        }
        if (key != keys[state]) {
          ok = fail(L"the key \"" + widen(keys[state]) + L"\", found \"" + widen(key) + L"\"");
          break;
        }
        od::value v = f.value();
        switch (state++) {
          case 0:
            ok = readFormat(v);
            break;
          case 1:
            ok = readHandseed(v);
            break;
          case 2:
            ok = readRoots(v);
            break;
          case 3:
            ok = readHeader(v);
            break;
          default:
            ok = readObjects(v);
            break;
        }
        if (!ok) break;
      }
      if (ok && state < 5)
        ok = fail(L"the key \"" + widen(keys[state]) + L"\", found the end of the drawing");
      object_ = -1;
      const char* more = nullptr;
      if (ok && doc_.current_location().get(more) == simdjson::SUCCESS)
        ok = fail(L"the end of the document");
    }
  }
  object_ = -1;
  if (ok) ok = checkReferences();
  if (ok) ok = checkGraph();
  if (ok) ok = checkRoots();
  if (!ok) {
    if (err) *err = error_;
    return Zelv::eBadDwgFile;
  }
  KyDbDatabase::Impl* im = db_->impl();
  im->seed = std::max(im->seed, handseed_);
  KyDbObjectId* slots[11] = {&im->blockTable, &im->layerTable, &im->linetypeTable, &im->regAppTable,
                             &im->nod,        &im->modelSpace, &im->paperSpace,    &im->clayer,
                             &im->ltByLayer,  &im->ltByBlock,  &im->ltContinuous};
  for (int i = 0; i < 11; ++i) *slots[i] = roots_[i];
  return Zelv::eOk;
}

bool Reader::readFormat(od::value v) {
  od::object o;
  if (v.get_object().get(o)) return fail(L"the format as {\"name\":...,\"version\":...}");
  std::string_view name;
  if (o.find_field("name").get_string().get(name) || name != kydbfmt::kFormatName)
    return fail(L"the format name \"" + widen(kydbfmt::kFormatName) + L"\"");
  std::int64_t version = 0;
  if (o.find_field("version").get_int64().get(version))
    return fail(L"the format version as an integer");
  if (version != kydbfmt::kFormatVersion)
    return fail(L"format version " + std::to_wstring(kydbfmt::kFormatVersion) + L", found " +
                std::to_wstring(version));
  return true;
}

bool Reader::readHandseed(od::value v) {
  std::string_view s;
  if (!string(v, s, L"the handle seed as a hexadecimal string")) return false;
  if (!parseHandle(s, handseed_) || handseed_ == 0)
    return fail(L"the handle seed as a hexadecimal string other than 0");
  return true;
}

bool Reader::readRoots(od::value v) {
  od::object o;
  if (v.get_object().get(o)) return fail(L"the roots as an object of handles");
  size_t k = 0;
  for (auto fr : o) {
    od::field f;
    if (auto e = std::move(fr).get(f)) return syntax(e);
    std::string_view key;
    if (auto e = f.unescaped_key().get(key)) return syntax(e);
    if (k >= 11) return fail(L"the end of the roots, found \"" + widen(key) + L"\"");
    if (key != kRootNames[k])
      return fail(L"the root \"" + widen(kRootNames[k]) + L"\", found \"" + widen(key) + L"\"");
    std::string_view h;
    if (f.value().get_string().get(h) || !reference(h, roots_[k], -1, kRootNames[k]))
      return fail(L"the root \"" + widen(kRootNames[k]) + L"\" as a hexadecimal handle");
    ++k;
  }
  if (k < 11) return fail(L"the root \"" + widen(kRootNames[k]) + L"\"");
  return true;
}

bool Reader::readHeader(od::value v) {
  od::array a;
  if (v.get_array().get(a)) return fail(L"the header variables as an array");
  std::unordered_set<std::wstring> seen;
  for (auto er : a) {
    od::value e;
    if (auto x = std::move(er).get(e)) return syntax(x);
    od::object o;
    if (e.get_object().get(o)) return fail(L"a header variable as {\"name\":...,TYPE:VALUE}");
    std::wstring name;
    KyHostValue value;
    int k = 0;
    for (auto fr : o) {
      od::field f;
      if (auto x = std::move(fr).get(f)) return syntax(x);
      std::string_view key;
      if (auto x = f.unescaped_key().get(key)) return syntax(x);
      od::value fv = f.value();
      if (k == 0) {
        std::string_view s;
        if (key != "name" || fv.get_string().get(s) || !kydbi::fromUtf8(s.data(), s.size(), name) ||
            name.empty())
          return fail(L"the name of a header variable");
        name = kyutUpper(name);
        if (!seen.insert(name).second) return fail(L"header variable " + name + L" only once");
      } else if (k == 1) {
        double d[3];
        std::int64_t i;
        std::string_view s;
        std::wstring w;
        if (key == kydbfmt::kInt16 && !fv.get_int64().get(i) && i >= -32768 && i <= 32767)
          value = static_cast<short>(i);
        else if (key == kydbfmt::kInt32 && !fv.get_int64().get(i) && i >= INT32_MIN &&
                 i <= INT32_MAX)
          value = static_cast<std::int32_t>(i);
        else if (key == kydbfmt::kReal && realOf(fv, d[0]))
          value = d[0];
        else if (key == kydbfmt::kString && !fv.get_string().get(s) &&
                 kydbi::fromUtf8(s.data(), s.size(), w))
          value = w;
        else if (key == kydbfmt::kPoint3d && realsOf(fv, d))
          value = KyGePoint3d{d[0], d[1], d[2]};
        else
          return fail(L"the value of " + name + L" as i, l, d, s or p");
      } else {
        return fail(L"the end of header variable " + name);
      }
      ++k;
    }
    if (k < 2) return fail(L"a name and a typed value in a header variable");
    db_->setHeaderVar(name.c_str(), value);
  }
  return true;
}

bool Reader::readObjects(od::value v) {
  od::array a;
  if (v.get_array().get(a)) return fail(L"the objects as an array");
  for (auto er : a) {
    od::value e;
    if (auto x = std::move(er).get(e)) return syntax(x);
    if (!readObject(e)) return false;
  }
  return true;
}

bool Reader::readObject(od::value v) {
  ++object_;
  current_ = nullptr;
  className_ = "?";
  handle_ = 0;
  od::object o;
  if (v.get_object().get(o)) return fail(L"an object as {\"class\":...,\"handle\":...}");
  static constexpr std::string_view keys[] = {"class", "handle", "owner", "fields"};
  size_t k = 0;
  KyDbObject* obj = nullptr;
  std::unique_ptr<KyDbObject> pending;  // made but not yet held by the database
  KyDbStub* stub = nullptr;
  for (auto fr : o) {
    od::field f;
    if (auto x = std::move(fr).get(f)) return syntax(x);
    // The key every object has is compared raw first; one written with escapes reads as the
    // text it stands for.
    if (k >= 4 || !f.key().unsafe_is_equal(keys[k])) {
      std::string_view key;
      if (auto x = f.unescaped_key().get(key)) return syntax(x);
      if (k >= 4) return fail(L"the end of the object, found \"" + widen(key) + L"\"");
      if (key != keys[k])
        return fail(L"the key \"" + widen(keys[k]) + L"\", found \"" + widen(key) + L"\"");
    }
    od::value fv = f.value();
    if (k == 0) {
      std::string_view s;
      if (!string(fv, s, L"a class name")) return false;
      className_ = s;
      KyRxClass* cls = nullptr;
      if (!classNamed(s, cls)) return fail(L"a class name");
      KyRxObject* made = cls ? cls->create() : nullptr;
      obj = KyDbObject::cast(made);
      if (!obj) {
        delete made;
        return fail(L"a known database class, found \"" + widen(className_) + L"\"");
      }
      pending.reset(obj);
    } else if (k == 1) {
      std::string_view s;
      std::uint64_t h;
      if (!string(fv, s, L"a handle in hexadecimal") || !parseHandle(s, h) || h == 0) {
        return fail(L"the object's handle in hexadecimal, other than 0");
      }
      handle_ = h;
      stub = stubOfObject(h);
      if (stub->obj)
        return fail(L"a handle used once, found " + KyDbHandle(h).toString() +
                    L" already used by object " + std::to_wstring(stub->loadIndex));
      stub->obj = pending.release();
      obj->setStubInternal(stub);
      order_.push_back(stub);
      classes_.push_back(obj->isA());
      stub->loadIndex = object_;
    } else if (k == 2) {
      std::string_view s;
      KyDbObjectId owner;
      if (fv.get_string().get(s) || !reference(s, owner, -1, "owner"))
        return fail(L"the owner's handle in hexadecimal");
      if (owner.stub() == stub) return fail(L"an owner other than the object itself");
      // A block read before its entities has them name it through its list's cell already.
      if (stub->owner.get() != owner.stub()) stub->owner = owner.stub();
    } else {
      od::array fields;
      if (fv.get_array().get(fields)) return fail(L"the fields as an array");
      if (filer_.begin(fields) != Zelv::eOk) {
        error_ = filer_.errorText();
        return false;
      }
      current_ = classes_.back();
      KyDbOpenAccess::beginLoad(obj);
      obj->dwgInFields(&filer_);
      KyDbOpenAccess::endLoad(obj);
      current_ = nullptr;
      if (filer_.filerStatus() != Zelv::eOk) {
        setError(filer_.positioned() ? filer_.errorText()
                                     : where(filer_.index() - 1, filer_.fieldName(), offset()) +
                                           L": " + filer_.errorText());
        return false;
      }
      if (!filer_.atEnd()) {
        filer_.setFieldName(nullptr);
        filer_.fail(L"the end of the fields of " + widen(className_) + L", found more");
        setError(filer_.errorText());
        return false;
      }
      collect(stub);
    }
    ++k;
  }
  if (k < 4) {
    return fail(L"the key \"" + widen(keys[k]) + L"\", found the end of the object");
  }
  return true;
}

std::wstring Reader::siteText(const RefSite& s) const {
  std::wstring t;
  if (s.object < 0) {
    t = L"roots";
    if (s.fieldName) t += L" (" + widen(s.fieldName) + L")";
  } else {
    KyDbStub* st = order_[static_cast<size_t>(s.object)];
    KyRxClass* c = st->obj ? st->obj->isA() : nullptr;
    t = L"object " + std::to_wstring(s.object) + L" (" + (c ? c->name() : L"?") + L" " +
        st->handle.toString() + L")";
    if (s.fieldName && s.field < 0) t += L", " + widen(s.fieldName);
    if (s.field >= 0) {
      t += L", field " + std::to_wstring(s.field);
      if (s.fieldName) t += L" (" + widen(s.fieldName) + L")";
    }
  }
  return t + L", byte " + std::to_wstring(s.offset);
}

// Every reference names an object of the file, of the kind its field asks for. The earliest
// reference that names nothing is reported, else the earliest that names the wrong kind. A fast
// reader only finds that one is wrong; the exact reader that reads the file again reports it.
bool Reader::checkReferences() {
  if (!exact_) {
    needsExact_ = wrongKind_.first != nullptr;
    for (const KyDbStub& s : db_->impl()->stubs)
      if (!s.obj) needsExact_ = true;
    for (const auto& [stub, site] : sites_)
      if (site.kind && !kinds_.names(classOf(stub), *site.kind)) needsExact_ = true;
    return !needsExact_;
  }
  for (const auto& [stub, site] : sites_)
    if (!stub->obj) {
      error_ = siteText(site) + L": expected a handle of an object in the file, found " +
               stub->handle.toString() + L", which names none";
      return false;
    }
  const std::pair<KyDbStub*, RefSite>* wrong = wrongKind_.first ? &wrongKind_ : nullptr;
  for (size_t i = 0; i < std::min(wrongKindAt_, sites_.size()); ++i) {
    const auto& [stub, site] = sites_[i];
    if (site.kind && !kinds_.names(classOf(stub), *site.kind)) {
      wrong = &sites_[i];
      break;
    }
  }
  if (!wrong) return true;
  const auto& [stub, site] = *wrong;
  error_ = siteText(site) + L": expected a handle of " + site.kind->what + L", found " +
           stub->handle.toString() + L", which names " + kydbi::describe(stub->obj);
  return false;
}

void Reader::collect(KyDbStub* s) {
  const ClassFacts facts = kinds_.facts(classOf(s));
  scratch_.clear();
  s->obj->getOwnedIds(scratch_);
  if (!scratch_.empty() || facts.container) holders_.push_back(s);
  if (facts.table) tables_.push_back(s);
}

// The last member of a container that is not of the kind the container holds.
KyDbStub* Reader::memberOfAnotherKind(const KyDbStub* s) {
  KyDbStub* bad = nullptr;
  auto want = [&](const KyDbObjectId& id, KyRxClass* kind) {
    if (!kinds_.is(classOf(id.stub()), kind)) bad = id.stub();
  };
  KyDbObjectId ext = s->obj->extensionDictionary();
  if (!ext.isNull()) want(ext, KyDbDictionary::desc());
  const KyRxClass* cls = classOf(s);
  if (kinds_.is(cls, KyDbBlockTableRecord::desc()))
    for (const KyDbObjectId& id :
         KyDbBlockRecordAccess::entities(static_cast<const KyDbBlockTableRecord*>(s->obj)))
      want(id, KyDbEntity::desc());
  if (kinds_.is(cls, KyDbBlockReference::desc()))
    for (const KyDbObjectId& id :
         static_cast<const KyDbBlockReference*>(s->obj)->attributeIds(true))
      want(id, KyDbAttribute::desc());
  return bad;
}

// Checked on the objects collect() noted while reading: every owner lists what it owns and only
// that, once; a container holds members of its kind; a symbol table's names are unique; ownership
// has no cycle. Another kind of container is one more case in ClassFacts and
// memberOfAnotherKind. Each list is walked once, and every object once; a fault found early in
// a walk waits for the faults that are reported before it.
bool Reader::checkGraph() {
  const KyDbStub* container = nullptr;  // the first container of a member of another kind
  KyDbStub* stray = nullptr;
  for (KyDbStub* s : holders_) {
    scratch_.clear();
    s->obj->getOwnedIds(scratch_);
    for (const KyDbObjectId& c : scratch_) {
      KyDbStub* cs = c.stub();
      if (cs->owner != s) {
        error_ = describeAt(s) +
                 L": expected the objects it holds to name it as their owner, found " +
                 describeAt(cs) + L" owned by " +
                 (cs->owner ? cs->owner->handle.toString() : std::wstring(L"nothing"));
        return false;
      }
      if (cs->listed) {
        error_ = describeAt(s) + L": expected to hold " + describeAt(cs) + L" once";
        return false;
      }
      cs->listed = true;
    }
    if (!container && (stray = memberOfAnotherKind(s))) container = s;
  }
  // Colours: 0 not seen, 1 on the walk in progress, 2 known to reach an unowned object.
  const KyDbStub* cycle = nullptr;
  std::vector<KyDbStub*> walk;
  for (KyDbStub* s : order_) {
    KyDbStub* owner = s->owner;
    if (owner && !s->listed) {
      error_ = describeAt(s) + L": expected its owner " + describeAt(owner) + L" to hold it";
      return false;
    }
    if (cycle || s->colour) continue;
    walk.clear();
    KyDbStub* p = s;
    while (p && p->colour == 0) {
      p->colour = 1;
      walk.push_back(p);
      p = p->owner;
    }
    if (p && p->colour == 1) cycle = p;
    for (KyDbStub* w : walk) w->colour = 2;
  }
  // What a container holds is of the kind it holds.
  if (container) {
    error_ = describeAt(container) + L": expected members of the kind it holds, found " +
             describeAt(stray);
    return false;
  }
  // Names in a symbol table are unique, as the table keeps them.
  for (KyDbStub* s : tables_) {
    auto* table = static_cast<const KyDbSymbolTable*>(s->obj);
    std::unordered_set<std::wstring> names;
    for (const KyDbObjectId& id : table->recordIds()) {
      auto* rec = kydbi::peekAs<KyDbSymbolTableRecord>(id);
      if (!rec || !table->acceptsRecord(rec)) {
        error_ =
            describeAt(s) + L": expected records of its own kind, found " + describeAt(id.stub());
        return false;
      }
      if (!names.insert(kyutUpper(rec->name())).second) {
        error_ = describeAt(s) + L": expected names used once, found \"" + rec->name() +
                 L"\" again in " + describeAt(id.stub());
        return false;
      }
    }
  }
  if (cycle) {
    error_ = describeAt(cycle) + L": expected an owner chain that ends, found an ownership cycle";
    return false;
  }
  return true;
}

bool Reader::checkRoots() {
  struct Want {
    KyRxClass* cls;
    const wchar_t* what;
  };
  const Want want[11] = {
      {KyDbBlockTable::desc(), L"a block table"},
      {KyDbLayerTable::desc(), L"a layer table"},
      {KyDbLinetypeTable::desc(), L"a linetype table"},
      {KyDbRegAppTable::desc(), L"an application table"},
      {KyDbDictionary::desc(), L"a dictionary"},
      {KyDbBlockTableRecord::desc(), L"a block table record"},
      {KyDbBlockTableRecord::desc(), L"a block table record"},
      {KyDbLayerTableRecord::desc(), L"a layer table record"},
      {KyDbLinetypeTableRecord::desc(), L"a linetype table record"},
      {KyDbLinetypeTableRecord::desc(), L"a linetype table record"},
      {KyDbLinetypeTableRecord::desc(), L"a linetype table record"},
  };
  for (int i = 0; i < 11; ++i) {
    KyDbObject* o = kydbi::peek(roots_[i]);
    if (!o || !want[i].cls || !o->isKindOf(want[i].cls)) {
      error_ = L"roots (" + widen(kRootNames[i]) + L"): expected " + want[i].what + L", found " +
               (o ? kydbi::describe(o) : std::wstring(L"a null handle"));
      return false;
    }
  }
  auto* ms = kydbi::peekAs<KyDbBlockTableRecord>(roots_[5]);
  auto* bt = kydbi::peekAs<KyDbBlockTable>(roots_[0]);
  if (!kydbi::sameNoCase(ms->name(), KyDb::kModelSpace) || !bt->has(roots_[5])) {
    error_ = L"roots (modelSpace): expected the block table's \"*Model_Space\", found " +
             kydbi::describe(ms);
    return false;
  }
  auto* ps = kydbi::peekAs<KyDbBlockTableRecord>(roots_[6]);
  if (!ps->isLayout() || ps == ms || !bt->has(roots_[6])) {
    error_ =
        L"roots (paperSpace): expected the block table's paper space, found " + kydbi::describe(ps);
    return false;
  }
  auto* lt = kydbi::peekAs<KyDbLayerTable>(roots_[1]);
  if (!lt->has(roots_[7])) {
    error_ = L"roots (clayer): expected a layer of the layer table";
    return false;
  }
  return true;
}

}  // namespace

namespace kydbi {

Zelv::ErrorStatus readDrawing(KyDbDatabase* into, const char* data, size_t n, std::wstring* err) {
  if (!data && n) return Zelv::eInvalidInput;
  // Buckets for as many handles as a drawing of entities of this size holds; the table grows past
  // them for a file of smaller objects.
  into->impl()->byHandle.reserve(n / kEntityBytes);
  fitParserTo(n);
  if (!data) data = "";
  // Most files are sound: they are read once, keeping only what the checks need. A file whose
  // references are wrong is read again by a reader that can say where.
  {
    Reader fast(into, data, n, false);
    Zelv::ErrorStatus es = fast.run(err);
    if (!fast.needsExact()) return es;
  }
  into->impl()->destroyObjects();
  Reader exact(into, data, n, true);
  return exact.run(err);
}

}  // namespace kydbi

void kydbHostReleaseIdleMemory() {
  releaseLargeParser();
}

size_t kydbHostReaderCapacity() {
  return sharedParser().capacity();
}
