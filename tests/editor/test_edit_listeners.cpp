// The edit listeners as other modules see them: registered through the module's exports, told
// of begin, end and save of a block edit in list order, each event with the edited block, the
// current space and the current document's environment; a refusal stops the save for all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbsymtb.h"

#include "../../editor/KyAeEditReactor.h"
#include "../../editor/KyAeEnvironment.h"
#include "kytestsysvars.h"
#include "module_test_support.h"

namespace {

bool addListener(KyAeEditReactor* r) {
  auto fn = moduleEntry<bool (*)(KyAeEditReactor*)>("addAeAeEditReactor");
  return fn && fn(r);
}
bool removeListener(KyAeEditReactor* r) {
  auto fn = moduleEntry<bool (*)(KyAeEditReactor*)>("removeAeAeEditReactor");
  return fn && fn(r);
}

enum Outcome { kSucceeds = 0, kFails = 1, kThrows = 2 };
constexpr int kWritten = 1, kRefusedFlag = 2;

// Runs one event as an announcing operation does; for a save, the kWritten/kRefusedFlag bits.
int announce(int kind, Outcome outcome) {
  auto fn = moduleEntry<int (*)(int, int)>("kyAeTestAnnounce");
  EXPECT_NE(fn, nullptr);
  return fn ? fn(kind, outcome) : -1;
}

// Writes every event to a shared log as "tag:event".
class Recorder : public KyAeEditReactor {
 public:
  Recorder(std::string tag, std::vector<std::string>& log) : tag_(std::move(tag)), log_(log) {}
  void editWillBegin(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editWillBegin", b, s, e);
  }
  void editBegun(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editBegun", b, s, e);
  }
  void editBeginAborted(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editBeginAborted", b, s, e);
  }
  void editWillEnd(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editWillEnd", b, s, e);
  }
  void editEnded(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editEnded", b, s, e);
  }
  void editEndAborted(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("editEndAborted", b, s, e);
  }
  bool saveWillStart(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("saveWillStart", b, s, e);
    return agrees;
  }
  void saveEnded(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("saveEnded", b, s, e);
  }
  void saveAborted(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) override {
    note("saveAborted", b, s, e);
  }

  bool agrees = true;
  bool removeSelfOnEvent = false;
  KyDbObjectId lastBlock, lastSpace;
  KyAeEnvironment* lastEnvironment = nullptr;

 private:
  void note(const char* event, KyDbObjectId b, KyDbObjectId s, KyAeEnvironment* e) {
    log_.push_back(tag_ + ":" + event);
    lastBlock = b;
    lastSpace = s;
    lastEnvironment = e;
    if (removeSelfOnEvent) {
      EXPECT_TRUE(removeListener(this));
    }
  }
  std::string tag_;
  std::vector<std::string>& log_;
};

// Listens without overriding anything.
class Silent : public KyAeEditReactor {};

using Log = std::vector<std::string>;

}  // namespace

class EditListeners : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    KyDbBlockTable* t = nullptr;
    ASSERT_EQ(db()->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
    auto* rec = new KyDbBlockTableRecord;
    ASSERT_EQ(rec->setName(L"A"), Zelv::eOk);
    ASSERT_EQ(t->add(blockA_, rec), Zelv::eOk);
    rec->close();
    t->close();
  }
  void TearDown() override {
    for (KyAeEditReactor* r : added_) removeListener(r);
    HostSession::TearDown();
  }
  // -BEDIT of the named block; true when the editor came up.
  bool editBlock(const wchar_t* name) {
    type(L"-BEDIT\n" + std::wstring(name) + L"\n");
    return shortVar(L"BLOCKEDITOR") == 1;
  }
  void listen(KyAeEditReactor* r) {
    ASSERT_TRUE(addListener(r));
    added_.push_back(r);
  }
  KyDbObjectId blockA_;
  std::vector<KyAeEditReactor*> added_;
};

