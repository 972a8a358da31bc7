// Block parameters in a block's graph: the data model (transient entities hold a copy, resident
// ones are views), names and labels made unique, orders, grips, value sets, the erase cascade,
// connections, and the data's way through files, undo and clones.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing.h"
#include "dyn_graph_session.h"
#include "host_session.h"
#include "ky/kydbclone.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbundoctl.h"

namespace {

using kytest::narrow;

// Builds parameters, grips and actions as nodes of one block's graph and checks them through the
// database: elements are created with new, handed to the inherited add, and from then on opened by
// object id. The flag given to add decides whether an element also gets a resident entity. The
// graph id graph_ is shared by the helpers and is replaced when a test remakes the graph. Pointers
// live in narrow scopes so that an object is closed before another path, such as its entity, the
// graph or undo, changes it. The later tests compare census texts to show that a whole state came
// back.
class DbDynParams : public DynGraphSession {
 protected:
  // Returns a copy of the node numbers in graph order, so a list taken before an erase can be
  // compared with one taken after undo; both the numbers and their order have to match.
  std::vector<KyDbEvalNodeId> nodes() {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
    KyDbEvalNodeIdArray ids;
    g->getAllNodes(ids);
    return std::vector<KyDbEvalNodeId>(ids.begin(), ids.end());
  }
};

// ---- The data model ---------------------------------------------------------------------------

TEST_F(DbDynParams, ATransientEntityHoldsACopyThatTheElementTakesOverWithoutItsOwnSettings) {
  auto* el = new KyDbBlockLinearParameter();
  KyDbObjectId elId;
  // With false the element gets no entity of its own, which the null elementEntityId further down
  // confirms.
  add(el, false, &elId);
  {
    // The grip count and the chain flag are put on the element first, so that the checks after the
    // hand-over can tell settings that were kept from settings that were copied.
    KyDbObjectPointer<KyDbBlockLinearParameter> p(elId, KyDb::kForWrite);
    ASSERT_EQ(p->setGripCount(2), Zelv::eOk);
    ASSERT_EQ(p->setChainActions(true), Zelv::eOk);
  }
  // The prompt's entity, never added to the database: its own copy, starting as its kind does.
  KyDbBlockLinearParameterEntity ent;
  EXPECT_FALSE(ent.isResident());
  EXPECT_EQ(ent.label(), L"Distance");
  ASSERT_EQ(ent.setName(L"Width"), Zelv::eOk);
  ASSERT_EQ(ent.setBasePoint({0, 0, 0}), Zelv::eOk);
  ASSERT_EQ(ent.setEndPoint({10, 0, 0}), Zelv::eOk);
  ASSERT_EQ(ent.setLabel(L"Distance1"), Zelv::eOk);
  ASSERT_EQ(ent.setLabelOffset(-5), Zelv::eOk);
  ASSERT_EQ(ent.setBaseLocation(1), Zelv::eOk);
  ASSERT_EQ(ent.setShowInPalette(false), Zelv::eOk);
  // A refused value leaves the old one in place: the element later receives baseLocation 1, not 2.
  EXPECT_EQ(ent.setBaseLocation(2), Zelv::eInvalidInput);
  EXPECT_EQ(ent.setGripCount(1), Zelv::eInvalidInput);  // the count is the element's
  {
    KyDbObjectPointer<KyDbBlockLinearParameter> p(elId, KyDb::kForRead);
    EXPECT_EQ(p->name(), L"");  // nothing reaches the element before the hand-over
  }
  {
    KyDbObjectPointer<KyDbBlockLinearParameter> p(elId, KyDb::kForWrite);
    ASSERT_EQ(p->setFromElementEntity(&ent), Zelv::eOk);
    EXPECT_EQ(p->name(), L"Width");
    EXPECT_EQ(p->endPoint(), KyGePoint3d(10, 0, 0));
    EXPECT_EQ(p->label(), L"Distance1");
    EXPECT_EQ(p->data().labelOffset, -5);
    EXPECT_EQ(p->data().baseLocation, 1);
    EXPECT_FALSE(p->showInPalette());
    // Set on the element before the hand-over, and kept.
    EXPECT_EQ(p->gripCount(), 2);
    EXPECT_TRUE(p->chainActions());
    EXPECT_TRUE(p->elementEntityId().isNull());
    // An entity of another kind is refused.
    KyDbBlockGripEntity grip;
    // The kind is checked before anything is taken over: a grip's entity does not fit a linear
    // parameter, so the call reports eWrongObjectType.
    EXPECT_EQ(p->setFromElementEntity(&grip), Zelv::eWrongObjectType);
  }
}

// Follows data in both directions: a name and label set on the element are read through the
// entity, then the entity's setters are checked on the element opened afresh.
TEST_F(DbDynParams, TheResidentEntityIsAViewOfItsElement) {
  KyDbObjectId elId;
  add(new KyDbBlockPolarParameter(), true, &elId);
  KyDbObjectId entId;
  {
    KyDbObjectPointer<KyDbBlockPolarParameter> p(elId, KyDb::kForWrite);
    entId = p->elementEntityId();
    ASSERT_EQ(p->setName(L"Reach"), Zelv::eOk);
    // Index 0 of a polar parameter is its distance and index 1 its angle, for labels and value
    // sets alike: "Far" comes back as distanceLabel, and the angle's set is found in values[1].
    ASSERT_EQ(p->setLabel(L"Far", 0), Zelv::eOk);
  }
  KyDbBlockParamValueSet angles;
  angles.setAngular(true);
  angles.setAngDir(1);
  // The values go in unsorted; setValueList sorts them, so the set holds 0.25 and 0.5 when it is
  // compared with the element's copy.
  ASSERT_EQ(angles.setValueList({0.5, 0.25}), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbBlockPolarParameterEntity> e(entId, KyDb::kForWrite);
    ASSERT_EQ(e.openStatus(), Zelv::eOk);
    EXPECT_TRUE(e->isResident());
    EXPECT_EQ(e->name(), L"Reach");
    EXPECT_EQ(e->distanceLabel(), L"Far");
    EXPECT_EQ(e->angleLabel(), L"Angle");
    ASSERT_EQ(e->setAngleLabel(L"Turn"), Zelv::eOk);
    ASSERT_EQ(e->setAngleValueSet(angles), Zelv::eOk);
    ASSERT_EQ(e->setEndPoint({3, 4, 0}), Zelv::eOk);
    ASSERT_EQ(e->setName(L"Arm"), Zelv::eOk);
    // A resident entity accepts a grip count because it passes it on to its element, whereas the
    // transient entity in the test above refuses the same call.
    ASSERT_EQ(e->setGripCount(1), Zelv::eOk);
  }
  {
    KyDbObjectPointer<KyDbBlockPolarParameterEntity> e(entId, KyDb::kForRead);
    // The open mode of the entity guards the element too: opened for read, its setter fails, and
    // the element's angle label is still "Turn" below.
    EXPECT_EQ(e->setAngleLabel(L"x"), Zelv::eInvalidOpenState);
  }
  KyDbObjectPointer<KyDbBlockPolarParameter> p(elId, KyDb::kForRead);
  EXPECT_EQ(p->name(), L"Arm");
  EXPECT_EQ(p->angleLabel(), L"Turn");
  EXPECT_EQ(p->data().values[1], angles);
  EXPECT_EQ(p->endPoint(), KyGePoint3d(3, 4, 0));
  EXPECT_EQ(p->gripCount(), 1);
}

// ---- Names, labels and orders -----------------------------------------------------------------

TEST_F(DbDynParams, NamesAndLabelsAreMadeUniqueWithTheSmallestFreeNumber) {
  // Name and label are set before the element joins the graph. The id is returned so that a later
  // query can leave this element out.
  auto named = [&](KyDbBlockParameter* p, const wchar_t* name, const wchar_t* label) {
    p->setName(name);
    p->setLabel(label);
    KyDbObjectId id;
    add(p, false, &id);
    return id;
  };
  const KyDbObjectId first = named(new KyDbBlockLinearParameter(), L"Distance", L"Distance1");
  named(new KyDbBlockLinearParameter(), L"distance2", L"Distance3");
  auto* flip = new KyDbBlockFlipParameter();
  // A flip parameter occupies more than its label "Flip state1": its state names count as taken
  // labels as well, which the "Flipped" case relies on.
  named(flip, L"Flip", L"Flip state1");
  struct Case {
    const wchar_t* name;
    bool unique;
    // The text handed back through the out argument: the asked text itself when it is unique,
    // otherwise the proposed one.
    const wchar_t* made;
  };
  // Names compare without case, but the proposal keeps the asker's spelling: "DISTANCE" collides
  // with "Distance" and gives "DISTANCE1". The number is appended to the whole name, and 1 is free
  // because only "distance2" is taken. An empty name counts as unique and stays empty.
  const Case names[] = {
      {L"Distance", false, L"Distance1"}, {L"DISTANCE", false, L"DISTANCE1"},
      {L"Distance1", true, L"Distance1"}, {L"flip", false, L"flip1"},
      {L"Other", true, L"Other"},         {L"", true, L""},
  };
  KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
  for (const Case& c : names) {
    SCOPED_TRACE(narrow(c.name));
    std::wstring made = L"?";
    EXPECT_EQ(KyDbBlockElement::isNameUnique(g.object(), c.name, &made), c.unique);
    EXPECT_EQ(made, c.made);
  }
  // The element asking about its own name leaves itself out.
  EXPECT_TRUE(KyDbBlockElement::isNameUnique(g.object(), L"Distance", nullptr, first));
  // Labels treat a trailing number differently from names: it is replaced, and the count goes on
  // from it. So "distance3" becomes "distance4" although 2 is free, while "Distance1" moves to 2.
  const Case labels[] = {
      {L"Distance1", false, L"Distance2"},  // 3 is taken too, 2 is free
      {L"distance3", false, L"distance4"}, {L"Distance", true, L"Distance"},
      {L"Flipped", false, L"Flipped1"},  // a state name of the flip
      {L"Position1", true, L"Position1"},  {L"", true, L""},
  };
  for (const Case& c : labels) {
    SCOPED_TRACE(narrow(c.name));
    std::wstring made = L"?";
    EXPECT_EQ(KyDbBlockParameter::isPropertyLabelUnique(g.object(), c.name, &made), c.unique);
    EXPECT_EQ(made, c.made);
  }
}

// Among many names and labels the smallest free number is found whatever the order of the
// taken ones; a name whose number is not written as numbers are (a leading zero, a sign) takes
// no number.
TEST_F(DbDynParams, ANameIsMadeUniqueInAGraphOfManyNames) {
  auto named = [&](const std::wstring& name, const std::wstring& label) {
    auto* p = new KyDbBlockPointParameter();
    p->setName(name.c_str());
    p->setLabel(label.c_str());
    add(p, false);
  };
  // Position1 .. Position300 taken but 157, in a shuffled order; labels likewise from Label5.
  for (int i = 0; i < 300; ++i) {
    // 7 and 300 share no factor, so the formula meets each number from 1 to 300 once, out of
    // order: i = 0 gives 1, i = 1 gives 8 and i = 43 gives 2.
    const int k = (i * 7) % 300 + 1;
    // Leaves one gap in each series: name number 157 and, as labels run four ahead, label number
    // 161.
    if (k == 157) continue;
    named(L"Position" + std::to_wstring(k), L"label" + std::to_wstring(k + 4));
  }
  // The bare texts have to be taken too, or asking for "position" or "Label" would find them
  // unique and no number would be looked for.
  named(L"Position", L"Label");
  // "Other07" must not block number 7, so "Other7" stays unique. In "Count-1" the minus belongs to
  // the stem, which is why the next label is "Count-2" and not a smaller number.
  named(L"Other07", L"Count-1");
  named(L"Other", L"9");
  using Unique = bool (*)(const KyDbEvalGraph*, const wchar_t*, std::wstring*, KyDbObjectId);
  struct Case {
    Unique unique;
    const wchar_t* text;
    bool isUnique;
    const wchar_t* made;
  };
  const Unique name = &KyDbBlockElement::isNameUnique;
  const Unique label = &KyDbBlockParameter::isPropertyLabelUnique;
  // For names the number is appended: "POSITION300" is taken and 3001 is the first try. For labels
  // it counts upwards: "Label5" runs through 6 to 160 and stops at the gap 161, "LABEL200" has
  // passed that gap and runs on to 305, and "9", all digits, becomes "10".
  const Case cases[] = {
      {name, L"position", false, L"position157"},
      {name, L"Position157", true, L"Position157"},
      {name, L"POSITION300", false, L"POSITION3001"},
      {name, L"other", false, L"other1"},
      {name, L"Other7", true, L"Other7"},
      {label, L"Label", false, L"Label1"},
      {label, L"Label5", false, L"Label161"},
      {label, L"LABEL200", false, L"LABEL305"},
      {label, L"Count-1", false, L"Count-2"},
      {label, L"9", false, L"10"},
      {label, L"Label161", true, L"Label161"},
  };
  KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    std::wstring made = L"?";
    EXPECT_EQ(c.unique(g.object(), c.text, &made, KyDbObjectId()), c.isUnique);
    EXPECT_EQ(made, c.made);
  }
}

