// The editor's main road end to end, typed on the command line over one small drawing: entering,
// saving and leaving, refusals, failures injected into the host, drawing saves in the middle of
// an edit and recovery of an interrupted one. The invariant listener of the session checks after
// every command that the drawing's own content exists exactly once; each case then compares the
// whole drawing's digest with what it must be.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ky/kydbfault.h"

#include "../../editor/KyAeEditReactor.h"
#include "edit_test_support.h"
#include "kydigest.h"
#include "module_test_support.h"
#include "test_road_fixture.h"

namespace {

using kytest::contentDigest;
using kytest::dbDigest;
using kytest::identity;

// The line every case adds in the editor, and its points as typed.
constexpr wchar_t kAddLine[] = L"LINE 20,20 21,22 \n";
const KyGePoint3d kLineFrom{20, 20, 0}, kLineTo{21, 22, 0};

template <class Fn>
Fn moduleEntry(const char* name) {
  return reinterpret_cast<Fn>(kyrxDynamicLinker()->getSymbolAddress(kService, name));
}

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
  auto fn = moduleEntry<bool (*)(KyAeTestEditFacts*)>("kyAeTestEditFacts");
  KyAeTestEditFacts f{};
  return fn && fn(&f) && f.editing;
}

KyAeTestEditFacts editFacts() {
  auto fn = moduleEntry<bool (*)(KyAeTestEditFacts*)>("kyAeTestEditFacts");
  KyAeTestEditFacts f{};
  EXPECT_TRUE(fn && fn(&f));
  return f;
}

bool blockEditModified() {
  return (kyedGetBlockEditMode() & 4) != 0;
}