TEST_F(EditListeners, EachOutcomeReachesTheListenersInOrder) {
  struct Case {
    int kind;
    Outcome outcome;
    Log events;  // of one listener
    int saveResult;
  };
  const Case cases[] = {
      {KyAeEditEvent::kBeginEdit, kSucceeds, {"editWillBegin", "editBegun"}, 0},
      {KyAeEditEvent::kBeginEdit, kFails, {"editWillBegin", "editBeginAborted"}, 0},
      {KyAeEditEvent::kBeginEdit, kThrows, {"editWillBegin", "editBeginAborted"}, 0},
      {KyAeEditEvent::kEndEdit, kSucceeds, {"editWillEnd", "editEnded"}, 0},
      {KyAeEditEvent::kEndEdit, kFails, {"editWillEnd", "editEndAborted"}, 0},
      {KyAeEditEvent::kEndEdit, kThrows, {"editWillEnd", "editEndAborted"}, 0},
      {KyAeEditEvent::kSave, kSucceeds, {"saveWillStart", "saveEnded"}, kWritten},
      // A save that fails after consent still ends, so no listener keeps state for it.
      {KyAeEditEvent::kSave, kFails, {"saveWillStart", "saveAborted", "saveEnded"}, 0},
      {KyAeEditEvent::kSave, kThrows, {"saveWillStart", "saveAborted", "saveEnded"}, 0},
      {7, kSucceeds, {}, 0},
  };
  Log log;
  Recorder first("1", log), second("2", log);
  listen(&first);
  listen(&second);
  for (const Case& c : cases) {
    log.clear();
    const int result = announce(c.kind, c.outcome);
    if (c.kind == KyAeEditEvent::kSave) {
      EXPECT_EQ(result, c.saveResult) << c.kind;
    }
    // Listener 1 hears each notification before listener 2.
    Log ordered;
    for (size_t i = 0; i < c.events.size(); ++i) {
      ordered.push_back("1:" + c.events[i]);
      ordered.push_back("2:" + c.events[i]);
    }
    EXPECT_EQ(log, ordered) << "kind " << c.kind << " outcome " << c.outcome;
  }
}

TEST_F(EditListeners, ARefusalAbortsTheSaveForEveryListenerAndTheBlockIsNotWritten) {
  ASSERT_TRUE(editBlock(L"A"));
  Log log;
  Recorder agreeing("yes", log), refusing("no", log), late("late", log);
  refusing.agrees = false;
  listen(&agreeing);
  listen(&refusing);
  listen(&late);
  const int result = announce(KyAeEditEvent::kSave, kSucceeds);
  EXPECT_EQ(result & kWritten, 0);
  EXPECT_EQ(result & kRefusedFlag, kRefusedFlag);
  EXPECT_EQ(log, (Log{"yes:saveWillStart", "no:saveWillStart", "late:saveWillStart",
                      "yes:saveAborted", "no:saveAborted", "late:saveAborted", "yes:saveEnded",
                      "no:saveEnded", "late:saveEnded"}));

  // The next save asks again and, agreed, clears the refusal.
  refusing.agrees = true;
  log.clear();
  EXPECT_EQ(announce(KyAeEditEvent::kSave, kSucceeds), kWritten);
  EXPECT_EQ(log, (Log{"yes:saveWillStart", "no:saveWillStart", "late:saveWillStart",
                      "yes:saveEnded", "no:saveEnded", "late:saveEnded"}));
}

TEST_F(EditListeners, AListenerWithoutAnOpinionLetsTheSaveGoAhead) {
  Silent silent;
  listen(&silent);
  EXPECT_EQ(announce(KyAeEditEvent::kSave, kSucceeds), kWritten);
}