TEST_F(DbDynParams, OrdersAreNumberedFromOneInGraphOrderOverParametersOnly) {
  std::vector<KyDbObjectId> ids(4);
  add(new KyDbBlockPointParameter(), false, &ids[0]);
  add(new KyDbBlockMoveAction(), false, &ids[1]);
  add(new KyDbBlockPropertiesTable(), false, &ids[2]);
  add(new KyDbBlockUserParameter(), false, &ids[3]);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForWrite);
    // Takes the point parameter out, so the graph begins with the move action. Orders must
    // therefore come from counting the parameters that remain, not from node numbers.
    ASSERT_EQ(g->removeNode(1), Zelv::eOk);
  }
  // removeNode leaves the object alive, so it is erased separately.
  kytest::erase(ids[0]);
  ASSERT_EQ(kydbResequenceParameterOrders(graph_, 0), Zelv::eOk);
  auto order = [&](KyDbObjectId id) {
    KyDbObjectPointer<KyDbBlockParameter> p(id, KyDb::kForRead);
    return p->order();
  };
  // The move action before it is skipped, so the properties table is the first parameter counted
  // and the user parameter the second.
  EXPECT_EQ(order(ids[2]), 1);
  EXPECT_EQ(order(ids[3]), 2);
  // An id that is not a graph, here model space, is answered with eKeyNotFound.
  EXPECT_EQ(kydbResequenceParameterOrders(db()->modelSpaceId(), 0), Zelv::eKeyNotFound);
}

