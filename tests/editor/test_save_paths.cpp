// Every path that writes the edit into a block: BSAVE and BSAVEAS, BCLOSE answered Save, -BEDIT
// switching blocks answered Save, and the commit before a drawing save (SAVEAS, SAVE, QSAVE).
// What each writes when the edited content refers to the block, when the drawing's write fails,
// when the block was made by the edit, when the drawing saved is not the current one; what the
// listeners and the undo marker are told; and the annotative steps of saving and of the refresh
// of references.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ky/kydbanno.h"
#include "ky/kydbfiler.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhostui.h"

#include "edit_test_support.h"
#include "kydigest.h"
#include "test_road_fixture.h"

namespace {

// The lines of one block's section of a census ("block \"NAME\"" and what follows it).
std::vector<std::wstring> censusSection(const std::wstring& census, const std::wstring& name) {
  std::vector<std::wstring> out;
  const std::wstring head = L"block \"" + name + L"\"";
  bool on = false;
  size_t at = 0;
  while (at < census.size()) {
    size_t end = census.find(L'\n', at);
    if (end == std::wstring::npos) end = census.size();
    const std::wstring line = census.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] != L' ') on = line == head || line.rfind(head + L" ", 0) == 0;
    if (on) out.push_back(line);
  }
  return out;
}

// The entity lines of a census section.
std::vector<std::wstring> entityLines(const std::vector<std::wstring>& section) {
  std::vector<std::wstring> out;
  for (const std::wstring& line : section)
    if (line.rfind(L"  Ky", 0) == 0) out.push_back(line);
  return out;
}

std::wstring fileCensus(const std::filesystem::path& file) {
  std::wstring census, error;
  EXPECT_EQ(kydbCensus(file.wstring().c_str(), census, &error), Zelv::eOk) << kytest::narrow(error);
  return census;
}

// The first census line that begins with the text; empty when none.
std::wstring censusLine(const std::wstring& census, const std::wstring& begin) {
  for (size_t at = 0; at < census.size();) {
    size_t end = census.find(L'\n', at);
    if (end == std::wstring::npos) end = census.size();
    if (census.compare(at, begin.size(), begin) == 0) return census.substr(at, end - at);
    at = end + 1;
  }
  return {};
}

bool holdsReference(const std::vector<std::wstring>& section) {
  for (const std::wstring& line : section)
    if (line.find(L"KyDbBlockReference") != std::wstring::npos) return true;
  return false;
}

// The modified flag and the state the document's undo marker holds now; state -1 when none.
std::pair<bool, int> markerState(KyDbDatabase* db) {
  for (std::uint64_t h = 1; h < db->handseed().value(); ++h) {
    KyDbObjectId id;
    if (db->getKyDbObjectId(id, false, KyDbHandle(h)) != Zelv::eOk) continue;
    if (!id.objectClass() || std::wstring(id.objectClass()->name()) != L"KyAeEditorObj") continue;
    KyDbObject* obj = nullptr;
    if (kydbOpenKyDbObject(obj, id, KyDb::kForRead, true) != Zelv::eOk) break;
    KyDbMemoryFiler f(db, KyDb::kUndoFiler);
    obj->dwgOutFields(&f);
    obj->close();
    const auto v = f.values();
    if (v.size() < 2) break;
    return {std::get<bool>(v[v.size() - 2].v), std::get<short>(v.back().v)};
  }
  return {false, -1};
}

class SavePaths : public EditFixture {
 protected:
  // B1 holds one circle; LEG one line; BENCH a line and a reference of LEG.
  void SetUp() override {
    EditFixture::SetUp();
    b1_ = kytest::addBlock(db(), L"B1");
    kytest::addCircle(b1_, {0, 0, 0}, 1);
    leg_ = kytest::addBlock(db(), L"LEG");
    kytest::addLine(leg_, {0, 0, 0}, {0, 1, 0});
    bench_ = kytest::addBlock(db(), L"BENCH");
    kytest::addLine(bench_, {0, 1, 0}, {3, 1, 0});
    kytest::addReference(bench_, leg_);
  }
  void insert(const wchar_t* name) { type(L"INSERT\n" + std::wstring(name) + L"\n3,3\n1\n1\n0\n"); }
  void drawLine() { type(L"LINE\n20,20\n21,22\n\n"); }
  // The message boxes shown since a mark of the host's dialog log.
  static std::vector<std::wstring> boxesSince(size_t from) {
    std::vector<std::wstring> out;
    const auto& log = KyHostUi::get().log();
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].name == L"AfxMessageBox") out.push_back(log[i].text);
    return out;
  }

  KyDbObjectId b1_, leg_, bench_;
};

