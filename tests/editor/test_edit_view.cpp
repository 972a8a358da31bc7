// What the host shows of an edit: the view -BEDIT leaves around the block, the extents model
// space then reads and the entities drawn again, and construction geometry a save writes
// visible again.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ky/kydbents.h"
#include "ky/kydbgroup.h"
#include "ky/kyedview.h"
#include "kyhost/kydbctl.h"

#include "edit_test_support.h"

namespace {

class EditView : public EditFixture {
 protected:
  KyDbObjectId blockAt(const wchar_t* name, KyGePoint3d origin) {
    const KyDbObjectId id = kytest::addBlock(db(), name);
    KyDbObjectPointer<KyDbBlockTableRecord> rec(id, KyDb::kForWrite);
    EXPECT_EQ(rec.openStatus(), Zelv::eOk);
    if (rec.openStatus() == Zelv::eOk) rec->setOrigin(origin);
    return id;
  }
  static KyEdViewRecord view() {
    KyEdViewRecord v;
    EXPECT_EQ(kyedGetCurrentView(v), KyRt::kNorm);
    return v;
  }
  static bool visible(KyDbObjectId id) {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    return ent.openStatus() == Zelv::eOk && ent->visibility();
  }
  static bool construction(KyDbObjectId id) {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    return ent.openStatus() == Zelv::eOk && ent->isConstruction();
  }
  // Makes the first entity construction geometry and hides them all, locked layers or not.
  static void hideFirstAsConstruction(const std::vector<KyDbObjectId>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
      KyDbEntity* ent = nullptr;
      ASSERT_EQ(kydbForceOpenObjectOnLockedLayer(ent, ids[i], KyDb::kForWrite), Zelv::eOk);
      if (i == 0) {
        EXPECT_EQ(ent->setConstruction(true), Zelv::eOk);
      }
      EXPECT_EQ(ent->setVisibility(false), Zelv::eOk);
      ent->close();
    }
  }
  bool layerLocked(KyDbObjectId id) {
    KyDbObjectPointer<KyDbLayerTableRecord> l(id, KyDb::kForRead);
    return l.openStatus() == Zelv::eOk && l->isLocked();
  }
};

}  // namespace

// The block is shown as model space now holds it, moved by its origin; the view fits 1.4 times
// its size in the window's shape. Without a size to show the view is only centred.
TEST_F(EditView, EnteringZoomsToTheBlockAroundItsOrigin) {
  KyEdViewRecord drawing = view();
  drawing.setCenterPoint({5, 7});
  ASSERT_EQ(kyedSetCurrentView(drawing), KyRt::kNorm);
  drawing = view();

  const KyDbObjectId door = blockAt(L"Door", {10, 0, 0});
  kytest::addLine(door, {10, 0, 0}, {20, 0, 0});
  const KyDbObjectId tall = blockAt(L"Tall", {0, 0, 0});
  kytest::addLine(tall, {0, 0, 0}, {30, 100, 5});
  const KyDbObjectId dot = blockAt(L"Dot", {0, 0, 0});
  kytest::addLine(dot, {4, 4, 0}, {4, 4, 0});
  const KyDbObjectId tag = blockAt(L"Tag", {0, 0, 0});
  {
    auto* def = new KyDbAttributeDefinition();
    ASSERT_EQ(def->setTag(L"NUMBER"), Zelv::eOk);
    ASSERT_EQ(def->setPosition({2, 3, 0}), Zelv::eOk);
    ASSERT_FALSE(kytest::append(def, tag).isNull());
  }
  blockAt(L"Empty", {3, 3, 0});

  struct Row {
    const wchar_t* block;
    bool sized;                  // false: the view keeps its size and the drawing's extents stay
    KyGePoint3d lo, hi;          // the extents model space reads in the editor
    KyGePoint2d centre;          // of the view
    double boxWidth, boxHeight;  // what the view must hold
  };
  const Row rows[] = {
      {L"Door", true, {0, 0, 0}, {10, 0, 0}, {5, 0}, 14, 14},
      {L"Tall", true, {0, 0, 0}, {30, 100, 5}, {15, 50}, 42, 140},
      // A point has no size: centred on it.
      {L"Dot", false, {4, 4, 0}, {4, 4, 0}, {4, 4}, 0, 0},
      // An attribute definition's text box is its extent: a definition alone is enough.
      {L"Tag", true, {2, 3, 0}, {2, 4, 0}, {2, 3.5}, 1.4, 1.4},
      // Nothing to measure: only centred, on the origin of the picture.
      {L"Empty", false, {0, 0, 0}, {10, 10, 0}, {0, 0}, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.block));
    ASSERT_EQ(beginEdit(r.block), 1);
    EXPECT_EQ(pt(extents().first), pt(r.lo));
    EXPECT_EQ(pt(extents().second), pt(r.hi));
    const KyEdViewRecord v = view();
    EXPECT_NEAR(v.centerPoint().x, r.centre.x, 1e-9);
    EXPECT_NEAR(v.centerPoint().y, r.centre.y, 1e-9);
    EXPECT_EQ(v.viewTwist(), 0);
    if (r.boxWidth > 0) {
      // The box fits and touches the window on one side.
      EXPECT_GE(v.width(), r.boxWidth - 1e-9);
      EXPECT_GE(v.height(), r.boxHeight - 1e-9);
      EXPECT_TRUE(std::fabs(v.width() - r.boxWidth) < 1e-9 ||
                  std::fabs(v.height() - r.boxHeight) < 1e-9)
          << v.width() << " x " << v.height();
    } else {
      EXPECT_DOUBLE_EQ(v.height(), drawing.height());
      EXPECT_DOUBLE_EQ(v.width(), drawing.width());
    }
    ASSERT_EQ(endEdit(false), 1);
    // The drawing gets its own view and extents back.
    const KyEdViewRecord back = view();
    EXPECT_EQ(back.centerPoint(), drawing.centerPoint());
    EXPECT_DOUBLE_EQ(back.height(), drawing.height());
    EXPECT_EQ(pt(extents().first), pt({0, 0, 0}));
    EXPECT_EQ(pt(extents().second), pt({10, 10, 0}));
  }
}

