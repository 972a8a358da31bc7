// The undo controller: the records of each command's group, marks, and the replay of groups.
#include <functional>
#include <utility>

#include "db/KyDbInternal.h"
#include "kyhost/kyhost.h"
#include "kyhost/kydbundoctl.h"

namespace {

// A command that draws or copies many objects makes a record per object: a record holds what
// every kind needs inline and what only a revert needs apart.
struct Record {
  enum Kind : unsigned char { kImage, kAppend, kUnappend, kErase, kRevert, kBegin, kEnd, kMark };
  explicit Record(Kind k, KyDbObjectId i = KyDbObjectId(), bool erased = false)
      : kind(k), wasErased(erased), id(i) {}
  struct Revert {
    std::function<void()> run;
    std::wstring what;
  };
  Kind kind;
  // True puts the object back to erased, false back to present.
  bool wasErased = false;  // kErase: the flag the undo puts back
  unsigned mark = 0;       // kMark: its number
  KyDbObjectId id;
  std::unique_ptr<KyDbImageFiler> image;  // kImage: the object's state before its change
  std::unique_ptr<Revert> revert;         // kRevert
};

struct Group {
  std::wstring title;
  std::vector<Record> records;
  bool mark = false;  // a mark placed between groups, with no records

  // Begin, end and mark records only give structure, so a group made of nothing else has nothing
  // to replay and endGroup drops it.
  bool changesSomething() const {
    for (const Record& r : records)
      if (r.kind != Record::kBegin && r.kind != Record::kEnd && r.kind != Record::kMark)
        return true;
    return false;
  }
};

const wchar_t* kindName(const Record& r) {
  switch (r.kind) {
    case Record::kImage:
      return L"image";
    case Record::kAppend:
      return L"append";
    case Record::kUnappend:
      return L"unappend";
    case Record::kErase:
      // Named after what the command did: if the object was erased before, the command must have
      // brought it back.
      return r.wasErased ? L"unerase" : L"erase";
    case Record::kRevert:
      // Borrowed from the record, so the pointer is good only as long as the record lives;
      // describe() copies it at once.
      return r.revert->what.c_str();
    case Record::kBegin:
      return L"begin";
    case Record::kEnd:
      return L"end";
    case Record::kMark:
      return L"mark";
  }
  return L"?";
}

std::wstring describe(const Group& g) {
  if (g.mark) return L"(mark)";
  std::wstring s = g.title + L":";
  bool first = true;
  for (const Record& r : g.records) {
    s += first ? L" " : L", ";
    first = false;
    s += kindName(r);
    if (!r.id.isNull()) s += L" " + kydbi::describe(r.id);
  }
  return s;
}

}  // namespace

// Compared as far as they agree, so that two different lists cost what their common start does.
static bool sameLiveIds(std::span<const KyDbObjectId> a, std::span<const KyDbObjectId> b) {
  size_t i = 0, j = 0;
  KyDbErasedTest erasedA, erasedB;
  for (;;) {
    while (i < a.size() && erasedA(a[i])) ++i;
    while (j < b.size() && erasedB(b[j])) ++j;
    // Erased ids are skipped on both sides before the ends are tested, so they never make a
    // difference: A, (erased) X, B equals A, B, and a tail of erased ids counts as nothing.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i++] != b[j++]) return false;
  }
}

// Hands out the stored lists in order, one per call; once they are used up it returns false and
// leaves `l` as it was.
bool KyDbImageFiler::takeList(List& l) {
  if (nextList_ >= lists_.size()) return false;
  l = lists_[nextList_++];
  return true;
}

bool KyDbImageFiler::sameAs(const KyDbImageFiler& o) const {
  if (!(*this == o) || lists_.size() != o.lists_.size()) return false;
  for (size_t i = 0; i < lists_.size(); ++i) {
    const List& a = lists_[i];
    const List& b = o.lists_[i];
    // The same log read to the same count is the same list, so the walk over its ids is saved.
    if (a.log == b.log && a.count == b.count) continue;
    if (!sameLiveIds(KyDbBlockRecordAccess::ids(a), KyDbBlockRecordAccess::ids(b))) return false;
  }
  return true;
}

struct KyDbUndoController::Impl {
  bool recording = true;
  int depth = 0;       // group nesting of the commands and their nested groups
  // Moved to `undo` by endGroup when the depth falls back to 0.
  Group open;          // the outermost group, while depth > 0
  int replayNest = 0;  // groups begun by reactors during a replay: their changes go to the replay's
  Group* replayInto = nullptr;  // reverse group

