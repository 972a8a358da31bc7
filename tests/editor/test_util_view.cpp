// View and drawing helpers: regeneration batches, temporary linetypes, the current view and
// block extents, and the checks of block names.
#include <gtest/gtest.h>

#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"

// The helpers are host-only code: compiled in here so that they are called directly.
#include "../../editor/KyAeViewUtil.cpp"
#include "host_session.h"

namespace {

// Builds small drawings, calls the view and drawing helpers directly, and reads the outcome back
// from the database, the current view, the regeneration queue or the undo history. The fixture's
// own helpers return ids and close what they opened, so a test can open the same objects again.
// Many of the calls name no database and depend on the working one, so a test that changes it has
// to put it back before it ends.
class ViewUtil : public HostSession {
 protected:
  KyDbObjectId addLine(KyDbObjectId space, KyGePoint3d a, KyGePoint3d b) {
    KyDbObjectPointer<KyDbBlockTableRecord> btr(space, KyDb::kForWrite);
    auto* line = new KyDbLine(a, b);
    KyDbObjectId id;
    EXPECT_EQ(btr->appendKyDbEntity(id, line), Zelv::eOk);
    line->close();
    return id;
  }
  KyDbObjectId addBlock(const wchar_t* name, KyGePoint3d origin) {
    KyDbBlockTable* t = nullptr;
    EXPECT_EQ(db()->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
    auto* rec = new KyDbBlockTableRecord();
    // The record gets its name before it is added, because the table files it under that name.
    rec->setName(name);
    rec->setOrigin(origin);
    KyDbObjectId id;
    EXPECT_EQ(t->add(id, rec), Zelv::eOk);
    rec->close();
    t->close();
    return id;
  }
  // Counting the records, rather than looking up a name, also reveals a second record made for the
  // same request.
  int linetypeCount() {
    KyDbLinetypeTable* t = nullptr;
    EXPECT_EQ(db()->getSymbolTable(t, KyDb::kForRead), Zelv::eOk);
    std::vector<KyDbObjectId> ids;
    t->getOwnedIds(ids);
    t->close();
    return static_cast<int>(ids.size());
  }
};

TEST_F(ViewUtil, TemporaryLinetypesAreMadeOnceAndComeBackUnerased) {
  const int before = linetypeCount();
  KyDbObjectId a, b;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{f72375cc}", a, false), Zelv::eOk);
  // The second request differs in its last argument, yet it must find the record of the first:
  // same id, and only one more linetype than before.
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{f72375cc}", b, true), Zelv::eOk);
  EXPECT_EQ(a, b);
  EXPECT_EQ(linetypeCount(), before + 1);
  EXPECT_TRUE(db()->undoController()->isRecording());  // put back as it was
  {
    KyDbObjectPointer<KyDbLinetypeTableRecord> lt(a, KyDb::kForRead);
    ASSERT_EQ(lt.openStatus(), Zelv::eOk);
    EXPECT_DOUBLE_EQ(lt->patternLength(), 0.25);
    ASSERT_EQ(lt->numDashes(), 2);
    // In a linetype a length of zero is a dot and a negative one is a gap, so this pattern is a
    // dot followed by a gap of 0.25.
    EXPECT_DOUBLE_EQ(lt->dashLengthAt(0), 0.0);
    EXPECT_DOUBLE_EQ(lt->dashLengthAt(1), -0.25);
  }
  // The callers erase the record after use; the next request must not hand out an erased one.
  {
    KyDbUndoRecordingOff off(db());
    // The pointer is declared after the recording guard and so is destroyed before it: the record
    // is closed while recording is still off.
    KyDbObjectPointer<KyDbLinetypeTableRecord> lt(a, KyDb::kForWrite);
    ASSERT_EQ(lt->erase(), Zelv::eOk);
  }
  KyDbObjectId c;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{f72375cc}", c, true), Zelv::eOk);
  // The erased record itself is revived under its old id; no second one is made beside it.
  EXPECT_EQ(c, a);
  EXPECT_FALSE(c.isErased());

  KyDbObjectId d;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"dashed", d, true), Zelv::eOk);
  KyDbObjectPointer<KyDbLinetypeTableRecord> lt(d, KyDb::kForRead);
  EXPECT_DOUBLE_EQ(lt->patternLength(), 0.2);
  EXPECT_DOUBLE_EQ(lt->dashLengthAt(0), 0.2);
  EXPECT_DOUBLE_EQ(lt->dashLengthAt(1), -0.2);
  // Closed by hand, since the pointer would otherwise hold the record open until the end of the
  // test.
  lt.close();