TEST_F(EditListeners, RegistrationHasNoDuplicatesAndRemovalKeepsTheOrder) {
  Log log;
  Recorder a("a", log), b("b", log), c("c", log), never("never", log);
  EXPECT_FALSE(addListener(nullptr));
  ASSERT_TRUE(addListener(&a));
  EXPECT_FALSE(addListener(&a));
  ASSERT_TRUE(addListener(&b));
  ASSERT_TRUE(addListener(&c));
  added_ = {&a, &b, &c};
  announce(KyAeEditEvent::kBeginEdit, kSucceeds);
  EXPECT_EQ(log, (Log{"a:editWillBegin", "b:editWillBegin", "c:editWillBegin", "a:editBegun",
                      "b:editBegun", "c:editBegun"}));

  EXPECT_FALSE(removeListener(&never));
  EXPECT_FALSE(removeListener(nullptr));
  EXPECT_TRUE(removeListener(&b));
  EXPECT_FALSE(removeListener(&b));
  log.clear();
  announce(KyAeEditEvent::kEndEdit, kSucceeds);
  EXPECT_EQ(log, (Log{"a:editWillEnd", "c:editWillEnd", "a:editEnded", "c:editEnded"}));
}

TEST_F(EditListeners, AListenerRemovingItselfDuringAnEventSkipsNoOther) {
  Log log;
  Recorder a("a", log), b("b", log), c("c", log);
  listen(&a);
  listen(&b);
  listen(&c);
  b.removeSelfOnEvent = true;
  announce(KyAeEditEvent::kBeginEdit, kSucceeds);
  EXPECT_EQ(log, (Log{"a:editWillBegin", "b:editWillBegin", "c:editWillBegin", "a:editBegun",
                      "c:editBegun"}));
  // Its slot is gone: it can be added again and hears events once.
  b.removeSelfOnEvent = false;
  EXPECT_TRUE(addListener(&b));
  log.clear();
  announce(KyAeEditEvent::kEndEdit, kFails);
  EXPECT_EQ(log, (Log{"a:editWillEnd", "c:editWillEnd", "b:editWillEnd", "a:editEndAborted",
                      "c:editEndAborted", "b:editEndAborted"}));
}

TEST_F(EditListeners, EventsCarryTheEditedBlockTheCurrentSpaceAndTheEnvironment) {
  Log log;
  Recorder r("r", log);
  listen(&r);

  // Without an editor record the environment is null, and there is no edited block.
  announce(KyAeEditEvent::kBeginEdit, kSucceeds);
  EXPECT_EQ(r.lastEnvironment, nullptr);
  EXPECT_TRUE(r.lastBlock.isNull());
  EXPECT_EQ(r.lastSpace, db()->currentSpaceId());

  log.clear();
  ASSERT_TRUE(editBlock(L"A"));
  KyAeEnvironment* env = environmentOf(doc());
  ASSERT_NE(env, nullptr);
  // The edit's own begin is told with the block it opens and the editor's environment.
  EXPECT_EQ(log, (Log{"r:editWillBegin", "r:editBegun"}));
  EXPECT_EQ(r.lastEnvironment, env);
  EXPECT_EQ(r.lastBlock, blockA_);
  EXPECT_EQ(r.lastSpace, db()->modelSpaceId());
  for (int kind : {KyAeEditEvent::kBeginEdit, KyAeEditEvent::kEndEdit, KyAeEditEvent::kSave}) {
    r.lastEnvironment = nullptr;
    announce(kind, kFails);
    EXPECT_EQ(r.lastEnvironment, env) << kind;
    EXPECT_EQ(r.lastBlock, blockA_) << kind;
    EXPECT_EQ(r.lastSpace, db()->modelSpaceId()) << kind;
  }

  // Another document without a record made current: null again.
  KyApDocument* other = kyDocManagerPtr()->newDocument(L"Other");
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(other), Zelv::eOk);
  announce(KyAeEditEvent::kEndEdit, kSucceeds);
  EXPECT_EQ(r.lastEnvironment, nullptr);
  EXPECT_TRUE(r.lastBlock.isNull());
}