// ---- Grips ------------------------------------------------------------------------------------

TEST_F(DbDynParams, TheGripCountMakesAndErasesGripNodesWithTheirEntities) {
  struct Case {
    const char* what;
    std::function<KyDbBlockParameter*()> make;
    std::vector<int> counts;  // set in turn
    // Status expected of the last count only; the ones before it are not checked by themselves.
    Zelv::ErrorStatus last;
    std::vector<int> components;  // after the last accepted count
  };
  // Components are compared in the order grips() lists them. A linear parameter reduced to one
  // grip keeps component 1, its end point, rather than 0. A refused count, too high or negative,
  // changes nothing: after 2 and then 3 the grips 0 and 1 are still there.
  const Case cases[] = {
      {"linear 2", [] { return new KyDbBlockLinearParameter; }, {2}, Zelv::eOk, {0, 1}},
      {"linear 2 then 1", [] { return new KyDbBlockLinearParameter; }, {2, 1}, Zelv::eOk, {1}},
      {"linear 3 refused",
       [] { return new KyDbBlockLinearParameter; },
       {2, 3},
       Zelv::eInvalidInput,
       {0, 1}},
      {"XY 4", [] { return new KyDbBlockXYParameter; }, {1, 4}, Zelv::eOk, {0, 1, 2, 3}},
      {"XY 4 then 0", [] { return new KyDbBlockXYParameter; }, {4, 0}, Zelv::eOk, {}},
      {"point 1", [] { return new KyDbBlockPointParameter; }, {1}, Zelv::eOk, {0}},
      {"point 2 refused", [] { return new KyDbBlockPointParameter; }, {2}, Zelv::eInvalidInput, {}},
      {"negative refused",
       [] { return new KyDbBlockRotationParameter; },
       {-1},
       Zelv::eInvalidInput,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KyDbObjectId pid;
    const KyDbEvalNodeId pnode = add(c.make(), true, &pid);
    std::vector<KyDbObjectId> before;
    Zelv::ErrorStatus es = Zelv::eOk;
    {
      KyDbObjectPointer<KyDbBlockParameter> p(pid, KyDb::kForWrite);
      for (int n : c.counts) {
        // Overwritten on each round, so after the loop it holds the grips as they were just before
        // the last count; for 2 then 1 these are both grips, of which one must be gone.
        before = p->grips();
        es = p->setGripCount(n);
      }
    }
    EXPECT_EQ(es, c.last);
    KyDbObjectPointer<KyDbBlockParameter> p(pid, KyDb::kForRead);
    std::vector<int> components;
    for (const KyDbObjectId& g : p->grips()) {
      KyDbObjectPointer<KyDbBlockGrip> grip(g, KyDb::kForRead);
      ASSERT_EQ(grip.openStatus(), Zelv::eOk);
      components.push_back(grip->component());
      KyDbObjectId param;
      EXPECT_EQ(grip->getAssociatedParameter(param), Zelv::eOk);
      EXPECT_EQ(param, pid);
      // A grip entity beside the parameter's, an edge to the grip and a feedback edge back.
      EXPECT_FALSE(grip->elementEntityId().isNull());
      // The two directions differ: the edge from parameter to grip has the grip kind, and the
      // grip's single outgoing edge carries the feedback flag, which marks the way back in what
      // would otherwise be a plain cycle.
      KyDbObjectPointer<KyDbEvalGraph> graph(graph_, KyDb::kForRead);
      EXPECT_TRUE(graph->hasEdge(pnode, grip->nodeId(), KyDbEvalEdgeKind::kGrip));
      KyDbEvalEdgeInfoArray out;
      ASSERT_EQ(graph->getOutgoingEdges(grip->nodeId(), out), Zelv::eOk);
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0]->to(), pnode);
      EXPECT_EQ(out[0]->flags(), KyDbEvalEdgeInfo::kFeedback);
    }
    EXPECT_EQ(components, c.components);
    // Grips no longer wanted are erased with their entities.
    for (const KyDbObjectId& g : before) {
      // Grips that survived the last count are passed over. In the refused cases that is all of
      // them.
      if (std::find(p->grips().begin(), p->grips().end(), g) != p->grips().end()) continue;
      EXPECT_TRUE(g.isErased());
      // The last argument lets an erased object be opened, which is needed to ask the grip for the
      // id of its entity.
      KyDbObjectPointer<KyDbBlockGrip> gone(g, KyDb::kForRead, true);
      EXPECT_TRUE(gone->elementEntityId().isErased());
    }
  }
}