  bool replaying = false;
  unsigned lastMark = 0;  // numbers of marks are never reused
  // The newest entry is at the back of both; `redo` holds the reverse groups that replays of
  // `undo` produced.
  std::vector<Group> undo, redo;

  // Replay comes first: a rollback runs while depth > 0, and its reverse records must not land in
  // the open group that is being walked.
  Group* target() {
    if (replaying) return replayInto;
    return depth > 0 ? &open : nullptr;
  }

  // Returns false, storing nothing, when recording is off or when neither a group nor a replay is
  // there to take the record.
  bool push(Record::Kind kind, KyDbObjectId id, bool wasErased = false) {
    Group* g = recording ? target() : nullptr;
    if (!g) return false;
    g->records.emplace_back(kind, id, wasErased);
    return true;
  }

  // Takes back the open group's records from `at` on; the record at `at` stays when `keep`.
  void rollBack(size_t at, bool keep);
  void replayOne(Record& r);
  // Replays records[from..] from the last to the first; what changes meanwhile goes to `into`.
  void replay(std::vector<Record>& records, size_t from, Group* into);
  bool popAndReplay(std::vector<Group>& from, std::vector<Group>& to, bool stopAtMark);
};

void KyDbUndoController::Impl::replayOne(Record& r) {
  // Handled before the id lookup, because a revert record is made without an object id.
  if (r.kind == Record::kRevert) {
    r.revert->run();
    return;
  }
  KyDbObject* o = kydbi::peek(r.id);
  if (!o) return;  // the object went with its database's content
  switch (r.kind) {
    case Record::kImage: {
      // Only this object is left out; the replay goes on with the remaining records.
      if (KyDbOpenAccess::isOpen(o)) {
        kyHostDiag(KyDiag::kOther,
                   L"undo could not restore " + kydbi::describe(o) + L": it is open");
        return;
      }
      KyDbOpenAccess::open(o, KyDb::kForWrite);
      o->assertWriteEnabled();  // its present state, for the reverse step
      // Reading has to start at the beginning of the image, wherever the filer was last left.
      r.image->rewindAll();
      Zelv::ErrorStatus es = o->dwgInFields(r.image.get());
      // A failed read is only reported: the reactors are still told and the object is still
      // closed, so that it does not stay open for write.
      if (es != Zelv::eOk)
        kyHostDiag(KyDiag::kOther, L"undo read back " + kydbi::describe(o) + L" with status " +
                                       std::to_wstring(static_cast<int>(es)));
      if (const KyDbObject::UndoReplay replay = o->undoReplay(); !replay.what.empty())
        kyHostEvent(L"undo " + replay.what + L" " + o->getDbHandle().toString() + L" " +
                    replay.how);
      // Each read-back is told at once, so that a reactor sees every state in replay order.
      KyDbOpenAccess::fireModifyUndone(o);
      o->close();
      return;
    }
    case Record::kAppend:
      // The opposite kind goes to the reverse group before reactors are told, so that what they
      // record comes after it. Undoing an append stores an unappend, and redoing that stores an
      // append again.
      push(Record::kUnappend, r.id);
      KyDbOpenAccess::fireUnappended(o, false);
      return;
    case Record::kUnappend:
      push(Record::kAppend, r.id);
      KyDbOpenAccess::fireUnappended(o, true);
      return;
    case Record::kErase:
      KyDbOpenAccess::setErasedByUndo(o, r.wasErased);
      return;
    // A revert has already returned above; the other three only mark structure and change no
    // object.
    case Record::kRevert:
    case Record::kBegin:
    case Record::kEnd:
    case Record::kMark:
      return;
  }
}

void KyDbUndoController::Impl::replay(std::vector<Record>& records, size_t from, Group* into) {
  bool wasRecording = recording;
  // Forced on even if the caller had recording off, since otherwise the reverse group would stay
  // empty and there would be nothing to redo.
  recording = true;
  replaying = true;
  replayInto = into;
  replayNest = 0;
  // Last to first, so that each record meets the state its change left behind. With 4 records and
  // from = 2 it replays 3, then 2. New records go to `into`, so the vector walked here does not
  // grow and the reference given to replayOne stays valid.
  for (size_t i = records.size(); i-- > from;) replayOne(records[i]);
  replaying = false;
  // `into` is a local of the caller, so the pointer must not outlive this call.
  replayInto = nullptr;
  recording = wasRecording;
}

