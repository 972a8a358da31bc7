// A block edited in the editor whose graph a test builds through the host's API, and the
// module's wiring, validation and query operations run on it through the test-control entry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ky/kydbdynblk.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"

#include "authoring/wiring/KyAeWiringTestControl.h"
#include "drawing.h"
#include "module_test_support.h"

class ElementGraphSession : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    type(L"-BEDIT\nDOOR\n");
    graph_ = editFacts().graph;
    ASSERT_FALSE(graph_.isNull());
    line_ = kytest::addLine(db()->modelSpaceId(), {0, 0, 0}, {2, 0, 0});
  }

 public:  // the verbs, for the tables of cases that build graphs
  struct Element {
    KyDbEvalNodeId node = 0;
    KyDbObjectId id;
  };
  // Adds the element to the edited graph with its authoring entity; a parameter then gets its
  // grips.
  Element add(KyDbBlockElement* el, int grips = 0) {
    Element e;
    {
      KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForWrite);
      EXPECT_EQ(g->addNode(el, e.node), Zelv::eOk);
    }
    if (auto* p = KyDbBlockParameter::cast(el); p && grips) {
      EXPECT_EQ(p->setGripCount(grips), Zelv::eOk);
    }
    {
      KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForWrite);
      EXPECT_TRUE(el->createElementEntity(ms));
    }
    e.id = el->objectId();
    el->close();
    return e;
  }
  template <class T>
  Element parameter(int grips = 0) {
    return add(new T(), grips);
  }
  // An action selecting the objects (the line when none are given).
  template <class T>
  Element action(std::vector<KyDbObjectId> selection = {}) {
    auto* a = new T();
    const Element e = add(a);
    if (selection.empty()) selection = {line_};
    select(e, selection);
    return e;
  }
  void select(const Element& action, const std::vector<KyDbObjectId>& ids) {
    KyDbObjectPointer<KyDbBlockAction> a(action.id, KyDb::kForWrite);
    ASSERT_EQ(a.openStatus(), Zelv::eOk);
    KyDbObjectIdArray set;
    for (const KyDbObjectId& id : ids) set.append(id);
    ASSERT_EQ(a->setSelectionSet(set), Zelv::eOk);
  }
  // One connection made through the host, as the wiring makes them.
  void connect(const Element& action, const wchar_t* input, const Element& parameter,
               const wchar_t* output) {
    KyDbObjectPointer<KyDbBlockAction> a(action.id, KyDb::kForWrite);
    ASSERT_EQ(a.openStatus(), Zelv::eOk);
    ASSERT_EQ(a->connectTo(input, parameter.node, output), Zelv::eOk);
  }
  // The action's connections as "input <- node output".
  std::vector<std::wstring> connectionsOf(const Element& action) {
    KyDbObjectPointer<KyDbBlockAction> a(action.id, KyDb::kForRead);
    std::vector<std::wstring> out;
    for (const KyDbEvalConnection& c : a->connections())
      out.push_back(c.input + L" <- " + std::to_wstring(c.source) + L" " + c.output);
    return out;
  }
  KyDbObjectId gripOf(const Element& parameter, int component) {
    KyDbObjectPointer<KyDbBlockParameter> p(parameter.id, KyDb::kForRead);
    return p->gripOf(component);
  }
  KyDbEvalNodeId nodeOf(KyDbObjectId id) {
    KyDbObjectPointer<KyDbEvalGraph> g(graph_, KyDb::kForRead);
    return g->nodeIdOf(id);
  }

  // One operation of the module's wiring controls; the test fails when it did not run.
  KyAeTestWiring run(KyAeTestWiring io) {
    EXPECT_EQ(testControl(kKyAeTestWiring, &io), 1) << "operation " << io.op;
    return io;
  }
  KyAeTestWiring query(int op, KyDbObjectId id, KyDbObjectId id2 = KyDbObjectId()) {
    KyAeTestWiring io;
    io.op = op;
    io.id = id;
    io.id2 = id2;
    return run(io);
  }
  int validate(const Element& e) { return query(kKyAeTestValidate, e.id).result; }
  static std::vector<KyDbObjectId> idsOf(const KyDbObjectIdArray& a) {
    return std::vector<KyDbObjectId>(a.begin(), a.end());
  }

  KyDbObjectId graph_;
  KyDbObjectId line_;
};
