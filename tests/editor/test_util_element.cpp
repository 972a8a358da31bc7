// Element and entity helpers over a small drawing: elements with authoring entities in model
// space, a plain line, and a locked layer.
#include <gtest/gtest.h>

#include "ky/kydbdyn.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyedinput.h"

// The helpers are host-only code: compiled in here so that they are called directly.
#include "../../editor/KyAeElementUtil.cpp"
#include "host_session.h"
#include "kytestrecords.h"

namespace {

// Stand-ins for two classes of the element family, which arrives with the parameters.
class TestActionEntity : public KyDbBlockElementEntity {
  // The macro pair supplies the static gpDesc class descriptor. The ElementFamily fixture fills it
  // in and clears it again; the tests on plain ElementUtil don't use these classes.
  KY_RX_DECLARE_MEMBERS(TestActionEntity);
};
KY_RX_DEFINE_MEMBERS(TestActionEntity)
class TestPointParameterEntity : public KyDbBlockElementEntity {
  KY_RX_DECLARE_MEMBERS(TestPointParameterEntity);
};
KY_RX_DEFINE_MEMBERS(TestPointParameterEntity)

template <class Ent>
class TestElement : public KyDbBlockElement {
 public:
  // The element makes its own entity here, so the template argument decides the class of the
  // entity that addElement finds through elementEntityId().
  KyDbBlockElementEntity* newElementEntity() const override { return new Ent(); }
};

// The helpers build the drawing and close what they open before they return, so a test may open
// the returned ids again in either mode. An ASSERT inside a void helper leaves that helper only:
// after a failed addElement or erase the test itself runs on, with ids that may still be null.
class ElementUtil : public HostSession {
 protected:
  // An element with its authoring entity at p in model space.
  template <class El = KyDbBlockElement>
  void addElement(KyDbObjectId& element, KyDbObjectId& entity, const KyGePoint3d& p,
                  int alertFlags = 0) {
    auto* el = new El();
    el->setAlertFlags(alertFlags);
    // The element joins the database first and stays open, because its entity is made from it in
    // the next steps.
    ASSERT_EQ(db()->addKyDbObject(element, el), Zelv::eOk);
    KyDbObjectPointer<KyDbBlockTableRecord> space(db()->modelSpaceId(), KyDb::kForWrite);
    ASSERT_EQ(space.openStatus(), Zelv::eOk);
    ASSERT_TRUE(el->createElementEntity(space));
    // The id is read while the element is still open; after close() the pointer must not be used.
    entity = el->elementEntityId();
    el->close();
    // The entity is opened afresh for write, which works only if createElementEntity left it
    // closed.
    KyDbObjectPointer<KyDbBlockElementEntity> ent(entity, KyDb::kForWrite);
    ASSERT_EQ(ent.openStatus(), Zelv::eOk);
    ent->setPosition(p);
  }
  KyDbObjectId addLine(const wchar_t* layer = L"0") {
    KyDbObjectPointer<KyDbBlockTableRecord> space(db()->modelSpaceId(), KyDb::kForWrite);
    auto* line = new KyDbLine({0, 0, 0}, {1, 0, 0});
    KyDbObjectId id;
    EXPECT_EQ(space->appendKyDbEntity(id, line), Zelv::eOk);
    // The layer is given by name once the line is in the database. The line is still open for
    // write from the append, so a locked layer is expected to accept it too.
    EXPECT_EQ(line->setLayer(layer), Zelv::eOk);
    line->close();
    return id;
  }
  KyDbObjectId addLayer(const wchar_t* name, bool locked) {
    return kyTestAddLayer(db(), name, false, false, locked);
  }
  // An id that can't be opened reads as unlocked, so a true answer proves both that the layer
  // opens and that it is locked.
  bool layerLocked(KyDbObjectId id) {
    KyDbObjectPointer<KyDbLayerTableRecord> l(id, KyDb::kForRead);
    return l.openStatus() == Zelv::eOk && l->isLocked();
  }
  // Erasing only marks the object: its id stays non-null and can still sit in arrays and
  // selections, which is the state the tests need.
  void erase(KyDbObjectId id) {
    KyDbObject* o = nullptr;
    ASSERT_EQ(kydbOpenKyDbObject(o, id, KyDb::kForWrite), Zelv::eOk);
    ASSERT_EQ(o->erase(), Zelv::eOk);
    o->close();
  }
};

TEST_F(ElementUtil, IdsConvertBothWaysAndOtherIdsStay) {
  KyDbObjectId el1, ent1, el2, ent2;
  addElement(el1, ent1, {0, 0, 0});
  addElement(el2, ent2, {5, 0, 0});
  KyDbObjectId line = addLine();

  KyDbObjectIdArray ids;
  ids.append(ent1);
  ids.append(line);
  ids.append(ent2);
  // With true, entity ids become element ids in place, slot by slot: {ent1, line, ent2} turns into
  // {el1, line, el2}. The line belongs to no element, so its id passes through and the length
  // stays 3.
  EXPECT_EQ(KyAeUtil::convertElementIds(ids, true), Zelv::eOk);
  ASSERT_EQ(ids.length(), 3);
  EXPECT_EQ(ids[0], el1);
  EXPECT_EQ(ids[1], line);
  EXPECT_EQ(ids[2], el2);
  // With false the same array goes back from elements to entities, so the round trip must restore
  // the ids it began with.
  EXPECT_EQ(KyAeUtil::convertElementIds(ids, false), Zelv::eOk);
  EXPECT_EQ(ids[0], ent1);
  EXPECT_EQ(ids[1], line);
  EXPECT_EQ(ids[2], ent2);

  KyDbObjectIdArray empty;
  EXPECT_EQ(KyAeUtil::convertElementIds(empty, true), Zelv::eOk);
  EXPECT_TRUE(empty.isEmpty());

  // The manager answers the same pairs, in model-space order.
  KyDbBlockElementEntityMgr* mgr = kydbGetBlockElementEntityMgr(db());
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(mgr->findElement(ent2), el2);
  EXPECT_EQ(mgr->findEntity(el1), ent1);
  EXPECT_TRUE(mgr->findElement(line).isNull());
  // The two arrays run in parallel: the same index in both is one pair. Checking slot 0 of one and
  // slot 1 of the other covers both the pairing and the order.
  KyDbObjectIdArray elements, entities;
  ASSERT_EQ(mgr->getAll(elements, entities), Zelv::eOk);
  ASSERT_EQ(entities.length(), 2);
  EXPECT_EQ(elements[0], el1);
  EXPECT_EQ(entities[1], ent2);
  // An object that a helper opened and did not close would still be counted here.
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(ElementUtil, SetElementEntityTakesTheEntityOverAndRefusesBadInput) {
  KyDbObjectId el1, ent1, el2, ent2;
  addElement(el1, ent1, {0, 0, 0});
  addElement(el2, ent2, {5, 0, 0});
  // The element id is valid, so the null entity alone is the reason for the refusal. The next call
  // but one turns this round, with a good entity and a null id.
  EXPECT_EQ(KyAeUtil::setElementEntity(nullptr, el1), Zelv::eInvalidInput);
  {
    // The block closes the entity before the manager is asked about it.
    KyDbObjectPointer<KyDbBlockElementEntity> ent(ent2, KyDb::kForWrite);
    EXPECT_EQ(KyAeUtil::setElementEntity(ent, KyDbObjectId()), Zelv::eInvalidInput);
    // Before the call the pairs are el1-ent1 and el2-ent2. Afterwards el1 has ent2 and el2 has
    // none, so both directions are checked below.
    EXPECT_EQ(KyAeUtil::setElementEntity(ent, el1), Zelv::eOk);
  }
  KyDbBlockElementEntityMgr* mgr = kydbGetBlockElementEntityMgr(db());
  EXPECT_EQ(mgr->findElement(ent2), el1);
  EXPECT_EQ(mgr->findEntity(el1), ent2);
  EXPECT_TRUE(mgr->findEntity(el2).isNull());  // it let go of its entity
}

TEST_F(ElementUtil, RemoveErasedIdsKeepsTheOrderOfTheOthers) {
  KyDbObjectId a = addLine(), b = addLine(), c = addLine();
  erase(b);
  KyDbObjectIdArray ids;
  ids.append(a);
  ids.append(b);
  ids.append(c);
  // The result is the number of ids taken out: one of three, with a and c moving together in their
  // old order.
  EXPECT_EQ(KyAeUtil::removeErasedIds(ids), 1);
  ASSERT_EQ(ids.length(), 2);
  EXPECT_EQ(ids[0], a);
  EXPECT_EQ(ids[1], c);
}

TEST_F(ElementUtil, ElementEntitiesAreMadeAndRemovedInModelSpace) {
  KyDbObjectId el, ent;
  addElement(el, ent, {0, 0, 0});
  KyDbObjectId line = addLine();
  EXPECT_TRUE(KyAeUtil::createOrEraseElementEntity(line, false));  // not an element: nothing
  // False erases the element's entity and true makes one. The element itself stays, so it can be
  // given a new entity further down.
  EXPECT_TRUE(KyAeUtil::createOrEraseElementEntity(el, false));
  EXPECT_TRUE(ent.isErased());
  KyDbObjectIdArray live;
  // Model space has held two entities, but the erased one is left out of the list.
  ASSERT_TRUE(KyAeUtil::blockEntityIds(db()->modelSpaceId(), live));
  ASSERT_EQ(live.length(), 1);
  EXPECT_EQ(live[0], line);
  EXPECT_TRUE(KyAeUtil::createOrEraseElementEntity(el, true));
  KyDbObjectId made = kydbGetBlockElementEntityMgr(db())->findEntity(el);
  EXPECT_FALSE(made.isNull());
  // The new entity is a fresh object with its own id; the erased one isn't brought back.
  EXPECT_NE(made, ent);
  EXPECT_FALSE(KyAeUtil::createOrEraseElementEntity(el, true));  // one entity per element
  // A line's id is not that of a block, so there is nothing to list and the answer is false.
  EXPECT_FALSE(KyAeUtil::blockEntityIds(line, live));
  KyDbBlockTableRecordIterator* it = KyAeUtil::newModelSpaceIterator();
  ASSERT_NE(it, nullptr);
  int n = 0;
  for (; !it->done(); it->step()) ++n;
  // The iterator belongs to the caller, who has to delete it.
  delete it;
  EXPECT_EQ(n, 2);  // the line and the new entity; the erased one is skipped
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

// The layer ends as it began, whether it was locked or not.
TEST_F(ElementUtil, LockedLayerOpenRelocksOnlyWhatWasLocked) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked layer" : "unlocked layer");
    KyDbObjectId layer = addLayer(locked ? L"Locked" : L"Open", locked);
    KyDbObjectId line = addLine(locked ? L"Locked" : L"Open");
    EXPECT_EQ(KyAeUtil::isOnLockedLayer(line), locked);
    KyDbEntity* ent = nullptr;
    // On success the caller gets the entity open for write and must close it. The layer's state is
    // compared only after that close.
    ASSERT_EQ(KyAeUtil::openForWriteOnLockedLayer(ent, line), Zelv::eOk);
    ASSERT_NE(ent, nullptr);
    EXPECT_TRUE(ent->isWriteEnabled());
    EXPECT_EQ(ent->setColorIndex(3), Zelv::eOk);
    ent->close();
    EXPECT_EQ(layerLocked(layer), locked);
  }
  KyDbEntity* ent = nullptr;
  // A null id gives its own error code and leaves the pointer null, so there is nothing to close.
  EXPECT_EQ(KyAeUtil::openForWriteOnLockedLayer(ent, KyDbObjectId()), Zelv::eNullObjectId);
  EXPECT_EQ(ent, nullptr);
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(ElementUtil, VisibilityChangesOnLockedLayersAndKnownStatesWriteNothing) {
  KyDbObjectId layer = addLayer(L"Locked", true);
  KyDbObjectId line = addLine(L"Locked");
  size_t m = KyHostEventLog::get().mark();
  EXPECT_TRUE(KyAeUtil::setEntityVisibility(line, true));  // already visible
  // Returning true isn't enough: a write that changes nothing would still log a modification, so
  // the events since the mark are searched.
  for (const std::wstring& e : eventsSince(m)) EXPECT_EQ(e.find(L"modified"), std::wstring::npos);

  // This is a real change, and it must get through the lock and still leave the layer locked.
  EXPECT_TRUE(KyAeUtil::setEntityVisibility(line, false));
  {
    KyDbObjectPointer<KyDbEntity> ent(line, KyDb::kForRead);
    EXPECT_FALSE(ent->visibility());
  }
  EXPECT_TRUE(layerLocked(layer));
  erase(line);
  // The id is not null but its object is erased; that fails just as the null id on the next line
  // does.
  EXPECT_FALSE(KyAeUtil::setEntityVisibility(line, true));
  EXPECT_FALSE(KyAeUtil::setEntityVisibility(KyDbObjectId(), true));
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(ElementUtil, AlertFlagsComeFromTheFirstVisibleIconHit) {
  KyDbObjectId el1, ent1, el2, ent2;
  addElement(el1, ent1, {0, 0, 0}, 8);
  addElement(el2, ent2, {10, 0, 0}, 2);
  // The point is 0.3 and 0.2 away from the first icon's position and still hits it, while (5, 0)
  // lies between the two icons and hits neither, which gives 0.
  EXPECT_EQ(KyAeUtil::alertFlagsAtPoint({0.3, -0.2, 0}), 8);
  EXPECT_EQ(KyAeUtil::alertFlagsAtPoint({10, 0.4, 0}), 2);
  EXPECT_EQ(KyAeUtil::alertFlagsAtPoint({5, 0, 0}), 0);
  // The element keeps its flags of 8; only its icon is hidden, and a hidden icon can't be hit.
  ASSERT_TRUE(KyAeUtil::setEntityVisibility(ent1, false));
  EXPECT_EQ(KyAeUtil::alertFlagsAtPoint({0, 0, 0}), 0);
}

TEST_F(ElementUtil, KindTables) {
  struct Row {
    int action;
    std::vector<int> params;
    unsigned message;
  };
  // Actions 0 and 9 lie just outside the range 1 to 8: they get no parameter kinds and message
  // 294. The order inside each list counts, since the vectors are compared element by element.
  const Row rows[] = {{0, {}, 294},        {1, {7, 3, 4}, 572},    {2, {10}, 573},
                      {3, {5}, 571},       {4, {7, 6, 3, 4}, 566}, {5, {8}, 570},
                      {6, {7, 3, 4}, 567}, {7, {7, 6, 3, 4}, 568}, {8, {4}, 569},
                      {9, {}, 294}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.action);
    KyArray<int> out;
    // The stray 99 shows that the function empties the array before filling it; otherwise it would
    // stand first in each result.
    out.append(99);
    KyAeUtil::compatibleParameterKinds(r.action, out);
    EXPECT_EQ(std::vector<int>(out.asArrayPtr(), out.asArrayPtr() + out.length()), r.params);
    EXPECT_EQ(KyAeUtil::wrongParameterMessageId(r.action), r.message);
  }
  KyDbObjectId el, ent;
  addElement(el, ent, {0, 0, 0});
  EXPECT_EQ(KyAeUtil::actionKind(ent), 0);  // a bare element entity is no action
  EXPECT_EQ(KyAeUtil::actionKind(addLine()), 0);
}

TEST_F(ElementUtil, SentCommandsRunWhenTheDocumentNextReadsInput) {
  size_t m = mark();
  EXPECT_TRUE(KyAeUtil::sendCommand(L"_.LINE 0,0 1,0 \n", true));
  EXPECT_EQ(doc()->lockMode(), 0);  // the lock was only for the queueing
  EXPECT_TRUE(since(m).empty());    // nothing runs inside the call
  // Even empty input makes the document read, and that is when the queued text runs. The one line
  // in model space is its result.
  type(L"");
  KyDbObjectIdArray ids;
  ASSERT_TRUE(KyAeUtil::blockEntityIds(db()->modelSpaceId(), ids));
  EXPECT_EQ(ids.length(), 1);
  EXPECT_NE(since(m).find(L"LINE"), std::wstring::npos);

  // Without a document for the working database nothing is queued.
  KyDbDatabase loose;
  kydbHostApplicationServices()->setWorkingDatabase(&loose);
  EXPECT_FALSE(KyAeUtil::sendCommand(L"_.LINE ", true));
  // The working database is put back before the local one is destroyed at the end of the test, so
  // that it never points to a dead object.
  kydbHostApplicationServices()->setWorkingDatabase(db());
  EXPECT_FALSE(doc()->inputStream()->peekAvailable());
}

}  // namespace

class ElementFamily : public ElementUtil {
 protected:
  void SetUp() override {
    // The base comes first here and last in TearDown, so the host is running whenever classes are
    // registered or deleted.
    ElementUtil::SetUp();
    TestActionEntity::gpDesc = newKyRxClass(L"KyDbBlockActionEntity", L"KyDbBlockElementEntity");
    TestPointParameterEntity::gpDesc =
        newKyRxClass(L"KyDbBlockPointParameterEntity", L"KyDbBlockElementEntity");
    ASSERT_NE(TestActionEntity::gpDesc, nullptr);
    ASSERT_NE(TestPointParameterEntity::gpDesc, nullptr);
    // The hierarchy is built once both classes are registered, because that step links them to the
    // parent they name.
    kyrxBuildClassHierarchy();
  }
  void TearDown() override {
    // Made by the test, so deleted by it before the host goes.
    for (KyRxClass** c : {&TestActionEntity::gpDesc, &TestPointParameterEntity::gpDesc}) {
      // The descriptor pointers are static and outlive the fixture, so each is also set to null
      // and the next test starts afresh.
      deleteKyRxClass(*c);
      *c = nullptr;
    }
    ElementUtil::TearDown();
  }
};

TEST_F(ElementFamily, ParameterKindsByExactClassAndAllowedKinds) {
  KyDbObjectId el, ent, actEl, actEnt;
  addElement<TestElement<TestPointParameterEntity>>(el, ent, {0, 0, 0});
  addElement<TestElement<TestActionEntity>>(actEl, actEnt, {3, 0, 0});
  KyDbObjectId id = ent;
  EXPECT_EQ(KyAeUtil::parameterKind(id), 6);
  KyArray<int> xyLinear;
  xyLinear.append(7);
  xyLinear.append(3);
  // The point parameter has kind 6, and the allowed list holds only 7 and 3, so the answer is 0,
  // as for something that is no parameter.
  EXPECT_EQ(KyAeUtil::parameterKindIn(id, xyLinear), 0);
  id = actEnt;
  EXPECT_EQ(KyAeUtil::parameterKind(id), 0);
  id = addLine();
  EXPECT_EQ(KyAeUtil::parameterKind(id), 0);
}

TEST_F(ElementFamily, RefreshingActionsLeavesTheDrawingUnmodified) {
  KyDbObjectId paramEl, paramEnt, actEl, actEnt;
  addElement<TestElement<TestPointParameterEntity>>(paramEl, paramEnt, {0, 0, 0});
  addElement<TestElement<TestActionEntity>>(actEl, actEnt, {3, 0, 0});
  // Building the drawing may have queued regenerations. Flushing them first means the later flush
  // returns only what the refresh queued.
  kydbHostFlushRegen();
  size_t m = KyHostEventLog::get().mark();
  KyAeUtil::refreshActionElements();
  auto refreshes = [](KyDbObjectId id) {
    KyDbObjectPointer<KyDbBlockElement> el(id, KyDb::kForRead);
    return el->refreshCount();
  };
  EXPECT_EQ(refreshes(actEl), 1);
  EXPECT_EQ(refreshes(paramEl), 0);
  // The count rises on the element, but it is the element's entity that is queued for drawing.
  EXPECT_EQ(kydbHostFlushRegen(), std::vector<KyDbObjectId>{actEnt});
  for (const std::wstring& e : eventsSince(m)) EXPECT_EQ(e.find(L"modified"), std::wstring::npos);
}

TEST_F(ElementUtil, PickFirstQueries) {
  KyDbObjectId el, ent;
  addElement(el, ent, {0, 0, 0});
  KyDbObjectId line = addLine(), gone = addLine();
  erase(gone);
  // Each call replaces the whole selection, so the cases below don't add up.
  auto pick = [&](std::initializer_list<KyDbObjectId> ids) {
    KyDbObjectIdArray a;
    for (KyDbObjectId id : ids) a.append(id);
    doc()->inputStream()->setPickfirst(a);
  };
  pick({});
  KyDbObjectIdArray out;
  KyDbObjectId one;
  EXPECT_FALSE(KyAeUtil::pickFirstIds(out));
  EXPECT_FALSE(KyAeUtil::pickFirstAllElementEntities());
  // Two ids are too many for the single query, and the line is enough to make the all-elements
  // query false.
  pick({ent, line});
  EXPECT_TRUE(KyAeUtil::pickFirstIds(out));
  ASSERT_EQ(out.length(), 2);
  EXPECT_EQ(out[1], line);
  EXPECT_FALSE(KyAeUtil::singlePickFirstId(one));
  EXPECT_FALSE(KyAeUtil::pickFirstAllElementEntities());
  // The erased id is passed over, so the one entity that opens decides the answer.
  pick({ent, gone});
  EXPECT_TRUE(KyAeUtil::pickFirstAllElementEntities());
  pick({gone});  // nothing opens: nothing says these are element entities
  EXPECT_FALSE(KyAeUtil::pickFirstAllElementEntities());
  pick({ent, line});
  // Of {ent, line} only the line remains, so the single query now succeeds.
  KyAeUtil::removeFromPickFirst(ent);
  ASSERT_TRUE(KyAeUtil::singlePickFirstId(one));
  EXPECT_EQ(one, line);
}
