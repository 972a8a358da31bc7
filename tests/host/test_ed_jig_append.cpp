// A jig hands its entity to the drawing: it joins the current space, closed, and the database
// owns it from then on.
#include <gtest/gtest.h>

#include <memory>

#include "drawing.h"
#include "host_session.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyedjig.h"
#include "kyhost/kydbundoctl.h"

namespace {

class FrameJig : public KyEdJig {
 public:
  explicit FrameJig(KyDbEntity* ent) : ent_(ent) {}
  DragStatus sampler() override { return kNoChange; }
  bool update() override { return true; }
  KyDbEntity* entity() const override { return ent_; }

 private:
  KyDbEntity* ent_;
};

class JigAppend : public HostSession {};

TEST_F(JigAppend, TheEntityJoinsTheCurrentSpaceClosedAndUndoTakesItBack) {
  auto* frame = new KyDbPolyline();
  ASSERT_EQ(frame->addVertexAt(0, {0, 0}, 0, -1, -1), Zelv::eOk);
  ASSERT_EQ(frame->addVertexAt(1, {4, 3}, 0, -1, -1), Zelv::eOk);
  FrameJig jig(frame);
  KyDbUndoController* undo = kydbHostUndoController(db());
  ASSERT_EQ(undo->beginGroup(L"FRAME"), Zelv::eOk);
  const KyDbObjectId id = jig.append();
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  ASSERT_FALSE(id.isNull());
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), std::vector<KyDbObjectId>{id});
  {
    KyDbObjectPointer<KyDbPolyline> pl(id, KyDb::kForRead);  // closed: it opens
    ASSERT_EQ(pl.openStatus(), Zelv::eOk);
    EXPECT_EQ(pl->numVerts(), 2);
  }
  // In a database already: not appended again.
  EXPECT_TRUE(jig.append().isNull());
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()).size(), 1u);
  ASSERT_EQ(undo->undoGroups(1), 1);
  EXPECT_TRUE(id.isErased());
}

TEST_F(JigAppend, AJigWithoutAnEntityAppendsNothing) {
  FrameJig jig(nullptr);
  EXPECT_TRUE(jig.append().isNull());
  EXPECT_TRUE(kytest::entitiesOf(db()->modelSpaceId()).empty());
}

}  // namespace
