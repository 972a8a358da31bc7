// The shared test fixture.
#include "host_session.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "drawing.h"
#include "ky/kyres.h"
#include "ky/kyrx.h"
#include "kyhost/kyhostui.h"

// Carries a test through the life of a host: set the module path, start the host, open a new
// document, and quit at the end or in the middle for a restart. The invariant listener is made
// after the document and dropped before the host quits. The other methods type commands and read
// the transcript, diagnostics and event log from the host's shared objects, so a mark must be
// taken before the action whose output is wanted.
void HostSession::SetUp() {
  options_.modulePath = {KY_TEST_BIN_DIR};
  startHost();
}

void HostSession::startHost() {
  FreshHost::SetUp();
  ASSERT_NE(kyDocManagerPtr(), nullptr);
  ASSERT_NE(kyDocManagerPtr()->newDocument(), nullptr);
  // The flag is read here, at SetUp and at each restart, so a test has to clear it before SetUp
  // runs.
  if (checkInvariant_) invariant_ = std::make_unique<kytest::InvariantListener>();
}

void HostSession::restartHost() {
  // The listener goes before the host it listens to. FreshHost::TearDown is not used here, so that
  // a leftover diagnostic is reported as coming from before the restart.
  invariant_.reset();
  kyHostQuit();
  expectNoDiagnostics("diagnostics left before the restart");
  startHost();
}

KyApDocument* HostSession::openDrawing(const std::wstring& path) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d = m ? m->openDocument(path.c_str()) : nullptr;
  // The listener stays the same when the document changes, so it is rearmed after a successful
  // open.
  if (d && invariant_) invariant_->rearm();
  return d;
}

HostSession::HostSession() = default;
// Defined here because the header merely forward-declares ScratchDir, and unique_ptr needs the
// complete type to delete it.
HostSession::~HostSession() = default;

const kytest::ScratchDir& HostSession::scratch() {
  if (!scratch_) scratch_ = std::make_unique<kytest::ScratchDir>("zelv-session");
  return *scratch_;
}

KyApDocument* HostSession::openFixture(const std::string& relative) {
  namespace fs = std::filesystem;
  // The copy keeps the bare file name: "host/data/sample.dwg" becomes "sample.dwg" in the scratch
  // folder. Fixtures of the same name share that path, and the later copy replaces the earlier.
  const fs::path copy = scratch().file(fs::path(relative).filename().string());
  std::error_code ec;
  fs::copy_file(kytest::testFile(relative), copy, fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << relative << ": " << ec.message();
  KyApDocument* d = ec ? nullptr : openDrawing(kyutFromUtf8(copy.string()));
  EXPECT_NE(d, nullptr) << relative;
  return d;
}

void HostSession::TearDown() {
  // scratch_ is not reset here; it goes with the fixture object, after the host has quit.
  invariant_.reset();
  FreshHost::TearDown();
}

void HostSession::type(const std::wstring& text) {
  kyedHostType(doc(), text.c_str());
  kyedHostRunUntilIdle();
}

std::wstring HostSession::transcript() const {
  return KyHostTranscript::get().text();
}

size_t HostSession::mark() const {
  return KyHostTranscript::get().mark();
}

std::wstring HostSession::since(size_t m) const {
  return KyHostTranscript::get().since(m);
}

bool HostSession::loadModule() {
  return kyrxLoadModule(L"KyAuthEnviron.kyx", false);
}

KyApDocument* HostSession::doc() const {
  KyApDocManager* m = kyDocManagerPtr();
  return m ? m->curDocument() : nullptr;
}

KyDbDatabase* HostSession::db() const {
  KyApDocument* d = doc();
  return d ? d->database() : nullptr;
}

// Read straight from the file, so the answer does not depend on the resource handle the code
// under test has pushed.
std::wstring HostSession::res(unsigned id) const {
  std::string path = std::string(KY_TEST_BIN_DIR) + "/KyAuthEnvironRes.dll";
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return {};
  std::wstring text;
  if (auto fn = reinterpret_cast<KyResTableFn>(dlsym(h, KY_RESOURCE_TABLE_SYMBOL))) {
    const KyResTable* t = fn();
    const KyResString* end = t->strings + t->stringCount;
    // The binary search needs the table sorted by id. It finds the first id not below the wanted
    // one, so the match is checked next.
    const KyResString* s = std::lower_bound(
        t->strings, end, id, [](const KyResString& e, unsigned v) { return e.id < v; });
    // The text is copied while the module is loaded, since dlclose may unmap the table.
    if (s != end && s->id == id && s->text) text = s->text;
  }
  dlclose(h);
  return text;
}

void HostSession::expectDialog(const std::wstring& name, int answer) {
  KyHostUi::get().expect(name, answer);
}

std::vector<KyHostDiagnostic> HostSession::takeDiagnostics(KyDiag::Kind kind) {
  return KyHostDiagnostics::get().take(kind);
}

std::vector<std::wstring> HostSession::eventsSince(size_t m) const {
  return KyHostEventLog::get().since(m);
}
