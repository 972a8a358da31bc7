// The visibility parameter's states as the block editor writes and reads them: refusals that
// change nothing, the update after a write, and the states' way through files (old ones too),
// undo and clones.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing.h"
#include "dyn_graph_session.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbents.h"
#include "kyhost/kydbcensus.h"

namespace {

using kytest::narrow;

KyDbObjectIdArray arrayOf(std::initializer_list<KyDbObjectId> ids) {
  KyDbObjectIdArray a;
  for (const KyDbObjectId& id : ids) a.append(id);
  return a;
}

class DbDynVisibility : public DynGraphSession {
 protected:
  void SetUp() override {
    DynGraphSession::SetUp();
    line_ = kytest::addLine(db()->modelSpaceId(), {0, 0, 0}, {1, 0, 0});
    circle_ = kytest::addCircle(db()->modelSpaceId(), {5, 5, 0}, 1);
    point_ = add(new KyDbBlockPointParameter(), true, &pointId_);
    vis_ = add(new KyDbBlockVisibilityParameter(), true, &visId_);
  }
  // Writes the states the way the editor does: the governed list, then every state anew, the
  // current index, and the update.
  void writeStates() {
    KyDbObjectPointer<KyDbBlockVisibilityParameter> v(visId_, KyDb::kForWrite);
    ASSERT_EQ(v->setGovernedIds(arrayOf({line_, circle_})), Zelv::eOk);
    ASSERT_EQ(v->removeAllStates(), Zelv::eOk);
    ASSERT_EQ(v->setState(0, L"Open", arrayOf({line_}), arrayOf({pointId_})), Zelv::eOk);
    ASSERT_EQ(v->setState(1, L"Closed", arrayOf({line_, circle_}), arrayOf({})), Zelv::eOk);
    ASSERT_EQ(v->setCurrentStateIndex(1), Zelv::eOk);
    ASSERT_EQ(v->update(true), Zelv::eOk);
  }
  KyDbObjectId line_, circle_, pointId_, visId_;
  KyDbEvalNodeId point_ = 0, vis_ = 0;
};

TEST_F(DbDynVisibility, StatesWrittenAreReadBackInTheirOrder) {
  {
    KyDbObjectPointer<KyDbBlockVisibilityParameter> v(visId_, KyDb::kForRead);
    EXPECT_FALSE(v->isInitialized());
    EXPECT_EQ(v->stateCount(), 0);
    EXPECT_EQ(v->currentStateIndex(), -1);
  }
  writeStates();
  KyDbObjectPointer<KyDbBlockVisibilityParameter> v(visId_, KyDb::kForRead);
  EXPECT_TRUE(v->isInitialized());
  ASSERT_EQ(v->stateCount(), 2);
  EXPECT_EQ(v->currentStateIndex(), 1);
  KyDbObjectIdArray governed, entities, elements;
  ASSERT_EQ(v->getGovernedIds(governed), Zelv::eOk);
  EXPECT_EQ(std::vector<KyDbObjectId>(governed.begin(), governed.end()),
            (std::vector<KyDbObjectId>{line_, circle_}));
  std::wstring name;
  ASSERT_EQ(v->getState(0, name, entities, elements), Zelv::eOk);
  EXPECT_EQ(name, L"Open");
  EXPECT_EQ(std::vector<KyDbObjectId>(entities.begin(), entities.end()),
            std::vector<KyDbObjectId>{line_});
  EXPECT_EQ(std::vector<KyDbObjectId>(elements.begin(), elements.end()),
            std::vector<KyDbObjectId>{pointId_});
  ASSERT_EQ(v->getState(1, name, entities, elements), Zelv::eOk);
  EXPECT_EQ(name, L"Closed");
  EXPECT_EQ(entities.length(), 2);
  EXPECT_EQ(elements.length(), 0);
  EXPECT_EQ(v->getState(2, name, entities, elements), Zelv::eInvalidIndex);
  EXPECT_EQ(v->getState(-1, name, entities, elements), Zelv::eInvalidIndex);
}

// Each bad write is refused with its status and leaves the states as they were.
TEST_F(DbDynVisibility, ABadWriteIsRefusedAndChangesNothing) {
  writeStates();
  KyDbDatabase other;
  const KyDbObjectId foreign = kytest::addLine(other.modelSpaceId(), {0, 0, 0}, {1, 1, 0});
  struct Case {
    const char* what;
    std::function<Zelv::ErrorStatus(KyDbBlockVisibilityParameter*)> write;
    Zelv::ErrorStatus status;
  };
  const Case cases[] = {
      {"a current index past the states", [](auto* v) { return v->setCurrentStateIndex(2); },
       Zelv::eInvalidIndex},
      {"a negative current index", [](auto* v) { return v->setCurrentStateIndex(-1); },
       Zelv::eInvalidIndex},
      {"a state past the end",
       [](auto* v) { return v->setState(3, L"Far", arrayOf({}), arrayOf({})); },
       Zelv::eInvalidIndex},
      {"an empty name", [](auto* v) { return v->setState(2, L"", arrayOf({}), arrayOf({})); },
       Zelv::eInvalidInput},
      {"no name", [](auto* v) { return v->setState(0, nullptr, arrayOf({}), arrayOf({})); },
       Zelv::eInvalidInput},
      {"another state's name",
       [](auto* v) { return v->setState(0, L"Closed", arrayOf({}), arrayOf({})); },
       Zelv::eInvalidInput},
      {"a null entity",
       [](auto* v) { return v->setState(0, L"Open", arrayOf({KyDbObjectId()}), arrayOf({})); },
       Zelv::eInvalidInput},
      {"an element of another drawing",
       [&](auto* v) { return v->setState(2, L"New", arrayOf({}), arrayOf({foreign})); },
       Zelv::eInvalidInput},
      {"governed ids of another drawing",
       [&](auto* v) { return v->setGovernedIds(arrayOf({foreign})); }, Zelv::eInvalidInput},
  };
  const std::wstring before = graphCensus(db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KyDbObjectPointer<KyDbBlockVisibilityParameter> v(visId_, KyDb::kForWrite);
    EXPECT_EQ(c.write(v.object()), c.status);
    v.close();
    EXPECT_EQ(narrow(graphCensus(db())), narrow(before));
  }
  // Not open for write: refused too.
  KyDbObjectPointer<KyDbBlockVisibilityParameter> v(visId_, KyDb::kForRead);
  EXPECT_EQ(v->setCurrentStateIndex(0), Zelv::eInvalidOpenState);
  EXPECT_EQ(v->removeAllStates(), Zelv::eInvalidOpenState);
  EXPECT_EQ(v->update(true), Zelv::eInvalidOpenState);
}

// A name differing only in case is another name: the editor's names are compared exactly.
TEST_F(DbDynVisibility, NamesDifferingInCaseAreTwoStates) {
  KyDbObjectPointer<KyDbBlockVisibilityParameter> v(visId_, KyDb::kForWrite);
  ASSERT_EQ(v->setState(0, L"Open", arrayOf({}), arrayOf({})), Zelv::eOk);
  EXPECT_EQ(v->setState(1, L"OPEN", arrayOf({}), arrayOf({})), Zelv::eOk);
  EXPECT_EQ(v->currentStateIndex(), 0);  // the first state became current
  EXPECT_EQ(v->setState(1, L"OPEN", arrayOf({}), arrayOf({})),
            Zelv::eOk);  // a state keeps its own name
  EXPECT_EQ(v->stateCount(), 2);
  ASSERT_EQ(v->removeAllStates(), Zelv::eOk);
  EXPECT_EQ(v->stateCount(), 0);
  EXPECT_EQ(v->currentStateIndex(), -1);
  EXPECT_TRUE(v->isInitialized());
}

// The update with true lets erased members go; without it they stay for the editor to judge.
TEST_F(DbDynVisibility, TheUpdateDropsErasedMembersOnlyWhenAsked) {
  writeStates();
  {
    KyDbObjectPointer<KyDbEntity> c(circle_, KyDb::kForWrite);
    ASSERT_EQ(c->erase(), Zelv::eOk);
  }
  auto members = [&](int state) {
    KyDbObjectPointer<KyDbBlockVisibilityParameter> v(visId_, KyDb::kForRead);
    std::wstring name;
    KyDbObjectIdArray entities, elements;
    EXPECT_EQ(v->getState(state, name, entities, elements), Zelv::eOk);
    KyDbObjectIdArray governed;
    v->getGovernedIds(governed);
    return std::make_pair(entities.length(), governed.length());
  };
  {
    KyDbObjectPointer<KyDbBlockVisibilityParameter> v(visId_, KyDb::kForWrite);
    ASSERT_EQ(v->update(false), Zelv::eOk);
  }
  EXPECT_EQ(members(1), std::make_pair(2, 2));
  {
    KyDbObjectPointer<KyDbBlockVisibilityParameter> v(visId_, KyDb::kForWrite);
    ASSERT_EQ(v->update(true), Zelv::eOk);
  }
  EXPECT_EQ(members(1), std::make_pair(1, 1));
  EXPECT_EQ(members(0), std::make_pair(1, 1));
}

TEST_F(DbDynVisibility, StatesTravelThroughFilesUndoAndClones) {
  const std::wstring empty = graphCensus(db());
  ASSERT_EQ(kydbHostUndoController(db())->beginGroup(L"STATES"), Zelv::eOk);
  writeStates();
  ASSERT_EQ(kydbHostUndoController(db())->endGroup(), Zelv::eOk);
  expectTravels(empty, "host/data/dyn_visibility.census");
}

// A drawing written before visibility parameters kept states has none of their fields: it is
// still read, as a parameter whose states were never written.
TEST_F(DbDynVisibility, ADrawingWithoutTheStatesFieldsReadsAsOneNeverInitialised) {
  std::string text = kytest::fileText(db());
  const size_t at = text.find("\"class\":\"KyDbBlockVisibilityParameter\"");
  ASSERT_NE(at, std::string::npos);
  const std::string states = ",{\"b\":false},{\"l\":-1},{\"l\":0},{\"l\":0}]}";
  const size_t end = text.find("}]}", at) + 1;  // the end of its fields
  ASSERT_EQ(text.compare(end + 2 - states.size(), states.size(), states), 0)
      << text.substr(at, end + 2 - at);
  text.replace(end + 2 - states.size(), states.size(), "]}");
  KyDbDatabase old(false);
  std::wstring error;
  ASSERT_EQ(old.readDwgBuffer(text.data(), text.size(), &error), Zelv::eOk) << narrow(error);
  EXPECT_EQ(narrow(graphCensus(&old)), narrow(graphCensus(db())));

  // A file that stops inside the states is refused, saying where.
  std::string cut = kytest::fileText(db());
  const size_t cutAt = cut.find("}]}", cut.find("\"class\":\"KyDbBlockVisibilityParameter\"")) + 1;
  cut.replace(cutAt - std::string(",{\"l\":0},{\"l\":0}").size(), 16, "");
  KyDbDatabase bad(false);
  EXPECT_EQ(bad.readDwgBuffer(cut.data(), cut.size(), &error), Zelv::eBadDwgFile);
  EXPECT_NE(error.find(L"governed count"), std::wstring::npos) << narrow(error);
}

// A state file that names two states alike or a current state it does not have is refused.
TEST_F(DbDynVisibility, AFileWithStatesNoEditorWritesIsRefused) {
  writeStates();
  struct Case {
    const char* what;
    std::string from, to;
  };
  const Case cases[] = {
      {"two states alike", "{\"s\":\"Closed\"}", "{\"s\":\"Open\"}"},
      {"a current state past the states", "{\"b\":true},{\"l\":1},{\"l\":2}",
       "{\"b\":true},{\"l\":2},{\"l\":2}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kytest::fileText(db());
    const size_t at = text.find(c.from, text.find("\"class\":\"KyDbBlockVisibilityParameter\""));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    KyDbDatabase bad(false);
    std::wstring error;
    EXPECT_EQ(bad.readDwgBuffer(text.data(), text.size(), &error), Zelv::eBadDwgFile);
    EXPECT_NE(error.find(L"visibility states"), std::wstring::npos) << narrow(error);
  }
}

}  // namespace