// ---- A block that would contain itself -------------------------------------------------------

struct SelfReference {
  const char* name;
  const wchar_t* block;     // the block edited
  const wchar_t* inserted;  // the block inserted into it: itself, or one holding it
  const wchar_t* path;      // typed after the insert; "%f" stands for a file name
  bool drawingSave;
};

void PrintTo(const SelfReference& c, std::ostream* os) {
  *os << c.name;
}

class SavePathsSelfReference : public SavePaths,
                               public ::testing::WithParamInterface<SelfReference> {};

// No path writes the edit into the block: the block keeps its content, the user is told which
// block cannot receive it, and a drawing save writes the block as it was, saying the edit was
// not committed; the leaving paths keep the editor open.
TEST_P(SavePathsSelfReference, LeavesTheBlockAsItWasAndSaysWhy) {
  const SelfReference& c = GetParam();
  const KyDbObjectId block = kytest::blockNamed(db(), c.block);
  const std::vector<std::wstring> before = kytest::contentDigest(block);
  ASSERT_EQ(beginEdit(c.block), 1);
  insert(c.inserted);
  ASSERT_EQ(kytest::contentDigest(db()->modelSpaceId()).size(), before.size() + 1);
  const std::filesystem::path file = scratch().file("selfref.dwg");
  std::wstring typed = c.path;
  if (const size_t at = typed.find(L"%f"); at != std::wstring::npos)
    typed.replace(at, 2, file.wstring());
  const size_t boxes = KyHostUi::get().mark();
  const size_t m = mark();
  type(typed);
  EXPECT_EQ(kytest::contentDigest(block), before);
  const std::vector<std::wstring> shown = boxesSince(boxes);
  ASSERT_EQ(shown.size(), 1u) << kytest::narrow(since(m));
  EXPECT_NE(shown[0].find(std::wstring(L"The block ") + c.block + L" is referenced"),
            std::wstring::npos)
      << kytest::narrow(shown[0]);
  EXPECT_TRUE(inEditor());
  // Nothing was saved whose references a later leave would refresh.
  EXPECT_EQ(facts().savedBlocks, 0);
  if (c.drawingSave) {
    EXPECT_NE(since(m).find(res(KyAeRes::kStrDrawingSaveNotCommitted)), std::wstring::npos);
    const std::vector<std::wstring> written = censusSection(fileCensus(file), c.block);
    ASSERT_FALSE(written.empty());
    EXPECT_FALSE(holdsReference(written)) << "the file holds a block that contains itself";
    EXPECT_EQ(entityLines(written).size(), before.size());
  } else {
    EXPECT_NE(since(m).find(res(KyAeRes::kStrSaveFailedStaying)), std::wstring::npos);
  }
  // The edit is the user's still: leaving without it keeps the block as it was.
  type(L"BCLOSE\n_Discard\n");
  EXPECT_FALSE(inEditor());
  EXPECT_EQ(kytest::contentDigest(block), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavePathsSelfReference,
    ::testing::Values(
        SelfReference{"BCloseSave", L"B1", L"B1", L"BCLOSE\n_Save\n", false},
        SelfReference{"BCloseSaveNested", L"LEG", L"BENCH", L"BCLOSE\n_Save\n", false},
        SelfReference{"SwitchSave", L"B1", L"B1", L"-BEDIT\n_Save\nX\n", false},
        SelfReference{"SwitchSaveNested", L"LEG", L"BENCH", L"-BEDIT\n_Save\nX\n", false},
        SelfReference{"SaveAs", L"B1", L"B1", L"SAVEAS\n%f\n", true},
        SelfReference{"SaveAsNested", L"LEG", L"BENCH", L"SAVEAS\n%f\n", true},
        SelfReference{"Save", L"LEG", L"BENCH", L"SAVE\n%f\n", true},
        SelfReference{"QSave", L"B1", L"B1", L"QSAVE\n%f\n", true}),
    [](const ::testing::TestParamInfo<SelfReference>& i) { return std::string(i.param.name); });

// ---- A drawing write that fails --------------------------------------------------------------

// A name longer than the file system takes: the write itself fails.
std::wstring failingFile(const kytest::ScratchDir& scratch) {
  return scratch.file(std::string(300, 'n') + ".dwg").wstring();
}

// The block keeps its graph entry and every other entry of its dictionary, the very objects.
TEST_F(SavePaths, AFailedDrawingWriteLeavesTheBlocksDictionaryAsItWas) {
  KyDbObjectId node;
  const KyDbObjectId dx = road::addDynamicBlock(db(), L"DX", &node);
  const auto entries = kytest::extensionEntries(dx);
  const kytest::Identity content = kytest::identity(dx);
  ASSERT_EQ(beginEdit(L"DX"), 1);
  drawLine();
  const std::vector<std::wstring> edit = kytest::contentDigest(db()->modelSpaceId());
  type(L"SAVEAS\n" + failingFile(scratch()) + L"\n");
  EXPECT_EQ(kytest::extensionEntries(dx), entries);
  EXPECT_FALSE(node.isErased());
  EXPECT_EQ(kytest::identity(dx), content);
  EXPECT_EQ(kytest::contentDigest(db()->modelSpaceId()), edit);
  EXPECT_EQ(doc()->blockEditMode() & 4, 4);
  type(L"BCLOSE\n_Discard\n");
  EXPECT_EQ(kytest::extensionEntries(dx), entries);
  EXPECT_EQ(kytest::identity(dx), content);
}

// The drawing's own space edited: its own objects stay the drawing's, in the stash meanwhile.
TEST_F(SavePaths, AFailedDrawingWriteOfTheDrawingsOwnSpaceKeepsItsContent) {
  const kytest::Identity own = kytest::identity(db()->modelSpaceId());
  ASSERT_EQ(beginEdit(L"*Model_Space"), 1);
  drawLine();
  const std::vector<std::wstring> edit = kytest::contentDigest(db()->modelSpaceId());
  type(L"SAVEAS\n" + failingFile(scratch()) + L"\n");
  EXPECT_EQ(kytest::identity(facts().stash), own);
  EXPECT_EQ(kytest::contentDigest(db()->modelSpaceId()), edit);
  type(L"BCLOSE\n_Discard\n");
  EXPECT_FALSE(inEditor());
  EXPECT_EQ(kytest::identity(db()->modelSpaceId()), own);
}

// ---- A commit that fails after its swap ------------------------------------------------------

struct CommitFault {
  const char* name;
  KyDbHostStep step;
  int nth;
};

void PrintTo(const CommitFault& c, std::ostream* os) {
  *os << c.name;
}

class SavePathsCommitFault : public SavePaths, public ::testing::WithParamInterface<CommitFault> {};

// The file gets the block as it was, the editor goes on with the edit and the block holds what
// it held: the next save writes the edit.
TEST_P(SavePathsCommitFault, TheFileAndTheBlockKeepTheirContentAndTheEditGoesOn) {
  const CommitFault& c = GetParam();
  const kytest::Identity content = kytest::identity(x_);
  const std::vector<std::wstring> x0 = entityLines(censusSection(kydbCensusOf(db()), L"X"));
  ASSERT_EQ(beginEdit(L"X"), 1);
  drawLine();
  const std::vector<std::wstring> edit = kytest::contentDigest(db()->modelSpaceId());
  const std::filesystem::path file = scratch().file("commit.dwg");
  kydbHostFailAt(c.step, c.nth);
  const size_t m = mark();
  type(L"SAVEAS\n" + file.wstring() + L"\n");
  EXPECT_EQ(kydbHostFaultsFired(c.step), 1);
  kydbHostDisarmFaults();
  EXPECT_NE(since(m).find(res(KyAeRes::kStrDrawingSaveNotCommitted)), std::wstring::npos);
  EXPECT_EQ(entityLines(censusSection(fileCensus(file), L"X")), x0);
  EXPECT_EQ(kytest::identity(x_), content);
  ASSERT_TRUE(inEditor());
  EXPECT_EQ(kytest::contentDigest(db()->modelSpaceId()), edit);
  EXPECT_EQ(liveAnonymous(), std::vector<KyDbObjectId>{facts().stash});
  ASSERT_EQ(saveBlock(), 1);
  EXPECT_EQ(kytest::contentDigest(x_), edit);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(kytest::contentDigest(x_), edit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavePathsCommitFault,
    ::testing::Values(CommitFault{"SaveSwap", KyDbHostStep::kSwapBlockEntities, 1},
                      CommitFault{"SetAsideSwap", KyDbHostStep::kSwapBlockEntities, 2},
                      CommitFault{"CloneBack", KyDbHostStep::kDeepCloneObjects, 1}),
    [](const ::testing::TestParamInfo<CommitFault>& i) { return std::string(i.param.name); });

// ---- A block the edit made ---------------------------------------------------------------------

struct MadeBlock {
  const char* name;
  bool drawn;             // a line drawn before the first drawing save
  const wchar_t* bclose;  // BCLOSE with the answers it is asked for
  bool kept;              // the block is in the second file
};

void PrintTo(const MadeBlock& c, std::ostream* os) {
  *os << c.name;
}

class SavePathsMadeBlock : public SavePaths, public ::testing::WithParamInterface<MadeBlock> {};

// A drawing save commits the block the edit made, but that is not the user's save: left unsaved,
// the block goes and the next drawing save does not write it; changes drawn before the drawing
// save are still asked about on leaving.
TEST_P(SavePathsMadeBlock, GoesWhenTheEditIsLeftUnsaved) {
  const MadeBlock& c = GetParam();
  const std::filesystem::path first = scratch().file("first.dwg");
  const std::filesystem::path second = scratch().file("second.dwg");
  ASSERT_EQ(beginEdit(L"NEWZ"), 1);
  if (c.drawn) drawLine();
  type(L"SAVEAS\n" + first.wstring() + L"\n");
  EXPECT_FALSE(censusSection(fileCensus(first), L"NEWZ").empty());
  EXPECT_EQ((doc()->blockEditMode() & 4) != 0, c.drawn);
  type(c.bclose);
  EXPECT_FALSE(inEditor()) << kytest::narrow(transcript());
  EXPECT_EQ(kytest::blockNamed(db(), L"NEWZ").isNull(), !c.kept);
  type(L"SAVEAS\n" + second.wstring() + L"\n");
  const std::vector<std::wstring> section = censusSection(fileCensus(second), L"NEWZ");
  EXPECT_EQ(section.empty(), !c.kept);
  if (c.kept) {
    EXPECT_EQ(entityLines(section).size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavePathsMadeBlock,
    ::testing::Values(MadeBlock{"Empty", false, L"BCLOSE\n", false},
                      MadeBlock{"DrawnDiscard", true, L"BCLOSE\n_Discard\n", false},
                      MadeBlock{"DrawnSave", true, L"BCLOSE\n_Save\n", true}),
    [](const ::testing::TestParamInfo<MadeBlock>& i) { return std::string(i.param.name); });

// ---- The document saved is not the current one -------------------------------------------------

// The commit acts on the drawing being saved: its file holds its own model space, the block as
// edited and no live marker; the current drawing is not touched; the edit is back afterwards.
TEST_F(SavePaths, ADrawingSavedWhileAnotherIsCurrentIsCommittedInItsOwnDatabase) {
  // Content on the frozen, off layer: the editor thaws and shows it.
  kytest::addLine(x_, {5, 7, 0}, {6, 7, 0}, L"A");
  KyApDocument* edited = doc();
  KyDbDatabase* edb = edited->database();
  const std::wstring ownModelSpace = kytest::recordDigest(edb->modelSpaceId());
  const std::wstring ownCensus = kydbCensusOf(edb);
  const std::vector<std::wstring> ownEntities =
      entityLines(censusSection(ownCensus, L"*Model_Space"));
  ASSERT_EQ(beginEdit(L"X"), 1);
  drawLine();
  const std::vector<std::wstring> edit = kytest::contentDigest(edb->modelSpaceId());
  KyApDocument* other = kyDocManagerPtr()->newDocument();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(kyDocManagerPtr()->curDocument(), other);
  KyDbDatabase* odb = other->database();
  kytest::addLine(odb->modelSpaceId(), {7, 7, 0}, {8, 8, 0});
  const std::wstring otherBefore = kydbCensusOf(odb);

  const std::filesystem::path file = scratch().file("background.dwg");
  KyEdFire::beginSave(*kyedEditor(), edb, file.wstring().c_str());
  ASSERT_EQ(edb->saveAs(file.wstring().c_str()), Zelv::eOk);
  KyEdFire::saveComplete(*kyedEditor(), edb, file.wstring().c_str());

  EXPECT_EQ(kydbCensusOf(odb), otherBefore);
  bool named = false;
  kytest::markerTarget(odb->modelSpaceId(), &named);
  EXPECT_FALSE(named) << "the current drawing got a marker";
  const std::wstring census = fileCensus(file);
  EXPECT_EQ(census.find(L"1005"), std::wstring::npos) << "the file holds a live marker";
  EXPECT_EQ(entityLines(censusSection(census, L"*Model_Space")), ownEntities);
  EXPECT_EQ(entityLines(censusSection(census, L"X")).size(), edit.size());
  // Its layers as the drawing has them: A frozen and off.
  EXPECT_EQ(censusLine(census, L"layer \"A\""), censusLine(ownCensus, L"layer \"A\""));
  EXPECT_EQ(kytest::contentDigest(x_), edit);
  // The edit is back in its own drawing.
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(edited), Zelv::eOk);
  EXPECT_TRUE(inEditor());
  EXPECT_EQ(kytest::contentDigest(edb->modelSpaceId()), edit);
  EXPECT_FALSE(facts().swapped);
  type(L"BCLOSE\n");
  EXPECT_FALSE(inEditor());
  EXPECT_EQ(kytest::recordDigest(edb->modelSpaceId()), ownModelSpace);
  ASSERT_EQ(kyDocManagerPtr()->closeDocument(other), Zelv::eOk);
}

// ---- What the listeners and the undo marker are told -----------------------------------------

// A save under another name is announced for the block it writes.
TEST_F(SavePaths, ASaveUnderAnotherNameIsAnnouncedForTheBlockItWrites) {
  struct Heard : KyAeEditReactor {
    bool saveWillStart(KyDbObjectId block, KyDbObjectId, KyAeEnvironment*) override {
      asked.push_back(block);
      return true;
    }
    void saveEnded(KyDbObjectId block, KyDbObjectId, KyAeEnvironment*) override {
      ended.push_back(block);
    }
    std::vector<KyDbObjectId> asked, ended;
  } heard;
  Listening listening(&heard);
  ASSERT_TRUE(listening);
  ASSERT_EQ(beginEdit(L"X"), 1);
  ASSERT_EQ(saveBlock(L"NEWY"), 1);
  const KyDbObjectId newY = kytest::blockNamed(db(), L"NEWY");
  ASSERT_FALSE(newY.isNull());
  ASSERT_EQ(saveBlock(L"B1"), 1);
  EXPECT_EQ(heard.asked, (std::vector<KyDbObjectId>{newY, b1_}));
  EXPECT_EQ(heard.ended, (std::vector<KyDbObjectId>{newY, b1_}));
}

// Each block written under another name keeps no empty graph once the edit moves on.
TEST_F(SavePaths, SuccessiveSavesUnderOtherNamesLeaveNoEmptyGraph) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  ASSERT_EQ(saveBlock(L"FIRST"), 1);
  const KyDbObjectId first = kytest::blockNamed(db(), L"FIRST");
  EXPECT_TRUE(KyDbEvalGraph::hasGraph(first, KyDbEvalGraph::kEnhancedBlockKey));
  ASSERT_EQ(saveBlock(L"SECOND"), 1);
  EXPECT_FALSE(KyDbEvalGraph::hasGraph(first, KyDbEvalGraph::kEnhancedBlockKey));
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_FALSE(KyDbEvalGraph::hasGraph(first, KyDbEvalGraph::kEnhancedBlockKey));
  EXPECT_FALSE(KyDbEvalGraph::hasGraph(kytest::blockNamed(db(), L"SECOND"),
                                       KyDbEvalGraph::kEnhancedBlockKey));
}

// The state recorded when a drawing save ends says modified exactly when flag 4 does: not after
// a commit, still after one that was refused.
TEST_F(SavePaths, TheStateRecordedAfterADrawingSaveFollowsTheModifiedFlag) {
  ASSERT_EQ(beginEdit(L"B1"), 1);
  drawLine();
  ASSERT_EQ(doc()->blockEditMode() & 4, 4);
  type(L"SAVEAS\n" + scratch().file("a.dwg").wstring() + L"\n");
  EXPECT_EQ(doc()->blockEditMode() & 4, 0);
  EXPECT_EQ(markerState(db()), std::make_pair(false, 6));
  insert(L"B1");
  type(L"SAVEAS\n" + scratch().file("b.dwg").wstring() + L"\n");
  EXPECT_EQ(doc()->blockEditMode() & 4, 4);
  EXPECT_EQ(markerState(db()), std::make_pair(true, 6));
  type(L"BCLOSE\n_Discard\n");
}

// ---- The annotative steps ----------------------------------------------------------------------

class SavePathsAnnotative : public SavePaths {
 protected:
  static void setAnnotative(KyDbObjectId id, bool on) {
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForWrite);
    ASSERT_EQ(obj.openStatus(), Zelv::eOk);
    ASSERT_EQ(KyDbAnnotativeObjectPE::of(obj)->setAnnotative(obj, on), Zelv::eOk);
  }
  static void addScale(KyDbObjectId id) {
    KyDbAnnotationScale scale;
    ASSERT_TRUE(kydbFindAnnotationScale(id.database(), L"1:1", &scale));
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForWrite);
    ASSERT_EQ(obj.openStatus(), Zelv::eOk);
    ASSERT_EQ(KyDbObjectContextPE::of(obj)->addContext(obj, scale), Zelv::eOk);
  }
  static int scalesOf(KyDbObjectId id) {
    KyDbObjectPointer<KyDbObject> obj(id, KyDb::kForRead);
    int n = 0;
    for (KyDbObjectContextDataIterNoLock it(obj, kydbAnnotationScaleCollectionName); !it.done();
         it.next())
      ++n;
    return n;
  }
  // BCLOSE after the annotative state of the edited content changed: the save check asks
  // about the references and its answer decides.
  void leave(bool save) {
    ASSERT_EQ(kyedSetBlockEditMode(kyedGetBlockEditMode() | 4), Zelv::eOk);
    expectDialog(L"KyBlock.AnnotivePropertyChanged", save ? 1001 : 1002);
    type(L"BCLOSE\n");
    ASSERT_FALSE(inEditor()) << kytest::narrow(transcript());
  }
  // The annotative calls the host recorded since they were last cleared, for one record.
  static std::vector<std::wstring> annoCallsOf(const std::wstring& record) {
    std::vector<std::wstring> out;
    for (const std::wstring& call : kydbHostAnnoCalls())
      if (call.find(L" " + record + L" ") != std::wstring::npos) out.push_back(call);
    return out;
  }
};