class RoadE2E : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    f_ = road::buildFixture(db());
    before_ = dbDigest(db());
    msIdentity_ = identity(db()->modelSpaceId());
    x0_ = contentDigest(f_.x);
  }

  // The drawing's digest as it is once the scripted line was saved into the record: made by
  // adding the line by hand, taking the digest, and erasing the line again.
  std::wstring digestWithLineIn(KyDbObjectId record) {
    KyDbObjectId line = road::addLine(record, kLineFrom, kLineTo);
    std::wstring d = dbDigest(db());
    road::erase(line);
    EXPECT_EQ(dbDigest(db()), before_);
    return d;
  }
  // The same for a new named block holding only the line.
  std::wstring digestWithNewBlock(const wchar_t* name) {
    KyDbObjectId b = road::addBlock(db(), name);
    KyDbObjectId line = road::addLine(b, kLineFrom, kLineTo);
    std::wstring d = dbDigest(db());
    road::erase(line);
    road::erase(b);
    EXPECT_EQ(dbDigest(db()), before_);
    return d;
  }

  void typeAll(const std::vector<std::wstring>& steps) {
    for (const std::wstring& s : steps) {
      SCOPED_TRACE(kytest::narrow(s));
      type(s);
    }
  }

  road::Fixture f_;
  std::wstring before_;
  kytest::Identity msIdentity_;
  std::vector<std::wstring> x0_;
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
  auto add = moduleEntry<bool (*)(KyAeEditReactor*)>("addAeAeEditReactor");
  auto remove = moduleEntry<bool (*)(KyAeEditReactor*)>("removeAeAeEditReactor");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(remove, nullptr);
  SaveListener refuser(false);
  ASSERT_TRUE(add(&refuser));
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
  EXPECT_TRUE(remove(&refuser));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoadRefusal,
    ::testing::Values(Refusal{"BSave", L"BSAVE\n", nullptr},
                      Refusal{"BSaveAsNew", L"BSAVEAS\nY\n", L"Y"},
                      Refusal{"BSaveAsExisting", L"BSAVEAS\nZ\n_Yes\n", nullptr}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// ---- A host step fails once ----------------------------------------------------------------

enum class Phase { kEnter, kSave, kLeave };

struct Fault {
  const char* name;
  Phase phase;
  KyDbHostStep step;
  int nth;
  bool modelSpaceOpen;            // kOpenForWrite of model space rather than a step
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
    if (c.modelSpaceOpen)
      kydbHostFailOpenForWrite(db()->modelSpaceId(), c.nth);
    else
      kydbHostFailAt(c.step, c.nth);
  };
  if (c.phase == Phase::kEnter) arm();
  type(L"-BEDIT\nX\n");
  if (inEditor()) {
    type(kAddLine);
    if (c.phase == Phase::kSave) {
      arm();
      type(L"BSAVE\n");
    }
    if (c.phase == Phase::kLeave) {
      arm();
      type(L"BCLOSE\n_Save\n");
    }
  }
  int fired = c.modelSpaceOpen ? kydbHostFaultsFired(KyDbHostStep::kOpenForWrite)
                               : kydbHostFaultsFired(c.step);
  EXPECT_EQ(fired, 1) << "the armed step was not reached\n" << kytest::narrow(transcript());
  kydbHostDisarmFaults();
  if (inEditor()) type(L"BCLOSE\n_Discard\n");
  EXPECT_FALSE(inEditor());
  std::wstring now = dbDigest(db());
  EXPECT_TRUE(now == before_ || now == saved) << "the drawing is neither as it was nor as saved:\n"
                                              << kytest::narrow(now) << "\nwas:\n"
                                              << kytest::narrow(before_);
  EXPECT_EQ(identity(db()->modelSpaceId()), msIdentity_);
  // The failure was reported on the command line or left nothing to report; no diagnostic
  // other than the host's own is expected.
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoadFault,
    ::testing::Values(
        Fault{"EnterClone", Phase::kEnter, KyDbHostStep::kDeepCloneObjects, 1, false},
        Fault{"EnterFirstSwap", Phase::kEnter, KyDbHostStep::kSwapBlockEntities, 1, false},
        Fault{"EnterModelSpaceOpen", Phase::kEnter, KyDbHostStep::kOpenForWrite, 1, true},
        Fault{"EnterMarker", Phase::kEnter, KyDbHostStep::kSetXData, 1, false},
        Fault{"EnterGraph", Phase::kEnter, KyDbHostStep::kCreateGraph, 1, false},
        Fault{"EnterElementManager", Phase::kEnter, KyDbHostStep::kElementEntityMgr, 1, false},
        Fault{"SaveClone", Phase::kSave, KyDbHostStep::kDeepCloneObjects, 1, false},
        Fault{"SaveFirstSwap", Phase::kSave, KyDbHostStep::kSwapBlockEntities, 1, false},
        Fault{"SaveSecondSwap", Phase::kSave, KyDbHostStep::kSwapBlockEntities, 2, false},
        Fault{"SaveDictionary", Phase::kSave, KyDbHostStep::kCreateExtensionDictionary, 1, false},
        Fault{"SaveMarker", Phase::kSave, KyDbHostStep::kSetXData, 1, false},
        Fault{"LeaveFirstSwap", Phase::kLeave, KyDbHostStep::kSwapBlockEntities, 1, false},
        Fault{"LeaveSecondSwap", Phase::kLeave, KyDbHostStep::kSwapBlockEntities, 2, false},
        Fault{"LeaveModelSpaceOpen", Phase::kLeave, KyDbHostStep::kOpenForWrite, 1, true}),
    [](const ::testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

// ---- Drawing files written in the middle of an edit ------------------------------------------

std::wstring tempDrawing(const char* name) {
  std::string p = ::testing::TempDir() + "road_" + name + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dwg";
  std::remove(p.c_str());
  return std::wstring(p.begin(), p.end());
}

int recoverCheck() {
  auto fn = moduleEntry<int (*)()>("kyAeRecoverCheck");
  EXPECT_NE(fn, nullptr);
  return fn ? fn() : -1;
}

TEST_F(RoadE2E, DrawingSavedDuringAnEditHoldsItsOwnContentAndTheCommittedBlock) {
  std::wstring saved = digestWithLineIn(f_.x);
  std::wstring path = tempDrawing("midedit");
  typeAll({L"-BEDIT\nX\n", kAddLine});
  ASSERT_TRUE(inEditor());
  std::vector<std::wstring> edit = contentDigest(db()->modelSpaceId());
  const KyAeTestEditFacts was = editFacts();
  // A write that fails (its folder does not exist), then one that succeeds: after either the
  // edit goes on as before the save, its stash live and named by the marker, its graph there.
  for (const std::wstring& target : {tempDrawing("nofolder") + L"/d.dwg", path}) {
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
  std::remove(kytest::narrow(path).c_str());
}

TEST_F(RoadE2E, DrawingWrittenWithoutTheCommitIsRecoveredOnOpeningOnce) {
  std::wstring path = tempDrawing("crash");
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
  std::remove(kytest::narrow(path).c_str());
}

}  // namespace
