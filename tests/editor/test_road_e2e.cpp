// The editor's main road end to end, typed on the command line over one small drawing: entering,
// saving and leaving, refusals, failures injected into the host, drawing saves in the middle of
// an edit and recovery of an interrupted one. The invariant listener of the session checks after
// every command that the drawing's own content exists exactly once; each case then compares the
// whole drawing's digest with what it must be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kyhost/kydbfault.h"

#include "editor/events/KyAeEditReactor.h"
#include "edit_test_support.h"
#include "kydigest.h"
#include "module_test_support.h"
#include "test_road_fixture.h"

namespace {

using kytest::contentDigest;
using kytest::dbDigest;
using kytest::identity;

using road::kAddLine;
using road::kLineFrom;
using road::kLineTo;

// A listener that answers every save question as told and records what it heard.
class SaveListener : public KyAeEditReactor {
 public:
  explicit SaveListener(bool agree) : agree_(agree) {}
  bool saveWillStart(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) override {
    events.push_back("saveWillStart");
    return agree_;
  }
  void saveEnded(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) override {
    events.push_back("saveEnded");
  }
  void saveAborted(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) override {
    events.push_back("saveAborted");
  }
  std::vector<std::string> events;

 private:
  bool agree_;
};

// Whether the current document holds an edit, as the module's edit state says.
bool inEditor() {
  const KyAeTestEditFacts f = editFacts();
  return f.found && f.editing;
}

bool blockEditModified() {
  return (kyedGetBlockEditMode() & 4) != 0;
}

class RoadE2E : public road::Session {
 protected:
  // The drawing's digest as it is once the scripted line was saved into the record: made by
  // adding the line by hand, taking the digest, and erasing the line again.
  std::wstring digestWithLineIn(KyDbObjectId record) {
    KyDbObjectId line = kytest::addLine(record, kLineFrom, kLineTo);
    std::wstring d = dbDigest(db());
    kytest::erase(line);
    EXPECT_EQ(dbDigest(db()), before_);
    return d;
  }
  // The same for a new named block holding only the line.
  std::wstring digestWithNewBlock(const wchar_t* name) {
    KyDbObjectId b = kytest::addBlock(db(), name);
    KyDbObjectId line = kytest::addLine(b, kLineFrom, kLineTo);
    std::wstring d = dbDigest(db());
    kytest::erase(line);
    kytest::erase(b);
    EXPECT_EQ(dbDigest(db()), before_);
    return d;
  }

  void typeAll(const std::vector<std::wstring>& steps) {
    for (const std::wstring& s : steps) {
      SCOPED_TRACE(kytest::narrow(s));
      type(s);
    }
  }
};

// ---- Round trips --------------------------------------------------------------------------

enum class Outcome { kUnchanged, kLineInBlock, kNewBlockWithLine };

struct RoundTrip {
  const char* name;
  const wchar_t* block;
  std::vector<std::wstring> steps;  // a step starting with '!' saves "*Model_Space" content
  Outcome outcome;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.name;
}

class RoadRoundTrip : public RoadE2E, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoadRoundTrip, LeavesTheDrawingAsSavedAndModelSpaceItsOwn) {
  const RoundTrip& c = GetParam();
  std::wstring expected = before_;
  KyDbObjectId ms = db()->modelSpaceId();
  if (c.outcome == Outcome::kLineInBlock)
    expected = digestWithLineIn(std::wstring(c.block) == L"X" ? f_.x : ms);
  else if (c.outcome == Outcome::kNewBlockWithLine)
    expected = digestWithNewBlock(c.block);