// An annotative block is post-processed when saved; scales go to references only when the
// annotative state changed.
TEST_F(SavePathsAnnotative, AnAnnotativeBlockIsPostProcessedWhenSaved) {
  setAnnotative(x_, true);
  ASSERT_EQ(beginEdit(L"X"), 1);
  kydbHostClearAnnoCalls();
  ASSERT_EQ(saveBlock(), 1);
  EXPECT_EQ(annoCallsOf(L"*Model_Space"),
            std::vector<std::wstring>{L"postProcessAnnotativeBTR *Model_Space 0 0"});
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_TRUE(annoCallsOf(L"X").empty());
}

// Made annotative in the editor: the save adds the scales to the references of the edited
// content and the refresh on leaving to the block's references.
TEST_F(SavePathsAnnotative, ABlockMadeAnnotativeGivesItsReferencesTheirScales) {
  kytest::addReference(db()->modelSpaceId(), x_);
  ASSERT_EQ(beginEdit(L"X"), 1);
  setAnnotative(db()->modelSpaceId(), true);
  kydbHostClearAnnoCalls();
  leave(true);
  EXPECT_EQ(annoCallsOf(L"*Model_Space"),
            (std::vector<std::wstring>{L"postProcessAnnotativeBTR *Model_Space 0 0",
                                       L"addAnnoScalestoBlkRefs *Model_Space 1"}));
  EXPECT_EQ(annoCallsOf(L"X"), std::vector<std::wstring>{L"addAnnoScalestoBlkRefs X 1"});
}

// Made not annotative in the editor: the refresh takes the scales off the block's references;
// left without that change saved, the references keep theirs.
TEST_F(SavePathsAnnotative, ABlockMadeNotAnnotativeTakesTheScalesOffItsReferences) {
  const KyDbObjectId ref = kytest::addReference(db()->modelSpaceId(), x_);
  setAnnotative(ref, true);
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved);
    setAnnotative(x_, true);
    if (scalesOf(ref) == 0) addScale(ref);
    ASSERT_EQ(scalesOf(ref), 1);
    ASSERT_EQ(beginEdit(L"X"), 1);
    setAnnotative(db()->modelSpaceId(), false);
    // The reference, part of the drawing's own content, loses its scale.
    if (saved) invariant()->expectOwnContentChange();
    leave(saved);
    EXPECT_EQ(scalesOf(ref), saved ? 0 : 1);
  }
}

}  // namespace
