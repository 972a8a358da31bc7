// The editor over a real drawing: the pick-first set around commands, the current layer as a
// variable, document locks by object, the block-modified flag, objects left open.
#include "host_session.h"
#include "drawing.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "ky/kyed.h"
#include "kyhost/kyedstream.h"

namespace {

// A unit line along y at x.
KyDbObjectId addLine(KyDbDatabase* db, double x) {
  return kytest::addLine(db->modelSpaceId(), {x, 0, 0}, {x, 1, 0});
}

int gPickfirstSeen = -1;
void countPickfirst() {
  gPickfirstSeen = kyedHostInputStream(kyDocManagerPtr()->curDocument())->pickfirst().length();
}

class Drawing : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_EQ(
        kyedRegCmds()->addCommand(L"T", L"KEEPPF", L"KEEPPF", KyEdCmd::kUsePickSet, countPickfirst),
        0);
    ASSERT_EQ(kyedRegCmds()->addCommand(L"T", L"DROPPF", L"DROPPF", 0, countPickfirst), 0);
  }
  void selectFirst(KyDbObjectId id) {
    KyDbObjectIdArray ids;
    ids.append(id);
    kyedHostInputStream(doc())->setPickfirst(ids);
  }
};

TEST_F(Drawing, PickFirstIsKeptOnlyForCommandsThatUseIt) {
  selectFirst(addLine(db(), 0));
  type(L"KEEPPF\n");
  EXPECT_EQ(gPickfirstSeen, 1);
  size_t e = KyHostEventLog::get().mark();
  type(L"DROPPF\n");
  EXPECT_EQ(gPickfirstSeen, 0);
  std::vector<std::wstring> ev = eventsSince(e);
  EXPECT_EQ(std::count(ev.begin(), ev.end(), L"pickfirstModified"), 1);
  // Nothing to clear the next time: no notification.
  e = KyHostEventLog::get().mark();
  type(L"DROPPF\n");
  ev = eventsSince(e);
  EXPECT_EQ(std::count(ev.begin(), ev.end(), L"pickfirstModified"), 0);
}

TEST_F(Drawing, DocLockOnAnObjectLocksItsDocument) {
  KyApDocument* d1 = doc();
  KyDbObjectId id = addLine(db(), 0);
  kyDocManagerPtr()->newDocument();  // another one is current now
  {
    KyAxDocLock lock(id);
    EXPECT_EQ(lock.lockStatus(), 0);
    EXPECT_EQ(d1->lockMode(), KyAp::kWrite);
    EXPECT_EQ(doc()->lockMode(), KyAp::kNone);
  }
  EXPECT_EQ(d1->lockMode(), KyAp::kNone);
  KyAxDocLock none(KyDbObjectId::kNull);
  EXPECT_NE(none.lockStatus(), 0);
}

TEST_F(Drawing, CurrentLayerIsTheDatabasesByName) {
  {
    KyDbObjectPointer<KyDbLayerTable> lt(db()->layerTableId(), KyDb::kForWrite);
    ASSERT_EQ(lt.openStatus(), Zelv::eOk);
    auto* rec = new KyDbLayerTableRecord;
    rec->setName(L"Walls");
    ASSERT_EQ(lt->add(rec), Zelv::eOk);
    rec->close();
  }
  KyResBuf rb;
  rb.restype = KyRb::kString;
  rb.resval.rstring = const_cast<wchar_t*>(L"walls");
  ASSERT_EQ(kyedSetVar(L"CLAYER", &rb), KyRt::kNorm);
  KyDbObjectId walls;
  ASSERT_EQ(KyDbObjectPointer<KyDbLayerTable>(db()->layerTableId(), KyDb::kForRead)
                ->getAt(L"Walls", walls),
            Zelv::eOk);
  EXPECT_EQ(db()->clayer(), walls);
  KyResBuf back;
  ASSERT_EQ(kyedGetVar(L"CLAYER", &back), KyRt::kNorm);
  std::wstring name = back.resval.rstring;
  KyResBuf* heap = kyutNewRb(KyRb::kString);
  heap->resval.rstring = back.resval.rstring;
  kyutRelRb(heap);
  EXPECT_EQ(name, L"Walls");
  // A layer that does not exist is refused.
  rb.resval.rstring = const_cast<wchar_t*>(L"NoSuchLayer");
  EXPECT_EQ(kyedSetVar(L"CLAYER", &rb), KyRt::kError);
  EXPECT_EQ(db()->clayer(), walls);
}