// ---- Positions ---------------------------------------------------------------------------------

// Where the authoring entities stand: a parameter's at its base (a one-point one's at its
// location), each grip's at its component's point; they follow the parameter's points as they
// change, a grip moved away keeps its offset, and repositioning puts every grip back.
TEST_F(DbDynParams, EntitiesFollowTheirParametersPointsAndGripsCanBeRepositioned) {
  struct Case {
    const char* what;
    std::function<KyDbBlockParameter*()> make;
    int grips;
    std::vector<KyGePoint3d> at;  // the grips' entities by component, with base (2,1) end (6,4)
  };
  // The XY parameter's components 2 and 3 mix the two points: 2 takes the end's x with the base's
  // y, giving (6,1), and 3 the base's x with the end's y, giving (2,4).
  const Case cases[] = {
      {"a point parameter", [] { return new KyDbBlockPointParameter; }, 1, {{2, 1, 0}}},
      {"a linear parameter",
       [] { return new KyDbBlockLinearParameter; },
       2,
       {{2, 1, 0}, {6, 4, 0}}},
      {"an XY parameter",
       [] { return new KyDbBlockXYParameter; },
       4,
       {{2, 1, 0}, {6, 4, 0}, {6, 1, 0}, {2, 4, 0}}},
  };
  auto positionOf = [](KyDbObjectId element) {
    // Reaches the entity through its element, so the same helper serves parameters and grips.
    KyDbObjectPointer<KyDbBlockElement> el(element, KyDb::kForRead);
    KyDbObjectPointer<KyDbBlockElementEntity> ent(el->elementEntityId(), KyDb::kForRead);
    return ent->position();
  };
  const KyGePoint3d shift(1, -2, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KyDbBlockParameter* made = c.make();
    // setData replaces the whole record, so the kind's own record is copied first and only the two
    // points are changed.
    KyDbBlockParameterData d = made->data();
    d.base = KyGePoint3d(2, 1, 0);
    d.end = KyGePoint3d(6, 4, 0);
    ASSERT_EQ(made->setData(d), Zelv::eOk);
    KyDbObjectId pid;
    add(made, true, &pid);
    std::vector<KyDbObjectId> grips;
    {
      KyDbObjectPointer<KyDbBlockParameter> p(pid, KyDb::kForWrite);
      ASSERT_EQ(p->setGripCount(c.grips), Zelv::eOk);
      grips = p->grips();
    }
    ASSERT_EQ(grips.size(), c.at.size());
    EXPECT_EQ(positionOf(pid), d.base);
    for (size_t i = 0; i < grips.size(); ++i) EXPECT_EQ(positionOf(grips[i]), c.at[i]) << i;

    // A grip moved by hand, then the parameter moved through its resident entity.
    {
      KyDbObjectPointer<KyDbBlockGrip> g(grips[0], KyDb::kForRead);
      KyDbObjectPointer<KyDbBlockElementEntity> ent(g->elementEntityId(), KyDb::kForWrite);
      // Only the grip's entity moves here, not the parameter's point, and this creates the offset
      // that has to survive: (2,1) becomes (2,6).
      ASSERT_EQ(ent->setPosition(c.at[0] + KyGeVector3d(0, 5, 0)), Zelv::eOk);
    }
    {
      KyDbObjectPointer<KyDbBlockParameter> p(pid, KyDb::kForRead);
      KyDbObjectPointer<KyDbBlockParameterEntity> ent(p->elementEntityId(), KyDb::kForWrite);
      // The parameter is closed before editData, which changes that same parameter's data through
      // its resident entity.
      p.close();
      // Base and end move by the same vector, so the mixed XY points move by it as well and one
      // expected shift fits every component.
      ASSERT_EQ(ent->editData([&](KyDbBlockParameterData& data) {
        data.base = data.base + (shift.asVector());
        data.end = data.end + (shift.asVector());
      }),
                Zelv::eOk);
    }
    EXPECT_EQ(positionOf(pid), d.base + shift.asVector());
    // The hand-made offset is kept on top of the shift: (2,6) plus (1,-2) is (3,4), while the
    // parameter's own base is now at (3,-1).
    EXPECT_EQ(positionOf(grips[0]), c.at[0] + KyGeVector3d(0, 5, 0) + shift.asVector());
    for (size_t i = 1; i < grips.size(); ++i)
      EXPECT_EQ(positionOf(grips[i]), c.at[i] + shift.asVector()) << i;

    // Repositioning puts the moved grip back; it needs the parameter open for write.
    {
      KyDbObjectPointer<KyDbBlockParameter> p(pid, KyDb::kForRead);
      EXPECT_EQ(p->repositionGrips(), Zelv::eInvalidOpenState);
    }
    {
      // Repositioning drops the offset: the first grip goes from (3,4) to its component's point
      // (3,-1), and the others stay where they are.
      KyDbObjectPointer<KyDbBlockParameter> p(pid, KyDb::kForWrite);
      ASSERT_EQ(p->repositionGrips(), Zelv::eOk);
    }
    for (size_t i = 0; i < grips.size(); ++i)
      EXPECT_EQ(positionOf(grips[i]), c.at[i] + shift.asVector()) << i;
  }
}