  EXPECT_EQ(KyAeUtil::getOrCreateLinetype(L"", d, true), Zelv::eInvalidInput);
  kydbHostApplicationServices()->setWorkingDatabase(nullptr);
  // The name is usable this time, so the missing working database is the only reason to fail.
  EXPECT_EQ(KyAeUtil::getOrCreateLinetype(L"x", d, true), Zelv::eNoDatabase);
  kydbHostApplicationServices()->setWorkingDatabase(db());
}

TEST_F(ViewUtil, ZoomWithoutExtentsOnlyCentresTheView) {
  KyEdViewRecord v;
  ASSERT_EQ(kyedGetCurrentView(v), KyRt::kNorm);
  // The centre is first moved off the origin. Without that, the check for (0, 0) below would pass
  // even if the zoom did nothing.
  v.setCenterPoint({5, 7});
  ASSERT_EQ(kyedSetCurrentView(v), KyRt::kNorm);
  struct Row {
    bool useExtents;
    const char* what;
  };
  // Asked not to use them, or they are still unset (an inverted box): only centred.
  for (Row r : {Row{false, "not asked"}, Row{true, "unset extents"}}) {
    SCOPED_TRACE(r.what);
    // The factor of 1.4 must have no effect here: height and width stay as they were in both
    // cases.
    ASSERT_TRUE(KyAeUtil::zoomToExtents(r.useExtents, 1.4));
    KyEdViewRecord after;
    ASSERT_EQ(kyedGetCurrentView(after), KyRt::kNorm);
    EXPECT_EQ(after.centerPoint(), (KyGePoint2d{0, 0}));
    EXPECT_DOUBLE_EQ(after.height(), v.height());
    EXPECT_DOUBLE_EQ(after.width(), v.width());
  }
}

TEST_F(ViewUtil, ZoomToSetExtentsCentresAndScalesByTheFactor) {
  db()->setHeaderVar(L"EXTMIN", KyGePoint3d{0, 0, 0});
  db()->setHeaderVar(L"EXTMAX", KyGePoint3d{30, 100, 5});
  // The box is 30 wide and 100 high, so the centre is (15, 50) and the height is 100 * 1.4 = 140.
  // The z value of 5 plays no part in either.
  ASSERT_TRUE(KyAeUtil::zoomToExtents(true, 1.4));
  KyGePoint2d c;
  // The twist starts at 1, so the 0 expected below must have come from the view.
  double w = 0, h = 0, twist = 1;
  KyGeVector3d dir;
  KyGePoint3d target;
  ASSERT_TRUE(KyAeUtil::getCurrentView(c, w, h, dir, twist, target));
  EXPECT_NEAR(c.x, 15, 1e-9);
  EXPECT_NEAR(c.y, 50, 1e-9);
  EXPECT_NEAR(h, 140, 1e-9);  // the taller side decides in the window's shape
  EXPECT_EQ(twist, 0);

  // A single point has no size: the view is centred on it and keeps its size.
  db()->setHeaderVar(L"EXTMIN", KyGePoint3d{4, 4, 0});
  db()->setHeaderVar(L"EXTMAX", KyGePoint3d{4, 4, 0});
  ASSERT_TRUE(KyAeUtil::zoomToExtents(true, 1.4));
  double w2 = 0, h2 = 0;
  ASSERT_TRUE(KyAeUtil::getCurrentView(c, w2, h2, dir, twist, target));
  EXPECT_NEAR(c.x, 4, 1e-9);
  // The height is still the 140 of the first zoom; a size of zero times the factor would have
  // given an empty view.
  EXPECT_DOUBLE_EQ(h2, h);
}

