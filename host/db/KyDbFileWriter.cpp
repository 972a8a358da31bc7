// Writing a drawing: one JSON document, one line per object, written by a small streaming
// writer through each object's own filing; and saving it beside its target.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
    s_.append(buf, static_cast<size_t>(r.ptr - buf));
  }
  void integer(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s_.append(buf, static_cast<size_t>(r.ptr - buf));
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

// Where the text goes as it grows: a save's file takes it in chunks, so that a save holds one
// chunk of the text at a time, whatever the drawing's size. Without a sink the caller's string
// takes all of it.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Takes the text so far; the writer goes on with an empty buffer when it returns true.
  virtual bool take(std::string& text) = 0;
};

constexpr size_t kChunkBytes = 1 << 18;

// A file is written only when it will read back: nothing is open for write, and every owner
// holds what names it as owner. The objects to write come back in handle order, so that the
// same content always gives the same text.
Zelv::ErrorStatus checkWritable(const KyDbDatabase* db, std::vector<const KyDbStub*>& live,
                                std::wstring* err) {
  KyDbDatabase::Impl* im = db->impl();
  for (const KyDbStub& s : im->stubs)
    if (s.obj && s.obj->isWriteEnabled() && KyDbOpenAccess::isOpen(s.obj)) {
      if (err)
        *err = L"cannot write the drawing while " + kydbi::describe(s.obj) + L" is open for write";
      return Zelv::eInvalidOpenState;
    }
  live.reserve(im->stubs.size());
  for (const KyDbStub& s : im->stubs)
    if (s.obj && !KyDbObjectId(const_cast<KyDbStub*>(&s)).isEffectivelyErased()) live.push_back(&s);
  std::sort(live.begin(), live.end(),
            [](const KyDbStub* a, const KyDbStub* b) { return a->handle < b->handle; });
  std::unordered_map<const KyDbStub*, const KyDbStub*> heldBy;
  std::vector<KyDbObjectId> owned;
  for (const KyDbStub* s : live) {
    owned.clear();
    s->obj->getOwnedIds(owned);
    for (const KyDbObjectId& c : owned) {
      if (c.isEffectivelyErased() || !c.isValid()) continue;
      if (c.stub()->owner != s || !heldBy.emplace(c.stub(), s).second) {
        if (err)
          *err = L"cannot write the drawing: " + kydbi::describe(s->obj) + L" holds " +
                 kydbi::describe(c) + L", which is owned by " +
                 kydbi::describe(KyDbObjectId(c.stub()->owner));
        return Zelv::eInvalidInput;
      }
    }
  }
  for (const KyDbStub* s : live)
    if (s->owner && s->owner->obj && !heldBy.count(s)) {
      if (err)
        *err = L"cannot write the drawing: " + kydbi::describe(KyDbObjectId(s->owner)) +
               L" does not hold " + kydbi::describe(s->obj) + L", which it owns";
      return Zelv::eInvalidInput;
    }
  return Zelv::eOk;
}

// Writes the checked objects into text, handing it to the sink (when there is one) whenever a
// chunk is full and at the end. A sink that refuses stops the writing (eFileAccessErr).
Zelv::ErrorStatus emit(const KyDbDatabase* db, const std::vector<const KyDbStub*>& live,
                       std::string& text, TextSink* sink, std::wstring* err) {
  KyDbDatabase::Impl* im = db->impl();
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
      if (err) *err = kydbi::describe(s->obj) + L": " + filer.errorText();
      return filer.filerStatus();
    }
    if (sink && text.size() >= kChunkBytes && !sink->take(text)) return Zelv::eFileAccessErr;
  }
  out.raw("\n]}\n");
  if (sink && !sink->take(text)) return Zelv::eFileAccessErr;
  return Zelv::eOk;
}

// A file descriptor that the sink writes the chunks to.
class FileSink : public TextSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  bool take(std::string& text) override {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t w = ::write(fd_, text.data() + done, text.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failed_ = true;
        return false;
      }
      done += static_cast<size_t>(w);
    }
    text.clear();
    return true;
  }
  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// The process a temporary name stands for: the digits after the target's name and ".tmp", as a
// save names its file; 0 for a name that only resembles one.
pid_t leftoverPid(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size());
  if (digits.size() > 10 || digits[0] == '0') return 0;
  long long v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v <= INT_MAX ? static_cast<pid_t>(v) : 0;
}

bool processAlive(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

std::string temporaryName(const std::string& target, pid_t pid) {
  return target + ".tmp" + std::to_string(pid);
}

// A save that was killed leaves its temporary file beside the target, named after the target
// and the saving process. The next save of that target removes such files of processes that are
// gone: only regular files of this user whose name is exactly the target's, ".tmp" and a process
// number, and whose process does not run (a process that runs but is not ours counts as
// running). The target, a save in progress and any other file are left alone.
void removeSaveLeftovers(const std::string& target) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string prefix =
      temporaryName(slash == std::string::npos ? target : target.substr(slash + 1), 0);
  prefix.pop_back();  // the name up to the process number
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const pid_t self = ::getpid();
  const uid_t user = ::geteuid();
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    pid_t pid = leftoverPid(name, prefix);
    if (pid <= 0 || pid == self || processAlive(pid)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != user) continue;
    ::unlinkat(::dirfd(d), name.c_str(), 0);
  }
  ::closedir(d);
}

}  // namespace

namespace kydbi {

Zelv::ErrorStatus writeDrawing(const KyDbDatabase* db, std::string& text, std::wstring* err) {
  text.clear();
  std::vector<const KyDbStub*> live;
  Zelv::ErrorStatus es = checkWritable(db, live, err);
  if (es == Zelv::eOk) es = emit(db, live, text, nullptr, err);
  if (es != Zelv::eOk) text.clear();
  return es;
}

Zelv::ErrorStatus saveDrawing(const KyDbDatabase* db, const std::string& target,
                              const std::wstring& shown, std::wstring* err) {
  std::vector<const KyDbStub*> live;
  if (Zelv::ErrorStatus es = checkWritable(db, live, err); es != Zelv::eOk) return es;
  removeSaveLeftovers(target);
  // Written beside the target and renamed over it only when complete and on disk. The name is
  // this process's own: whatever stands there is a leftover, and the file is made afresh rather
  // than written through it (a link there would otherwise carry the drawing elsewhere).
  std::string tmp = temporaryName(target, ::getpid());
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (err) *err = L"cannot write beside " + shown;
    return Zelv::eFileAccessErr;
  }
  // The file replaces the drawing, so it takes the drawing's permissions: a private drawing
  // made readable by others by a save would be a leak.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    (void)::fchmod(fd, existing.st_mode & 0777);
  std::string text;
  text.reserve(kChunkBytes + (kChunkBytes >> 2));
  FileSink sink(fd);
  Zelv::ErrorStatus es = emit(db, live, text, &sink, err);
  bool ok = es == Zelv::eOk && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), target.c_str()) == 0) return Zelv::eOk;
  ::unlink(tmp.c_str());
  // An object that cannot be filed says so; anything else is the file's.
  if (es != Zelv::eOk && !sink.failed()) return es;
  if (err) *err = L"cannot write " + shown;
  return Zelv::eFileAccessErr;
}

}  // namespace kydbi