// Takes the newest entry of `from`, which must not be empty. Returns true only if a group was
// replayed; a mark gives false, and it moves to `to` unless stopAtMark, in which case it is
// dropped.
bool KyDbUndoController::Impl::popAndReplay(std::vector<Group>& from, std::vector<Group>& to,
                                            bool stopAtMark) {
  Group g = std::move(from.back());
  from.pop_back();
  if (g.mark) {
    if (!stopAtMark) to.push_back(std::move(g));
    return false;
  }
  Group reverse;
  reverse.title = g.title;
  replay(g.records, 0, &reverse);
  // Pushed even if the replay recorded nothing, so each replayed group has one counterpart on the
  // other stack.
  to.push_back(std::move(reverse));
  return true;
}

KyDbUndoController::KyDbUndoController() : impl_(std::make_unique<Impl>()) {}
KyDbUndoController::~KyDbUndoController() = default;

bool KyDbUndoController::isRecording() const {
  return impl_->recording;
}

void KyDbUndoController::setRecording(bool on) {
  impl_->recording = on;
}

Zelv::ErrorStatus KyDbUndoController::control(int kind, int arg) {
  switch (kind) {
    case KyDbUndo::kUndoToMark:
      // The one-argument form: it goes back to the nearest mark or nested begin, not to a numbered
      // mark.
      return undoToMark(kind);
    case KyDbUndo::kMark:
      return setMark(kind, arg);
    case KyDbUndo::kBeginGroup:
      return beginGroup();
    case KyDbUndo::kEndGroup:
      return endGroup();
    default:
      return Zelv::eInvalidInput;
  }
}

Zelv::ErrorStatus KyDbUndoController::setMark(int kind, int, unsigned* mark) {
  // Cleared first, so a failed call leaves 0, a number no mark carries.
  if (mark) *mark = 0;
  if (kind != KyDbUndo::kMark) return Zelv::eInvalidInput;
  Group* g = impl_->target();
  if (!g) return Zelv::eNotApplicable;
  // Incremented before use, so the first mark is 1 and 0 stays free to mean none.
  g->records.emplace_back(Record::kMark).mark = ++impl_->lastMark;
  if (mark) *mark = impl_->lastMark;
  return Zelv::eOk;
}

// The record at `at` is a mark or a begin and is not replayed itself. With append, mark, image,
// erase and at = 1, the erase and then the image are undone; what stays is the append, plus the
// mark if `keep` is set.
void KyDbUndoController::Impl::rollBack(size_t at, bool keep) {
  std::vector<Record>& recs = open.records;
  // The reverse of a rollback inside a command is thrown away: there is nothing to redo.
  Group discarded;
  replay(recs, at + 1, &discarded);
  recs.erase(recs.begin() + static_cast<std::ptrdiff_t>(keep ? at + 1 : at), recs.end());
}

// Whether a nested group begun at `at` is still open: no end matches it after it.
static bool stillOpen(const std::vector<Record>& recs, size_t at) {
  int nest = 0;
  for (size_t i = at + 1; i < recs.size(); ++i) {
    if (recs[i].kind == Record::kBegin) ++nest;
    // An end met at nest 0 belongs to the begin at `at`. After begin, begin, end the nest is back
    // at 0 with no records left, so the first begin is open; one more end would close it.
    if (recs[i].kind == Record::kEnd && nest-- == 0) return false;
  }
  return true;
}

Zelv::ErrorStatus KyDbUndoController::undoToMark(int kind) {
  if (kind != KyDbUndo::kUndoToMark) return Zelv::eInvalidInput;
  if (impl_->depth == 0 || impl_->replaying) return Zelv::eNotApplicable;
  const std::vector<Record>& recs = impl_->open.records;
  for (size_t i = recs.size(); i-- > 0;)
    if (recs[i].kind == Record::kMark || recs[i].kind == Record::kBegin) {
      // A begin whose end is still to come must stay, or that later end would have no partner. The
      // begin of a closed group goes together with its end.
      impl_->rollBack(i, recs[i].kind == Record::kBegin && stillOpen(recs, i));
      return Zelv::eOk;
    }
  return Zelv::eKeyNotFound;
}

