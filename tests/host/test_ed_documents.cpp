// Documents and the document manager: several documents, activation, closing (also from inside
// a notification), locks and queued strings.
#include "host_session.h"
#include "ky/kyed.h"
#include "kyhost/kyedctl.h"

namespace {

using Docs = HostSession;

std::vector<std::wstring> docEvents(const std::vector<std::wstring>& ev) {
  std::vector<std::wstring> v;
  for (const std::wstring& l : ev)
    if (l.rfind(L"document", 0) == 0 && l.find(L"LockMode") == std::wstring::npos) v.push_back(l);
  return v;
}

TEST_F(Docs, SeveralDocumentsEachWithItsDatabase) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d1 = doc();
  KyApDocument* d2 = m->newDocument();
  KyApDocument* d3 = m->newDocument(L"Named");
  ASSERT_TRUE(d2 && d3);
  EXPECT_EQ(m->documentCount(), 3);
  EXPECT_EQ(m->documents(), (std::vector<KyApDocument*>{d1, d2, d3}));
  EXPECT_STREQ(d2->docTitle(), L"Drawing2");
  EXPECT_STREQ(d3->docTitle(), L"Named");
  EXPECT_EQ(m->curDocument(), d3);
  EXPECT_EQ(m->mdiActiveDocument(), d3);
  EXPECT_NE(d1->database(), d2->database());
  EXPECT_EQ(m->document(d2->database()), d2);
  EXPECT_EQ(m->document(nullptr), nullptr);
  EXPECT_EQ(kydbHostApplicationServices()->workingDatabase(), d3->database());
  ASSERT_EQ(m->activateDocument(d1), Zelv::eOk);
  EXPECT_EQ(kydbHostApplicationServices()->workingDatabase(), d1->database());
}

TEST_F(Docs, ActivationNotifiesInOrder) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d1 = doc();
  m->newDocument();
  size_t e = KyHostEventLog::get().mark();
  m->activateDocument(d1);
  EXPECT_EQ(docEvents(eventsSince(e)),
            (std::vector<std::wstring>{
                L"documentToBeDeactivated Drawing2", L"documentToBeActivated Drawing1",
                L"documentBecameCurrent Drawing1", L"documentActivated Drawing1"}));
  e = KyHostEventLog::get().mark();
  m->activateDocument(d1);  // already active: nothing
  EXPECT_TRUE(docEvents(eventsSince(e)).empty());
}

TEST_F(Docs, ClosingTheCurrentActivatesTheNextInCreationOrder) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d1 = doc();
  KyApDocument* d2 = m->newDocument();
  KyApDocument* d3 = m->newDocument();
  m->activateDocument(d2);
  size_t e = KyHostEventLog::get().mark();
  ASSERT_EQ(m->closeDocument(d2), Zelv::eOk);
  EXPECT_EQ(m->curDocument(), d3);
  EXPECT_EQ(docEvents(eventsSince(e)),
            (std::vector<std::wstring>{
                L"documentToBeDestroyed Drawing2", L"documentDestroyed Drawing2",
                L"documentToBeActivated Drawing3", L"documentBecameCurrent Drawing3",
                L"documentActivated Drawing3"}));
  ASSERT_EQ(m->closeDocument(d3), Zelv::eOk);  // the last one: wraps round
  EXPECT_EQ(m->curDocument(), d1);
  ASSERT_EQ(m->closeDocument(d1), Zelv::eOk);
  EXPECT_EQ(m->curDocument(), nullptr);
  EXPECT_EQ(kydbHostApplicationServices()->workingDatabase(), nullptr);
  EXPECT_EQ(m->closeDocument(d1), Zelv::eInvalidInput);  // gone
  // The fixture's tear-down copes with no document left.
}

struct CloseOther : KyApDocManagerReactor {
  KyApDocument* opener = nullptr;
  KyApDocument* other = nullptr;
  void documentToBeDestroyed(KyApDocument* d) override {
    if (d == opener && other) {
      KyApDocument* o = other;
      other = nullptr;
      kyDocManagerPtr()->closeDocument(o);
      kyDocManagerPtr()->closeDocument(opener);  // the one being closed: no second close
    }
  }
};

