// Element and entity helpers over a small drawing: elements with authoring entities in model
// space, a plain line, and a locked layer. They are called directly because no command uses
// them beyond their main path (the authoring commands, the pick-first and script checks, the kind
// tables). Entering and saving reach some of them only along that path,
// which is driven through -BEDIT and BSAVE elsewhere: authoring entities made and removed for
// the graph's elements, the locked-layer open of an element's layer, and construction geometry
// written visible on a locked layer (tests/editor/test_edit_view.cpp). What stays here of those is
// what no command shows: a second entity for one element, ids that are no element, erased or null,
// and whether a change is recorded in the undo history at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbundoctl.h"
#include "ky/kyedinput.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhostcmd.h"

#include "editor/util/KyAeUtilElement.h"
#include "editor/prompt/KyAePmtBConstruction.h"
#include "core_session.h"
#include "kytestrecords.h"

namespace {

// Elements whose authoring entity is of the given class of the host's element family.
template <class Ent>
class TestElement : public KyDbBlockElement {
 public:
  // The template argument fixes the exact class of the entity the element makes, and that class is
  // what the kind lookups go by.
  KyDbBlockElementEntity* newElementEntity() const override { return new Ent(); }
};
// The same for elements of the parameter family. A test needs these where the element itself must
// be a parameter, as when a grip is tied to it.
template <class Ent>
class TestParameter : public KyDbBlockParameter {
 public:
  KyDbBlockElementEntity* newElementEntity() const override { return new Ent(); }
};

// The helpers close whatever they open, so a test can end by checking that the host counts no open
// objects. Those that use fatal assertions return nothing and hand ids back by reference, because
// such assertions work only in functions returning void.
class ElementUtil : public CoreSession {
 public:  // the kind tables name the helpers
  // An element with its authoring entity at p in model space.
  template <class El = KyDbBlockElement>
  void addElement(KyDbObjectId& element, KyDbObjectId& entity, const KyGePoint3d& p,
                  int alertFlags = 0) {
    auto* el = new El();
    el->setAlertFlags(alertFlags);
    // From here the database owns the element, which stays open until close() below.
    ASSERT_EQ(db()->addKyDbObject(element, el), Zelv::eOk);
    KyDbObjectPointer<KyDbBlockTableRecord> space(db()->modelSpaceId(), KyDb::kForWrite);
    ASSERT_EQ(space.openStatus(), Zelv::eOk);
    ASSERT_TRUE(el->createElementEntity(space));
    // Read while the element is still open; afterwards only the two ids are needed.
    entity = el->elementEntityId();
    el->close();
    // The entity is opened again by id to be moved to its place, and closes when the function
    // ends.
    KyDbObjectPointer<KyDbBlockElementEntity> ent(entity, KyDb::kForWrite);
    ASSERT_EQ(ent.openStatus(), Zelv::eOk);
    ent->setPosition(p);
  }
  // The layer must already be in the drawing when a name other than the default is given. The line
  // is closed before its id is returned, so callers may open it in whatever mode they need.
  KyDbObjectId addLine(const wchar_t* layer = L"0") {
    KyDbObjectPointer<KyDbBlockTableRecord> space(db()->modelSpaceId(), KyDb::kForWrite);
    auto* line = new KyDbLine({0, 0, 0}, {1, 0, 0});
    KyDbObjectId id;
    EXPECT_EQ(space->appendKyDbEntity(id, line), Zelv::eOk);
    EXPECT_EQ(line->setLayer(layer), Zelv::eOk);
    line->close();
    return id;
  }
  KyDbObjectId addLayer(const wchar_t* name, bool locked) {
    return kyTestAddLayer(db(), name, false, false, locked);
  }
  // A layer that cannot be opened is answered as not locked.
  bool layerLocked(KyDbObjectId id) {
    KyDbObjectPointer<KyDbLayerTableRecord> l(id, KyDb::kForRead);
    return l.openStatus() == Zelv::eOk && l->isLocked();
  }
  // What the call wrote to the drawing, as the undo history of a group around it shows it:
  // the group's description, empty when nothing was recorded.
  std::wstring recordedBy(const std::function<void()>& call) {
    KyDbUndoController* undo = kydbHostUndoController(db());
    // A group in which nothing was written adds no undo step. An unchanged count after endGroup()
    // therefore means that the call recorded nothing, even if it opened objects.
    const int before = undo->undoCount();
    EXPECT_EQ(undo->beginGroup(L"CALL"), Zelv::eOk);
    call();
    EXPECT_EQ(undo->endGroup(), Zelv::eOk);
    // The first description is taken as that of the group just closed.
    return undo->undoCount() == before ? std::wstring() : undo->describeUndo().front();
  }
  // Only the object is erased: ids kept by the test stay usable as values and can be passed on to
  // see how a helper treats them.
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
  // The array is converted in place: true turns entity ids into element ids, false turns them
  // back. The line sits between the two entities to show that an id without a counterpart keeps
  // its slot.
  EXPECT_EQ(KyAeUtil::convertElementIds(ids, true), Zelv::eOk);
  ASSERT_EQ(ids.length(), 3);
  EXPECT_EQ(ids[0], el1);
  EXPECT_EQ(ids[1], line);
  EXPECT_EQ(ids[2], el2);
  EXPECT_EQ(KyAeUtil::convertElementIds(ids, false), Zelv::eOk);
  EXPECT_EQ(ids[0], ent1);
  EXPECT_EQ(ids[1], line);
  EXPECT_EQ(ids[2], ent2);

