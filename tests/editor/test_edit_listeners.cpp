// The edit listeners as other modules see them: registered through the module's exports, told
// of begin, end and save of a block edit by -BEDIT, BCLOSE, BSAVE and BSAVEAS in list order, each
// event with the edited block, the current space and the current document's environment; a
// refusal stops the save for all and the block is not written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kydbdyn.h"
#include "kyhost/kydbfault.h"

#include "editor/events/KyAeEnvironment.h"
#include "edit_test_support.h"
#include "listener_test_support.h"

namespace {

// Listens without overriding anything.
class Silent : public KyAeEditReactor {};

using Log = ListenerLog;

}  // namespace

class EditListeners : public EditFixture {
 protected:
  void TearDown() override {
    for (KyAeEditReactor* r : added_) removeListener(r);
    kydbHostDisarmFaults();
    EditFixture::TearDown();
  }
  void listen(KyAeEditReactor* r) {
    ASSERT_TRUE(addListener(r));
    added_.push_back(r);
  }
  // A line drawn in the edit by LINE, which the host records as a change; its start is
  // (20, y) in the block's content once written.
  void drawLine(int y) {
    type(L"LINE 20," + std::to_wstring(y) + L" 21," + std::to_wstring(y) + L" \n");
  }
  // Whether the document holds an edit; a begin that failed leaves none.
  static bool editOpen() {
    const KyAeTestEditFacts f = editFacts();
    return f.found && f.editing;
  }
  static std::wstring lineAt(int y) { return L"line 20.000000," + std::to_wstring(y) + L".000000"; }
  bool holds(const wchar_t* block, int y) {
    const std::vector<std::wstring> content = contentOf(kytest::blockNamed(db(), block));
    return std::find(content.begin(), content.end(), lineAt(y)) != content.end();
  }
  std::vector<KyAeEditReactor*> added_;
};

TEST_F(EditListeners, EachCommandsOutcomeReachesTheListenersInOrder) {
  enum Fault { kNone, kNoElementManager, kSwapFails };
  struct Case {
    const wchar_t* typed;  // after a line is drawn when the case starts in the editor
    bool startsInEditor;
    Fault fault;
    Log events;  // of one listener
    bool inEditorAfter;
    const wchar_t* written;  // the block that receives the drawn line, if any
  };
  const Case cases[] = {
      {L"-BEDIT\nX\n", false, kNone, {"editWillBegin", "editBegun"}, true, nullptr},
      // Entering fails once the listeners were told: the begin is aborted.
      {L"-BEDIT\nX\n",
       false,
       kNoElementManager,
       {"editWillBegin", "editBeginAborted"},
       false,
       nullptr},
      {L"BCLOSE\n_Discard\n", true, kNone, {"editWillEnd", "editEnded"}, false, nullptr},
      {L"BCLOSE\n_Save\n", true, kNone, {"editWillEnd", "editEnded"}, false, L"X"},
      // The save on the way out fails: the editor stays and the end is aborted.
      {L"BCLOSE\n_Save\n", true, kSwapFails, {"editWillEnd", "editEndAborted"}, true, nullptr},
      {L"BSAVE\n", true, kNone, {"saveWillStart", "saveEnded"}, true, L"X"},
      // A save that fails after consent still ends, so no listener keeps state for it.
      {L"BSAVE\n", true, kSwapFails, {"saveWillStart", "saveAborted", "saveEnded"}, true, nullptr},
      {L"BSAVEAS\nY\n", true, kNone, {"saveWillStart", "saveEnded"}, true, L"Y"},
  };
  Log log;
  Recorder first("1", log), second("2", log);
  listen(&first);
  listen(&second);
  int y = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(kyutToUtf8(c.typed) + " fault " + std::to_string(c.fault));
    if (c.startsInEditor && !editOpen()) {
      ASSERT_EQ(beginEdit(L"X"), 1);
    }
    if (!c.startsInEditor && editOpen()) {
      ASSERT_EQ(endEdit(false), 1);
    }
    ++y;
    if (c.startsInEditor) drawLine(y);
    if (c.fault == kNoElementManager) kydbHostFailAt(KyDbHostStep::kElementEntityMgr, 1);
    if (c.fault == kSwapFails) kydbHostFailAt(KyDbHostStep::kSwapBlockEntities, 1);
    log.clear();
    type(c.typed);
    kydbHostDisarmFaults();
    // Listener 1 hears each notification before listener 2.
    EXPECT_EQ(log, inListOrder(c.events));
    EXPECT_EQ(editOpen(), c.inEditorAfter);
    EXPECT_EQ(shortVar(L"BLOCKEDITOR"), c.inEditorAfter ? 1 : 0);
    for (const wchar_t* block : {L"X", L"Y"}) {
      const bool expected = c.written && std::wstring(c.written) == block;
      EXPECT_EQ(holds(block, y), expected) << kyutToUtf8(block);
    }
  }
}