TEST_F(Docs, ClosingFromInsideToBeDestroyedIsReentrant) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d1 = doc();
  KyApDocument* d2 = m->newDocument();
  KyApDocument* d3 = m->newDocument();
  CloseOther r;
  r.opener = d1;
  r.other = d3;  // the current one
  m->addReactor(&r);
  size_t e = KyHostEventLog::get().mark();
  ASSERT_EQ(m->closeDocument(d1), Zelv::eOk);
  m->removeReactor(&r);
  std::vector<std::wstring> ev = docEvents(eventsSince(e));
  std::vector<std::wstring> destroyed;
  for (const std::wstring& l : ev)
    if (l.find(L"Destroy") != std::wstring::npos) destroyed.push_back(l);
  EXPECT_EQ(destroyed, (std::vector<std::wstring>{
                           L"documentToBeDestroyed Drawing1", L"documentToBeDestroyed Drawing3",
                           L"documentDestroyed Drawing3", L"documentDestroyed Drawing1"}));
  EXPECT_EQ(m->documents(), (std::vector<KyApDocument*>{d2}));
  EXPECT_EQ(m->curDocument(), d2);
}

struct LockLog : KyApDocManagerReactor {
  std::vector<std::wstring> lines;
  void documentLockModeWillChange(KyApDocument*, int myCur, int myNew, int cur,
                                  const wchar_t* g) override {
    lines.push_back(L"will " + std::to_wstring(myCur) + L"->" + std::to_wstring(myNew) + L" " + g);
  }
  void documentLockModeChanged(KyApDocument*, int myPrev, int myCur, int cur,
                               const wchar_t* g) override {
    lines.push_back(L"changed " + std::to_wstring(myPrev) + L"->" + std::to_wstring(myCur) + L" " +
                    g);
  }
};

TEST_F(Docs, LocksNestAndNotifyBothWays) {
  KyApDocManager* m = kyDocManagerPtr();
  LockLog log;
  m->addReactor(&log);
  ASSERT_EQ(m->lockDocument(doc(), KyAp::kWrite, L"OUTER"), Zelv::eOk);
  ASSERT_EQ(m->lockDocument(doc(), KyAp::kAutoWrite, L"INNER"), Zelv::eOk);
  EXPECT_EQ(doc()->lockMode(), KyAp::kAutoWrite);
  ASSERT_EQ(m->unlockDocument(doc()), Zelv::eOk);
  EXPECT_EQ(doc()->lockMode(), KyAp::kWrite);
  ASSERT_EQ(m->unlockDocument(doc()), Zelv::eOk);
  EXPECT_EQ(doc()->lockMode(), KyAp::kNone);
  EXPECT_EQ(m->unlockDocument(doc()), Zelv::eNotApplicable);
  EXPECT_EQ(m->lockDocument(doc(), 7), Zelv::eInvalidInput);
  m->removeReactor(&log);
  EXPECT_EQ(log.lines, (std::vector<std::wstring>{L"will 0->4 OUTER", L"changed 0->4 OUTER",
                                                  L"will 4->1 INNER", L"changed 4->1 INNER",
                                                  L"will 1->4 INNER", L"changed 1->4 INNER",
                                                  L"will 4->0 OUTER", L"changed 4->0 OUTER"}));
}

TEST_F(Docs, RefusedFileMakesNoDocument) {
  KyApDocManager* m = kyDocManagerPtr();
  size_t t = mark();
  std::wstring err;
  EXPECT_EQ(m->openDocument(L"/nonexistent/dir/none.json", nullptr, &err), nullptr);
  EXPECT_EQ(m->documentCount(), 1);
  EXPECT_NE(since(t).find(L"Cannot open \"/nonexistent/dir/none.json\""), std::wstring::npos);
  EXPECT_FALSE(err.empty());
}

void mark2() {
  kyutPrintf(L"ran in %s\n", kyDocManagerPtr()->curDocument()->docTitle());
}

TEST_F(Docs, QueuedStringRunsInItsDocument) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d1 = doc();
  KyApDocument* d2 = m->newDocument();
  ASSERT_EQ(kyedRegCmds()->addCommand(L"T", L"WHERE", L"WHERE", 0, mark2), 0);
  // Without activation the string waits in its document.
  ASSERT_EQ(kyedSendCommandToExecute(d1, L"WHERE\n"), Zelv::eOk);
  kyedHostRunUntilIdle();
  EXPECT_EQ(KyHostTranscript::get().text(d1).find(L"ran in"), std::wstring::npos);
  ASSERT_EQ(m->sendStringToExecute(d1, L"WHERE\n", true), Zelv::eOk);
  EXPECT_EQ(m->curDocument(), d1);
  kyedHostRunUntilIdle();
  std::wstring t1 = KyHostTranscript::get().text(d1);
  size_t first = t1.find(L"ran in Drawing1");
  ASSERT_NE(first, std::wstring::npos);
  EXPECT_NE(t1.find(L"ran in Drawing1", first + 1), std::wstring::npos);  // both strings ran
  EXPECT_EQ(KyHostTranscript::get().text(d2).find(L"ran in"), std::wstring::npos);
  EXPECT_EQ(m->sendStringToExecute(nullptr, L"X"), Zelv::eInvalidInput);
}