// A change of a parameter's points is undone with the positions it gave its entities, and the
// census shows where they stand.
TEST_F(DbDynParams, PositionsFollowUndoAndShowInTheCensus) {
  auto* made = new KyDbBlockLinearParameter;
  KyDbBlockParameterData d = made->data();
  d.end = KyGePoint3d(4, 0, 0);
  ASSERT_EQ(made->setData(d), Zelv::eOk);
  KyDbObjectId pid;
  add(made, true, &pid);
  {
    KyDbObjectPointer<KyDbBlockParameter> p(pid, KyDb::kForWrite);
    ASSERT_EQ(p->setGripCount(2), Zelv::eOk);
  }
  // The parameter and its grips are made before the group begins, so undoing one group takes back
  // the move alone and has to reproduce this text exactly.
  const std::wstring before = kydbCensusOf(db());
  EXPECT_NE(before.find(L"KyDbBlockGripEntity layer=\"0\" at 4,0,0"), std::wstring::npos)
      << narrow(before);
  KyDbUndoController* undo = kydbHostUndoController(db());
  ASSERT_EQ(undo->beginGroup(L"MOVE END"), Zelv::eOk);
  {
    // Only the parameter is opened and changed; the grip entity's new place in the census comes
    // from the parameter updating it.
    KyDbObjectPointer<KyDbBlock2PtParameter> p(pid, KyDb::kForWrite);
    ASSERT_EQ(p->setEndPoint(KyGePoint3d(9, 3, 0)), Zelv::eOk);
  }
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  const std::wstring after = kydbCensusOf(db());
  EXPECT_NE(after.find(L"KyDbBlockGripEntity layer=\"0\" at 9,3,0"), std::wstring::npos)
      << narrow(after);
  // No entity may be left at the old end point, so the grip's entity was moved and not merely
  // added again.
  EXPECT_EQ(after.find(L"at 4,0,0"), std::wstring::npos);
  ASSERT_EQ(undo->undoGroups(1), 1);
  EXPECT_EQ(narrow(kydbCensusOf(db())), narrow(before));
  ASSERT_EQ(undo->redoGroups(1), 1);
  EXPECT_EQ(narrow(kydbCensusOf(db())), narrow(after));
}

// ---- Value sets -------------------------------------------------------------------------------