TEST_F(EditListeners, ARefusalAbortsTheSaveForEveryListenerAndTheBlockIsNotWritten) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  drawLine(3);
  Log log;
  Recorder agreeing("yes", log), refusing("no", log), late("late", log);
  refusing.agrees = false;
  listen(&agreeing);
  listen(&refusing);
  listen(&late);
  for (const wchar_t* typed : {L"BSAVE\n", L"BSAVEAS\nY\n"}) {
    SCOPED_TRACE(kyutToUtf8(typed));
    log.clear();
    type(typed);
    EXPECT_EQ(log, (Log{"yes:saveWillStart", "no:saveWillStart", "late:saveWillStart",
                        "yes:saveAborted", "no:saveAborted", "late:saveAborted", "yes:saveEnded",
                        "no:saveEnded", "late:saveEnded"}));
    EXPECT_FALSE(holds(L"X", 3));
    EXPECT_TRUE(kytest::blockNamed(db(), L"Y").isNull());
    EXPECT_TRUE(inEditor());
    // The edit keeps its change.
    EXPECT_NE(kyedGetBlockEditMode() & 4, 0);
  }

  // The next save asks again and, agreed, writes the block.
  refusing.agrees = true;
  log.clear();
  type(L"BSAVE\n");
  EXPECT_EQ(log, (Log{"yes:saveWillStart", "no:saveWillStart", "late:saveWillStart",
                      "yes:saveEnded", "no:saveEnded", "late:saveEnded"}));
  EXPECT_TRUE(holds(L"X", 3));
  EXPECT_EQ(kyedGetBlockEditMode() & 4, 0);
}

TEST_F(EditListeners, AListenerWithoutAnOpinionLetsTheSaveGoAhead) {
  Silent silent;
  listen(&silent);
  ASSERT_EQ(beginEdit(L"X"), 1);
  drawLine(3);
  type(L"BSAVE\n");
  EXPECT_TRUE(holds(L"X", 3));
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
  type(L"-BEDIT\nX\n");
  EXPECT_EQ(log, (Log{"a:editWillBegin", "b:editWillBegin", "c:editWillBegin", "a:editBegun",
                      "b:editBegun", "c:editBegun"}));

  EXPECT_FALSE(removeListener(&never));
  EXPECT_FALSE(removeListener(nullptr));
  EXPECT_TRUE(removeListener(&b));
  EXPECT_FALSE(removeListener(&b));
  log.clear();
  type(L"BCLOSE\n");
  EXPECT_EQ(log, (Log{"a:editWillEnd", "c:editWillEnd", "a:editEnded", "c:editEnded"}));
}

TEST_F(EditListeners, AListenerRemovingItselfDuringAnEventSkipsNoOther) {
  Log log;
  Recorder a("a", log), b("b", log), c("c", log);
  listen(&a);
  listen(&b);
  listen(&c);
  b.onEvent = [](Recorder* self) { EXPECT_TRUE(removeListener(self)); };
  type(L"-BEDIT\nX\n");
  EXPECT_EQ(log, (Log{"a:editWillBegin", "b:editWillBegin", "c:editWillBegin", "a:editBegun",
                      "c:editBegun"}));
  // Its slot is gone: it can be added again and hears events once.
  b.onEvent = nullptr;
  EXPECT_TRUE(addListener(&b));
  log.clear();
  drawLine(3);
  kydbHostFailAt(KyDbHostStep::kSwapBlockEntities, 1);
  type(L"BCLOSE\n_Save\n");
  EXPECT_EQ(log, (Log{"a:editWillEnd", "c:editWillEnd", "b:editWillEnd", "a:editEndAborted",
                      "c:editEndAborted", "b:editEndAborted"}));
}

TEST_F(EditListeners, EventsCarryTheEditedBlockTheCurrentSpaceAndTheEnvironment) {
  Log log;
  Recorder r("r", log);
  listen(&r);

  ASSERT_EQ(beginEdit(L"X"), 1);
  KyAeEnvironment* env = environmentOf(doc());
  ASSERT_NE(env, nullptr);
  // The edit's own begin is told with the block it opens and the editor's environment.
  EXPECT_EQ(log, (Log{"r:editWillBegin", "r:editBegun"}));
  EXPECT_EQ(r.lastEnvironment, env);
  EXPECT_EQ(r.lastBlock, x_);
  EXPECT_EQ(r.lastSpace, db()->modelSpaceId());
  // A save and a leave that fail, so that the edit is still there to compare with.
  for (const wchar_t* typed : {L"BSAVE\n", L"BCLOSE\n_Save\n"}) {
    SCOPED_TRACE(kyutToUtf8(typed));
    drawLine(3);
    r.lastEnvironment = nullptr;
    r.lastBlock = KyDbObjectId::kNull;
    kydbHostFailAt(KyDbHostStep::kSwapBlockEntities, 1);
    type(typed);
    ASSERT_TRUE(inEditor());
    EXPECT_EQ(r.lastEnvironment, env);
    EXPECT_EQ(r.lastBlock, x_);
    EXPECT_EQ(r.lastSpace, db()->modelSpaceId());
  }
}