TEST_F(ViewUtil, SetViewRefusesBadValuesAndChangesNothing) {
  KyGePoint2d c;
  double w = 0, h = 0, twist = 0;
  KyGeVector3d dir;
  KyGePoint3d target;
  ASSERT_TRUE(KyAeUtil::getCurrentView(c, w, h, dir, twist, target));
  // Each of these calls spoils one value, a zero width, a zero direction or a centre that is not a
  // number, and takes the others from the current view, so that value alone causes the refusal.
  EXPECT_FALSE(KyAeUtil::setCurrentView({1, 1}, 0, h, dir, twist, target));
  EXPECT_FALSE(KyAeUtil::setCurrentView({1, 1}, w, h, {0, 0, 0}, twist, target));
  EXPECT_FALSE(KyAeUtil::setCurrentView({std::nan(""), 1}, w, h, dir, twist, target));
  KyGePoint2d c2;
  double h2 = 0;
  ASSERT_TRUE(KyAeUtil::getCurrentView(c2, w, h2, dir, twist, target));
  // The refused calls asked for a new centre, so an unchanged centre shows that none of them was
  // applied even in part.
  EXPECT_EQ(c2, c);
  EXPECT_DOUBLE_EQ(h2, h);
}

TEST_F(ViewUtil, BlockExtentsAreRelativeToTheOrigin) {
  KyDbObjectId blk = addBlock(L"Door", {10, 0, 0});
  addLine(blk, {10, 0, 0}, {20, 0, 0});
  KyDbExtents ext;
  bool attdefs = false;
  ASSERT_TRUE(KyAeUtil::blockExtents(L"Door", ext, attdefs));
  // The line runs from x = 10 to x = 20 and the block's origin is at x = 10, so the extents come
  // out as 0 to 10.
  EXPECT_TRUE(ext.minPoint().isEqualTo({0, 0, 0}));
  EXPECT_TRUE(ext.maxPoint().isEqualTo({10, 0, 0}));
  EXPECT_FALSE(attdefs);
  addBlock(L"Empty", {0, 0, 0});
  // A block without entities has no extents and fails in the same way as a name that isn't in the
  // table.
  EXPECT_FALSE(KyAeUtil::blockExtents(L"Empty", ext, attdefs));
  EXPECT_FALSE(KyAeUtil::blockExtents(L"Missing", ext, attdefs));
}

TEST_F(ViewUtil, RegenerationIsOneBatchOfTheWholeSpaceAndNoneWhileDragging) {
  KyDbObjectId a = addLine(db()->modelSpaceId(), {0, 0, 0}, {1, 0, 0});
  KyDbObjectId b = addLine(db()->modelSpaceId(), {0, 1, 0}, {1, 1, 0});
  // Empties the queue of anything the new lines put there, so that the flushes below show only
  // what regenAllEntities adds.
  kydbHostFlushRegen();
  // True stands for a drag in progress: nothing is queued and the count is 0. With false both
  // lines are queued and reach the host in a single flush.
  EXPECT_EQ(KyAeUtil::regenAllEntities(db(), true), 0);
  EXPECT_TRUE(kydbHostFlushRegen().empty());
  EXPECT_EQ(KyAeUtil::regenAllEntities(db(), false), 2);
  EXPECT_EQ(kydbHostFlushRegen(), (std::vector<KyDbObjectId>{a, b}));
}

