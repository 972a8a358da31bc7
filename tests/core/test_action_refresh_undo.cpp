// UNDO after the action elements were refreshed: the refresh only reads the elements, so it files
// nothing into the drawing's history, and each U takes back exactly one of the user's commands.
// No command of the module refreshes the actions; the test command TREFRESH runs the core's
// helper inside a command, as a change of the action-bar mode does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyhostcmd.h"

#include "editor/util/KyAeUtilElement.h"
#include "core_session.h"
#include "kydigest.h"

namespace {

template <class Ent>
class TestElement : public KyDbBlockElement {
 public:
  KyDbBlockElementEntity* newElementEntity() const override { return new Ent(); }
};

void refreshCommand() {
  KyAeUtil::refreshActionElements();
}

class ActionRefreshUndo : public CoreSession {
 protected:
  void SetUp() override {
    CoreSession::SetUp();
    action_ = addElement(new TestElement<KyDbBlockMoveActionEntity>, {3, 0, 0}, 5);
    kydbHostFlushRegen();
    kyedHostAddBuiltin(L"TREFRESH", &refreshCommand);
  }
  void TearDown() override {
    kyedHostRemoveBuiltin(L"TREFRESH");
    CoreSession::TearDown();
  }
  // An element with its authoring entity at p in model space, made outside any command.
  KyDbObjectId addElement(KyDbBlockElement* el, const KyGePoint3d& p, int alertFlags) {
    el->setAlertFlags(alertFlags);
    KyDbObjectId id;
    EXPECT_EQ(db()->addKyDbObject(id, el), Zelv::eOk);
    {
      KyDbObjectPointer<KyDbBlockTableRecord> space(db()->modelSpaceId(), KyDb::kForWrite);
      EXPECT_EQ(space.openStatus(), Zelv::eOk);
      EXPECT_TRUE(el->createElementEntity(space));
    }
    const KyDbObjectId entity = el->elementEntityId();
    el->close();
    KyDbObjectPointer<KyDbBlockElementEntity> ent(entity, KyDb::kForWrite);
    EXPECT_EQ(ent.openStatus(), Zelv::eOk);
    if (ent.openStatus() == Zelv::eOk) ent->setPosition(p);
    return id;
  }
  int refreshes() const {
    KyDbObjectPointer<KyDbBlockElement> el(action_, KyDb::kForRead);
    return el.openStatus() == Zelv::eOk ? kydbHostElementRefreshCount(el.object()) : -1;
  }
  int alertFlags() const {
    KyDbObjectPointer<KyDbBlockElement> el(action_, KyDb::kForRead);
    return el.openStatus() == Zelv::eOk ? el->alertFlags() : -1;
  }
  KyDbUndoController* undo() const { return kydbHostUndoController(db()); }

  KyDbObjectId action_;
};

TEST_F(ActionRefreshUndo, EachUTakesBackOneOfTheUsersCommandsOnly) {
  const std::wstring empty = kytest::dbDigest(db());
  type(L"_.LINE 10,10 11,12 \n");
  const std::wstring firstLine = kytest::dbDigest(db());
  ASSERT_NE(firstLine, empty);
  const std::vector<std::wstring> history = undo()->describeUndo();
  ASSERT_EQ(history.size(), 1u);

  type(L"TREFRESH\n");
  ASSERT_EQ(refreshes(), 1);  // the refresh reached the action
  EXPECT_EQ(undo()->describeUndo(), history);
  EXPECT_EQ(kytest::dbDigest(db()), firstLine);

  type(L"_.LINE 20,20 21,22 \n");
  ASSERT_NE(kytest::dbDigest(db()), firstLine);
  ASSERT_EQ(undo()->undoCount(), 2);

  type(L"U\n");
  EXPECT_EQ(kytest::dbDigest(db()), firstLine);
  EXPECT_EQ(alertFlags(), 5);
  EXPECT_EQ(undo()->describeUndo(), history);
  type(L"U\n");
  EXPECT_EQ(kytest::dbDigest(db()), empty);
  EXPECT_EQ(undo()->undoCount(), 0);
  EXPECT_EQ(alertFlags(), 5);
}

}  // namespace
