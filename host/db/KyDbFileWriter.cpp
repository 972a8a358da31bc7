// Writing a drawing: one JSON document, one line per object, written by a small streaming
// writer through each object's own filing.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "db/KyDbFormat.h"
#include "db/KyDbInternal.h"

namespace {

class JsonOut {
 public:
  explicit JsonOut(std::string& s) : s_(s) {}
  void raw(const char* t) { s_ += t; }
  void raw(char c) { s_ += c; }
  void str(const std::wstring& w) {
    s_ += '"';
    size_t from = s_.size();
    kyutAppendUtf8(s_, w);
    // Escaping after the conversion keeps the common case (nothing to escape) one pass.
    bool plain = true;
    for (size_t i = from; i < s_.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c < 0x20 || c == '"' || c == '\\') {
        plain = false;
        break;
      }
    }
    if (!plain) {
      std::string body = s_.substr(from);
      s_.resize(from);
      for (unsigned char c : body) {
        if (c == '"' || c == '\\') {
          s_ += '\\';
          s_ += static_cast<char>(c);
        } else if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          s_ += "\\u00";
          s_ += hex[c >> 4];
          s_ += hex[c & 15];
        } else {
          s_ += static_cast<char>(c);
        }
      }
    }
    s_ += '"';
  }
  void str(const char* t) {
    s_ += '"';
    s_ += t;
    s_ += '"';
  }
  // Shortest text that reads back as the same double; non-finite values as named strings.
  void real(double v) {
    if (!std::isfinite(v)) {
      str(std::isnan(v) ? kydbfmt::kNaN : v > 0 ? kydbfmt::kInf : kydbfmt::kNegInf);
      return;
    }
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s_.append(buf, r.ptr);
  }
  void integer(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s_.append(buf, r.ptr);
  }
  void handle(KyDbHandle h) {
    s_ += '"';
    kyutAppendUtf8(s_, h.toString());
    s_ += '"';
  }

 private:
  std::string& s_;
};

// Writes each field as a one-key object whose key names its type.
class JsonOutFiler : public KyDbDwgFiler {
 public:
  JsonOutFiler(const KyDbDatabase* db, JsonOut& out) : db_(db), out_(out) {}
  KyDb::FilerType filerType() const override { return KyDb::kFileFiler; }
  KyDbDatabase* database() const override { return const_cast<KyDbDatabase*>(db_); }
  void begin() { first_ = true; }

  Zelv::ErrorStatus writeBool(bool v) override {
    open(kydbfmt::kBool);
    out_.raw(v ? "true" : "false");
    return close();
  }
  Zelv::ErrorStatus writeInt16(short v) override {
    open(kydbfmt::kInt16);
    out_.integer(v);
    return close();
  }
  Zelv::ErrorStatus writeInt32(std::int32_t v) override {
    open(kydbfmt::kInt32);
    out_.integer(v);
    return close();
  }
  Zelv::ErrorStatus writeDouble(double v) override {
    open(kydbfmt::kReal);
    out_.real(v);
    return close();
  }
  Zelv::ErrorStatus writeString(const std::wstring& v) override {
    open(kydbfmt::kString);
    out_.str(v);
    return close();
  }
  Zelv::ErrorStatus writePoint3d(const KyGePoint3d& v) override {
    open(kydbfmt::kPoint3d);
    triple(v.x, v.y, v.z);
    return close();
  }
  Zelv::ErrorStatus writePoint2d(const KyGePoint2d& v) override {
    open(kydbfmt::kPoint2d);
    out_.raw('[');
    out_.real(v.x);
    out_.raw(',');
    out_.real(v.y);
    out_.raw(']');
    return close();
  }
  Zelv::ErrorStatus writeVector3d(const KyGeVector3d& v) override {
    open(kydbfmt::kVector3d);
    triple(v.x, v.y, v.z);
    return close();
  }
  // A reference to something that is not written (erased, or of another database) is
  // written as null, so the file never names an object it does not hold.
  Zelv::ErrorStatus writeId(KyDbObjectId id) override {
    open(kydbfmt::kHandle);
    bool kept = !id.isNull() && id.database() == db_ && id.isValid() && !id.isEffectivelyErased();
    out_.handle(kept ? id.handle() : KyDbHandle());
    return close();
  }

  Zelv::ErrorStatus readBool(bool*) override { return refuse(); }
  Zelv::ErrorStatus readInt16(short*) override { return refuse(); }
  Zelv::ErrorStatus readInt32(std::int32_t*) override { return refuse(); }
  Zelv::ErrorStatus readDouble(double*) override { return refuse(); }
  Zelv::ErrorStatus readString(std::wstring*) override { return refuse(); }
  Zelv::ErrorStatus readPoint3d(KyGePoint3d*) override { return refuse(); }
  Zelv::ErrorStatus readPoint2d(KyGePoint2d*) override { return refuse(); }
  Zelv::ErrorStatus readVector3d(KyGeVector3d*) override { return refuse(); }
  Zelv::ErrorStatus readId(KyDbObjectId*) override { return refuse(); }

 private:
  void open(const char* tag) {
    if (!first_) out_.raw(',');
    first_ = false;
    out_.raw("{\"");
    out_.raw(tag);
    out_.raw("\":");
  }
  Zelv::ErrorStatus close() {
    out_.raw('}');
    return status_;
  }
  void triple(double a, double b, double c) {
    out_.raw('[');
    out_.real(a);
    out_.raw(',');
    out_.real(b);
    out_.raw(',');
    out_.real(c);
    out_.raw(']');
  }
  Zelv::ErrorStatus refuse() {
    setError(Zelv::eFilerError, L"a file writer does not read");
    return status_;
  }
  const KyDbDatabase* db_;
  JsonOut& out_;
  bool first_ = true;
};

