// The element-entity manager of a database and the current view of a document.
#include <gtest/gtest.h>

#include <cmath>

#include "ky/kydbdyn.h"
#include "ky/kyedview.h"
#include "host_session.h"

// Checks how block elements are paired with their entities in a block, and how the current view
// turns world points into display coordinates. An element is added to a database first;
// createElementEntity then puts its entity into a block opened for write, and the database's
// manager finds such pairs in the one block it is set to. The view tests read the current view,
// change it, set it again and measure what comes back. Most tests use the session's own database
// and document, while separate databases serve where lifetime or reading a file matters.
class DbDyn : public HostSession {};

TEST_F(DbDyn, TheManagerFollowsItsRecordAndGoesWithItsDatabase) {
  EXPECT_EQ(kydbGetBlockElementEntityMgr(nullptr), nullptr);
  auto* other = new KyDbDatabase();
  KyDbBlockElementEntityMgr* mgr = kydbGetBlockElementEntityMgr(other);
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(kydbGetBlockElementEntityMgr(other), mgr);
  EXPECT_EQ(mgr->blockTableRecordId(), other->modelSpaceId());
  // This id names a block, but one of the session's database and not of the manager's.
  EXPECT_EQ(mgr->setBlockTableRecordId(db()->modelSpaceId()), Zelv::eInvalidInput);
  // The database is right this time, but a layer table is no block table record.
  EXPECT_EQ(mgr->setBlockTableRecordId(other->layerTableId()), Zelv::eInvalidInput);
  EXPECT_EQ(mgr->setBlockTableRecordId(other->paperSpaceId()), Zelv::eOk);
  EXPECT_EQ(mgr->blockTableRecordId(), other->paperSpaceId());

  // An element entity in model space is not seen while the manager looks at paper space.
  auto* el = new KyDbBlockElement();
  KyDbObjectId elId;
  ASSERT_EQ(other->addKyDbObject(elId, el), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(other->modelSpaceId(), KyDb::kForWrite);
    ASSERT_TRUE(el->createElementEntity(ms));
  }
  // The element is still open after being added, so it is closed by hand before the manager looks
  // for it.
  el->close();
  // The two arrays run side by side: the element at an index belongs to the entity at the same
  // index.
  KyDbObjectIdArray elements, entities;
  ASSERT_EQ(mgr->getAll(elements, entities), Zelv::eOk);
  EXPECT_TRUE(entities.isEmpty());
  ASSERT_EQ(mgr->setBlockTableRecordId(other->modelSpaceId()), Zelv::eOk);
  ASSERT_EQ(mgr->getAll(elements, entities), Zelv::eOk);
  ASSERT_EQ(entities.length(), 1);
  EXPECT_EQ(elements[0], elId);
  delete other;  // the manager goes with it; nothing is left for the quit to report
}

TEST_F(DbDyn, RemovingTheAuthoringEntityForgetsIt) {
  auto* el = new KyDbBlockElement();
  KyDbObjectId elId;
  ASSERT_EQ(db()->addKyDbObject(elId, el), Zelv::eOk);
  KyDbObjectId made;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
    ASSERT_TRUE(el->createElementEntity(ms));
    made = el->elementEntityId();
    ASSERT_FALSE(made.isNull());
    ASSERT_TRUE(el->removeElementEntity(ms));
    // The id kept in made outlives the entity and reports it erased, while the element's own id is
    // null again.
    EXPECT_TRUE(made.isErased());
    EXPECT_TRUE(el->elementEntityId().isNull());
    // Nothing is left to remove, and a new one can be made.
    EXPECT_FALSE(el->removeElementEntity(ms));
    ASSERT_TRUE(el->createElementEntity(ms));
    // The new entity gets an id of its own; the erased one is not brought back.
    EXPECT_NE(el->elementEntityId(), made);
  }
  el->close();
}