Zelv::ErrorStatus KyDbUndoController::undoToMark(int kind, unsigned mark) {
  if (kind != KyDbUndo::kUndoToMark) return Zelv::eInvalidInput;
  if (impl_->depth == 0 || impl_->replaying) return Zelv::eNotApplicable;
  const std::vector<Record>& recs = impl_->open.records;
  size_t at = recs.size();
  // Mark 0 skips the search and so ends as not found.
  for (size_t i = recs.size(); mark != 0 && i-- > 0;)
    if (recs[i].kind == Record::kMark && recs[i].mark == mark) {
      at = i;
      break;
    }
  if (at == recs.size()) return Zelv::eKeyNotFound;
  for (size_t i = at + 1; i < recs.size(); ++i)
    if (recs[i].kind == Record::kBegin && stillOpen(recs, i)) return Zelv::eInvalidOpenState;
  impl_->rollBack(at, false);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbUndoController::beginGroup(const wchar_t* title) {
  if (impl_->replaying) {
    // Reactors may open groups during a replay; these are only counted, so that their ends can be
    // matched, and leave depth and the open group alone.
    ++impl_->replayNest;
    return Zelv::eOk;
  }
  // Only the outermost call starts a group and sets its title; the title of a nested call is
  // ignored. Two begins and two ends take depth through 1, 2, 1, 0 and store one begin and one end
  // record.
  if (impl_->depth++ == 0) {
    impl_->open = Group{};
    impl_->open.title = title ? title : L"";
  } else {
    impl_->open.records.emplace_back(Record::kBegin);
  }
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbUndoController::endGroup() {
  if (impl_->replaying) {
    if (impl_->replayNest == 0) return Zelv::eNotApplicable;
    --impl_->replayNest;
    return Zelv::eOk;
  }
  if (impl_->depth == 0) return Zelv::eNotApplicable;
  if (--impl_->depth > 0) {
    impl_->open.records.emplace_back(Record::kEnd);
    return Zelv::eOk;
  }
  Group g = std::move(impl_->open);
  // Emptied before the history is touched, so the next outermost group starts from nothing.
  impl_->open = Group{};
  // A command that changed nothing adds no undo step and, just as important, leaves the redo list
  // usable.
  if (g.changesSomething()) {
    g.records.shrink_to_fit();  // the history keeps it for good: without the growth's slack
    impl_->undo.push_back(std::move(g));
    // The stored redo steps start from a state that this new change has left behind.
    impl_->redo.clear();
  }
  return Zelv::eOk;
}

bool KyDbUndoController::isGroupOpen() const {
  return impl_->depth > 0;
}

int KyDbUndoController::groupDepth() const {
  return impl_->depth;
}

bool KyDbUndoController::isUndoing() const {
  return impl_->replaying;
}

// Undoes up to n groups and returns how many; marks on the way move to the redo list without
// counting. With A, mark, B and n = 2, B is undone, the mark moves, A is undone, and the result is
// 2. Refused with 0 inside a group or a replay.
int KyDbUndoController::undoGroups(int n) {
  if (impl_->depth > 0 || impl_->replaying) return 0;
  int done = 0;
  while (done < n && !impl_->undo.empty())
    if (impl_->popAndReplay(impl_->undo, impl_->redo, false)) ++done;
  return done;
}

// The mirror of undoGroups: replaying a reverse group records its own reverse, which goes back on
// the undo list.
int KyDbUndoController::redoGroups(int n) {
  if (impl_->depth > 0 || impl_->replaying) return 0;
  int done = 0;
  while (done < n && !impl_->redo.empty())
    if (impl_->popAndReplay(impl_->redo, impl_->undo, false)) ++done;
  return done;
}

// Undoes groups until it meets a placed mark, or all of them if there is none. The mark is used up
// and does not reach the redo list.
int KyDbUndoController::undoBack() {
  if (impl_->depth > 0 || impl_->replaying) return 0;
  int done = 0;
  while (!impl_->undo.empty()) {
    if (impl_->undo.back().mark) {
      impl_->undo.pop_back();
      break;
    }
    // The entry at the back is a group here, since marks were caught above, so the result needs no
    // test.
    impl_->popAndReplay(impl_->undo, impl_->redo, true);
    ++done;
  }
  return done;
}

// Goes between groups, unlike setMark, which puts a numbered record inside one. The redo list is
// kept, because nothing has changed.
Zelv::ErrorStatus KyDbUndoController::placeMark() {
  if (impl_->depth > 0 || impl_->replaying) return Zelv::eInvalidOpenState;
  Group g;
  g.mark = true;
  impl_->undo.push_back(std::move(g));
  return Zelv::eOk;
}

static int countGroups(const std::vector<Group>& v) {
  int n = 0;
  for (const Group& g : v)
    if (!g.mark) ++n;
  return n;
}

int KyDbUndoController::undoCount() const {
  return countGroups(impl_->undo);
}

int KyDbUndoController::redoCount() const {
  return countGroups(impl_->redo);
}

static std::wstring nextTitle(const std::vector<Group>& v) {
  // Newest first, passing over marks, so the title is that of the group the next undo or redo will
  // replay; empty if there is none.
  for (size_t i = v.size(); i-- > 0;)
    if (!v[i].mark) return v[i].title;
  return L"";
}

std::wstring KyDbUndoController::nextUndoTitle() const {
  return nextTitle(impl_->undo);
}

std::wstring KyDbUndoController::nextRedoTitle() const {
  return nextTitle(impl_->redo);
}

static std::vector<std::wstring> describeAll(const std::vector<Group>& v) {
  std::vector<std::wstring> lines;
  // Newest first, and marks get a line too, so there can be more lines than undoCount or redoCount
  // tells.
  for (size_t i = v.size(); i-- > 0;) lines.push_back(describe(v[i]));
  return lines;
}

std::vector<std::wstring> KyDbUndoController::describeUndo() const {
  return describeAll(impl_->undo);
}

std::vector<std::wstring> KyDbUndoController::describeRedo() const {
  return describeAll(impl_->redo);
}

// Has to be called before the object changes, as the image is what an undo reads back. The target
// is tested first, so no image is written when nothing would keep it.
bool KyDbUndoController::recordImage(const KyDbObject* obj) {
  Group* g = impl_->recording ? impl_->target() : nullptr;
  if (!g || !obj) return false;
  auto image = std::make_unique<KyDbImageFiler>(obj->database(), KyDb::kUndoFiler);
  obj->dwgOutFields(image.get());
  g->records.emplace_back(Record::kImage, obj->objectId()).image = std::move(image);
  return true;
}

bool KyDbUndoController::recordAppend(const KyDbObject* obj) {
  return obj && impl_->push(Record::kAppend, obj->objectId());
}

// `wasErased` is the flag before the change, the value replayOne puts back.
void KyDbUndoController::recordErase(const KyDbObject* obj, bool wasErased) {
  if (obj) impl_->push(Record::kErase, obj->objectId(), wasErased);
}

bool KyDbUndoController::recordRevert(const std::wstring& what, std::function<void()> revert) {
  Group* g = impl_->recording ? impl_->target() : nullptr;
  // An empty function is refused here because replayOne calls it without a test.
  if (!g || !revert) return false;
  Record& r = g->records.emplace_back(Record::kRevert);
  // replayOne adds no reverse for this kind, so a redo has only what the function itself records
  // while it runs. `what` serves just the description.
  r.revert = std::make_unique<Record::Revert>(Record::Revert{std::move(revert), what});
  return true;
}

// Depth and title carry over so that the ends still to come for groups begun on `old` find their
// match here. The records and both histories are dropped on either side, and `old` is left with no
// group open.
void KyDbUndoController::takeOver(KyDbUndoController& old) {
  impl_->recording = old.impl_->recording;
  impl_->depth = old.impl_->depth;
  impl_->open = Group{};
  impl_->open.title = old.impl_->open.title;
  impl_->undo.clear();
  impl_->redo.clear();
  old.impl_->undo.clear();
  old.impl_->redo.clear();
  old.impl_->open = Group{};
  old.impl_->depth = 0;
}

KyDbUndoController* KyDbDatabase::undoController() const {
  return kydbHostUndoController(this);
}

KyDbUndoRecordingOff::KyDbUndoRecordingOff(KyDbDatabase* db)
    : ctl_(db ? kydbHostUndoController(db) : nullptr), was_(ctl_ && ctl_->isRecording()) {
  if (ctl_) ctl_->setRecording(false);
}

KyDbUndoRecordingOff::~KyDbUndoRecordingOff() {
  // Restores the earlier setting instead of switching on, so guards can nest: the inner one puts
  // back off, the outer one what was there before.
  if (ctl_) ctl_->setRecording(was_);
}