void headerValue(JsonOut& out, const KyHostValue& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, short>) {
          out.str(kydbfmt::kInt16);
          out.raw(':');
          out.integer(x);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          out.str(kydbfmt::kInt32);
          out.raw(':');
          out.integer(x);
        } else if constexpr (std::is_same_v<T, double>) {
          out.str(kydbfmt::kReal);
          out.raw(':');
          out.real(x);
        } else if constexpr (std::is_same_v<T, std::wstring>) {
          out.str(kydbfmt::kString);
          out.raw(':');
          out.str(x);
        } else if constexpr (std::is_same_v<T, KyGePoint3d>) {
          out.str(kydbfmt::kPoint3d);
          out.raw(":[");
          out.real(x.x);
          out.raw(',');
          out.real(x.y);
          out.raw(',');
          out.real(x.z);
          out.raw(']');
        }
      },
      v);
}

}  // namespace

namespace kydbi {

Zelv::ErrorStatus writeDrawing(const KyDbDatabase* db, std::string& text, std::wstring* err) {
  text.clear();
  KyDbDatabase::Impl* im = db->impl();
  for (const KyDbStub& s : im->stubs)
    if (s.obj && s.obj->isWriteEnabled() && KyDbOpenAccess::isOpen(s.obj)) {
      if (err) *err = L"cannot write the drawing while " + describe(s.obj) + L" is open for write";
      return Zelv::eInvalidOpenState;
    }
  JsonOut out(text);
  out.raw("{\"format\":{\"name\":");
  out.str(kydbfmt::kFormatName);
  out.raw(",\"version\":");
  out.integer(kydbfmt::kFormatVersion);
  out.raw("},\n\"handseed\":");
  out.handle(KyDbHandle(im->seed));
  out.raw(",\n\"roots\":{");
  const std::pair<const char*, KyDbObjectId> roots[] = {
      {"blockTable", im->blockTable},
      {"layerTable", im->layerTable},
      {"linetypeTable", im->linetypeTable},
      {"regAppTable", im->regAppTable},
      {"namedObjects", im->nod},
      {"modelSpace", im->modelSpace},
      {"paperSpace", im->paperSpace},
      {"clayer", im->clayer},
      {"byLayer", im->ltByLayer},
      {"byBlock", im->ltByBlock},
      {"continuous", im->ltContinuous},
  };
  bool first = true;
  for (const auto& [name, id] : roots) {
    if (!first) out.raw(',');
    first = false;
    out.str(name);
    out.raw(':');
    out.handle(id.isValid() && !id.isEffectivelyErased() ? id.handle() : KyDbHandle());
  }
  out.raw("},\n\"header\":[");
  first = true;
  for (const auto& [name, value] : im->header) {
    out.raw(first ? "\n{\"name\":" : ",\n{\"name\":");
    first = false;
    out.str(name);
    out.raw(',');
    headerValue(out, value);
    out.raw('}');
  }
  out.raw("],\n\"objects\":[");
  // Handle order, so that the same content always gives the same text.
  std::vector<const KyDbStub*> live;
  live.reserve(im->stubs.size());
  for (const KyDbStub& s : im->stubs)
    if (s.obj && !KyDbObjectId(const_cast<KyDbStub*>(&s)).isEffectivelyErased()) live.push_back(&s);
  std::sort(live.begin(), live.end(),
            [](const KyDbStub* a, const KyDbStub* b) { return a->handle < b->handle; });
  // A file is written only when it will read back: every owner holds what names it as owner.
  std::unordered_map<const KyDbStub*, const KyDbStub*> heldBy;
  std::vector<KyDbObjectId> owned;
  for (const KyDbStub* s : live) {
    owned.clear();
    s->obj->getOwnedIds(owned);
    for (const KyDbObjectId& c : owned) {
      if (c.isEffectivelyErased() || !c.isValid()) continue;
      if (c.stub()->owner != s || !heldBy.emplace(c.stub(), s).second) {
        if (err)
          *err = L"cannot write the drawing: " + describe(s->obj) + L" holds " + describe(c) +
                 L", which is owned by " + describe(KyDbObjectId(c.stub()->owner));
        text.clear();
        return Zelv::eInvalidInput;
      }
    }
  }
  for (const KyDbStub* s : live)
    if (s->owner && s->owner->obj && !heldBy.count(s)) {
      if (err)
        *err = L"cannot write the drawing: " + describe(KyDbObjectId(s->owner)) +
               L" does not hold " + describe(s->obj) + L", which it owns";
      text.clear();
      return Zelv::eInvalidInput;
    }
  JsonOutFiler filer(db, out);
  first = true;
  for (const KyDbStub* s : live) {
    out.raw(first ? "\n{\"class\":" : ",\n{\"class\":");
    first = false;
    KyRxClass* cls = s->obj->isA();
    out.str(cls ? cls->name() : L"");
    out.raw(",\"handle\":");
    out.handle(s->handle);
    out.raw(",\"owner\":");
    out.handle(s->owner && s->owner->obj ? s->owner->handle : KyDbHandle());
    out.raw(",\"fields\":[");
    filer.begin();
    s->obj->dwgOutFields(&filer);
    out.raw("]}");
    if (filer.filerStatus() != Zelv::eOk) {
      if (err) *err = describe(s->obj) + L": " + filer.errorText();
      text.clear();
      return filer.filerStatus();
    }
  }
  out.raw("\n]}\n");
  return Zelv::eOk;
}

}  // namespace kydbi