TEST_F(DbDyn, ElementsAndTheirEntitiesSurviveADrawingFile) {
  auto* el = new KyDbBlockElement();
  el->setAlertFlags(8);
  KyDbObjectId elId;
  ASSERT_EQ(db()->addKyDbObject(elId, el), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
    ASSERT_TRUE(el->createElementEntity(ms));
  }
  el->close();
  std::string file;
  ASSERT_EQ(db()->writeDwgBuffer(file), Zelv::eOk);
  KyDbDatabase back(false);
  std::wstring err;
  ASSERT_EQ(back.readDwgBuffer(file.data(), file.size(), &err), Zelv::eOk)
      << std::string(err.begin(), err.end());
  KyDbObjectIdArray elements, entities;
  // A database's manager starts at model space, so the entity is found without choosing a block
  // first.
  ASSERT_EQ(kydbGetBlockElementEntityMgr(&back)->getAll(elements, entities), Zelv::eOk);
  ASSERT_EQ(elements.length(), 1);
  KyDbObjectPointer<KyDbBlockElement> readEl(elements[0], KyDb::kForRead);
  ASSERT_EQ(readEl.openStatus(), Zelv::eOk);
  EXPECT_EQ(readEl->alertFlags(), 8);
  EXPECT_EQ(readEl->elementEntityId(), entities[0]);
}

TEST_F(DbDyn, DisplayCoordinatesFollowTargetDirectionAndTwist) {
  KyEdViewRecord v;
  ASSERT_EQ(kyedGetCurrentView(v), KyRt::kNorm);
  v.setTarget({10, 0, 0});
  v.setViewTwist(M_PI / 2);
  v.setViewDirection({1, 1, 1});
  ASSERT_EQ(kyedSetCurrentView(v), KyRt::kNorm);
  // Their distances from the target are 10, √90 and 0. Turning and twisting the view has to keep
  // them, whatever the single coordinates become.
  const KyGePoint3d pts[] = {{0, 0, 0}, {3, -4, 5}, {10, 0, 0}};
  for (const KyGePoint3d& p : pts) {
    KyGePoint3d d, w;
    ASSERT_EQ(kyedTrans(p, 0, 2, d), KyRt::kNorm);
    ASSERT_EQ(kyedTrans(d, 2, 0, w), KyRt::kNorm);
    EXPECT_TRUE(w.isEqualTo(p));
    EXPECT_NEAR(d.distanceTo({0, 0, 0}), p.distanceTo({10, 0, 0}), 1e-9);
  }
  // The plan view with no twist: display coordinates are world ones taken from the target.
  v.setViewTwist(0);
  // The direction's length of 2 must not scale the result: (12,3,0) less the target (10,0,0),
  // which v still holds, is (2,3,0).
  v.setViewDirection({0, 0, 2});
  ASSERT_EQ(kyedSetCurrentView(v), KyRt::kNorm);
  KyGePoint3d d;
  ASSERT_EQ(kyedTrans({12, 3, 0}, 0, 2, d), KyRt::kNorm);
  EXPECT_TRUE(d.isEqualTo({2, 3, 0}));
  // A coordinate system code that is not supported, here 5, gives an error.
  EXPECT_EQ(kyedTrans({0, 0, 0}, 0, 5, d), KyRt::kError);
}

TEST_F(DbDyn, AViewShowsAtLeastWhatWasAskedInTheWindowsShape) {
  struct Row {
    double width, height, expectHeight;
  };
  // The window is 1500 by 1000 pixels.
  const Row rows[] = {{30, 10, 20}, {15, 10, 10}, {1, 10, 10}};
  for (const Row& r : rows) {
    KyEdViewRecord v;
    // Starting from the current view means that nothing but the size is changed.
    ASSERT_EQ(kyedGetCurrentView(v), KyRt::kNorm);
    v.setWidth(r.width);
    v.setHeight(r.height);
    ASSERT_EQ(kyedSetCurrentView(v), KyRt::kNorm);
    KyEdViewRecord after;
    ASSERT_EQ(kyedGetCurrentView(after), KyRt::kNorm);
    // The height is the larger of the height asked for and the width asked for over 1.5. So 30 by
    // 10 gives max(10, 20) = 20, while 1 by 10 stays 10 high and widens to 15.
    EXPECT_DOUBLE_EQ(after.height(), r.expectHeight);
    EXPECT_DOUBLE_EQ(after.width(), r.expectHeight * 1.5);
    EXPECT_EQ(kyedCurrentViewport(), &doc()->view());
    double px = 0, py = 0;
    ASSERT_EQ(kyedGetCurVportPixelToDisplay(px, py), KyRt::kNorm);
    // A pixel covers the view's height over the window's 1000 pixels, for the first row 20 / 1000
    // = 0.02.
    EXPECT_DOUBLE_EQ(px, r.expectHeight / 1000);
  }
}