TEST_F(Docs, WindowConfigurationAndBlockEditModeArePerDocument) {
  KyApDocManager* m = kyDocManagerPtr();
  KyApDocument* d1 = doc();
  KyApDocument* d2 = m->newDocument();
  kyedSetWindowConfiguration(d1, true);
  EXPECT_TRUE(kyedGetWindowConfiguration(d1));
  EXPECT_FALSE(kyedGetWindowConfiguration(d2));
  EXPECT_EQ(kyedSetBlockEditMode(6), Zelv::eOk);  // on d2, the current one
  EXPECT_EQ(kyedGetBlockEditMode(), 6);
  m->activateDocument(d1);
  EXPECT_EQ(kyedGetBlockEditMode(), 0);
  EXPECT_EQ(d2->blockEditMode(), 6);
}

TEST_F(Docs, OwnerDataTravelsWithTheDocument) {
  int owner = 0;
  KyApDocument* d = kyDocManagerPtr()->newDocument(L"Test", &owner);
  EXPECT_EQ(kyedOwnerControlDocData(d), &owner);
  EXPECT_EQ(kyedOwnerControlDocData(doc()), &owner);  // it is current
  EXPECT_EQ(kyedOwnerControlDocData(kyDocManagerPtr()->documents()[0]), nullptr);
}

struct ViewWatch : KyEditorReactor {
  int views = 0;
  void viewChanged() override { ++views; }
};

TEST_F(Docs, ViewHeightSetsThePixelSize) {
  double x = 0, y = 0;
  ASSERT_EQ(kyedGetCurVportPixelToDisplay(x, y), KyRt::kNorm);
  ViewWatch w;
  kyedEditor()->addReactor(&w);
  kyedHostSetView(doc(), 2 * x * doc()->view().pixelsHigh);
  double x2 = 0, y2 = 0;
  kyedGetCurVportPixelToDisplay(x2, y2);
  EXPECT_DOUBLE_EQ(x2, 2 * x);
  EXPECT_DOUBLE_EQ(y2, 2 * y);
  EXPECT_EQ(w.views, 1);
  size_t t = mark();
  kyedHostSetView(doc(), -1);  // refused, with a message
  EXPECT_EQ(w.views, 1);
  EXPECT_FALSE(since(t).empty());
  kyedEditor()->removeReactor(&w);
}

}  // namespace

namespace {

struct VetoAll : KyApDocManagerReactor {
  int vetoed = 0;
  void documentLockModeChanged(KyApDocument*, int, int myCur, int, const wchar_t*) override {
    if (myCur == KyAp::kWrite) veto();
  }
  void documentLockModeChangeVetoed(KyApDocument*, const wchar_t*) override { ++vetoed; }
};

struct CloseOnLock : KyApDocManagerReactor {
  void documentLockModeWillChange(KyApDocument* d, int, int, int, const wchar_t*) override {
    kyDocManagerPtr()->closeDocument(d);
  }
};

TEST_F(Docs, VetoedOrVanishedLocksLeaveNothingLocked) {
  VetoAll v;
  kyDocManagerPtr()->addReactor(&v);
  {
    KyAxDocLock lock(doc());
    EXPECT_EQ(lock.lockStatus(), Zelv::eLockViolation);
    EXPECT_EQ(doc()->lockMode(), KyAp::kNone);
  }
  EXPECT_EQ(v.vetoed, 1);
  EXPECT_EQ(kyDocManagerPtr()->lockDocument(doc(), KyAp::kAutoWrite), Zelv::eOk);  // not vetoed
  kyDocManagerPtr()->unlockDocument(doc());
  kyDocManagerPtr()->removeReactor(&v);
  CloseOnLock c;
  kyDocManagerPtr()->addReactor(&c);
  EXPECT_EQ(kyDocManagerPtr()->lockDocument(doc()), Zelv::eInvalidInput);
  kyDocManagerPtr()->removeReactor(&c);
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 0);
}

}  // namespace
