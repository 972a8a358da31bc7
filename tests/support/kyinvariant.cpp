// The editor's invariant, read through the host's API.
#include "kyinvariant.h"

#include <gtest/gtest.h>

#include "kydigest.h"
#include "ky/kyap.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"

namespace kytest {

namespace {

// Opens erased records too, since the violations below name erased owners and stashes; a record
// that will not open still yields text for the message.
std::string recordName(KyDbObjectId id) {
  KyDbObjectPointer<KyDbBlockTableRecord> b(id, KyDb::kForRead, true);
  if (b.openStatus() != Zelv::eOk) return "(unreadable)";
  return narrow(b->name()) + " (handle " + narrow(id.handle().toString()) + ")";
}

std::string difference(const std::vector<std::wstring>& expected,
                       const std::vector<std::wstring>& found) {
  return "expected:\n" + lines(expected) + "found:\n" + lines(found);
}

// Null when there is no document manager, no current document or no drawing; arm() takes that null
// as "no baseline".
KyDbDatabase* currentDatabase() {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d = m ? m->curDocument() : nullptr;
  return d ? d->database() : nullptr;
}

// The commands of the editor's road and the drawing saves: none of them may lose the drawing's
// own content, even when it fails outside an edit.
bool roadCommand(const wchar_t* cmd) {
  // Case and any leading run of underscores and dots are dropped, so "_.qsave" compares as
  // "QSAVE". A leading hyphen stays, which is why "-BEDIT" has its own entry.
  std::wstring c = kyutUpper(cmd ? cmd : L"");
  while (!c.empty() && (c[0] == L'_' || c[0] == L'.')) c.erase(0, 1);
  for (const wchar_t* name : {L"BEDIT", L"-BEDIT", L"BCLOSE", L"BSAVE", L"BSAVEAS", L"BATTORDER",
                              L"QSAVE", L"SAVE", L"SAVEAS"})
    if (c == name) return true;
  return false;
}

// The checker keeps a bare pointer between commands, and the drawing may be closed meanwhile. The
// listener asks this before it reads through that pointer.
bool live(const KyDbDatabase* db) {
  KyApDocManager* m = kyDocManagerPtr();
  return db && m && m->document(db);
}

}  // namespace

// Null disarms: check() then finds nothing and marked() is false. The erased-owner setting is left
// as it was.
void InvariantChecker::arm(const KyDbDatabase* db) {
  db_ = db;
  own_.clear();
  anonymousBefore_.clear();
  if (!db) return;
  own_ = contentDigest(db->modelSpaceId());
  for (const KyDbObjectId& id : blockRecords(db, false))
    if (isAnonymousRecord(id)) anonymousBefore_.insert(id);
}

// Goes by the presence of a handle, not by what it resolves to, so a marker that names nothing
// still counts as an edit and check() can report it.
bool InvariantChecker::marked() const {
  bool named = false;
  if (db_) markerTarget(db_->modelSpaceId(), &named);
  return named;
}

std::vector<std::string> InvariantChecker::check(bool editorOpen, bool ownContent) const {
  std::vector<std::string> v;
  if (!db_) return v;
  KyDbObjectId ms = db_->modelSpaceId();
  bool named = false;
  KyDbObjectId target = markerTarget(ms, &named);
  if (!ownContent) {
    // Nothing to compare with.
  } else if (named) {
    // The order matters: the id must name something before it is asked whether it is erased, and
    // only a live anonymous record has its content compared.
    if (target.isNull() || !target.isValid())
      v.push_back("model space's recovery marker names nothing");
    else if (target.isErased())
      v.push_back("model space's recovery marker names an erased record, " + recordName(target));
    else if (!isAnonymousRecord(target))
      v.push_back("model space's recovery marker names no anonymous block record");
    else if (std::vector<std::wstring> found = contentDigest(target); found != own_)
      v.push_back("the record the recovery marker names, " + recordName(target) +
                  ", does not hold the drawing's own content; " + difference(own_, found));
  } else if (std::vector<std::wstring> found = contentDigest(ms); found != own_) {
    // An unmarked edit (of "*Model_Space") keeps the drawing's own content in its one stash.
    bool stashed = false;
    // The stash has no marker to find it by, so it is recognised as an anonymous record that is
    // new since the baseline and holds exactly the baseline content.
    if (editorOpen)
      for (const KyDbObjectId& id : blockRecords(db_, false))
        if (isAnonymousRecord(id) && !anonymousBefore_.count(id) && contentDigest(id) == own_)
          stashed = true;
    if (!stashed)
      v.push_back("model space does not hold the drawing's own content and no marker names it; " +
                  difference(own_, found));
  }

  for (const KyDbObjectId& rec : blockRecords(checkErasedOwners_ ? db_ : nullptr, true)) {
    if (!rec.isErased()) continue;
    // The records wanted here are erased, so the open must allow that; one that cannot be opened
    // is passed over, not reported.
    KyDbObjectPointer<KyDbBlockTableRecord> b(rec, KyDb::kForRead, true);
    if (b.openStatus() != Zelv::eOk) continue;
    for (const KyDbObjectId& e : b->entityIds(true))
      if (!e.isErased())
        v.push_back("the live entity " + narrow(e.handle().toString()) +
                    " is owned by the erased record " + recordName(rec));
  }

  std::vector<std::string> added;
  for (const KyDbObjectId& id : blockRecords(db_, false))
    if (isAnonymousRecord(id) && !anonymousBefore_.count(id) && !(named && id == target))
      added.push_back(recordName(id));
  // An edit whose stash is not marked keeps one stash of its own while the editor shows.
  size_t allowed = !named && editorOpen ? 1 : 0;
  // A marked stash was left out of the list above, so nothing may remain. An unmarked one is in
  // the list: with the editor open one new record passes, while two are reported, both by name.
  if (added.size() > allowed) {
    std::string names;
    for (const std::string& n : added) names += " " + n;
    v.push_back("live anonymous records were added besides the stash:" + names);
  }
  return v;
}

bool editorOpen() {
  KyResBuf rb;
  if (kyedGetVar(L"BLOCKEDITOR", &rb) != 5100) return false;
  // The type tells which member holds the value; any other type, like a failed read, counts as
  // closed.
  if (rb.restype == KyRb::kShort) return rb.resval.rint != 0;
  if (rb.restype == KyRb::kLong) return rb.resval.rlong != 0;
  return false;
}

bool hostErasesRecordContent() {
  KyDbDatabase scratch;
  KyDbBlockTable* bt = nullptr;
  if (scratch.getSymbolTable(bt, KyDb::kForWrite) != Zelv::eOk) return false;
  auto* b = new KyDbBlockTableRecord();
  b->setName(L"PROBE");
  KyDbObjectId bid;
  Zelv::ErrorStatus es = bt->add(bid, b);
  bt->close();
  // A record the table did not take is still ours to delete; once added it is only closed. The
  // line below follows the same rule.
  if (es != Zelv::eOk) {
    delete b;
    return false;
  }
  auto* line = new KyDbLine({0, 0, 0}, {1, 0, 0});
  KyDbObjectId lid;
  es = b->appendKyDbEntity(lid, line);
  if (es == Zelv::eOk)
    line->close();
  else
    delete line;
  b->erase();
  b->close();
  // A failed append leaves no entity to judge by, so it answers false and the listener leaves the
  // erased-owner search off.
  return es == Zelv::eOk && lid.isErased();
}

InvariantListener::InvariantListener() : erasedOwners_(hostErasesRecordContent()) {
  kyedEditor()->addReactor(this);
  rearm();
}

InvariantListener::~InvariantListener() {
  if (KyEditor* e = kyedEditor()) e->removeReactor(this);
}

// Forgets an edit left open by the last command, so the next one starts inside an edit only if a
// marker says so.
void InvariantListener::rearm() {
  checker_.arm(currentDatabase());
  checker_.setCheckErasedOwners(erasedOwners_);
  endedEditing_ = false;
}

void InvariantListener::commandWillStart(const wchar_t*) {
  // Commands can nest: for one run inside another the depth goes 1, 2, 1, 0, and only the
  // outermost start and end do any work.
  if (++depth_ != 1) return;
  KyDbDatabase* db = currentDatabase();
  if (checker_.database() != db || !live(checker_.database())) checker_.arm(nullptr);
  // A separate checker reads the marker, because arming checker_ in the middle of an edit would
  // replace the drawing's own content with whatever model space holds now.
  InvariantChecker probe;
  probe.arm(db);
  // The editor shown without an edit begun by a command (a test that set it up by hand) is no
  // edit: the baseline is taken afresh.
  startedEditing_ = probe.marked() || (endedEditing_ && editorOpen());
  if (!startedEditing_) checker_.arm(db);
  checker_.setCheckErasedOwners(erasedOwners_);
}

void InvariantListener::commandEnded(const wchar_t* cmd) {
  // An end whose start was not seen, as when the listener was made during a command, is ignored so
  // the depth cannot go below zero.
  if (depth_ == 0 || --depth_ != 0) return;
  if (!live(checker_.database()) || checker_.database() != currentDatabase()) {
    endedEditing_ = false;
    return;
  }
  bool road = roadCommand(cmd);
  bool marked = checker_.marked();
  endedEditing_ = marked || (editorOpen() && (startedEditing_ || road));
  if (ownChangeExpected_) {
    ownChangeExpected_ = false;
    // The stash, when marked, holds the new own content; otherwise model space does.
    KyDbObjectId ms = checker_.database()->modelSpaceId();
    KyDbObjectId target = markerTarget(ms);
    // Only the content is replaced. The anonymous baseline stays, so a stash made during this edit
    // still counts as new in later checks.
    checker_.rebase(contentDigest(target.isNull() ? ms : target));
    return;
  }
  // A LINE outside an edit gives false, as it may change model space; a QSAVE there gives true
  // even when it failed, since failures arrive here too.
  bool compareOwn = startedEditing_ || marked || road;
  ++checks_;
  for (const std::string& msg : checker_.check(editorOpen(), compareOwn))
    ADD_FAILURE() << "after " << narrow(cmd ? cmd : L"") << ": " << msg;
}

std::vector<std::string> InvariantListener::checkNow(bool open) {
  // With no live baseline the result is empty and the count does not move, so checksRun() tells
  // "not checked" from "no violations".
  if (!live(checker_.database())) return {};
  ++checks_;
  return checker_.check(open);
}

}  // namespace kytest