TEST_F(ViewUtil, BlockNameChecks) {
  addBlock(L"Door", {0, 0, 0});
  struct Row {
    const wchar_t* name;
    bool editable;
  };
  // NewBlock isn't in the drawing, so the check is about the form of the name and not about
  // existence. Of the names that start with an asterisk only model space passes, in whatever case.
  const Row rows[] = {{L"Door", true},          {L"NewBlock", true}, {L"*model_space", true},
                      {L"*Paper_Space", false}, {L"*U", false},      {L"", false}};
  for (const Row& r : rows) {
    // Copying the characters one by one to a narrow string works because these names are plain
    // ASCII.
    SCOPED_TRACE(testing::Message() << std::string(r.name, r.name + wcslen(r.name)));
    EXPECT_EQ(KyAeUtil::isEditableBlockName(r.name), r.editable);
  }
  EXPECT_TRUE(KyAeUtil::blockExists(L"door"));
  EXPECT_FALSE(KyAeUtil::blockExists(L"Window"));
  // The extension is compared without regard to case, and a null path further down simply answers
  // false.
  EXPECT_TRUE(KyAeUtil::isDxfPath(L"a/b/plan.dXf"));
  EXPECT_FALSE(KyAeUtil::isDxfPath(L"plan.dwg"));
  EXPECT_FALSE(KyAeUtil::isDxfPath(nullptr));
}

}  // namespace

namespace {

std::wstring joined(const std::vector<std::wstring>& lines) {
  std::wstring all;
  for (const std::wstring& l : lines) all += l + L"\n";
  return all;
}

TEST_F(ViewUtil, TemporaryLinetypesLeaveNoTraceInTheUndoHistory) {
  KyDbUndoController* undo = db()->undoController();
  // The linetype and the line are made inside one open group, so whatever is recorded for either
  // would end up in the same history.
  ASSERT_EQ(undo->beginGroup(L"DRAW"), Zelv::eOk);
  KyDbObjectId lt;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{CF5FEAFE}", lt, true), Zelv::eOk);
  KyDbObjectId line = addLine(db()->modelSpaceId(), {0, 0, 0}, {1, 0, 0});
  {
    // The erasing is done with recording off as well; otherwise this step would enter the history
    // and undo would bring the linetype back.
    KyDbUndoRecordingOff off(db());
    KyDbObjectPointer<KyDbLinetypeTableRecord> rec(lt, KyDb::kForWrite);
    ASSERT_EQ(rec->erase(), Zelv::eOk);
  }
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  const std::wstring history = joined(undo->describeUndo());
  // Finding the line proves that the group was being recorded, so the missing linetype is not just
  // the result of an empty history.
  EXPECT_NE(history.find(L"KyDbLine"), std::wstring::npos)
      << std::string(history.begin(), history.end());
  EXPECT_EQ(history.find(L"KyDbLinetypeTableRecord"), std::wstring::npos);
  // The space at the end separates the table's own entry from names that merely begin with the
  // same text, such as that of the record.
  EXPECT_EQ(history.find(L"KyDbLinetypeTable "), std::wstring::npos);

  // UNDO takes the line back and neither restores nor removes the linetype.
  ASSERT_EQ(undo->undoGroups(1), 1);
  EXPECT_TRUE(line.isErased());
  // The linetype was erased before the undo and stays so, while the line is erased by the undo
  // itself.
  EXPECT_TRUE(lt.isErased());
  ASSERT_EQ(undo->redoGroups(1), 1);
  EXPECT_FALSE(line.isErased());
  KyDbObjectId again;
  ASSERT_EQ(KyAeUtil::getOrCreateLinetype(L"{CF5FEAFE}", again, true), Zelv::eOk);
  EXPECT_EQ(again, lt);
  // Only the DRAW group, put back by the redo, is counted: reviving the linetype just now added no
  // step of its own.
  EXPECT_EQ(undo->undoCount(), 1);
}

}  // namespace