TEST_F(DbDynParams, ValueSetsRefuseWhatCannotBeAValueSet) {
  struct Case {
    const char* what;
    // Returns the status of the last setter it calls; the setters before it only prepare the set.
    std::function<Zelv::ErrorStatus(KyDbBlockParamValueSet&)> fill;
    Zelv::ErrorStatus status;
    const wchar_t* text;
  };
  const double nan = std::nan("");
  // The expected text shows what a set is after a refusal. Limits alone do not make a value set:
  // with a minimum of 5 and a refused maximum of 1 it still describes itself as "none", since
  // there is neither an increment nor a list.
  const Case cases[] = {
      {"none", [](auto&) { return Zelv::eOk; }, Zelv::eOk, L"none"},
      {"increment",
       [](auto& s) {
         s.setMinimum(0);
         s.setMaximum(10);
         return s.setIncrement(2.5);
       },
       Zelv::eOk, L"increment 2.5 from 0 to 10"},
      {"zero increment", [](auto& s) { return s.setIncrement(0); }, Zelv::eInvalidInput, L"none"},
      {"negative increment", [](auto& s) { return s.setIncrement(-1); }, Zelv::eInvalidInput,
       L"none"},
      {"maximum below minimum",
       [](auto& s) {
         s.setMinimum(5);
         return s.setMaximum(1);
       },
       Zelv::eInvalidInput, L"none"},
      {"not a number", [nan](auto& s) { return s.setMinimum(nan); }, Zelv::eInvalidInput, L"none"},
      {"list sorted, each once",
       [](auto& s) {
         // The list is stored sorted and without duplicates: 3, 1, 2, 2 becomes 1 2 3.
         return s.setValueList({3, 1, 2, 2});
       },
       Zelv::eOk, L"list 1 2 3"},
      {"empty list", [](auto& s) { return s.setValueList({}); }, Zelv::eInvalidInput, L"none"},
      {"angular clockwise",
       [](auto& s) {
         s.setAngular(true);
         s.setAngDir(1);
         return s.setValueList({0.5});
       },
       Zelv::eOk, L"list 0.5 angular clockwise"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KyDbBlockParamValueSet s;
    EXPECT_EQ(c.fill(s), c.status);
    EXPECT_EQ(s.describe(), c.text);
  }
}

// ---- The erase cascade ------------------------------------------------------------------------

TEST_F(DbDynParams, ErasingAnElementOrItsEntityTakesTheOtherAndTheGripsAlongAndUndoBringsAllBack) {
  struct Case {
    const char* what;
    bool eraseEntity;  // else the element
  };
  for (const Case c : {Case{"the element", false}, Case{"its resident entity", true}}) {
    SCOPED_TRACE(c.what);
    KyDbObjectId pid;
    add(new KyDbBlockLinearParameter(), true, &pid);
    KyDbObjectId entity;
    std::vector<KyDbObjectId> grips, gripEntities;
    {
      KyDbObjectPointer<KyDbBlockParameter> p(pid, KyDb::kForWrite);
      ASSERT_EQ(p->setGripCount(2), Zelv::eOk);
      entity = p->elementEntityId();
      grips = p->grips();
    }
    // The grips' entities are noted while everything is still alive, as the parameter knows its
    // grips but not their entities.
    for (const KyDbObjectId& g : grips) {
      KyDbObjectPointer<KyDbBlockGrip> grip(g, KyDb::kForRead);
      gripEntities.push_back(grip->elementEntityId());
    }
    // The census and the node list are two separate measures of the state that undo must restore:
    // the database's contents, and the graph's numbers in their order.
    const std::wstring census = kydbCensusOf(db());
    const auto before = nodes();
    KyDbUndoController* undo = kydbHostUndoController(db());
    ASSERT_EQ(undo->beginGroup(L"ERASE"), Zelv::eOk);
    // One erase has to take six objects: the parameter, its entity, two grips and their two
    // entities. The three graph nodes go too, whichever of the two was erased.
    kytest::erase(c.eraseEntity ? entity : pid);
    ASSERT_EQ(undo->endGroup(), Zelv::eOk);
    for (const KyDbObjectId& id : {pid, entity}) EXPECT_TRUE(id.isErased());
    for (const KyDbObjectId& id : grips) EXPECT_TRUE(id.isErased());
    for (const KyDbObjectId& id : gripEntities) EXPECT_TRUE(id.isErased());
    EXPECT_TRUE(nodes().empty());
    ASSERT_EQ(undo->undoGroups(1), 1);
    EXPECT_EQ(nodes(), before);
    EXPECT_FALSE(pid.isErased());
    EXPECT_EQ(kydbCensusOf(db()), census);
    // Undo has brought the nodes back, so the graph is made anew; otherwise the second case would
    // find the first one's nodes and nodes() could not be empty after its erase. graph_ is
    // refilled because the helpers go through it.
    ASSERT_EQ(KyDbEvalGraph::removeGraph(db()->modelSpaceId(), kKey), Zelv::eOk);
    ASSERT_EQ(KyDbEvalGraph::createGraph(db()->modelSpaceId(), kKey, &graph_), Zelv::eOk);
  }
}

// An element taken out of the graph stays for its caller to erase, and a file written meanwhile
// still reads (the object is kept with the graph that owns it).
TEST_F(DbDynParams, ARemovedNodesObjectIsKeptUntilItsCallerErasesIt) {
  KyDbObjectId pid;
  const KyDbEvalNodeId node = add(new KyDbBlockPointParameter(), true, &pid);
  {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForWrite);
    ASSERT_EQ(g->removeNode(node), Zelv::eOk);
    // The first call has already taken the number out of the graph, so a second one finds no key,
    // although the object itself still exists.
    EXPECT_EQ(g->removeNode(node), Zelv::eKeyNotFound);
  }
  EXPECT_FALSE(pid.isErased());
  ASSERT_NE(kytest::readBack(db()), nullptr);
  kytest::erase(pid);
  ASSERT_NE(kytest::readBack(db()), nullptr);
}

// A file may name anything among a parameter's grips: only its own grips go with it.
TEST_F(DbDynParams, ErasingAParameterErasesOnlyGripsThatAreItsOwn) {
  KyDbObjectId pid;
  add(new KyDbBlockPointParameter(), true, &pid);
  KyDbObjectId grip;
  {
    KyDbObjectPointer<KyDbBlockParameter> p(pid, KyDb::kForWrite);
    ASSERT_EQ(p->setGripCount(1), Zelv::eOk);
    grip = p->grips()[0];
  }
  // A plain line that has nothing to do with the graph; its handle is about to be written where
  // the parameter's grip was named.
  const KyDbObjectId line = kytest::addLine(db()->modelSpaceId(), {0, 0, 0}, {1, 0, 0});
  // The change is made in the file's text, so the parameter gets its odd grip list by being read,
  // without passing through setGripCount.
  std::string text = kytest::fileText(db());
  const size_t at = text.find("\"KyDbBlockPointParameter\",\"handle\":\"" +
                              narrow(pid.handle().toString()) + "\"");
  ASSERT_NE(at, std::string::npos);
  const std::string from = "{\"h\":\"" + narrow(grip.handle().toString()) + "\"}";
  // The search starts at the parameter's own record, found by class name and handle, so that a
  // mention of the grip earlier in the file is left alone.
  const size_t g = text.find(from, at);
  ASSERT_NE(g, std::string::npos);
  text.replace(g, from.size(), "{\"h\":\"" + narrow(line.handle().toString()) + "\"}");
  KyDbDatabase back(false);
  std::wstring err;
  ASSERT_EQ(back.readDwgBuffer(text.data(), text.size(), &err), Zelv::eOk) << narrow(err);
  KyDbObjectId readParam, readLine;
  // Object ids belong to their database, while handles are kept in the file, so the read objects
  // are looked up by the handles of the old ones.
  ASSERT_EQ(back.getKyDbObjectId(readParam, false, pid.handle()), Zelv::eOk);
  ASSERT_EQ(back.getKyDbObjectId(readLine, false, line.handle()), Zelv::eOk);
  kytest::erase(readParam);
  EXPECT_TRUE(readParam.isErased());
  EXPECT_FALSE(readLine.isErased());
}