// Hidden during the edit on a layer the user locked, construction geometry is still written
// visible, and the layer stays locked.
TEST_F(EditView, SavingShowsHiddenConstructionGeometryOnALockedLayer) {
  ASSERT_EQ(kydbRegAppIn(db(), L"ZELV_BCONSTRUCTION"), Zelv::eOk);
  const KyDbObjectId block = kytest::addBlock(db(), L"Frame");
  kytest::addLine(block, {0, 0, 0}, {4, 0, 0}, L"B");
  kytest::addLine(block, {0, 1, 0}, {4, 1, 0}, L"B");
  ASSERT_EQ(beginEdit(L"Frame"), 1);
  ASSERT_TRUE(layerLocked(layerB_));
  // In the editor the first line becomes construction geometry and is hidden; the second is
  // plain geometry the user hid, which is the user's and stays hidden.
  const std::vector<KyDbObjectId> lines = kytest::entitiesOf(db()->modelSpaceId());
  ASSERT_EQ(lines.size(), 2u);
  hideFirstAsConstruction(lines);
  ASSERT_TRUE(construction(lines[0]));
  ASSERT_TRUE(layerLocked(layerB_));

  ASSERT_EQ(saveBlock(), 1);
  const std::vector<KyDbObjectId> saved = kytest::entitiesOf(block);
  ASSERT_EQ(saved.size(), 2u);
  int shown = 0, hidden = 0;
  for (const KyDbObjectId& id : saved) {
    if (construction(id)) {
      EXPECT_TRUE(visible(id));
      ++shown;
    } else {
      EXPECT_FALSE(visible(id));
      ++hidden;
    }
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 1);
  for (const KyDbObjectId& id : kytest::entitiesOf(db()->modelSpaceId())) {
    if (construction(id)) {
      EXPECT_TRUE(visible(id)) << "the edit goes on with it shown";
    }
  }
  EXPECT_TRUE(layerLocked(layerB_));
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_TRUE(layerLocked(layerB_));
}

// Construction geometry that the block holds hidden or on another layer is shown on layer "0"
// when the edit begins, locked layer or not; the block keeps its own until a save, and other
// hidden geometry stays as the user left it.
TEST_F(EditView, EnteringShowsConstructionGeometryOnLayerZero) {
  ASSERT_EQ(kydbRegAppIn(db(), L"ZELV_BCONSTRUCTION"), Zelv::eOk);
  const KyDbObjectId block = kytest::addBlock(db(), L"Frame");
  kytest::addLine(block, {0, 0, 0}, {4, 0, 0}, L"B");
  kytest::addLine(block, {0, 1, 0}, {4, 1, 0}, L"B");
  const std::vector<KyDbObjectId> own = kytest::entitiesOf(block);
  ASSERT_EQ(own.size(), 2u);
  hideFirstAsConstruction(own);
  ASSERT_TRUE(layerLocked(layerB_));
  ASSERT_EQ(beginEdit(L"Frame"), 1);
  auto layerOf = [](KyDbObjectId id) {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    return ent.openStatus() == Zelv::eOk ? ent->layerName() : std::wstring();
  };
  const std::vector<KyDbObjectId> shown = kytest::entitiesOf(db()->modelSpaceId());
  ASSERT_EQ(shown.size(), 2u);
  for (const KyDbObjectId& id : shown) {
    if (construction(id)) {
      EXPECT_TRUE(visible(id));
      EXPECT_EQ(layerOf(id), L"0");
    } else {
      EXPECT_FALSE(visible(id));
      EXPECT_EQ(layerOf(id), layerOf(own[1]));
    }
  }
  EXPECT_TRUE(layerLocked(layerB_));
  for (const KyDbObjectId& id : own) {
    EXPECT_FALSE(visible(id)) << "the block is not written by entering";
    EXPECT_EQ(layerOf(id), layerOf(own[1]));
  }
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(kytest::entitiesOf(block), own);
}

// Model space shows the block now: every entity it holds is drawn again when the command ends,
// and nothing of the drawing put aside.
TEST_F(EditView, EnteringRegeneratesEveryEntityTheEditShows) {
  kydbHostFlushRegen();
  const size_t m = mark();
  ASSERT_EQ(beginEdit(L"X"), 1);
  std::set<std::wstring> regenerated, shown;
  for (const std::wstring& e : eventsSince(m))
    if (e.rfind(L"regen ", 0) == 0) regenerated.insert(e.substr(6));
  for (const KyDbObjectId& id : kytest::entitiesOf(db()->modelSpaceId()))
    shown.insert(id.handle().toString());
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(regenerated, shown);
  ASSERT_EQ(endEdit(false), 1);
}
