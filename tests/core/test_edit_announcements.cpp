// The listener holder and the event records as the module's announcing code uses them, run on
// the core with the module's application set up in the test program and the module never
// loaded: what no command reaches, work left by an exception, an event of an unknown kind, events
// announced without an edit or in a document without an editor record, and a begin announced
// while an edit is open.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbsymtb.h"

#include "core_session.h"
#include "editor/events/KyAeEditReactor.h"
#include "editor/frame/KyAeModule.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "kytestrecords.h"
#include "tests/editor/listener_test_support.h"

namespace {

class EditAnnouncements : public CoreSession {
 protected:
  void SetUp() override {
    CoreSession::SetUp();
    kyAeInitApp();
    ASSERT_NE(kyAeEditReactorMgr(), nullptr);
  }
  void TearDown() override {
    for (KyAeEditReactor* r : added_) removeAeAeEditReactor(r);
    kyAeUnloadApp();
    CoreSession::TearDown();
  }
  void listen(KyAeEditReactor* r) {
    ASSERT_TRUE(addAeAeEditReactor(r));
    added_.push_back(r);
  }
  // One event as an announcing operation runs it: told that it will happen, then its outcome.
  static void announce(int kind, bool succeeds) {
    KyAeEditEvent event(kind);
    kyAeEditReactorMgr()->fireWill(event);
    event.aborted = !succeeds;
    event.finish();
  }
  // The environment of the document's editor record, made on the first ask.
  static KyAeEnvironment* recordOf(KyApDocument* doc) {
    if (KyAeDocStateMgr::addDocument(doc) != Zelv::eOk) return nullptr;
    KyAeDocState* state = KyAeDocStateMgr::docState(doc);
    return state ? state->environment() : nullptr;
  }

  std::vector<KyAeEditReactor*> added_;
};

}  // namespace

namespace {
struct WorkFailed : std::runtime_error {
  WorkFailed() : std::runtime_error("work failed") {}
};
}  // namespace

// Work left by an exception still ends every event it began: a begin and an end are aborted, a
// save is aborted and ended.
TEST_F(EditAnnouncements, WorkLeftByAnExceptionAbortsItsEvent) {
  ListenerLog log;
  Recorder first("1", log), second("2", log);
  listen(&first);
  listen(&second);
  for (int kind : {KyAeEditEvent::kBeginEdit, KyAeEditEvent::kEndEdit}) {
    log.clear();
    try {
      KyAeEditEvent event(kind);
      kyAeEditReactorMgr()->fireWill(event);
      try {
        throw WorkFailed();
      } catch (...) {
        event.finish();
        throw;
      }
    } catch (const WorkFailed&) {
    }
    EXPECT_EQ(log, inListOrder(kind == KyAeEditEvent::kBeginEdit
                                   ? ListenerLog{"editWillBegin", "editBeginAborted"}
                                   : ListenerLog{"editWillEnd", "editEndAborted"}))
        << kind;
  }
  log.clear();
  try {
    KyAeSaveEventGuard save;
    ASSERT_TRUE(save.mayWrite());
    throw WorkFailed();
  } catch (const WorkFailed&) {
  }
  EXPECT_EQ(log, inListOrder({"saveWillStart", "saveAborted", "saveEnded"}));
}

TEST_F(EditAnnouncements, AnUnknownKindReachesNoOne) {
  ListenerLog log;
  Recorder first("1", log), second("2", log);
  listen(&first);
  listen(&second);
  for (bool succeeds : {true, false}) {
    announce(7, succeeds);
    EXPECT_TRUE(log.empty()) << succeeds;
  }
  announce(KyAeEditEvent::kEndEdit, false);
  EXPECT_EQ(log, inListOrder({"editWillEnd", "editEndAborted"}));
}

TEST_F(EditAnnouncements, WithoutAnEditorRecordEventsCarryNoBlockAndNoEnvironment) {
  ListenerLog log;
  Recorder r("r", log);
  listen(&r);
  announce(KyAeEditEvent::kBeginEdit, true);
  EXPECT_EQ(log, (ListenerLog{"r:editWillBegin", "r:editBegun"}));
  EXPECT_EQ(r.lastEnvironment, nullptr);
  EXPECT_TRUE(r.lastBlock.isNull());
  EXPECT_EQ(r.lastSpace, db()->currentSpaceId());

  // With a record the environment is the document's own; another document without one made
  // current carries none again.
  KyApDocument* first = doc();
  KyAeEnvironment* env = recordOf(first);
  ASSERT_NE(env, nullptr);
  announce(KyAeEditEvent::kEndEdit, true);
  EXPECT_EQ(r.lastEnvironment, env);
  KyApDocument* other = kyDocManagerPtr()->newDocument(L"Other");
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(other), Zelv::eOk);
  announce(KyAeEditEvent::kEndEdit, true);
  EXPECT_EQ(r.lastEnvironment, nullptr);
  EXPECT_TRUE(r.lastBlock.isNull());
  EXPECT_EQ(r.lastSpace, other->database()->currentSpaceId());
}

TEST_F(EditAnnouncements, ABeginAnnouncedWhileAnEditIsOpenReachesItsElementsAsAborted) {
  const KyDbObjectId x = kyTestAddBlock(db(), L"X");
  const KyDbObjectId own = addElement(db(), x);
  type(L"-BEDIT\nX\n");
  ASSERT_NE(KyAeDocStateMgr::docState(doc()), nullptr);
  ASSERT_NE(KyAeDocStateMgr::docState(doc())->elementSetMgr(), nullptr);
  ASSERT_TRUE(KyAeDocStateMgr::docState(doc())->elementSetMgr()->editing());
  const KyDbObjectId added = addElement(db(), db()->modelSpaceId());
  const std::wstring tail =
      L" " + x.handle().toString() + L" " + db()->modelSpaceId().handle().toString();
  const size_t m = KyHostEventLog::get().mark();
  announce(KyAeEditEvent::kBeginEdit, false);
  std::vector<std::wstring> expected;
  for (KyDbObjectId e : {own, added})
    expected.push_back(L"element " + e.handle().toString() + L" editBeginAborted" + tail);
  EXPECT_EQ(elementEvents(m), expected);
  type(L"BCLOSE\n_Discard\n");
}