  KyDbObjectIdArray empty;
  // Nothing to convert is a success, not an error.
  EXPECT_EQ(KyAeUtil::convertElementIds(empty, true), Zelv::eOk);
  EXPECT_TRUE(empty.isEmpty());

  // The manager answers the same pairs, in model-space order.
  KyDbBlockElementEntityMgr* mgr = kydbGetBlockElementEntityMgr(db());
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(mgr->findElement(ent2), el2);
  EXPECT_EQ(mgr->findEntity(el1), ent1);
  EXPECT_TRUE(mgr->findElement(line).isNull());
  KyDbObjectIdArray elements, entities;
  // The two arrays run in parallel: the element at an index belongs to the entity at the same
  // index.
  ASSERT_EQ(mgr->getAll(elements, entities), Zelv::eOk);
  ASSERT_EQ(entities.length(), 2);
  EXPECT_EQ(elements[0], el1);
  EXPECT_EQ(entities[1], ent2);
  // Neither the conversions nor the manager's lookups may leave an object open.
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(ElementUtil, SetElementEntityTakesTheEntityOverAndRefusesBadInput) {
  KyDbObjectId el1, ent1, el2, ent2;
  addElement(el1, ent1, {0, 0, 0});
  addElement(el2, ent2, {5, 0, 0});
  EXPECT_EQ(KyAeUtil::setElementEntity(nullptr, el1), Zelv::eInvalidInput);
  {
    KyDbObjectPointer<KyDbBlockElementEntity> ent(ent2, KyDb::kForWrite);
    // The entity is valid and open for write, so the refusal is due to the null element id alone.
    EXPECT_EQ(KyAeUtil::setElementEntity(ent, KyDbObjectId()), Zelv::eInvalidInput);
    // The entity belonged to the second element until now. The checks below follow the change from
    // both sides: the entity names its new element, and the first element names this entity
    // instead of its old one.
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
  // The result is the number of ids removed, and the array is shortened in place.
  EXPECT_EQ(KyAeUtil::removeErasedIds(ids), 1);
  ASSERT_EQ(ids.length(), 2);
  EXPECT_EQ(ids[0], a);
  EXPECT_EQ(ids[1], c);
}

TEST_F(ElementUtil, ElementEntitiesAreMadeAndRemovedInModelSpace) {
  KyDbObjectId el, ent;
  addElement(el, ent, {0, 0, 0});
  KyDbObjectId line = addLine();
  // The flag selects the work: false erases the element's entity, true makes one.
  EXPECT_TRUE(KyAeUtil::createOrEraseElementEntity(line, false));  // not an element: nothing
  EXPECT_TRUE(KyAeUtil::createOrEraseElementEntity(el, false));
  // The old id still refers to the erased entity, which is how its removal can be seen.
  EXPECT_TRUE(ent.isErased());
  KyDbObjectIdArray live;
  // Only entities that are not erased are listed, so the line alone is left.
  ASSERT_TRUE(KyAeUtil::blockEntityIds(db()->modelSpaceId(), live));
  ASSERT_EQ(live.length(), 1);
  EXPECT_EQ(live[0], line);
  EXPECT_TRUE(KyAeUtil::createOrEraseElementEntity(el, true));
  KyDbObjectId made = kydbGetBlockElementEntityMgr(db())->findEntity(el);
  EXPECT_FALSE(made.isNull());
  // Creating again makes a new entity under a new id; the erased one is not brought back.
  EXPECT_NE(made, ent);
  EXPECT_FALSE(KyAeUtil::createOrEraseElementEntity(el, true));  // one entity per element
  // A line is no block, so there is nothing to list and the call fails.
  EXPECT_FALSE(KyAeUtil::blockEntityIds(line, live));
  const auto it = KyAeUtil::newModelSpaceIterator();
  ASSERT_NE(it, nullptr);
  int n = 0;
  for (; !it->done(); it->step()) ++n;
  EXPECT_EQ(n, 2);  // the line and the new entity; the erased one is skipped
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

// The layer ends as it began, whether it was locked or not.
TEST_F(ElementUtil, LockedLayerOpenRelocksOnlyWhatWasLocked) {
  // Each pass uses its own layer name, since both layers end up in the same drawing.
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked layer" : "unlocked layer");
    KyDbObjectId layer = addLayer(locked ? L"Locked" : L"Open", locked);
    KyDbObjectId line = addLine(locked ? L"Locked" : L"Open");
    EXPECT_EQ(KyAeUtil::isOnLockedLayer(line), locked);
    KyDbEntity* ent = nullptr;
    ASSERT_EQ(KyAeUtil::openForWriteOnLockedLayer(ent, line), Zelv::eOk);
    ASSERT_NE(ent, nullptr);
    EXPECT_TRUE(ent->isWriteEnabled());
    // A real write, to show that the entity can be changed although its layer was locked when the
    // call was made.
    EXPECT_EQ(ent->setColorIndex(3), Zelv::eOk);
    ent->close();
    // Checked after the entity is closed: the locked layer must be locked again, and the open one
    // must not have become locked.
    EXPECT_EQ(layerLocked(layer), locked);
  }
  KyDbEntity* ent = nullptr;
  // A null id is reported by its own status, and the pointer stays null so that a caller has
  // nothing to close.
  EXPECT_EQ(KyAeUtil::openForWriteOnLockedLayer(ent, KyDbObjectId()), Zelv::eNullObjectId);
  EXPECT_EQ(ent, nullptr);
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(ElementUtil, VisibilityChangesOnLockedLayersAndKnownStatesWriteNothing) {
  KyDbObjectId layer = addLayer(L"Locked", true);
  KyDbObjectId line = addLine(L"Locked");
  // The request succeeds because the line already is in the wanted state, but no undo step may
  // come of it.
  EXPECT_EQ(recordedBy([&] { EXPECT_TRUE(KyAeUtil::setEntityVisibility(line, true)); }), L"")
      << "already visible";

  // The change is recorded, as the line's image: the check above sees a write when there is one.
  const std::wstring hidden =
      recordedBy([&] { EXPECT_TRUE(KyAeUtil::setEntityVisibility(line, false)); });
  // The entry has to name this line by class and handle, so a write to something else, such as the
  // layer, would not be enough.
  EXPECT_NE(hidden.find(L"image KyDbLine " + line.handle().toString()), std::wstring::npos)
      << std::string(hidden.begin(), hidden.end());
  {
    KyDbObjectPointer<KyDbEntity> ent(line, KyDb::kForRead);
    EXPECT_FALSE(ent->visibility());
  }
  // The line was changed on its locked layer and the layer is still locked.
  EXPECT_TRUE(layerLocked(layer));
  erase(line);
  // Unlike a state that is already right, an entity that cannot be reached is a failure, here
  // erased and below null.
  EXPECT_FALSE(KyAeUtil::setEntityVisibility(line, true));
  EXPECT_FALSE(KyAeUtil::setEntityVisibility(KyDbObjectId(), true));
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(ElementUtil, AlertFlagsComeFromTheFirstVisibleIconHit) {
  KyDbObjectId el1, ent1, el2, ent2;
  // The flags sit on the element, while the hit is made on its entity's icon. The different values
  // 8 and 2 tell which element answered.
  addElement(el1, ent1, {0, 0, 0}, 8);
  addElement(el2, ent2, {10, 0, 0}, 2);
  // A point need not be exact: this one lies 0.3 and 0.2 off the first icon, and the next one 0.4
  // off the second.
  EXPECT_EQ(KyAeUtil::alertFlagsAtPoint({0.3, -0.2, 0}), 8);
  EXPECT_EQ(KyAeUtil::alertFlagsAtPoint({10, 0.4, 0}), 2);
  // Halfway between the two icons nothing is hit, which gives 0.
  EXPECT_EQ(KyAeUtil::alertFlagsAtPoint({5, 0, 0}), 0);
  // Once hidden, the first entity no longer answers, not even at its exact position.
  ASSERT_TRUE(KyAeUtil::setEntityVisibility(ent1, false));
  EXPECT_EQ(KyAeUtil::alertFlagsAtPoint({0, 0, 0}), 0);
}

TEST_F(ElementUtil, KindTables) {
  struct Row {
    int action;
    std::vector<int> params;
    unsigned message;
  };
  // Each row has an action kind, the parameter kinds it works with in their expected order, and
  // the message for a wrong choice. Action 4, for example, takes parameters 7, 6, 3 and 4 and uses
  // message 566. Kinds 0 and 9 lie outside the table and give an empty list and the general
  // message 294.
  const Row rows[] = {{0, {}, 294},        {1, {7, 3, 4}, 572},    {2, {10}, 573},
                      {3, {5}, 571},       {4, {7, 6, 3, 4}, 566}, {5, {8}, 570},
                      {6, {7, 3, 4}, 567}, {7, {7, 6, 3, 4}, 568}, {8, {4}, 569},
                      {9, {}, 294}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.action);
    KyArray<int> out;
    // A leftover entry: the function has to empty the array before filling it, or 99 would show up
    // in the comparison.
    out.append(99);
    KyAeUtil::compatibleParameterKinds(r.action, out);
    EXPECT_EQ(std::vector<int>(out.asArrayPtr(), out.asArrayPtr() + out.length()), r.params);
    EXPECT_EQ(KyAeUtil::wrongParameterMessageId(r.action), r.message);
    // The message is there to be shown.
    EXPECT_FALSE(res(r.message).empty());
  }
  KyDbObjectId el, ent;
  addElement(el, ent, {0, 0, 0});
  EXPECT_EQ(KyAeUtil::actionKind(ent), 0);  // a bare element entity is no action
  EXPECT_EQ(KyAeUtil::actionKind(addLine()), 0);
}

TEST_F(ElementUtil, SentCommandsRunWhenTheDocumentNextReadsInput) {
  size_t m = mark();
  // The text is only queued for the document, so the checks that follow can look at the state
  // before the command has run.
  EXPECT_TRUE(KyAeUtil::sendCommand(L"_.LINE 0,0 1,0 \n", true));
  EXPECT_EQ(doc()->lockMode(), 0);  // the lock was only for the queueing
  EXPECT_TRUE(since(m).empty());    // nothing runs inside the call
  // Typing nothing still makes the document read its input, and that is when the queued line is
  // drawn.
  type(L"");
  KyDbObjectIdArray ids;
  ASSERT_TRUE(KyAeUtil::blockEntityIds(db()->modelSpaceId(), ids));
  EXPECT_EQ(ids.length(), 1);
  EXPECT_NE(since(m).find(L"LINE"), std::wstring::npos);

  // Without a document for the working database nothing is queued.
  KyDbDatabase loose;
  kydbHostApplicationServices()->setWorkingDatabase(&loose);
  EXPECT_FALSE(KyAeUtil::sendCommand(L"_.LINE ", true));
  kydbHostApplicationServices()->setWorkingDatabase(db());
  // Shows that the refused command did not end up in the real document's input instead.
  EXPECT_FALSE(kyedHostInputStream(doc())->peekAvailable());
}

}  // namespace

TEST_F(ElementUtil, ParameterKindsByExactClassAndAllowedKinds) {
  KyDbObjectId el, ent, actEl, actEnt;
  addElement<TestParameter<KyDbBlockPointParameterEntity>>(el, ent, {0, 0, 0});
  addElement<TestElement<KyDbBlockMoveActionEntity>>(actEl, actEnt, {3, 0, 0});
  // parameterKind() takes the id by reference and may replace it, so a copy is passed and the
  // original id is kept.
  KyDbObjectId id = ent;
  EXPECT_EQ(KyAeUtil::parameterKind(id), 6);
  KyArray<int> xyLinear;
  xyLinear.append(7);
  xyLinear.append(3);
  // The entity has kind 6, which is not in the list of 7 and 3, so the answer is 0 just as for
  // something that is no parameter.
  EXPECT_EQ(KyAeUtil::parameterKindIn(id, xyLinear), 0);
  id = actEnt;
  // An action entity is an authoring entity too, but has no parameter kind.
  EXPECT_EQ(KyAeUtil::parameterKind(id), 0);
  id = addLine();
  EXPECT_EQ(KyAeUtil::parameterKind(id), 0);
}

TEST_F(ElementUtil, RefreshingActionsLeavesTheDrawingUnmodified) {
  KyDbObjectId paramEl, paramEnt, actEl, actEnt;
  addElement<TestParameter<KyDbBlockPointParameterEntity>>(paramEl, paramEnt, {0, 0, 0});
  addElement<TestElement<KyDbBlockMoveActionEntity>>(actEl, actEnt, {3, 0, 0});
  // Empties the list of waiting regenerations that creating the entities has filled, so the last
  // check sees only those caused by the refresh.
  kydbHostFlushRegen();
  // A display mode changed, not the drawing: nothing enters the undo history.
  EXPECT_EQ(recordedBy([] { KyAeUtil::refreshActionElements(); }), L"");
  // Reads the host's count of refreshes for an element, which is asked for by element id, not by
  // entity id.
  auto refreshes = [](KyDbObjectId id) {
    KyDbObjectPointer<KyDbBlockElement> el(id, KyDb::kForRead);
    return kydbHostElementRefreshCount(el.object());
  };
  EXPECT_EQ(refreshes(actEl), 1);
  EXPECT_EQ(refreshes(paramEl), 0);
  // Only the action's entity is due to be redrawn; the parameter beside it is left alone.
  EXPECT_EQ(kydbHostFlushRegen(), std::vector<KyDbObjectId>{actEnt});
}

TEST_F(ElementUtil, PickFirstQueries) {
  KyDbObjectId el, ent;
  addElement(el, ent, {0, 0, 0});
  KyDbObjectId line = addLine(), gone = addLine();
  erase(gone);
  // Each call replaces the whole pick-first set of the document.
  auto pick = [&](std::initializer_list<KyDbObjectId> ids) {
    KyDbObjectIdArray a;
    for (KyDbObjectId id : ids) a.append(id);
    kyedHostInputStream(doc())->setPickfirst(a);
  };
  pick({});
  KyDbObjectIdArray out;
  KyDbObjectId one;
  EXPECT_FALSE(KyAeUtil::pickFirstIds(out));
  // An empty set is not taken as consisting of element entities only.
  EXPECT_FALSE(KyAeUtil::pickFirstAllElementEntities());
  pick({ent, line});
  EXPECT_TRUE(KyAeUtil::pickFirstIds(out));
  ASSERT_EQ(out.length(), 2);
  EXPECT_EQ(out[1], line);
  // Two members, so there is no single one to return.
  EXPECT_FALSE(KyAeUtil::singlePickFirstId(one));
  // One plain line is enough to make the answer false.
  EXPECT_FALSE(KyAeUtil::pickFirstAllElementEntities());
  // The erased member cannot be opened and is passed over; the remaining one is an element entity,
  // which settles the answer.
  pick({ent, gone});
  EXPECT_TRUE(KyAeUtil::pickFirstAllElementEntities());
  pick({gone});  // nothing opens: nothing says these are element entities
  EXPECT_FALSE(KyAeUtil::pickFirstAllElementEntities());
  pick({ent, line});
  // Taking the entity out leaves a set of one, so the single query now succeeds with the line.
  KyAeUtil::removeFromPickFirst(ent);
  ASSERT_TRUE(KyAeUtil::singlePickFirstId(one));
  EXPECT_EQ(one, line);

  // A member that does not convert to an id is still a member: two are not one.
  pick({line, KyDbObjectId()});
  one = KyDbObjectId();
  EXPECT_FALSE(KyAeUtil::singlePickFirstId(one));
  EXPECT_TRUE(one.isNull());
  out.setLogicalLength(0);
  EXPECT_TRUE(KyAeUtil::pickFirstIds(out));
  // The null member is left out of the list, although the single query above still counted it.
  ASSERT_EQ(out.length(), 1);
  EXPECT_EQ(out[0], line);
  // Here the count is one, but the member gives no usable id, so the query fails all the same.
  pick({KyDbObjectId()});
  EXPECT_FALSE(KyAeUtil::singlePickFirstId(one));
  // Every query must free the selection set it works with, on the failing paths too.
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}

namespace {

// The host takes commands as plain functions, which cannot capture anything. What they observe is
// therefore passed to the test through these two variables.
bool g_ran = false;
bool g_active = false;
void noteActive() {
  g_ran = true;
  g_active = KyAeUtil::isScriptOrLispActive();
}
// Raises the dialog depth around the query as an open modal dialog would, and lowers it again so
// that later commands do not seem to run inside a dialog.
void noteInDialog() {
  kyedHostDialogDepth(1);
  noteActive();
  kyedHostDialogDepth(-1);
}
// Starts NOTEACTIVE from inside a running command. This needs the leading apostrophe and the
// transparent flag given when NOTEACTIVE is registered.
void noteTransparently() {
  EXPECT_TRUE(kyedHostTryTransparent(L"'NOTEACTIVE"));
}

}  // namespace

TEST_F(ElementUtil, OnlyScriptsAndExpressionsCountAsScriptOrLisp) {
  kyedHostAddBuiltin(L"NOTEACTIVE", &noteActive, KyEdCmd::kTransparent);
  kyedHostAddBuiltin(L"NOTEINDIALOG", &noteInDialog);
  kyedHostAddBuiltin(L"NOTETRANSPARENTLY", &noteTransparently);
  kyedHostDefineFunctionCommand(L"NOTEFN", &noteActive);
  EXPECT_FALSE(KyAeUtil::isScriptOrLispActive()) << "no command";
  struct Row {
    const char* what;
    const wchar_t* input;
    bool fromScript;
    bool active;
  };
  // Rows differ in how the same query is reached. Typing, transparent use and dialogs must give
  // false; a script and both kinds of expression must give true. The script row types the same
  // text as the first row, so only its origin can make the difference.
  const Row rows[] = {
      {"typed command (bit 1)", L"NOTEACTIVE\n", false, false},
      {"transparent command (bit 2)", L"NOTETRANSPARENTLY\n", false, false},
      {"modal dialog (bit 8)", L"NOTEINDIALOG\n", false, false},
      {"script (bit 4)", L"NOTEACTIVE\n", true, true},
      {"expression (bit 32)", L"(command \"NOTEACTIVE\")\n", false, true},
      {"function command (bit 32)", L"(C:NOTEFN)\n", false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    g_ran = false;
    // Starts out as the opposite of the expected answer, so a command that never ran cannot pass
    // by chance.
    g_active = !r.active;
    kyedHostType(doc(), r.input, r.fromScript);
    // Typing only fills the input; the command runs here, before the results are read.
    kyedHostRunUntilIdle();
    EXPECT_TRUE(g_ran);
    EXPECT_EQ(g_active, r.active);
  }
  // The commands were registered with the host rather than with the fixture, so they are taken out
  // again for the tests that follow.
  kyedHostRemoveFunctionCommand(L"NOTEFN");
  for (const wchar_t* name : {L"NOTEACTIVE", L"NOTEINDIALOG", L"NOTETRANSPARENTLY"})
    kyedHostRemoveBuiltin(name);
}

namespace {

// An authoring entity of each kind, made through an element of the matching family.
struct KindRow {
  const char* cls;
  // A pointer to one instantiation of addElement(). Default arguments do not carry over to such a
  // pointer, so the calls pass the alert flags explicitly.
  void (ElementUtil::*add)(KyDbObjectId&, KyDbObjectId&, const KyGePoint3d&, int);
  int kind;
};

// The class name serves twice, as text for the failure trace and as the entity class of the
// element, so the two cannot drift apart.
#define KY_ACTION_ROW(CLS, KIND) \
  { #CLS, &ElementUtil::addElement < TestElement < CLS>>, KIND }
// The same row for a class of the parameter family, whose element has to derive from the parameter
// element.
#define KY_PARAMETER_ROW(CLS, KIND) \
  { #CLS, &ElementUtil::addElement < TestParameter < CLS>>, KIND }

}  // namespace

TEST_F(ElementUtil, ActionKindsByExactClass) {
  const KindRow rows[] = {
      KY_ACTION_ROW(KyDbBlockArrayActionEntity, 1),
      KY_ACTION_ROW(KyDbBlockLookupActionEntity, 2),
      KY_ACTION_ROW(KyDbBlockFlipActionEntity, 3),
      KY_ACTION_ROW(KyDbBlockMoveActionEntity, 4),
      KY_ACTION_ROW(KyDbBlockRotateActionEntity, 5),
      KY_ACTION_ROW(KyDbBlockScaleActionEntity, 6),
      KY_ACTION_ROW(KyDbBlockStretchActionEntity, 7),
      KY_ACTION_ROW(KyDbBlockPolarStretchActionEntity, 8),
      // The base of the actions is none of them, and a parameter is no action.
      KY_ACTION_ROW(KyDbBlockActionEntity, 0),
      KY_PARAMETER_ROW(KyDbBlockLinearParameterEntity, 0),
  };
  // Used to check the filtered query next to the plain one: it returns the kind itself when the
  // list has it and 0 otherwise.
  KyArray<int> onlyStretch;
  onlyStretch.append(7);
  // Moves each new entity 3 units further along, so that no two share a position.
  double x = 0;
  for (const KindRow& r : rows) {
    SCOPED_TRACE(r.cls);
    KyDbObjectId el, ent;
    (this->*r.add)(el, ent, {x += 3, 0, 0}, 0);
    EXPECT_EQ(KyAeUtil::actionKind(ent), r.kind);
    // Only the stretch row gives 7 here; an array action, for instance, has kind 1 and is filtered
    // to 0.
    EXPECT_EQ(KyAeUtil::actionKindIn(ent, onlyStretch), r.kind == 7 ? 7 : 0);
  }
  // A null id is no action and does not count as an error.
  EXPECT_EQ(KyAeUtil::actionKind(KyDbObjectId()), 0);
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(ElementUtil, EveryParameterKindByExactClass) {
  // The lookup goes by the exact class. The common base of the parameters therefore gives 0,
  // although the classes with a kind belong to the same family, and an action gives 0 as well.
  const KindRow rows[] = {
      KY_PARAMETER_ROW(KyDbBlockXYParameterEntity, 7),
      KY_PARAMETER_ROW(KyDbBlockLinearParameterEntity, 3),
      KY_PARAMETER_ROW(KyDbBlockAlignedConstraintParameterEntity, 15),
      KY_PARAMETER_ROW(KyDbBlockHorizontalConstraintParameterEntity, 13),
      KY_PARAMETER_ROW(KyDbBlockVerticalConstraintParameterEntity, 14),
      KY_PARAMETER_ROW(KyDbBlockAngularConstraintParameterEntity, 16),
      KY_PARAMETER_ROW(KyDbBlockRadialConstraintParameterEntity, 17),
      KY_PARAMETER_ROW(KyDbBlockDiametricConstraintParameterEntity, 18),
      KY_PARAMETER_ROW(KyDbBlockPolarParameterEntity, 4),
      KY_PARAMETER_ROW(KyDbBlockPointParameterEntity, 6),
      KY_PARAMETER_ROW(KyDbBlockRotationParameterEntity, 8),
      KY_PARAMETER_ROW(KyDbBlockLookupParameterEntity, 10),
      KY_PARAMETER_ROW(KyDbBlockFlipParameterEntity, 5),
      KY_PARAMETER_ROW(KyDbBlockAlignmentParameterEntity, 2),
      KY_PARAMETER_ROW(KyDbBlockVisibilityParameterEntity, 9),
      KY_PARAMETER_ROW(KyDbBlockBasepointParameterEntity, 11),
      KY_PARAMETER_ROW(KyDbBlockParameterEntity, 0),
      KY_ACTION_ROW(KyDbBlockStretchActionEntity, 0),
  };
  double x = 0;
  for (const KindRow& r : rows) {
    SCOPED_TRACE(r.cls);
    KyDbObjectId el, ent;
    (this->*r.add)(el, ent, {x += 3, 0, 0}, 0);
    // A copy, because the lookup may write to its argument; the check after it compares the copy
    // with the original.
    KyDbObjectId id = ent;
    EXPECT_EQ(KyAeUtil::parameterKind(id), r.kind);
    EXPECT_EQ(id, ent);  // only a grip's id is replaced
  }
}

#undef KY_ACTION_ROW
#undef KY_PARAMETER_ROW

// A grip answers for its parameter: the kind is the parameter's and the id becomes that of the
// parameter's authoring entity. A grip whose parameter cannot be reached answers nothing and
// keeps its id.
TEST_F(ElementUtil, GripsStandForTheirParameter) {
  KyDbObjectId linear, linearEnt, point, pointEnt;
  addElement<TestParameter<KyDbBlockLinearParameterEntity>>(linear, linearEnt, {0, 0, 0});
  addElement<TestParameter<KyDbBlockPointParameterEntity>>(point, pointEnt, {5, 0, 0});
  // Makes a grip with its own authoring entity and ties it to the parameter's element. A null
  // parameter leaves the grip untied. The lambda returns a value, so it cannot use fatal
  // assertions and tests the open status itself before touching the pointer.
  auto addGrip = [&](KyDbObjectId parameter, const KyGePoint3d& p) {
    KyDbObjectId grip, gripEnt;
    addElement<KyDbBlockGrip>(grip, gripEnt, p);
    if (!parameter.isNull()) {
      KyDbObjectPointer<KyDbBlockGrip> g(grip, KyDb::kForWrite);
      EXPECT_EQ(g.openStatus(), Zelv::eOk);
      if (g.openStatus() == Zelv::eOk) {
        EXPECT_EQ(g->setAssociatedParameter(parameter), Zelv::eOk);
      }
    }
    return gripEnt;
  };
  // Grips are tied to parameter elements but looked up by their entities, so these are the ids of
  // the grips' authoring entities.
  const KyDbObjectId linearGrip = addGrip(linear, {1, 0, 0});
  const KyDbObjectId pointGrip = addGrip(point, {6, 0, 0});
  const KyDbObjectId loneGrip = addGrip(KyDbObjectId(), {9, 0, 0});

  KyDbObjectId id = linearGrip;
  // The path goes from the grip's entity to the grip, on to its parameter and from there to that
  // parameter's entity, which gives kind 3 and the new id.
  EXPECT_EQ(KyAeUtil::parameterKind(id), 3);
  EXPECT_EQ(id, linearEnt);
  KyArray<int> xyLinear;
  xyLinear.append(7);
  xyLinear.append(3);
  id = pointGrip;
  // The filter applies to the parameter behind the grip: its kind 6 is not in the list of 7 and 3.
  EXPECT_EQ(KyAeUtil::parameterKindIn(id, xyLinear), 0);
  id = loneGrip;
  EXPECT_EQ(KyAeUtil::parameterKind(id), 0);
  EXPECT_EQ(id, loneGrip);

  // The parameter loses its authoring entity, then goes altogether.
  ASSERT_TRUE(KyAeUtil::createOrEraseElementEntity(linear, false));
  id = linearGrip;
  EXPECT_EQ(KyAeUtil::parameterKind(id), 0);
  EXPECT_EQ(id, linearGrip);
  // Here the element is erased, so the way from the grip already ends at the parameter.
  erase(point);
  id = pointGrip;
  EXPECT_EQ(KyAeUtil::parameterKind(id), 0);
  EXPECT_EQ(id, pointGrip);
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(ElementUtil, ActionObjectsOfEveryActionButTheSkippedOne) {
  const KyDbObjectId l1 = addLine(), l2 = addLine(), l3 = addLine(), l4 = addLine();
  // The first argument is a null pointer that is never followed: it only carries the entity class
  // into the generic lambda, which derives the element type from it.
  auto addAction = [&](auto* tag, std::initializer_list<KyDbObjectId> objects, double x) {
    using Ent = std::remove_pointer_t<decltype(tag)>;
    KyDbObjectId el, ent;
    addElement<TestElement<Ent>>(el, ent, {x, 0, 0});
    // Opened as the common base of the actions, so the selection can be set in the same way for
    // each kind.
    KyDbObjectPointer<KyDbBlockActionEntity> action(ent, KyDb::kForWrite);
    EXPECT_EQ(action.openStatus(), Zelv::eOk);
    KyDbObjectIdArray ids;
    for (KyDbObjectId id : objects) ids.append(id);
    if (action.openStatus() == Zelv::eOk) {
      EXPECT_EQ(action->setSelectionSet(ids), Zelv::eOk);
    }
    return ent;
  };
  const KyDbObjectId array =
      addAction(static_cast<KyDbBlockArrayActionEntity*>(nullptr), {l1, l2}, 0);
  const KyDbObjectId move =
      addAction(static_cast<KyDbBlockMoveActionEntity*>(nullptr), {l2, l3}, 3);
  // Its id is not kept because no row skips the stretch; its object is still expected wherever the
  // class lets it through.
  addAction(static_cast<KyDbBlockStretchActionEntity*>(nullptr), {l4}, 6);
  KyDbObjectId param, paramEnt;
  // A parameter among the actions, which must add nothing to the results.
  addElement<TestParameter<KyDbBlockLinearParameterEntity>>(param, paramEnt, {9, 0, 0});

  using Ids = std::vector<KyDbObjectId>;
  struct Row {
    const char* what;
    // The entity id of the action to leave out; a null id leaves out none.
    KyDbObjectId skip;
    const KyRxClass* cls;
    Ids expected;
  };
  // The second line belongs to both the array and the move, so it is listed twice when both count
  // and once when the move is skipped. The last row skips a parameter's id, which matches no
  // action and changes nothing.
  const Row rows[] = {
      {"every action, duplicates kept", KyDbObjectId(), nullptr, {l1, l2, l2, l3, l4}},
      {"the move skipped", move, nullptr, {l1, l2, l4}},
      {"arrays only", KyDbObjectId(), KyDbBlockArrayActionEntity::desc(), {l1, l2}},
      {"arrays only, the array skipped", array, KyDbBlockArrayActionEntity::desc(), {}},
      {"the base class takes them all",
       paramEnt,
       KyDbBlockActionEntity::desc(),
       {l1, l2, l2, l3, l4}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KyDbObjectIdArray out;
    out.append(l4);  // emptied first
    // The result is true even where no object is found, as in the row that skips the only array.
    ASSERT_TRUE(KyAeUtil::collectActionObjects(r.skip, r.cls, out));
    EXPECT_EQ(Ids(out.asArrayPtr(), out.asArrayPtr() + out.length()), r.expected);
  }
  // Without a working database the call fails, yet it still empties the array, so a caller is not
  // left with old ids.
  kydbHostApplicationServices()->setWorkingDatabase(nullptr);
  KyDbObjectIdArray out;
  out.append(l1);
  EXPECT_FALSE(KyAeUtil::collectActionObjects(KyDbObjectId(), nullptr, out));
  EXPECT_TRUE(out.isEmpty());
  // Put back at once, since the rest of the session works on this database.
  kydbHostApplicationServices()->setWorkingDatabase(db());
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

// The flag is read even while another holder has the entity open for write; what cannot be
// reached is no construction geometry.
TEST_F(ElementUtil, ConstructionFlagIsReadWhileOpenElsewhere) {
  const KyDbObjectId plain = addLine(), construction = addLine(), gone = addLine();
  ASSERT_EQ(kydbRegAppIn(db(), L"ZELV_BCONSTRUCTION"), Zelv::eOk);
  // The line to be erased is flagged too, so its negative answer comes from the erasure and not
  // from a missing flag.
  for (KyDbObjectId id : {construction, gone}) {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForWrite);
    ASSERT_EQ(ent.openStatus(), Zelv::eOk);
    ASSERT_EQ(ent->setConstruction(true), Zelv::eOk);
  }
  erase(gone);
  EXPECT_TRUE(KyAeUtil::isConstruction(construction));
  EXPECT_FALSE(KyAeUtil::isConstruction(plain));
  EXPECT_FALSE(KyAeUtil::isConstruction(gone));
  EXPECT_FALSE(KyAeUtil::isConstruction(KyDbObjectId()));
  {
    // Both lines are held open for write during the query, one flagged and one not, so a fixed
    // answer for busy entities would fail one of the two checks.
    KyDbObjectPointer<KyDbEntity> busy(construction, KyDb::kForWrite);
    KyDbObjectPointer<KyDbEntity> busyPlain(plain, KyDb::kForWrite);
    ASSERT_EQ(busy.openStatus(), Zelv::eOk);
    ASSERT_EQ(busyPlain.openStatus(), Zelv::eOk);
    EXPECT_TRUE(KyAeUtil::isConstruction(construction));
    EXPECT_FALSE(KyAeUtil::isConstruction(plain));
    EXPECT_TRUE(busy->isWriteEnabled());  // still the other holder's
    EXPECT_EQ(busy->setConstruction(false), Zelv::eOk);
    EXPECT_FALSE(KyAeUtil::isConstruction(construction));  // what the holder has now
  }
  // After the holder has closed the entity the cleared flag is in the drawing, and the ordinary
  // way of reading gives the same answer.
  EXPECT_FALSE(KyAeUtil::isConstruction(construction));
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}

TEST_F(ElementUtil, WhatBConstructionMayToggle) {
  const KyDbObjectId plain = addLine(), construction = addLine(), gone = addLine();
  KyDbObjectId el, elementEnt;
  addElement<TestParameter<KyDbBlockLinearParameterEntity>>(el, elementEnt, {0, 0, 0});
  ASSERT_EQ(kydbRegAppIn(db(), L"ZELV_BCONSTRUCTION"), Zelv::eOk);
  // The element's entity gets the flag as well, to show that being an authoring entity outweighs
  // it in each mode.
  for (KyDbObjectId id : {construction, elementEnt}) {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForWrite);
    ASSERT_EQ(ent.openStatus(), Zelv::eOk);
    ASSERT_EQ(ent->setConstruction(true), Zelv::eOk);
  }
  erase(gone);
  struct Row {
    const char* what;
    KyDbObjectId id;
    bool convert, revert, other;  // modes 1, 2 and 0
  };
  // Mode 1 accepts only geometry without the flag and mode 2 only geometry with it, while mode 0
  // accepts both. The last three rows are refused in every mode.
  const Row rows[] = {
      {"plain geometry", plain, true, false, true},
      {"construction geometry", construction, false, true, true},
      {"an element entity, even flagged", elementEnt, false, false, false},
      {"an erased entity", gone, false, false, false},
      {"no entity", KyDbObjectId(), false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(kyAeCanToggleConstruction(r.id, 1), r.convert);
    EXPECT_EQ(kyAeCanToggleConstruction(r.id, 2), r.revert);
    EXPECT_EQ(kyAeCanToggleConstruction(r.id, 0), r.other);
  }
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
}