TEST_F(EditListeners, TheBlockElementsHearEveryEventBeforeOtherListeners) {
  // The block's own element comes into the edit with its content; the drawing's stays behind.
  const KyDbObjectId e1 = addElement(db(), x_);
  addElement(db(), db()->modelSpaceId());
  const std::wstring tail =
      L" " + x_.handle().toString() + L" " + db()->modelSpaceId().handle().toString();
  auto heard = [&](std::vector<KyDbObjectId> elements, std::vector<std::wstring> notifications) {
    std::vector<std::wstring> out;
    for (const std::wstring& n : notifications)
      for (KyDbObjectId e : elements)
        out.push_back(L"element " + e.handle().toString() + L" " + n + tail);
    return out;
  };
  size_t m = KyHostEventLog::get().mark();
  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_EQ(elementEvents(m), heard({e1}, {L"editBegun"}));

  const KyDbObjectId e2 = addElement(db(), db()->modelSpaceId());
  // An element whose authoring entity is gone hears nothing.
  const KyDbObjectId orphan = addElement(db(), db()->modelSpaceId());
  {
    KyDbObjectPointer<KyDbBlockElement> el(orphan, KyDb::kForRead);
    ASSERT_EQ(el.openStatus(), Zelv::eOk);
    kytest::erase(el->elementEntityId());
  }

  struct Case {
    const wchar_t* typed;  // after a line is drawn
    bool swapFails;
    std::vector<std::wstring> notifications;  // what each element hears, in order
  };
  const Case cases[] = {
      {L"BSAVE\n", true, {L"saveWillStart", L"saveAborted", L"saveEnded"}},
      {L"BCLOSE\n_Save\n", true, {L"editWillEnd", L"editEndAborted"}},
      {L"BSAVE\n", false, {L"saveWillStart", L"saveEnded"}},
  };
  Log log;
  Recorder r("r", log);
  listen(&r);
  for (const Case& c : cases) {
    SCOPED_TRACE(kyutToUtf8(c.typed) + (c.swapFails ? " swap fails" : ""));
    drawLine(3);
    if (c.swapFails) kydbHostFailAt(KyDbHostStep::kSwapBlockEntities, 1);
    m = KyHostEventLog::get().mark();
    type(c.typed);
    kydbHostDisarmFaults();
    EXPECT_EQ(elementEvents(m), heard({e1, e2}, c.notifications));
  }

  // The element listener is first: a refusing listener is asked after the elements heard
  // saveWillStart, and the elements then hear the refusal.
  r.agrees = false;
  drawLine(4);
  m = KyHostEventLog::get().mark();
  type(L"BSAVE\n");
  EXPECT_FALSE(holds(L"X", 4));
  EXPECT_EQ(elementEvents(m), heard({e1, e2}, {L"saveWillStart", L"saveAborted", L"saveEnded"}));
  r.agrees = true;

  // Leaving: the elements hear that the edit will end, and nothing once it has.
  m = KyHostEventLog::get().mark();
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(elementEvents(m), heard({e1, e2}, {L"editWillEnd"}));

  // A begin that fails leaves no edit whose elements could hear its abort, in this document
  // and in another with a record of its own.
  for (bool otherDocument : {false, true}) {
    SCOPED_TRACE(otherDocument);
    if (otherDocument) {
      KyApDocument* other = kyDocManagerPtr()->newDocument(L"Other");
      ASSERT_EQ(kyDocManagerPtr()->activateDocument(other), Zelv::eOk);
      ASSERT_NE(environmentOf(other), nullptr);
      addElement(other->database(), other->database()->modelSpaceId());
      kytest::addBlock(other->database(), L"X");
    }
    kydbHostFailAt(KyDbHostStep::kElementEntityMgr, 1);
    m = KyHostEventLog::get().mark();
    type(L"-BEDIT\nX\n");
    kydbHostDisarmFaults();
    EXPECT_FALSE(editOpen());
    EXPECT_TRUE(elementEvents(m).empty());
  }
}