// ---- Connections ------------------------------------------------------------------------------

TEST_F(DbDynParams, AConnectionTakesANamedOutputOfTheSameTypeOnceAndMakesAnEdge) {
  const KyDbEvalNodeId linear = add(new KyDbBlockLinearParameter(), false);
  const KyDbEvalNodeId flip = add(new KyDbBlockFlipParameter(), false);
  KyDbObjectId moveId;
  const KyDbEvalNodeId move = add(new KyDbBlockMoveAction(), false, &moveId);
  KyDbObjectId otherBlock = kytest::addBlock(db(), L"OTHER");
  KyDbObjectId otherGraph;
  ASSERT_EQ(KyDbEvalGraph::createGraph(otherBlock, kKey, &otherGraph), Zelv::eOk);
  {
    // Numbers that only the other block's graph uses.
    KyDbObjectPointer<KyDbEvalGraph> g(otherGraph, KyDb::kForWrite);
    // Each graph numbers its own nodes. Twelve here make 12 a real node of the other block, while
    // the graph under test has just three.
    for (int i = 0; i < 12; ++i) {
      auto* q = new KyDbBlockLinearParameter();
      KyDbEvalNodeId n = 0;
      ASSERT_EQ(g->addNode(q, n), Zelv::eOk);
      // addNode leaves the new element open, so it has to be closed by hand.
      q->close();
    }
  }
  struct Case {
    const char* what;
    const wchar_t *input, *output;
    KyDbEvalNodeId source;
    bool can;
  };
  // The cases share one action and run in order, so connections pile up: the first two occupy
  // DeltaX and DeltaY, and the third depends on DeltaX being taken by the first.
  const Case cases[] = {
      {"an output and input of one type", L"DeltaX", L"EndXDelta", linear, true},
      {"names without case", L"deltay", L"endydelta", linear, true},
      {"an input connected already", L"DeltaX", L"BaseXDelta", linear, false},
      {"an unknown input", L"Scale", L"Scale", linear, false},
      {"an unknown output", L"DeltaX", L"XScale", linear, false},
      {"a type mismatch", L"DeltaX", L"Flip", flip, false},
      {"no such node", L"DeltaX", L"EndXDelta", 9, false},
      {"itself", L"DeltaX", L"DeltaX", move, false},
      {"a node of another graph", L"DeltaX", L"EndXDelta", 12, false},
      {"a null input", nullptr, L"EndXDelta", linear, false},
      {"a null output", L"DeltaX", nullptr, linear, false},
  };
  KyDbObjectPointer<KyDbBlockMoveAction> a(moveId, KyDb::kForWrite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Asked before connecting, because a successful connectTo takes the input and would turn the
    // answer to false. The two calls must agree: what canConnectTo denies, connectTo refuses with
    // eInvalidInput.
    EXPECT_EQ(a->canConnectTo(c.input, c.source, c.output), c.can);
    if (c.can)
      ASSERT_EQ(a->connectTo(c.input, c.source, c.output), Zelv::eOk);
    else
      EXPECT_EQ(a->connectTo(c.input, c.source, c.output), Zelv::eInvalidInput);
  }
  ASSERT_EQ(a->connections().size(), 2u);
  EXPECT_EQ(a->connections()[1].input, L"DeltaY");  // the port's own spelling
  KyDbBlockMoveAction loose;                        // in no graph, it takes nothing
  EXPECT_FALSE(loose.canConnectTo(L"DeltaX", linear, L"EndXDelta"));
  {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
    KyDbEvalEdgeInfoArray in;
    ASSERT_EQ(g->getIncomingEdges(move, in), Zelv::eOk);
    // Both connections come from the same source and share one edge, whose reference count of 2
    // stands for the two inputs.
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0]->from(), linear);
    EXPECT_EQ(in[0]->refCount(), 2);
  }
  // Frees one input only. DeltaY stays connected, so the edge still has a user when the source is
  // removed below.
  ASSERT_EQ(a->disconnect(L"DeltaX"), Zelv::eOk);
  EXPECT_EQ(a->disconnect(L"DeltaX"), Zelv::eKeyNotFound);
  // Closed before the source's removal, which itself has to change this action's list of
  // connections.
  a.close();
  // Removing the source drops the connections naming it, so the input is free again.
  {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForWrite);
    ASSERT_EQ(g->removeNode(linear), Zelv::eOk);
    EXPECT_FALSE(g->hasEdge(linear, move));
  }
  KyDbObjectPointer<KyDbBlockMoveAction> again(moveId, KyDb::kForRead);
  EXPECT_TRUE(again->connections().empty());
}

// ---- Files, undo and clones -------------------------------------------------------------------