  type(std::wstring(L"-BEDIT\n") + c.block + L"\n");
  ASSERT_TRUE(inEditor()) << kytest::narrow(transcript());
  for (const std::wstring& step : c.steps) {
    SCOPED_TRACE(kytest::narrow(step));
    if (step[0] == L'!') {
      invariant()->expectOwnContentChange();
      type(step.substr(1));
    } else {
      type(step);
    }
  }
  EXPECT_FALSE(inEditor()) << kytest::narrow(transcript());
  EXPECT_EQ(kytest::narrow(dbDigest(db())), kytest::narrow(expected));
  // Model space owns the very objects it owned before, unless its own content was saved.
  bool msSaved = std::wstring(c.block) != L"X" && std::wstring(c.block) != L"NEW" &&
                 c.outcome == Outcome::kLineInBlock;
  if (!msSaved) {
    EXPECT_EQ(identity(ms), msIdentity_);
  }
  bool named = false;
  kytest::markerTarget(ms, &named);
  EXPECT_FALSE(named) << "a recovery marker is left on model space";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoadRoundTrip,
    ::testing::Values(
        RoundTrip{"BlockNoChange", L"X", {L"BCLOSE\n"}, Outcome::kUnchanged},
        RoundTrip{"BlockDiscard", L"X", {kAddLine, L"BCLOSE\n_Discard\n"}, Outcome::kUnchanged},
        RoundTrip{"BlockSaveOnClose", L"X", {kAddLine, L"BCLOSE\n_Save\n"}, Outcome::kLineInBlock},
        RoundTrip{"BlockBSaveThenClose",
                  L"X",
                  {kAddLine, L"BSAVE\n", L"BCLOSE\n"},
                  Outcome::kLineInBlock},
        RoundTrip{"NewNameNoChange", L"NEW", {L"BCLOSE\n"}, Outcome::kUnchanged},
        RoundTrip{"NewNameDiscard", L"NEW", {kAddLine, L"BCLOSE\n_Discard\n"}, Outcome::kUnchanged},
        RoundTrip{"NewNameSaveOnClose",
                  L"NEW",
                  {kAddLine, L"BCLOSE\n_Save\n"},
                  Outcome::kNewBlockWithLine},
        RoundTrip{"NewNameBSaveThenClose",
                  L"NEW",
                  {kAddLine, L"BSAVE\n", L"BCLOSE\n"},
                  Outcome::kNewBlockWithLine},
        RoundTrip{"ModelSpaceNoChange", L"*Model_Space", {L"BCLOSE\n"}, Outcome::kUnchanged},
        RoundTrip{"ModelSpaceDiscard",
                  L"*model_space",
                  {kAddLine, L"BCLOSE\n_Discard\n"},
                  Outcome::kUnchanged},
        RoundTrip{"ModelSpaceSaveOnClose",
                  L"*Model_Space",
                  {kAddLine, L"!BCLOSE\n_Save\n"},
                  Outcome::kLineInBlock},
        RoundTrip{"ModelSpaceBSaveThenClose",
                  L"*Model_Space",
                  {kAddLine, L"!BSAVE\n", L"BCLOSE\n"},
                  Outcome::kLineInBlock}),
    [](const ::testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

// ---- Leaving an edit, the ways it can be left ----------------------------------------------

// A way to leave after the line was added; a step starting with '!' saves "*Model_Space"
// content.
struct Leave {
  const char* name;
  std::vector<std::wstring> steps;
  bool saved;
};

void PrintTo(const Leave& c, std::ostream* os) {
  *os << c.name;
}

const auto kLeaves = ::testing::Values(Leave{"BSaveThenClose", {L"!BSAVE\n", L"BCLOSE\n"}, true},
                                       Leave{"SaveOnClose", {L"!BCLOSE\n_Save\n"}, true},
                                       Leave{"Discard", {L"BCLOSE\n_Discard\n"}, false});

std::string leaveName(const ::testing::TestParamInfo<Leave>& i) {
  return i.param.name;
}

class RoadLeave : public RoadE2E, public ::testing::WithParamInterface<Leave> {
 protected:
  // Types the steps of the case; `ownContent` tells whether a '!' step changes the drawing's
  // own content (it does for "*Model_Space" only).
  void leave(bool ownContent) {
    for (const std::wstring& step : GetParam().steps) {
      SCOPED_TRACE(kytest::narrow(step));
      if (step[0] == L'!') {
        if (ownContent) invariant()->expectOwnContentChange();
        type(step.substr(1));
      } else {
        type(step);
      }
    }
    EXPECT_FALSE(inEditor()) << kytest::narrow(transcript());
  }
  // A record's content digest with the scripted line added by hand.
  std::vector<std::wstring> contentWithLine(KyDbObjectId record) {
    const std::wstring was = dbDigest(db());
    KyDbObjectId line = kytest::addLine(record, kLineFrom, kLineTo);
    std::vector<std::wstring> d = contentDigest(record);
    kytest::erase(line);
    EXPECT_EQ(dbDigest(db()), was);
    return d;
  }
};

// "*Model_Space": the drawing's content and the line once. Saving it renews the handles of the
// whole content (the saved entities are the edit's copies, the originals are discarded), and a
// group of model-space entities follows its members to their copies.
class RoadModelSpaceLeave : public RoadLeave {};

TEST_P(RoadModelSpaceLeave, HoldsTheDrawingsContentAndTheLineOnceAndItsGroupFollows) {
  const Leave& c = GetParam();
  KyDbObjectId ms = db()->modelSpaceId();
  const std::vector<KyDbObjectId> members{f_.lineA, f_.line0};
  const std::vector<std::wstring> memberDigests = kytest::hostDigests(members);
  KyDbObjectId group = road::addGroup(db(), L"G", {f_.lineA, f_.line0});
  const std::wstring expected = c.saved ? digestWithLineIn(ms) : before_;
  const std::vector<std::wstring> content = c.saved ? contentWithLine(ms) : contentDigest(ms);
  const std::vector<std::wstring> keys = road::dictKeys(ms);

  typeAll({L"-BEDIT\n*Model_Space\n", kAddLine});
  ASSERT_TRUE(inEditor()) << kytest::narrow(transcript());
  for (const KyDbObjectId& id : identity(ms).ids)
    EXPECT_FALSE(road::inAnyGroup(id)) << "a copy in the edit joined a group";
  leave(true);

  EXPECT_EQ(kytest::narrow(dbDigest(db())), kytest::narrow(expected));
  EXPECT_EQ(contentDigest(ms), content);
  EXPECT_EQ(road::dictKeys(ms), keys);
  EXPECT_FALSE(KyDbEvalGraph::hasGraph(ms, KyDbEvalGraph::kEnhancedBlockKey));
  if (c.saved) {
    for (const KyDbObjectId& id : msIdentity_.ids) EXPECT_TRUE(id.isErased());
    const std::vector<KyDbObjectId> now = road::groupMembers(group, true);
    EXPECT_EQ(road::groupMembers(group, false), now);
    EXPECT_EQ(kytest::hostDigests(now), memberDigests);
    const std::vector<KyDbObjectId> live = kytest::entitiesOf(ms);
    for (const KyDbObjectId& id : now)
      EXPECT_NE(std::find(live.begin(), live.end(), id), live.end()) << "not in model space";
  } else {
    EXPECT_EQ(identity(ms), msIdentity_);
    EXPECT_EQ(road::groupMembers(group, false), members);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RoadModelSpaceLeave, kLeaves, leaveName);

// A dynamic block: its graph's one element node gets one authoring entity in the edit; leaving
// keeps the block's graph with its node (the edit's when saved, the block's own otherwise) and
// takes the edit's graph and copied dictionary entries out of model space.
class RoadDynamicLeave : public RoadLeave {};

TEST_P(RoadDynamicLeave, KeepsTheBlocksGraphAndLeavesModelSpaceWithoutIt) {
  const Leave& c = GetParam();
  KyDbObjectId ms = db()->modelSpaceId();
  KyDbObjectId node;
  KyDbObjectId dx = road::addDynamicBlock(db(), L"DX", &node);
  KyDbObjectId graph0;
  {
    KyDbEvalGraph* g = nullptr;
    ASSERT_EQ(KyDbEvalGraph::getGraph(dx, KyDbEvalGraph::kEnhancedBlockKey, g, KyDb::kForRead),
              Zelv::eOk);
    graph0 = g->objectId();
    g->close();
  }
  const std::wstring dxRecord = kytest::recordDigest(dx);
  const std::vector<std::wstring> content = c.saved ? contentWithLine(dx) : contentDigest(dx);
  const std::vector<std::wstring> keys = road::dictKeys(ms);
  const kytest::Identity own = identity(ms);

  type(L"-BEDIT\nDX\n");
  ASSERT_TRUE(inEditor()) << kytest::narrow(transcript());
  const KyAeTestEditFacts f = editFacts();
  KyDbObjectId editNode;
  {
    KyDbObjectPointer<KyDbEvalGraph> g(f.graph, KyDb::kForRead);
    ASSERT_EQ(g.openStatus(), Zelv::eOk);
    KyDbEvalNodeIdArray nodes;
    g->getAllNodes(nodes);
    ASSERT_EQ(nodes.length(), 1);
    editNode = g->nodeObjectId(nodes[0]);
  }
  EXPECT_NE(editNode, node) << "the edit works on the block's own node";
  std::vector<KyDbObjectId> authoring;
  for (const KyDbObjectId& id : identity(ms).ids) {
    KyDbObjectPointer<KyDbBlockElementEntity> ent(id, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk) continue;
    authoring.push_back(id);
    EXPECT_EQ(ent->elementId(), editNode);
  }
  EXPECT_EQ(authoring.size(), 1u);
  const std::vector<std::wstring> editKeys = road::dictKeys(ms);
  EXPECT_NE(std::find(editKeys.begin(), editKeys.end(), L"DXKEY"), editKeys.end())
      << "the block's own entry did not come with the edit";

  type(kAddLine);
  leave(false);

  KyDbEvalGraph* g = nullptr;
  ASSERT_EQ(KyDbEvalGraph::getGraph(dx, KyDbEvalGraph::kEnhancedBlockKey, g, KyDb::kForRead),
            Zelv::eOk);
  const KyDbObjectId graphNow = g->objectId();
  KyDbEvalNodeIdArray nodes;
  g->getAllNodes(nodes);
  const KyDbObjectId nodeNow = nodes.length() == 1 ? g->nodeObjectId(nodes[0]) : KyDbObjectId{};
  g->close();
  ASSERT_EQ(nodes.length(), 1);
  EXPECT_EQ(contentDigest(dx), content);
  if (c.saved) {
    EXPECT_EQ(graphNow, f.graph);
    EXPECT_EQ(nodeNow, editNode);
    EXPECT_TRUE(graph0.isErased());
  } else {
    EXPECT_EQ(graphNow, graph0);
    EXPECT_EQ(nodeNow, node);
    EXPECT_EQ(kytest::narrow(kytest::recordDigest(dx)), kytest::narrow(dxRecord));
  }
  EXPECT_FALSE(KyDbEvalGraph::hasGraph(ms, KyDbEvalGraph::kEnhancedBlockKey));
  EXPECT_EQ(road::dictKeys(ms), keys);
  EXPECT_EQ(identity(ms), own);
  KyDbObjectPointer<KyDbBlockElement> element(nodeNow, KyDb::kForRead);
  ASSERT_EQ(element.openStatus(), Zelv::eOk);
  EXPECT_EQ(element->graphId(), graphNow);
  // What the element names is a live entity of the block, or nothing.
  const KyDbObjectId named = element->elementEntityId();
  element.close();
  if (named.isNull()) return;
  ASSERT_FALSE(named.isErased()) << "the saved element names its erased authoring entity";
  KyDbObjectPointer<KyDbEntity> ent(named, KyDb::kForRead);
  ASSERT_EQ(ent.openStatus(), Zelv::eOk);
  EXPECT_EQ(ent->ownerId(), dx);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoadDynamicLeave, kLeaves, leaveName);

bool layerLocked(KyDbDatabase* db, const wchar_t* name) {
  KyDbLayerTable* lt = nullptr;
  EXPECT_EQ(db->getSymbolTable(lt, KyDb::kForRead), Zelv::eOk);
  KyDbObjectId id;
  const Zelv::ErrorStatus es = lt ? lt->getAt(name, id) : Zelv::eNullObjectPointer;
  if (lt) lt->close();
  EXPECT_EQ(es, Zelv::eOk);
  KyDbObjectPointer<KyDbLayerTableRecord> layer(id, KyDb::kForRead);
  return layer.openStatus() == Zelv::eOk && layer->isLocked();
}

// A block's entity on a locked layer and in a group: its clone in the edit is in no group, the
// layer stays locked throughout, and the block's entity is there afterwards as it was.
class RoadLockedLeave : public RoadLeave {};

TEST_P(RoadLockedLeave, KeepsTheLayerLockedAndTheBlocksEntity) {
  const Leave& c = GetParam();
  KyDbObjectId l = kytest::addBlock(db(), L"L");
  KyDbObjectId member = kytest::addLine(l, {0, 0, 0}, {3, 0, 0}, L"B");
  kytest::addLine(l, {0, 0, 0}, {0, 3, 0});
  KyDbObjectId group = road::addGroup(db(), L"GL", {member});
  const std::wstring memberDigest = kytest::entityDigest(member);
  const kytest::Identity l0 = identity(l);
  const std::vector<std::wstring> content = c.saved ? contentWithLine(l) : contentDigest(l);

  type(L"-BEDIT\nL\n");
  ASSERT_TRUE(inEditor()) << kytest::narrow(transcript());
  int onB = 0;
  for (const KyDbObjectId& id : identity(db()->modelSpaceId()).ids) {
    EXPECT_FALSE(road::inAnyGroup(id)) << "a clone in the edit joined a group";
    if (kytest::entityDigest(id) == memberDigest) ++onB;
  }
  EXPECT_EQ(onB, 1);
  EXPECT_TRUE(layerLocked(db(), L"B"));
  EXPECT_EQ(road::groupMembers(group, false), std::vector<KyDbObjectId>{member});

  type(kAddLine);
  leave(false);
  EXPECT_TRUE(layerLocked(db(), L"B"));
  EXPECT_EQ(contentDigest(l), content);
  int kept = 0;
  for (const KyDbObjectId& id : identity(l).ids)
    if (kytest::entityDigest(id) == memberDigest) ++kept;
  EXPECT_EQ(kept, 1) << "the block's entity on the locked layer is not there once";
  if (c.saved) {
    // The block takes the edit's very objects: the original is discarded, erased, and stays
    // listed in its group, which then has no live member.
    EXPECT_TRUE(member.isErased());
    EXPECT_TRUE(road::groupMembers(group, false).empty());
    EXPECT_EQ(road::groupMembers(group, true), std::vector<KyDbObjectId>{member});
  } else {
    EXPECT_EQ(identity(l), l0);
    EXPECT_EQ(road::groupMembers(group, false), std::vector<KyDbObjectId>{member});
  }
  EXPECT_EQ(identity(db()->modelSpaceId()), msIdentity_);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoadLockedLeave, kLeaves, leaveName);

// ---- A listener refuses the save -----------------------------------------------------------

struct Refusal {
  const char* name;
  std::wstring save;      // typed in the editor after the line was added
  const wchar_t* absent;  // a block the refused save must not have made
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

class RoadRefusal : public RoadE2E, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RoadRefusal, WritesNothingAndKeepsTheEdit) {
  const Refusal& c = GetParam();
  SaveListener refuser(false);
  ASSERT_TRUE(addListener(&refuser));
  std::vector<std::wstring> z0 = contentDigest(f_.z);
  std::wstring zRecord = kytest::recordDigest(f_.z);
  std::wstring xRecord = kytest::recordDigest(f_.x);

  typeAll({L"-BEDIT\nX\n", kAddLine});
  ASSERT_TRUE(inEditor()) << kytest::narrow(transcript());
  std::vector<std::wstring> edit = contentDigest(db()->modelSpaceId());
  type(c.save);

  EXPECT_EQ(refuser.events,
            (std::vector<std::string>{"saveWillStart", "saveAborted", "saveEnded"}));
  EXPECT_TRUE(inEditor());
  EXPECT_TRUE(blockEditModified());
  EXPECT_EQ(contentDigest(db()->modelSpaceId()), edit) << "the edit's content changed";
  EXPECT_EQ(contentDigest(f_.x), x0_);
  EXPECT_EQ(kytest::recordDigest(f_.x), xRecord);
  EXPECT_EQ(contentDigest(f_.z), z0);
  EXPECT_EQ(kytest::recordDigest(f_.z), zRecord);
  if (c.absent) {
    EXPECT_TRUE(kytest::blockNamed(db(), c.absent).isNull()) << "a block was made";
  }

  type(L"BCLOSE\n_Discard\n");
  EXPECT_FALSE(inEditor());
  EXPECT_EQ(kytest::narrow(dbDigest(db())), kytest::narrow(before_));
  EXPECT_EQ(identity(db()->modelSpaceId()), msIdentity_);
  EXPECT_TRUE(removeListener(&refuser));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoadRefusal,
    ::testing::Values(Refusal{"BSave", L"BSAVE\n", nullptr},
                      Refusal{"BSaveAsNew", L"BSAVEAS\nY\n", L"Y"},
                      Refusal{"BSaveAsExisting", L"BSAVEAS\nZ\n_Yes\n", nullptr}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// ---- A host step fails once ----------------------------------------------------------------

enum class Phase { kEnter, kSave, kLeave };

// What the drawing holds once BCLOSE Discard has closed the edit: as it was before the edit, or
// with block X as saved (the save succeeded, or the leave failed only after writing the block).
enum class After { kBefore, kSaved };

// What the armed fault fails: the step itself, or the n-th open for write of one object.
enum class Armed { kStep, kModelSpaceOpen, kEditGraphOpen };

struct Fault {
  const char* name;
  Phase phase;
  KyDbHostStep step;
  int nth;
  Armed armed;
  After after;
  const char* pending = nullptr;  // a known fault of the edit state that fails this case
};

void PrintTo(const Fault& c, std::ostream* os) {
  *os << c.name;
}

class RoadFault : public RoadE2E, public ::testing::WithParamInterface<Fault> {};

TEST_P(RoadFault, KeepsTheInvariantAndDiscardGivesTheDrawingBack) {
  const Fault& c = GetParam();
  if (c.pending) GTEST_SKIP() << c.pending;
  std::wstring saved = digestWithLineIn(f_.x);
  auto arm = [&] {
    if (c.armed == Armed::kModelSpaceOpen)
      kydbHostFailOpenForWrite(db()->modelSpaceId(), c.nth);
    else if (c.armed == Armed::kEditGraphOpen)
      kydbHostFailOpenForWrite(editFacts().graph, c.nth);
    else
      kydbHostFailAt(c.step, c.nth);
  };
  if (c.phase == Phase::kEnter) arm();
  type(L"-BEDIT\nX\n");
  // A failed entry gives the drawing back its window and layers with its content.
  if (c.phase == Phase::kEnter) {
    EXPECT_FALSE(inEditor()) << kytest::narrow(transcript());
  }
  if (inEditor()) {
    type(kAddLine);
    const std::vector<std::wstring> edit = contentDigest(db()->modelSpaceId());
    if (c.phase == Phase::kSave) {
      arm();
      type(L"BSAVE\n");
      // Whatever the save managed, the editor shows the edit as it stood before it.
      EXPECT_EQ(contentDigest(db()->modelSpaceId()), edit) << kytest::narrow(transcript());
      // A save reported as failed wrote nothing.
      if (c.after == After::kBefore) {
        EXPECT_EQ(contentDigest(f_.x), x0_) << "the block holds what the failed save wrote";
      }
    }
    if (c.phase == Phase::kLeave) {
      arm();
      type(L"BCLOSE\n_Save\n");
      if (inEditor()) {
        EXPECT_EQ(contentDigest(db()->modelSpaceId()), edit) << kytest::narrow(transcript());
      }
    }
  }
  int fired = c.armed != Armed::kStep ? kydbHostFaultsFired(KyDbHostStep::kOpenForWrite)
                                      : kydbHostFaultsFired(c.step);
  EXPECT_EQ(fired, 1) << "the armed step was not reached\n" << kytest::narrow(transcript());
  kydbHostDisarmFaults();
  if (inEditor()) type(L"BCLOSE\n_Discard\n");
  EXPECT_FALSE(inEditor());
  const std::wstring now = dbDigest(db());
  switch (c.after) {
    case After::kBefore:
      EXPECT_EQ(kytest::narrow(now), kytest::narrow(before_)) << "the drawing is not as it was";
      break;
    case After::kSaved:
      EXPECT_EQ(kytest::narrow(now), kytest::narrow(saved)) << "the drawing is not as saved";
      break;
  }
  EXPECT_EQ(identity(db()->modelSpaceId()), msIdentity_);
  // The failure was reported on the command line or left nothing to report; no diagnostic
  // other than the host's own is expected.
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoadFault,
    ::testing::Values(
        Fault{"EnterClone", Phase::kEnter, KyDbHostStep::kDeepCloneObjects, 1, Armed::kStep,
              After::kBefore},
        Fault{"EnterFirstSwap", Phase::kEnter, KyDbHostStep::kSwapBlockEntities, 1, Armed::kStep,
              After::kBefore},
        Fault{"EnterModelSpaceOpen", Phase::kEnter, KyDbHostStep::kOpenForWrite, 1,
              Armed::kModelSpaceOpen, After::kBefore},
        Fault{"EnterMarker", Phase::kEnter, KyDbHostStep::kSetXData, 1, Armed::kStep,
              After::kBefore},
        Fault{"EnterGraph", Phase::kEnter, KyDbHostStep::kCreateGraph, 1, Armed::kStep,
              After::kBefore},
        Fault{"EnterElementManager", Phase::kEnter, KyDbHostStep::kElementEntityMgr, 1,
              Armed::kStep, After::kBefore},
        // The copy back of the saved content, or the swap that sets the block's previous
        // content aside, fails after the block was written: the save is undone.
        Fault{"SaveClone", Phase::kSave, KyDbHostStep::kDeepCloneObjects, 1, Armed::kStep,
              After::kBefore},
        Fault{"SaveFirstSwap", Phase::kSave, KyDbHostStep::kSwapBlockEntities, 1, Armed::kStep,
              After::kBefore},
        Fault{"SaveSecondSwap", Phase::kSave, KyDbHostStep::kSwapBlockEntities, 2, Armed::kStep,
              After::kBefore},
        // The edit's graph does not open for its move into the block, after the swap.
        Fault{"SaveGraphMove", Phase::kSave, KyDbHostStep::kOpenForWrite, 1, Armed::kEditGraphOpen,
              After::kBefore},
        Fault{"SaveDictionary", Phase::kSave, KyDbHostStep::kCreateExtensionDictionary, 1,
              Armed::kStep, After::kBefore},
        // Only the extended data of the edit fails to be written: the block itself is saved.
        Fault{"SaveMarker", Phase::kSave, KyDbHostStep::kSetXData, 1, Armed::kStep, After::kSaved},
        Fault{"LeaveGraphMove", Phase::kLeave, KyDbHostStep::kOpenForWrite, 1,
              Armed::kEditGraphOpen, After::kBefore},
        Fault{"LeaveFirstSwap", Phase::kLeave, KyDbHostStep::kSwapBlockEntities, 1, Armed::kStep,
              After::kBefore},
        // The block was written before the drawing's content failed to come back: the editor
        // stays with the saved content.
        Fault{"LeaveSecondSwap", Phase::kLeave, KyDbHostStep::kSwapBlockEntities, 2, Armed::kStep,
              After::kSaved},
        Fault{"LeaveModelSpaceOpen", Phase::kLeave, KyDbHostStep::kOpenForWrite, 1,
              Armed::kModelSpaceOpen, After::kSaved}),
    [](const ::testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

// ---- Drawing files written in the middle of an edit ------------------------------------------

TEST_F(RoadE2E, DrawingSavedDuringAnEditHoldsItsOwnContentAndTheCommittedBlock) {
  std::wstring saved = digestWithLineIn(f_.x);
  std::wstring path = scratch().wide("midedit.dwg");
  typeAll({L"-BEDIT\nX\n", kAddLine});
  ASSERT_TRUE(inEditor());
  std::vector<std::wstring> edit = contentDigest(db()->modelSpaceId());
  const KyAeTestEditFacts was = editFacts();
  // A write that fails (its folder does not exist), then one that succeeds: after either the
  // edit goes on as before the save, its stash live and named by the marker, its graph there.
  for (const std::wstring& target : {scratch().wide("nofolder") + L"/d.dwg", path}) {
    SCOPED_TRACE(kytest::narrow(target));
    type(L"SAVEAS\n" + target + L"\n");
    ASSERT_TRUE(inEditor());
    EXPECT_EQ(contentDigest(db()->modelSpaceId()), edit);
    const KyAeTestEditFacts now = editFacts();
    EXPECT_FALSE(now.swapped);
    EXPECT_EQ(now.stash, was.stash);
    EXPECT_FALSE(now.stash.isErased());
    EXPECT_FALSE(now.graph.isNull());
    EXPECT_FALSE(now.graph.isEffectivelyErased());
    EXPECT_EQ(now.graphCreated, was.graphCreated);
    bool named = false;
    EXPECT_EQ(kytest::markerTarget(db()->modelSpaceId(), &named), was.stash);
    EXPECT_TRUE(named);
  }
  type(L"BCLOSE\n_Discard\n");

  restartHost();
  ASSERT_TRUE(loadModule());
  ASSERT_NE(openDrawing(path), nullptr) << kytest::narrow(transcript());
  std::wstring opened = dbDigest(db());
  EXPECT_EQ(kytest::narrow(opened), kytest::narrow(saved));
  bool named = false;
  kytest::markerTarget(db()->modelSpaceId(), &named);
  EXPECT_FALSE(named) << "the file holds a live recovery marker";
  EXPECT_EQ(recoverCheck(), 0);
  EXPECT_EQ(dbDigest(db()), opened);
}

TEST_F(RoadE2E, DrawingWrittenWithoutTheCommitIsRecoveredOnOpeningOnce) {
  std::wstring path = scratch().wide("crash.dwg");
  std::vector<std::wstring> own = contentDigest(db()->modelSpaceId());
  std::wstring xRecord = kytest::recordDigest(f_.x);
  typeAll({L"-BEDIT\nX\n", kAddLine});
  ASSERT_TRUE(inEditor());
  // The write a crash leaves behind: the database as it stands, no save notifications.
  ASSERT_EQ(db()->saveAs(path.c_str()), Zelv::eOk);
  type(L"BCLOSE\n_Discard\n");

  restartHost();
  ASSERT_TRUE(loadModule());
  ASSERT_NE(openDrawing(path), nullptr) << kytest::narrow(transcript());
  KyDbObjectId ms = db()->modelSpaceId();
  EXPECT_EQ(contentDigest(ms), own) << "model space was not given back on opening";
  bool named = false;
  kytest::markerTarget(ms, &named);
  EXPECT_FALSE(named);
  for (const KyDbObjectId& id : kytest::blockRecords(db(), false))
    EXPECT_FALSE(kytest::isAnonymousRecord(id)) << "a stash is left after recovery";
  KyDbObjectId x = kytest::blockNamed(db(), L"X");
  EXPECT_EQ(contentDigest(x), x0_);
  EXPECT_EQ(kytest::recordDigest(x), xRecord);
  std::wstring recovered = dbDigest(db());
  EXPECT_EQ(recoverCheck(), 0) << "recovery ran twice";
  EXPECT_EQ(dbDigest(db()), recovered);
}

}  // namespace