namespace {

KyDbObjectId addElement(KyDbDatabase* db) {
  auto* el = new KyDbBlockElement();
  KyDbObjectId id;
  EXPECT_EQ(db->addKyDbObject(id, el), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db->modelSpaceId(), KyDb::kForWrite);
    EXPECT_TRUE(el->createElementEntity(ms));
  }
  el->close();
  return id;
}

std::vector<std::wstring> elementEvents(size_t since) {
  std::vector<std::wstring> out;
  for (const std::wstring& line : KyHostEventLog::get().since(since))
    if (line.rfind(L"element ", 0) == 0) out.push_back(line);
  return out;
}

}  // namespace

TEST_F(EditListeners, TheBlockElementsHearEveryEventBeforeOtherListeners) {
  ASSERT_TRUE(editBlock(L"A"));
  const KyDbObjectId e1 = addElement(db()), e2 = addElement(db());
  // An element whose authoring entity is gone hears nothing.
  const KyDbObjectId orphan = addElement(db());
  {
    KyDbObjectPointer<KyDbBlockElement> el(orphan, KyDb::kForRead);
    ASSERT_EQ(el.openStatus(), Zelv::eOk);
    KyDbObjectPointer<KyDbEntity> ent(el->elementEntityId(), KyDb::kForWrite);
    ASSERT_EQ(ent.openStatus(), Zelv::eOk);
    ASSERT_EQ(ent->erase(), Zelv::eOk);
  }
  const std::wstring tail =
      L" " + blockA_.handle().toString() + L" " + db()->modelSpaceId().handle().toString();

  struct Case {
    int kind;
    Outcome outcome;
    std::vector<std::wstring> notifications;  // what each element hears, in order
  };
  const Case cases[] = {
      {KyAeEditEvent::kBeginEdit, kSucceeds, {L"editBegun"}},
      {KyAeEditEvent::kBeginEdit, kFails, {L"editBeginAborted"}},
      {KyAeEditEvent::kEndEdit, kSucceeds, {L"editWillEnd"}},
      {KyAeEditEvent::kEndEdit, kFails, {L"editWillEnd", L"editEndAborted"}},
      {KyAeEditEvent::kSave, kSucceeds, {L"saveWillStart", L"saveEnded"}},
      {KyAeEditEvent::kSave, kFails, {L"saveWillStart", L"saveAborted", L"saveEnded"}},
  };
  Log log;
  Recorder r("r", log);
  listen(&r);
  for (const Case& c : cases) {
    const size_t m = KyHostEventLog::get().mark();
    announce(c.kind, c.outcome);
    std::vector<std::wstring> expected;
    for (const std::wstring& n : c.notifications)
      for (KyDbObjectId e : {e1, e2})
        expected.push_back(L"element " + e.handle().toString() + L" " + n + tail);
    EXPECT_EQ(elementEvents(m), expected) << c.kind << " " << c.outcome;
  }

  // The element listener is first: a refusing listener is asked after the elements heard
  // saveWillStart, and the elements then hear the refusal.
  r.agrees = false;
  size_t m = KyHostEventLog::get().mark();
  EXPECT_EQ(announce(KyAeEditEvent::kSave, kSucceeds) & kWritten, 0);
  std::vector<std::wstring> expected;
  for (const wchar_t* n : {L"saveWillStart", L"saveAborted", L"saveEnded"})
    for (KyDbObjectId e : {e1, e2})
      expected.push_back(L"element " + e.handle().toString() + L" " + n + tail);
  EXPECT_EQ(elementEvents(m), expected);

  // A document with elements and an editor record but no edit: its elements hear nothing.
  KyApDocument* other = kyDocManagerPtr()->newDocument(L"Other");
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(other), Zelv::eOk);
  addElement(other->database());
  ASSERT_NE(environmentOf(other), nullptr);
  m = KyHostEventLog::get().mark();
  announce(KyAeEditEvent::kBeginEdit, kSucceeds);
  EXPECT_TRUE(elementEvents(m).empty());
}
