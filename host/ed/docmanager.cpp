// Documents, the document manager, document locks and the input-point manager.
#include <algorithm>

#include "ed/edstate.h"
#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "ky/kyed.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyresstack.h"
#include "kyhost/kytranscript.h"
#include "kyhost/kyedstream.h"

namespace {

// Registers a pointer once. Null is refused with eNullObjectPointer before the list is touched,
// and a refusal by kyedListAdd is reported as eDuplicateKey, so a second registration of the same
// object changes nothing.
template <class T>
Zelv::ErrorStatus addTo(std::vector<T*>& v, T* p) {
  if (!p) return Zelv::eNullObjectPointer;
  return kyedListAdd(v, p) ? Zelv::eOk : Zelv::eDuplicateKey;
}

template <class T>
Zelv::ErrorStatus removeFrom(std::vector<T*>& v, T* p) {
  return kyedListRemove(v, p) ? Zelv::eOk : Zelv::eKeyNotFound;
}

// Set by KyApDocManagerReactor::veto during a documentLockModeChanged notification.
bool gVetoed = false;

// Keeps what follows the last forward slash: "plans/house.dwg" gives "house.dwg", a path without a
// slash comes back whole, and one ending in a slash gives an empty string.
std::wstring baseName(const std::wstring& path) {
  size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- Input-point manager -------------------------------------------------------------------

Zelv::ErrorStatus KyEdInputPointManager::addPointMonitor(KyEdInputPointMonitor* m) {
  return addTo(monitors_, m);
}
Zelv::ErrorStatus KyEdInputPointManager::removePointMonitor(KyEdInputPointMonitor* m) {
  return removeFrom(monitors_, m);
}
Zelv::ErrorStatus KyEdInputPointManager::addInputContextReactor(KyEdInputContextReactor* r) {
  return addTo(reactors_, r);
}
Zelv::ErrorStatus KyEdInputPointManager::removeInputContextReactor(KyEdInputContextReactor* r) {
  return removeFrom(reactors_, r);
}
Zelv::ErrorStatus KyEdInputPointManager::addSubSelectFilter(KyEdSubSelectFilter* f) {
  return addTo(filters_, f);
}
Zelv::ErrorStatus KyEdInputPointManager::removeSubSelectFilter(KyEdSubSelectFilter* f) {
  return removeFrom(filters_, f);
}

// Reactors receive an empty string instead of a null prompt, so they can use the text without a
// check.
void KyEdFire::beginDragSequence(KyEdInputPointManager& m, const wchar_t* prompt) {
  kyHostEvent(L"beginDragSequence");
  kyedCallEachListed(
      m.inputContextReactors(), L"beginDragSequence",
      [&](KyEdInputContextReactor* r) { r->beginDragSequence(prompt ? prompt : L""); });
}

void KyEdFire::endDragSequence(KyEdInputPointManager& m, int status, const KyGePoint3d& pickPoint) {
  kyHostEvent(L"endDragSequence " + std::to_wstring(status));
  kyedCallEachListed(m.inputContextReactors(), L"endDragSequence",
                     [&](KyEdInputContextReactor* r) { r->endDragSequence(status, pickPoint); });
}

// ---- Documents -------------------------------------------------------------------------------

// Flag 4 of the block-edit mode: an object of the drawing changed while the block editor is on,
// by a write that undo records (the editor's own temporary records are written with recording
// off and do not count). Only the module clears the flag.
struct BlockModifiedWatch : KyDbDatabaseReactor {
  // Must be set before the watch is added to a database, because mark dereferences it without a
  // check. The document's constructor does this, ahead of attach.
  KyApDocument* doc = nullptr;
  // Adds kModified with OR, so the other mode bits survive and repeated writes change nothing
  // more. A database without an undo controller counts as recording, so its writes set the flag
  // too.
  void mark(const KyDbDatabase* db) {
    KyDbUndoController* undo = db ? kydbHostUndoController(db) : nullptr;
    if (doc->windowConfiguration() && (!undo || undo->isRecording()))
      doc->setBlockEditMode(doc->blockEditMode() | KyEdBlockEditMode::kModified);
  }
  void objectAppended(const KyDbDatabase* db, const KyDbObject*) override { mark(db); }
  void objectModified(const KyDbDatabase* db, const KyDbObject*) override { mark(db); }
  void objectErased(const KyDbDatabase* db, const KyDbObject*, bool) override { mark(db); }
};

// The private state of one document. It owns the database, the input stream and the frame, which
// the document's destructor frees. The watch is a member here, so it has to be taken off the
// database before this object goes.
struct KyApDocument::Impl {
  KyDbDatabase* db = nullptr;
  std::wstring title;
  std::wstring path;  // the file it was opened from
  // The command name is kept by value because unlockDocument reports it again long after the
  // caller's string may be gone.
  struct Lock {
    int mode;
    std::wstring global;
  };
  // A stack: lockDocument pushes at the back, unlockDocument pops from the back, and the last
  // entry is the mode in force.
  std::vector<Lock> locks;
  KyEdInputPointManager ipm;
  KyEdInputStream* stream = nullptr;
  int blockEditMode = 0;
  void* ownerData = nullptr;
  bool windowConfiguration = false;
  View view;
  // Set once when closeDocument starts and never cleared. It stops a reactor from closing the
  // document a second time or activating it while it is going away.
  bool closing = false;
  // Holds the text behind the pointer that fileName returns.
  mutable std::wstring fileNameCache;
  BlockModifiedWatch watch;
  KyEdDocFrame* frame = nullptr;
  // Takes ownership of the database and starts watching it. Call it once for each document: a
  // second call would drop the first database without freeing it or removing the watch.
  void attach(KyDbDatabase* database) {
    db = database;
    db->addReactor(&watch);
  }
};

KY_RX_DEFINE_MEMBERS(KyApDocument)

KyApDocument::KyApDocument() : impl_(new Impl) {
  impl_->stream = new KyEdInputStream(this);
  impl_->watch.doc = this;
  impl_->frame = kyedNewDocFrame(this);
}

// The stream and the frame go first, while the document's state and database still exist. The
// watch is then unregistered before the database and the Impl that contains it are freed. The
// database is null if attach was never called.
KyApDocument::~KyApDocument() {
  delete impl_->stream;
  kyedDeleteDocFrame(impl_->frame);
  if (impl_->db) impl_->db->removeReactor(&impl_->watch);
  delete impl_->db;
  delete impl_;
}

KyDbDatabase* KyApDocument::database() const {
  return impl_->db;
}

// Prefers the database's own file name, then the path the drawing was opened from, then the title.
// A new drawing whose database has no name therefore reports something like "Drawing1". The
// pointer is good until the next call on this document or its deletion, so copy the text to keep
// it.
const wchar_t* KyApDocument::fileName() const {
  const wchar_t* saved = impl_->db ? impl_->db->filename() : nullptr;
  impl_->fileNameCache =
      (saved && *saved) ? saved : (impl_->path.empty() ? impl_->title : impl_->path);
  return impl_->fileNameCache.c_str();
}

const wchar_t* KyApDocument::docTitle() const {
  return impl_->title.c_str();
}

// Reports the innermost lock, not the strongest one: after kWrite and then a nested kAutoWrite the
// result is kAutoWrite, until that lock is released.
int KyApDocument::lockMode() const {
  return impl_->locks.empty() ? KyAp::kNone : impl_->locks.back().mode;
}

int KyApDocument::myLockMode() const {
  return lockMode();
}

// Looks for an active command that belongs to this document. Commands running in other documents
// do not count, and without an editor state the answer is true.
bool KyApDocument::isQuiescent() const {
  if (KyEdState* s = kyedState())
    for (const KyEdActiveCommand& a : s->active)
      if (a.doc == this) return false;
  return true;
}

KyEdInputPointManager* KyApDocument::inputPointManager() {
  return &impl_->ipm;
}

KyEdInputStream* kyedHostInputStream(KyApDocument* doc) {
  return doc ? doc->impl()->stream : nullptr;
}

int KyApDocument::blockEditMode() const {
  return impl_->blockEditMode;
}

// Replaces the whole value. A caller that wants to keep kModified or other bits has to merge them
// in first, as BlockModifiedWatch does.
void KyApDocument::setBlockEditMode(int mode) {
  impl_->blockEditMode = mode;
}

void* KyApDocument::ownerControlData() const {
  return impl_->ownerData;
}

bool KyApDocument::windowConfiguration() const {
  return impl_->windowConfiguration;
}

const KyApDocument::View& KyApDocument::view() const {
  return impl_->view;
}

// Stores the height unchecked and then tells the frame, which therefore finds the new value. Range
// checks are up to the caller, as in kyedHostSetView.
void kyedDocSetViewHeight(KyApDocument* doc, double height) {
  doc->impl()->view.height = height;
  kyedDocFrameViewChanged(doc);
}

void kyedDocSetView(KyApDocument* doc, const KyApDocument::View& view) {
  doc->impl()->view = view;
  kyedDocFrameViewChanged(doc);
}

// Checks the manager's list before touching the document, so a pointer to a closed one gives null.
// The same holds during documentCreateStarted, when the new document is not listed yet.
KyEdDocFrame* kyedDocFrame(const KyApDocument* doc) {
  return kyedDocumentAlive(doc) ? doc->impl()->frame : nullptr;
}

// A document that is not in the manager's list counts as closing, which lets callers test a
// pointer they have held across notifications.
bool kyedDocClosing(const KyApDocument* doc) {
  return !kyedDocumentAlive(doc) || doc->impl()->closing;
}

// ---- Document manager ------------------------------------------------------------------------

void KyApDocManagerReactor::veto() {
  // The call carries no document or lock, so the answer goes into a shared flag that lockDocument
  // reads once its reactors have run.
  gVetoed = true;
}

// Documents are owned here and stay in creation order, which closeDocument uses to pick a
// successor. The current document is either null or one of those listed.
struct KyApDocManager::Impl {
  std::vector<KyApDocument*> docs;
  KyApDocument* cur = nullptr;
  std::vector<KyApDocManagerReactor*> reactors;
  // Counts up for each unnamed drawing and never goes back, so closing "Drawing1" does not free
  // its name for the next one.
  int untitled = 0;

  // Compares pointers only, so it can be asked about a document that has been deleted. Methods
  // here repeat this test after notifications because a reactor may have closed the document.
  bool known(const KyApDocument* d) const { return d && kyedListHas(docs, d); }

  // Reports the event first and calls the reactors afterwards, so events raised by a reactor
  // follow the one that caused them. With a detail the line reads like "documentActivated
  // Drawing1"; without one it is the bare name.
  template <class F>
  void fire(const wchar_t* what, const std::wstring& detail, F&& f) {
    kyHostEvent(detail.empty() ? std::wstring(what) : std::wstring(what) + L" " + detail);
    kyedCallEachListed(reactors, what, f);
  }
};

KY_RX_DEFINE_MEMBERS(KyApDocManager)

KyApDocManager::KyApDocManager() : impl_(new Impl) {}

KyApDocManager::~KyApDocManager() {
  // Documents are closed (with their notifications) before the manager goes; what is left here
  // is freed silently.
  for (KyApDocument* d : impl_->docs) delete d;
  delete impl_;
}

KyApDocument* KyApDocManager::curDocument() const {
  return impl_->cur;
}

KyApDocument* KyApDocManager::mdiActiveDocument() const {
  return impl_->cur;
}

// Null is turned away first; a database that belongs to no open document also gives null.
KyApDocument* KyApDocManager::document(const KyDbDatabase* db) const {
  if (!db) return nullptr;
  for (KyApDocument* d : impl_->docs)
    if (d->database() == db) return d;
  return nullptr;
}

// Returns a copy, so a caller may open or close documents while looping over it. The pointers in
// it can go stale, which kyedDocumentAlive can tell.
std::vector<KyApDocument*> KyApDocManager::documents() const {
  return impl_->docs;
}

int KyApDocManager::documentCount() const {
  return static_cast<int>(impl_->docs.size());
}

// Pushes a lock and then asks the reactors. The new mode is already in force during
// documentLockModeChanged, and a veto there takes it off again and yields eLockViolation. Each eOk
// must be matched by one unlockDocument. An unlisted document, or a mode other than the three
// tested, gives eInvalidInput before any notification.
Zelv::ErrorStatus KyApDocManager::lockDocument(KyApDocument* doc, int mode,
                                               const wchar_t* globalCmdName,
                                               const wchar_t* localCmdName, bool prompt) {
  if (!impl_->known(doc)) return Zelv::eInvalidInput;
  if (mode != KyAp::kAutoWrite && mode != KyAp::kNotLocked && mode != KyAp::kWrite)
    return Zelv::eInvalidInput;
  const wchar_t* g = globalCmdName ? globalCmdName : L"";
  int before = doc->lockMode();
  std::wstring detail = std::wstring(doc->docTitle()) + L" " + std::to_wstring(mode) + L" " + g;
  impl_->fire(L"documentLockModeWillChange", detail, [&](KyApDocManagerReactor* r) {
    r->documentLockModeWillChange(doc, before, mode, before, g);
  });
  if (!impl_->known(doc)) return Zelv::eInvalidInput;  // a reactor closed it
  doc->impl()->locks.push_back({mode, g});
  // A reactor may itself lock a document, so the flag of an enclosing notification is saved here
  // and restored below. Clearing it also means that only a veto raised during
  // documentLockModeChanged counts for this lock.
  bool outerVeto = gVetoed;
  gVetoed = false;
  impl_->fire(L"documentLockModeChanged", detail, [&](KyApDocManagerReactor* r) {
    r->documentLockModeChanged(doc, before, mode, mode, g);
  });
  bool vetoed = gVetoed;
  gVetoed = outerVeto;
  if (!vetoed) return Zelv::eOk;
  if (impl_->known(doc) && !doc->impl()->locks.empty()) doc->impl()->locks.pop_back();
  impl_->fire(L"documentLockModeChangeVetoed", std::wstring(doc->docTitle()) + L" " + g,
              [&](KyApDocManagerReactor* r) { r->documentLockModeChangeVetoed(doc, g); });
  return Zelv::eLockViolation;
}

// Releases the innermost lock, whoever took it, so locks have to be released in reverse order.
// Without a lock the result is eNotApplicable and no reactor is called.
Zelv::ErrorStatus KyApDocManager::unlockDocument(KyApDocument* doc) {
  if (!impl_->known(doc)) return Zelv::eInvalidInput;
  auto& locks = doc->impl()->locks;
  if (locks.empty()) return Zelv::eNotApplicable;
  int before = locks.back().mode;
  // Copied because the entry is popped before the last notification uses the name.
  std::wstring g = locks.back().global;
  // The mode that comes back into force: with kWrite below kAutoWrite it is kWrite, and with a
  // single lock it is kNone.
  int after = locks.size() > 1 ? locks[locks.size() - 2].mode : KyAp::kNone;
  std::wstring detail = std::wstring(doc->docTitle()) + L" " + std::to_wstring(after) + L" " + g;
  impl_->fire(L"documentLockModeWillChange", detail, [&](KyApDocManagerReactor* r) {
    r->documentLockModeWillChange(doc, before, after, before, g.c_str());
  });
  if (!impl_->known(doc)) return Zelv::eOk;  // closed by a reactor: its locks went with it
  doc->impl()->locks.pop_back();
  // A release cannot be refused: a veto here is dropped.
  bool outerVeto = gVetoed;
  impl_->fire(L"documentLockModeChanged", detail, [&](KyApDocManagerReactor* r) {
    r->documentLockModeChanged(doc, before, after, after, g.c_str());
  });
  gVetoed = outerVeto;
  return Zelv::eOk;
}

// The text is queued before any activation, so it stays queued even when the activation fails and
// its error is returned.
Zelv::ErrorStatus KyApDocManager::sendStringToExecute(KyApDocument* doc, const wchar_t* str,
                                                      bool activate, bool wrapUpInactiveDoc,
                                                      bool echoString) {
  if (!impl_->known(doc) || !str) return Zelv::eInvalidInput;
  kyedHostInputStream(doc)->queueString(str, echoString, 2);
  if (activate && doc != impl_->cur) return activateDocument(doc);
  return Zelv::eOk;
}

// The old document stays current through the first two notifications; the switch happens before
// documentBecameCurrent. Activating the current document succeeds without notifications, and one
// being closed is refused.
Zelv::ErrorStatus KyApDocManager::activateDocument(KyApDocument* doc) {
  if (!impl_->known(doc) || doc->impl()->closing) return Zelv::eInvalidInput;
  if (doc == impl_->cur) return Zelv::eOk;
  KyApDocument* old = impl_->cur;
  if (old)
    impl_->fire(L"documentToBeDeactivated", old->docTitle(),
                [&](KyApDocManagerReactor* r) { r->documentToBeDeactivated(old); });
  if (!impl_->known(doc)) return Zelv::eInvalidInput;
  impl_->fire(L"documentToBeActivated", doc->docTitle(),
              [&](KyApDocManagerReactor* r) { r->documentToBeActivated(doc); });
  if (!impl_->known(doc)) return Zelv::eInvalidInput;
  // The current document and the working database change together, before reactors hear of it, so
  // that both already agree when documentBecameCurrent arrives.
  impl_->cur = doc;
  kydbHostApplicationServices()->setWorkingDatabase(doc->database());
  impl_->fire(L"documentBecameCurrent", doc->docTitle(),
              [&](KyApDocManagerReactor* r) { r->documentBecameCurrent(doc); });
  if (!impl_->known(doc)) return Zelv::eInvalidInput;
  impl_->fire(L"documentActivated", doc->docTitle(),
              [&](KyApDocManagerReactor* r) { r->documentActivated(doc); });
  return Zelv::eOk;
}

// Reactors still see a complete, listed document in documentToBeDestroyed. It is then unlisted and
// freed, and documentDestroyed passes only its name. If it was current, another document is
// activated at the end.
Zelv::ErrorStatus KyApDocManager::closeDocument(KyApDocument* doc) {
  if (!impl_->known(doc)) return Zelv::eInvalidInput;
  if (doc->impl()->closing) return Zelv::eOk;  // a reactor closing what is being closed
  doc->impl()->closing = true;
  impl_->fire(L"documentToBeDestroyed", doc->docTitle(),
              [&](KyApDocManagerReactor* r) { r->documentToBeDestroyed(doc); });
  auto& docs = impl_->docs;
  auto at = std::find(docs.begin(), docs.end(), doc);
  // Taken after the notification, since reactors may have opened or closed other documents and
  // moved this one.
  size_t index = static_cast<size_t>(at - docs.begin());
  docs.erase(at);
  bool wasCurrent = impl_->cur == doc;
  if (wasCurrent) {
    // Cleared before the delete so that neither the manager nor the host services point at freed
    // objects while the documentDestroyed reactors run.
    impl_->cur = nullptr;
    kydbHostApplicationServices()->setWorkingDatabase(nullptr);
  }
  // Copied now because the name is needed after the document is gone.
  std::wstring name = doc->fileName();
  delete doc;
  impl_->fire(L"documentDestroyed", name,
              [&](KyApDocManagerReactor* r) { r->documentDestroyed(name.c_str()); });
  // A documentDestroyed reactor may already have made another document current; that choice is
  // kept.
  if (wasCurrent && !impl_->cur) {
    // The next one in creation order, wrapping round, skipping documents being closed.
    for (size_t k = 0; k < docs.size(); ++k) {
      // After the erase, index names the follower. Closing B of A, B, C leaves A, C with index 1,
      // so C is next; closing C leaves A, B with index 2, and 2 % 2 gives A.
      KyApDocument* next = docs[(index + k) % docs.size()];
      if (!next->impl()->closing) {
        activateDocument(next);
        break;
      }
    }
  }
  return Zelv::eOk;
}

KyApDocument* KyApDocManager::newDocument(const wchar_t* name, void* ownerData) {
  if (kyHostOptions().sdi)
    while (!impl_->docs.empty()) closeDocument(impl_->docs.back());
  auto* doc = new KyApDocument;
  doc->impl()->attach(new KyDbDatabase(true));
  doc->impl()->title =
      (name && *name) ? std::wstring(name) : L"Drawing" + std::to_wstring(++impl_->untitled);
  doc->impl()->ownerData = ownerData;
  impl_->fire(L"documentCreateStarted", doc->docTitle(),
              [&](KyApDocManagerReactor* r) { r->documentCreateStarted(doc); });
  // Listed only after documentCreateStarted, so lookups and locks fail for the document during
  // that event and work from documentCreated on.
  impl_->docs.push_back(doc);
  impl_->fire(L"documentCreated", doc->docTitle(),
              [&](KyApDocManagerReactor* r) { r->documentCreated(doc); });
  if (impl_->known(doc)) activateDocument(doc);
  // Null means that a reactor closed the document during creation or activation; callers must
  // expect it even though nothing failed to load.
  return impl_->known(doc) ? doc : nullptr;
}

// Reads the file before anything else changes. On failure the database is freed, the message goes
// to the transcript and to errorText if given, and null is returned. On success the document takes
// over the database and follows the same steps as newDocument.
KyApDocument* KyApDocManager::openDocument(const wchar_t* path, void* ownerData,
                                           std::wstring* errorText) {
  std::wstring err;
  auto* db = new KyDbDatabase(false);
  Zelv::ErrorStatus es = (path && *path) ? db->readDwgFile(path, &err) : Zelv::eFileNotFound;
  if (es != Zelv::eOk) {
    delete db;
    if (err.empty()) err = L"no file name given";
    std::wstring msg = L"Cannot open \"" + std::wstring(path ? path : L"") + L"\": " + err;
    KyHostTranscript::get().add(impl_->cur, KyHostTranscript::kMessage, msg);
    if (errorText) *errorText = msg;
    return nullptr;
  }
  // Done only after a successful read, so a file that cannot be opened leaves the present
  // documents alone.
  if (kyHostOptions().sdi)
    while (!impl_->docs.empty()) closeDocument(impl_->docs.back());
  auto* doc = new KyApDocument;
  doc->impl()->attach(db);
  doc->impl()->path = path;
  doc->impl()->title = baseName(path);
  doc->impl()->ownerData = ownerData;
  impl_->fire(L"documentCreateStarted", doc->docTitle(),
              [&](KyApDocManagerReactor* r) { r->documentCreateStarted(doc); });
  impl_->docs.push_back(doc);
  impl_->fire(L"documentCreated", doc->docTitle(),
              [&](KyApDocManagerReactor* r) { r->documentCreated(doc); });
  if (!impl_->known(doc)) return nullptr;
  activateDocument(doc);
  // An edit interrupted in this drawing is recovered as soon as the drawing is open.
  using RecoverFn = int (*)();
  // Looked up by name at run time, so the step is skipped when the symbol is not found. It takes
  // no argument and therefore runs after activation, when this drawing is normally the current
  // one.
  if (auto fn = reinterpret_cast<RecoverFn>(
          kyrxDynamicLinker()->getSymbolAddress(L"KYAUTHENVIRON", "kyAeRecoverCheck")))
    kyedCallOut(L"kyAeRecoverCheck", [&] { fn(); });
  return impl_->known(doc) ? doc : nullptr;
}

Zelv::ErrorStatus KyApDocManager::pushResourceHandle(HINSTANCE h) {
  kyHostPushResourceHandle(h);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyApDocManager::popResourceHandle() {
  return kyHostPopResourceHandle() ? Zelv::eOk : Zelv::eNotApplicable;
}

// The status is dropped: a null or an already registered reactor is ignored silently.
void KyApDocManager::addReactor(KyApDocManagerReactor* r) {
  addTo(impl_->reactors, r);
}

void KyApDocManager::removeReactor(KyApDocManagerReactor* r) {
  removeFrom(impl_->reactors, r);
}

const std::vector<KyApDocManagerReactor*>& KyApDocManager::reactors() const {
  return impl_->reactors;
}

KyApDocManager* kyDocManagerPtr() {
  KyEdState* s = kyedState();
  return s ? s->docs : nullptr;
}

KyApDocument* kyedCurrentDocument() {
  KyApDocManager* m = kyDocManagerPtr();
  return m ? m->curDocument() : nullptr;
}

KyDbDatabase* kyedCurrentDatabase() {
  KyApDocument* doc = kyedCurrentDocument();
  return doc ? doc->database() : nullptr;
}

void* kyedOwnerControlDocData(KyApDocument* doc) {
  return doc ? doc->ownerControlData() : nullptr;
}

// Queues the text without activating the document and without echo. The returned int is a Zelv
// status.
int kyedSendCommandToExecute(KyApDocument* doc, const wchar_t* str) {
  KyApDocManager* m = kyDocManagerPtr();
  return m ? m->sendStringToExecute(doc, str, false, false, false) : Zelv::eNotApplicable;
}

bool kyedDocumentAlive(const KyApDocument* doc) {
  KyApDocManager* m = kyDocManagerPtr();
  return m && m->impl()->known(doc);
}

void kyedSetWindowConfiguration(KyApDocument* doc, bool on) {
  KyApDocManager* m = kyDocManagerPtr();
  if (!m || !m->impl()->known(doc)) return;
  // Undoable, so that UNDO of an edit's entering gives BLOCKEDITOR back without the module.
  const bool was = doc->impl()->windowConfiguration;
  // Recorded only for a real change. The revert calls this function again, so it checks that the
  // document is still listed and reports its own event.
  if (was != on && doc->database())
    kydbHostUndoController(doc->database())->recordRevert(L"window configuration", [doc, was] {
      kyedSetWindowConfiguration(doc, was);
    });
  doc->impl()->windowConfiguration = on;
  kyHostEvent(std::wstring(L"windowConfiguration ") + doc->docTitle() + (on ? L" on" : L" off"));
}

bool kyedGetWindowConfiguration(const KyApDocument* doc) {
  KyApDocManager* m = kyDocManagerPtr();
  return m && m->impl()->known(doc) && doc->windowConfiguration();
}

// ---- Document locks --------------------------------------------------------------------------

KyAxDocLock::KyAxDocLock(KyDbObjectId objectInDb, int mode) {
  // A database without an open document resolves to null, which lock turns into eNoDatabase.
  KyApDocManager* m = kyDocManagerPtr();
  lock(m ? m->document(objectInDb.database()) : nullptr, mode);
}

KyAxDocLock::KyAxDocLock(KyApDocument* doc, int mode) {
  lock(doc, mode);
}

void KyAxDocLock::lock(KyApDocument* doc, int mode) {
  KyApDocManager* m = kyDocManagerPtr();
  if (!m || !doc) {
    status_ = Zelv::eNoDatabase;
    return;
  }
  status_ = m->lockDocument(doc, mode);
  // Remembered only when the lock was granted, so the destructor never releases a lock this object
  // did not obtain.
  if (status_ == Zelv::eOk) doc_ = doc;
}

// Releases the document's innermost lock, so these objects must be destroyed in reverse order of
// creation, as nested scopes do. If the document was closed meanwhile, unlockDocument refuses it
// and nothing happens.
KyAxDocLock::~KyAxDocLock() {
  if (!doc_) return;
  if (KyApDocManager* m = kyDocManagerPtr()) m->unlockDocument(doc_);
}