TEST_F(Drawing, EditsWhileTheBlockEditorIsOnMarkTheBlockModified) {
  addLine(db(), 0);
  EXPECT_EQ(kyedGetBlockEditMode() & 4, 0);
  kyedSetWindowConfiguration(doc(), true);
  KyDbObjectId id = addLine(db(), 1);
  EXPECT_EQ(kyedGetBlockEditMode() & 4, 4);
  kyedSetBlockEditMode(0);  // the module clears it
  // Writes with undo recording off are the editor's own temporary records.
  kydbHostUndoController(db())->setRecording(false);
  {
    KyDbObjectPointer<KyDbLine> line(id, KyDb::kForWrite);
    line->setStartPoint(KyGePoint3d{5, 5, 0});
  }
  kydbHostUndoController(db())->setRecording(true);
  EXPECT_EQ(kyedGetBlockEditMode() & 4, 0);
  {
    KyDbObjectPointer<KyDbLine> line(id, KyDb::kForWrite);
    line->setStartPoint(KyGePoint3d{6, 6, 0});
  }
  EXPECT_EQ(kyedGetBlockEditMode() & 4, 4);
}

void leaveOpen() {
  KyDbObject* obj = nullptr;
  kydbOpenKyDbObject(obj, kydbHostApplicationServices()->workingDatabase()->modelSpaceId(),
                     KyDb::kForRead);
}

TEST_F(Drawing, ObjectsLeftOpenByACommandAreReported) {
  ASSERT_EQ(kyedRegCmds()->addCommand(L"T", L"LEAVEOPEN", L"LEAVEOPEN", 0, leaveOpen), 0);
  type(L"LEAVEOPEN\n");
  auto d = takeDiagnostics(KyDiag::kObjectLeftOpen);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].text.find(L"command LEAVEOPEN left 1 object(s) open"), std::wstring::npos)
      << kyutToUtf8(d[0].text);
  KyDbObject* ms = nullptr;
  // Close what the command left, so the drawing can go.
  ASSERT_EQ(kydbOpenKyDbObject(ms, db()->modelSpaceId(), KyDb::kForRead), Zelv::eOk);
  ms->close();
  ms->close();
}

}  // namespace

namespace {

KyDbObjectId gToRegen;
void queueRegenTwice() {
  kydbQueueForRegen(&gToRegen, 1);
  kydbQueueForRegen(&gToRegen, 1);
}

TEST_F(Drawing, RegenerationRequestsAreFlushedOnceAfterTheCommand) {
  gToRegen = addLine(db(), 0);
  ASSERT_EQ(kyedRegCmds()->addCommand(L"T", L"REGEN2", L"REGEN2", 0, queueRegenTwice), 0);
  size_t e = KyHostEventLog::get().mark();
  type(L"REGEN2\n");
  std::vector<std::wstring> ev = eventsSince(e);
  std::wstring regen = L"regen " + gToRegen.handle().toString();
  auto ended = std::find(ev.begin(), ev.end(), L"commandEnded REGEN2");
  ASSERT_NE(ended, ev.end());
  EXPECT_EQ(std::count(ev.begin(), ev.end(), regen), 1);
  EXPECT_NE(std::find(ended, ev.end(), regen), ev.end());  // after the command ended
}

TEST_F(Drawing, OpenedDrawingBecomesTheCurrentDocument) {
  KyApDocument* opened = openFixture("host/data/one_line.dwg");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(doc(), opened);
  EXPECT_STREQ(opened->docTitle(), L"one_line.dwg");
  EXPECT_EQ(std::wstring(opened->fileName()), scratch().wide("one_line.dwg"));
  EXPECT_EQ(kydbHostApplicationServices()->workingDatabase(), opened->database());
  EXPECT_TRUE(kytest::censusMatches(opened->database(), "host/data/one_line.census"));
  // A broken file is refused with its reason and makes no document.
  const std::wstring bad = scratch().wide("ed_open_bad.json");
  kytest::spit(scratch().file("ed_open_bad.json").string(), "{\"format\": [");
  size_t m = mark();
  EXPECT_EQ(kyDocManagerPtr()->openDocument(bad.c_str()), nullptr);
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), 2);
  EXPECT_NE(since(m).find(L"Cannot open \"" + bad + L"\": "), std::wstring::npos);
}

}  // namespace