// One parameter of each kind with its data set; the census of the graph (golden) and each
// parameter's record come back the same from a drawing file, through undo and redo, and in a
// clone of the block (node numbers kept).
TEST_F(DbDynParams, EveryKindsDataTravelsThroughFilesUndoAndClones) {
  struct Kind {
    std::function<KyDbBlockParameter*()> make;
    // The number of grips to ask for, chosen within what each kind accepts; a kind with 0 travels
    // without grips.
    int grips;
  };
  const Kind kinds[] = {
      {[] { return new KyDbBlockPointParameter; }, 1},
      {[] { return new KyDbBlockBasepointParameter; }, 0},
      {[] { return new KyDbBlockVisibilityParameter; }, 1},
      {[] { return new KyDbBlockLookupParameter; }, 1},
      {[] { return new KyDbBlockPropertiesTable; }, 1},
      {[] { return new KyDbBlockLinearParameter; }, 2},
      {[] { return new KyDbBlockPolarParameter; }, 2},
      {[] { return new KyDbBlockXYParameter; }, 4},
      {[] { return new KyDbBlockRotationParameter; }, 1},
      {[] { return new KyDbBlockFlipParameter; }, 1},
      {[] { return new KyDbBlockAlignmentParameter; }, 1},
      {[] { return new KyDbBlockHorizontalConstraintParameter; }, 2},
      {[] { return new KyDbBlockAngularConstraintParameter; }, 0},
  };
  KyDbUndoController* undo = kydbHostUndoController(db());
  // The graph's census before any parameter exists, handed to expectTravels at the end as the
  // state to compare with.
  const std::wstring empty = graphCensus(db());
  // Creation, grips and numbering all fall into one group, so the whole set is undone and redone
  // as one step.
  ASSERT_EQ(undo->beginGroup(L"PARAMETERS"), Zelv::eOk);
  int n = 0;
  for (const Kind& k : kinds) {
    ++n;
    KyDbBlockParameter* p = k.make();
    // Nearly each value depends on n, so that records mixed up between kinds would show. For n = 3
    // the base is (3,0), the end (3,2.5), the label offset -1.5 and the maximum 3; the parameter
    // is hidden in the palette and chains its actions.
    KyDbBlockParameterData d = p->data();
    d.base = KyGePoint3d(n, 0, 0);
    d.end = KyGePoint3d(n, 2.5, 0);
    d.descriptions[0] = L"kind " + std::to_wstring(n);
    d.labelOffset = -0.5 * n;
    d.showInPalette = n % 2 == 0;
    d.values[0].setMinimum(0);
    d.values[0].setMaximum(n);
    d.values[0].setIncrement(0.5);
    d.tableName = L"Sizes";
    ASSERT_EQ(p->setData(d), Zelv::eOk);
    p->setName((L"P" + std::to_wstring(n)).c_str());
    p->setChainActions(n % 3 == 0);
    KyDbObjectId id;
    add(p, true, &id);
    // The count is set only now that the parameter has a node, since each grip becomes a node of
    // the same graph, joined to it by edges.
    KyDbObjectPointer<KyDbBlockParameter> open(id, KyDb::kForWrite);
    ASSERT_EQ(open->setGripCount(k.grips), Zelv::eOk);
  }
  ASSERT_EQ(kydbResequenceParameterOrders(graph_), Zelv::eOk);
  ASSERT_EQ(undo->endGroup(), Zelv::eOk);
  expectTravels(empty, "host/data/dyn_parameters.census");
}

}  // namespace

namespace {

// The census lines of one block: its header down to the next block, the round-trip record a
// save leaves in its dictionary taken out.
std::wstring blockCensus(const KyDbDatabase* d, const wchar_t* name) {
  const std::wstring all = kydbCensusOf(d);
  // The closing quote is part of the search, so a block whose name merely begins with the same
  // letters is not taken. An unknown name gives an empty text.
  const size_t from = all.find(L"block \"" + std::wstring(name) + L"\"");
  if (from == std::wstring::npos) return L"";
  size_t to = all.find(L"\nblock ", from + 1);
  // The last named block ends at the heading of the anonymous ones. If that is absent too, the
  // length stays so large that substr simply runs to the end of the census.
  if (to == std::wstring::npos) to = all.find(L"\nanonymous blocks", from);
  std::wstring text = all.substr(from, to - from);
  // The leading space belongs to the removed text, so the line closes up and equals one from
  // before the save.
  const std::wstring roundTrip = L" \"KyDbDynamicBlockRoundTripPurgePreventer\"";
  if (const size_t at = text.find(roundTrip); at != std::wstring::npos)
    text.erase(at, roundTrip.size());
  return text;
}

}  // namespace

// A dynamic block edited and saved without change keeps its graph as it was: node numbers,
// parameter data and grips; and so after the drawing's file is read again.
TEST_F(DbDynParams, ABlocksGraphComesBackTheSameFromAnEditAndAFile) {
  ASSERT_TRUE(loadModule());
  const KyDbObjectId door = kytest::addBlock(db(), L"DOOR", 2.0);
  KyDbObjectId g;
  ASSERT_EQ(KyDbEvalGraph::createGraph(door, kKey, &g), Zelv::eOk);
  {
    KyDbObjectPointer<KyDbEvalGraph> graph(g, KyDb::kForWrite);
    auto* p = new KyDbBlockLinearParameter();
    p->setName(L"Width");
    p->setBasePoint({0, 0, 0});
    p->setEndPoint({2, 0, 0});
    p->setLabel(L"Distance1");
    KyDbEvalNodeId id = 0;
    ASSERT_EQ(graph->addNode(p, id), Zelv::eOk);
    // The graph is closed before setGripCount, which adds the grip nodes to it; the parameter
    // itself stays open from addNode until its own close.
    graph.close();
    ASSERT_EQ(p->setGripCount(2), Zelv::eOk);
    ASSERT_EQ(p->setOrder(1), Zelv::eOk);
    p->close();
  }
  const std::wstring before = blockCensus(db(), L"DOOR");
  // Pins the numbering down: the parameter is node 1 and its grips are 2 and 3, the last at the
  // end point. It also ensures the comparisons below are not between two empty texts.
  ASSERT_NE(before.find(L"node 3 KyDbBlockGrip of 1 component 1"), std::wstring::npos)
      << narrow(before);
  // Opens the block for editing, saves it and closes the editor with no change between, so any
  // difference in the census would come from the round trip itself.
  type(L"-BEDIT\nDOOR\n");
  type(L"BSAVE\n");
  type(L"BCLOSE\n");
  EXPECT_EQ(blockCensus(db(), L"DOOR"), before);
  const std::unique_ptr<KyDbDatabase> back = kytest::readBack(db());
  ASSERT_NE(back, nullptr);
  // The same text is expected from a separate database read from the file, so node numbers and
  // data do not depend on the session that made them.
  EXPECT_EQ(blockCensus(back.get(), L"DOOR"), before);
}
