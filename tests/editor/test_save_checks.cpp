// The questions asked before an edited block is written back, and the module's task dialogs:
// which dialog each situation shows, with which placeholders and buttons, how each answer maps,
// that "save" silences the check for the record, and that scripts are never asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ky/kydbanno.h"
#include "ky/kydbblockrep.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhostui.h"

#include "drawing.h"
#include "kytestsysvars.h"
#include "module_test_support.h"

namespace {

int checkBeforeSave(KyApDocument* doc, bool closing) {
  auto fn = requiredEntry<int (*)(KyApDocument*, bool)>("kyAeCheckBeforeSave");
  return fn ? fn(doc, closing) : -1;
}

// -BEDIT of the named block of the current document. When the graph is not to be made by the edit,
// the block gets one of its own first; an annotative change flips the edited space's annotative
// property after entering, as the editor's property palette would. True when the editor came up.
bool editBlock(HostSession& session, const wchar_t* name, bool graphCreated, bool annoChanged) {
  KyDbDatabase* db = session.db();
  KyDbObjectId block;
  {
    KyDbBlockTable* table = nullptr;
    if (!db || db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return false;
    const Zelv::ErrorStatus es = table->getAt(name, block);
    table->close();
    if (es != Zelv::eOk) return false;
  }
  if (!graphCreated) {
    KyDbObjectId graph;
    EXPECT_EQ(KyDbEvalGraph::createGraph(block, KyDbEvalGraph::kEnhancedBlockKey, &graph),
              Zelv::eOk);
  }
  session.type(L"-BEDIT\n" + std::wstring(name) + L"\n");
  if (shortVar(L"BLOCKEDITOR") != 1) return false;
  if (annoChanged) {
    KyDbObjectPointer<KyDbBlockTableRecord> space(db->modelSpaceId(), KyDb::kForWrite);
    if (space.openStatus() != Zelv::eOk) return false;
    KyDbAnnotativeObjectPE* pe = KyDbAnnotativeObjectPE::of(space.object());
    if (!pe) return false;
    const bool was = pe->annotative(space.object());
    if (pe->setAnnotative(space.object(), !was) != Zelv::eOk) return false;
  }
  return true;
}

constexpr wchar_t kNotSaved[] = L"KyAuthEnviron.ParameterChangesNotSaved";
constexpr wchar_t kUnder[] = L"KyAuthEnviron.ParameterChangesNotSavedUnderConstrained";
constexpr wchar_t kUnderClosing[] =
    L"KyAuthEnviron.ParameterChangesNotSavedUnderConstrainedClosingEditor";
constexpr wchar_t kAnnotative[] = L"KyBlock.AnnotivePropertyChanged";
constexpr wchar_t kCircular[] = L"Block.CircularReference";

using Placeholders = std::vector<std::pair<std::wstring, std::wstring>>;

int g_commandResult = -1;
short g_cmdActive = -1;
void checkCommand() {
  g_commandResult = checkBeforeSave(kyDocManagerPtr()->curDocument(), false);
  g_cmdActive = shortVar(L"CMDACTIVE");
}

}  // namespace

class SaveChecks : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    blockA_ = kytest::addBlock(db(), L"A", 1);
  }
  // Inserts references of block A into the block `into`.
  void insertA(KyDbObjectId into, int count) {
    for (int i = 0; i < count; ++i) kytest::addReference(into, blockA_, {double(i), 0, 0});
  }
  // A fresh current document for one case, with block A and that many references to it in
  // model space; null (with a failure recorded) when it cannot be had.
  KyApDocument* caseDocument(int references) {
    KyApDocument* d = kyDocManagerPtr()->newDocument(L"Case");
    EXPECT_NE(d, nullptr);
    if (!d || kyDocManagerPtr()->activateDocument(d) != Zelv::eOk) return nullptr;
    blockA_ = kytest::addBlock(db(), L"A", 1);
    insertA(db()->modelSpaceId(), references);
    return d;
  }
  // Runs the text as a script runs it (CMDACTIVE bit 4) until the document is idle.
  static void runFromScript(KyApDocument* d, const wchar_t* text) {
    kyedHostType(d, text, true);
    kyedHostRunUntilIdle();
  }
  // The task dialogs shown since the mark.
  std::vector<KyHostUi::Shown> shownSince(size_t mark) const {
    const auto& log = KyHostUi::get().log();
    return {log.begin() + static_cast<long>(mark), log.end()};
  }
  KyDbObjectId blockA_;
};

TEST_F(SaveChecks, EachParameterDialogMapsEachButton) {
  using Dialog = void (*)(int&, int);
  struct Row {
    const char* entry;
    const wchar_t* name;
    int buttons;
    int result;    // the button pressed
    int expected;  // the answer written; 9 means "left unchanged"
  };
  const Row rows[] = {
      {"kyAeParameterChangesNotSavedDialog", kNotSaved, 8, 2, 3},
      {"kyAeParameterChangesNotSavedDialog", kNotSaved, 8, 1001, 1},
      {"kyAeParameterChangesNotSavedDialog", kNotSaved, 8, 1002, 2},
      {"kyAeParameterChangesNotSavedDialog", kNotSaved, 8, 7, 9},
      {"kyAeParameterChangesUnderConstrainedDialog", kUnder, 0, 2, 3},
      {"kyAeParameterChangesUnderConstrainedDialog", kUnder, 0, 1001, 1},
      // This dialog offers no discard.
      {"kyAeParameterChangesUnderConstrainedDialog", kUnder, 0, 1002, 9},
      {"kyAeParameterChangesNotSavedClosingDialog", kUnderClosing, 8, 2, 3},
      {"kyAeParameterChangesNotSavedClosingDialog", kUnderClosing, 8, 1001, 1},
      {"kyAeParameterChangesNotSavedClosingDialog", kUnderClosing, 8, 1002, 2},
      {"kyAeParameterChangesNotSavedClosingDialog", kUnderClosing, 8, 1, 9},
  };
  int count = 0;
  for (const Row& r : rows) {
    auto dialog = requiredEntry<Dialog>(r.entry);
    ASSERT_NE(dialog, nullptr);
    expectDialog(r.name, r.result);
    const size_t m = KyHostUi::get().mark();
    int answer = 9;
    dialog(answer, count);
    EXPECT_EQ(answer, r.expected) << r.entry << " " << r.result;
    const auto shown = shownSince(m);
    ASSERT_EQ(shown.size(), 1u) << r.entry;
    EXPECT_EQ(shown[0].kind, L"task");
    EXPECT_EQ(shown[0].name, r.name);
    EXPECT_EQ(shown[0].buttons, r.buttons) << r.entry;
    EXPECT_EQ(shown[0].placeholders, (Placeholders{{L"Number", std::to_wstring(count)}}));
    count += 5;
  }
  EXPECT_EQ(KyHostUi::get().pendingAnswers(), 0u);
}

TEST_F(SaveChecks, TheAnnotativeAndCircularReferenceDialogs) {
  auto annotative = requiredEntry<void (*)(int&)>("kyAeAnnotativePropertyChangedDialog");
  auto circular = requiredEntry<int (*)()>("kyAeCircularReferenceDialog");
  ASSERT_NE(annotative, nullptr);
  ASSERT_NE(circular, nullptr);
  for (auto [result, expected] : {std::pair{2, 3}, {1001, 1}, {1002, 2}, {5, 0}}) {
    expectDialog(kAnnotative, result);
    const size_t m = KyHostUi::get().mark();
    int answer = 0;
    annotative(answer);
    EXPECT_EQ(answer, expected) << result;
    const auto shown = shownSince(m);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].buttons, 8);
    EXPECT_TRUE(shown[0].placeholders.empty());
  }
  // The circular-reference warning hands the result back as it is.
  for (int result : {2, 1001, 1002}) {
    expectDialog(kCircular, result);
    const size_t m = KyHostUi::get().mark();
    EXPECT_EQ(circular(), result);
    const auto shown = shownSince(m);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, kCircular);
    EXPECT_EQ(shown[0].buttons, 0);
    EXPECT_TRUE(shown[0].placeholders.empty());
  }
}

TEST_F(SaveChecks, ADialogThatDoesNotLoadShowsNothingAndLeavesTheAnswer) {
  KyHostUi::get().failToLoad(kNotSaved);
  auto dialog = requiredEntry<void (*)(int&, int)>("kyAeParameterChangesNotSavedDialog");
  ASSERT_NE(dialog, nullptr);
  const size_t m = KyHostUi::get().mark();
  const size_t t = mark();
  int answer = 4;
  dialog(answer, 3);
  EXPECT_EQ(answer, 4);
  EXPECT_TRUE(shownSince(m).empty());
  EXPECT_NE(since(t).find(L"KyAuthEnviron.ParameterChangesNotSaved not found"), std::wstring::npos);

  // The check then asks nothing and the save goes ahead.
  insertA(db()->modelSpaceId(), 3);
  ASSERT_TRUE(editBlock(*this, L"A", false, false));
  EXPECT_EQ(checkBeforeSave(doc(), false), 0);
  EXPECT_TRUE(shownSince(m).empty());
}

TEST_F(SaveChecks, EachSituationAsksItsQuestionOnce) {
  struct Row {
    const char* what;
    int references;
    bool graphCreated;
    bool annotativeChanged;
    bool closing;
    int button;             // the answer queued
    const wchar_t* dialog;  // null: nothing is asked
    int expected;
  };
  const Row rows[] = {
      {"no references", 0, false, false, false, 1001, nullptr, 0},
      {"no references, annotative changed", 0, false, true, false, 1001, nullptr, 0},
      {"parameters existed: save", 3, false, false, false, 1001, kNotSaved, 1},
      {"parameters existed: discard", 3, false, false, false, 1002, kNotSaved, 2},
      {"parameters existed: cancel", 3, false, false, false, 2, kNotSaved, 3},
      {"parameters existed, closing", 3, false, false, true, 1001, kNotSaved, 1},
      {"parameters existed and annotative changed", 2, false, true, false, 1001, kNotSaved, 1},
      {"new graph", 3, true, false, false, 1001, nullptr, 0},
      {"new graph, annotative changed: save", 3, true, true, false, 1001, kAnnotative, 1},
      {"new graph, annotative changed: discard", 3, true, true, false, 1002, kAnnotative, 2},
      {"new graph, annotative changed: cancel", 1, true, true, true, 2, kAnnotative, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KyApDocument* d = caseDocument(r.references);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(editBlock(*this, L"A", r.graphCreated, r.annotativeChanged));
    if (r.dialog) expectDialog(r.dialog, r.button);
    size_t m = KyHostUi::get().mark();
    EXPECT_EQ(checkBeforeSave(d, r.closing), r.expected);
    auto shown = shownSince(m);
    if (!r.dialog) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, r.dialog);
    if (r.dialog == kNotSaved) {
      EXPECT_EQ(shown[0].placeholders, (Placeholders{{L"Number", std::to_wstring(r.references)}}));
    }
    // "Save" silences the check for the record; the other answers ask again next time.
    if (r.expected != 1) expectDialog(r.dialog, 2);
    m = KyHostUi::get().mark();
    EXPECT_EQ(checkBeforeSave(d, r.closing), r.expected == 1 ? 0 : 3);
    EXPECT_EQ(shownSince(m).size(), r.expected == 1 ? 0u : 1u);
  }
  EXPECT_EQ(KyHostUi::get().pendingAnswers(), 0u);
}

TEST_F(SaveChecks, ReferencesInsideAnErasedBlockAreNotCounted) {
  insertA(db()->modelSpaceId(), 2);
  const KyDbObjectId holder = kytest::addBlock(db(), L"Holder", 1);
  insertA(holder, 1);
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(holder, KyDb::kForWrite);
    ASSERT_EQ(rec.openStatus(), Zelv::eOk);
    ASSERT_EQ(rec->erase(), Zelv::eOk);
  }
  ASSERT_TRUE(editBlock(*this, L"A", false, false));
  expectDialog(kNotSaved, 2);
  const size_t m = KyHostUi::get().mark();
  EXPECT_EQ(checkBeforeSave(doc(), false), 3);
  const auto shown = shownSince(m);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].placeholders, (Placeholders{{L"Number", L"2"}}));
}

TEST_F(SaveChecks, AReferenceIsValidWhenItAndItsOwnerOpen) {
  auto valid = requiredEntry<int (*)(KyDbObjectId)>("kyAeIsReferenceOwnerValid");
  ASSERT_NE(valid, nullptr);
  const KyDbObjectId ms = db()->modelSpaceId();
  const KyDbObjectId live = kytest::addReference(ms, blockA_);
  const KyDbObjectId erased = kytest::addReference(ms, blockA_);
  kytest::erase(erased);
  const KyDbObjectId busy = kytest::addReference(ms, blockA_);
  const KyDbObjectId line = kytest::addLine(ms, {0, 0, 0}, {1, 1, 0});
  EXPECT_EQ(valid(live), 1);
  EXPECT_EQ(valid(erased), 0);
  EXPECT_EQ(valid(line), 0);
  EXPECT_EQ(valid(KyDbObjectId::kNull), 0);
  {
    // The owner open for write cannot be opened for read.
    KyDbObjectPointer<KyDbBlockTableRecord> space(db()->modelSpaceId(), KyDb::kForWrite);
    ASSERT_EQ(space.openStatus(), Zelv::eOk);
    EXPECT_EQ(valid(busy), 0);
  }
  EXPECT_EQ(valid(busy), 1);
}

TEST_F(SaveChecks, NothingIsAskedWithoutAnEditOfAnExistingBlock) {
  insertA(db()->modelSpaceId(), 3);
  const size_t m = KyHostUi::get().mark();
  // Not registered.
  EXPECT_EQ(checkBeforeSave(doc(), false), 0);
  EXPECT_EQ(checkBeforeSave(nullptr, false), 0);
  // Registered, but editing nothing.
  ASSERT_NE(environmentOf(doc()), nullptr);
  EXPECT_EQ(checkBeforeSave(doc(), false), 0);
  // Editing a block that has gone since.
  ASSERT_TRUE(editBlock(*this, L"A", false, false));
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(blockA_, KyDb::kForWrite);
    ASSERT_EQ(rec.openStatus(), Zelv::eOk);
    ASSERT_EQ(rec->setName(L"Renamed"), Zelv::eOk);
  }
  EXPECT_EQ(checkBeforeSave(doc(), false), 0);
  EXPECT_TRUE(shownSince(m).empty());
}

TEST_F(SaveChecks, ScriptsAreNeverAskedButTypedCommandsAre) {
  insertA(db()->modelSpaceId(), 3);
  ASSERT_TRUE(editBlock(*this, L"A", false, false));
  ASSERT_EQ(kyedRegCmds()->addCommand(L"T", L"CHECKSAVE", L"CHECKSAVE", 0, checkCommand), 0);
  const size_t m = KyHostUi::get().mark();
  g_commandResult = -1;
  runFromScript(doc(), L"CHECKSAVE\n");
  EXPECT_EQ(g_commandResult, 0);
  EXPECT_TRUE(shownSince(m).empty());

  expectDialog(kNotSaved, 1002);
  g_commandResult = -1;
  type(L"CHECKSAVE\n");
  EXPECT_EQ(g_commandResult, 2);
  EXPECT_EQ(shownSince(m).size(), 1u);
  kyedRegCmds()->removeGroup(L"T");
}

// Only a script, a DDE conversation or an expression keeps the questions back; a command, a
// transparent command or a dialog up asks as usual. The stand-in host has no DDE conversation,
// so bit 16 cannot be set here. Each silent run leaves the queued answer untaken and BSAVE
// writes the block unasked.
TEST_F(SaveChecks, OnlyScriptsAndExpressionsKeepTheQuestionsBack) {
  enum class Run { kTyped, kScript, kExpression, kTransparent, kDialogUp };
  struct Row {
    const char* what;
    Run run;
    int bit;  // the CMDACTIVE bit the run adds to a command's own
    bool asks;
  };
  const Row rows[] = {
      {"BSAVE typed", Run::kTyped, 1, true},
      {"BSAVE from a script", Run::kScript, 4, false},
      {"BSAVE from an expression", Run::kExpression, 32, false},
      {"the check in a transparent command", Run::kTransparent, 2, true},
      {"BSAVE under a dialog", Run::kDialogUp, 8, true},
  };
  ASSERT_EQ(kyedRegCmds()->addCommand(L"T", L"CHECKSAVE", L"CHECKSAVE", KyEdCmd::kTransparent,
                                      checkCommand),
            0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KyApDocument* d = caseDocument(3);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(editBlock(*this, L"A", false, false));
    type(L"_.LINE 20,20 21,22 \n");
    size_t before = 0;
    {
      KyDbObjectPointer<KyDbBlockTableRecord> rec(blockA_, KyDb::kForRead);
      ASSERT_EQ(rec.openStatus(), Zelv::eOk);
      before = rec->entityIds().size();
    }
    expectDialog(kNotSaved, 2);
    const size_t m = KyHostUi::get().mark();
    g_commandResult = -1;
    g_cmdActive = -1;
    switch (r.run) {
      case Run::kTyped:
        type(L"BSAVE\n");
        break;
      case Run::kScript:
        runFromScript(d, L"BSAVE\n");
        break;
      case Run::kExpression:
        type(L"(command \"BSAVE\")\n");
        break;
      case Run::kTransparent:
        type(L"_.LINE 40,40 'CHECKSAVE 41,42 \n");
        EXPECT_EQ(g_cmdActive, 1 | r.bit);
        EXPECT_EQ(g_commandResult, 3);
        break;
      case Run::kDialogUp:
        kyedHostDialogDepth(+1);
        type(L"BSAVE\n");
        kyedHostDialogDepth(-1);
        break;
    }
    const auto shown = shownSince(m);
    EXPECT_EQ(shown.size(), r.asks ? 1u : 0u);
    EXPECT_EQ(KyHostUi::get().pendingAnswers(), r.asks ? 0u : 1u);
    int left = 0;
    if (!r.asks) {
      EXPECT_TRUE(KyHostUi::get().takeAnswer(kNotSaved, left));
      EXPECT_EQ(left, 2);
    }
    // Asked, the queued cancel keeps the block as it was; silent, BSAVE wrote the line into it.
    if (r.run != Run::kTransparent) {
      KyDbObjectPointer<KyDbBlockTableRecord> rec(blockA_, KyDb::kForRead);
      ASSERT_EQ(rec.openStatus(), Zelv::eOk);
      EXPECT_EQ(rec->entityIds().size(), r.asks ? before : before + 1);
    }
  }
  kyedRegCmds()->removeGroup(L"T");
}

namespace {

// Stands for the host's dynamic-block representations: the given blocks stand for A, or the
// extension cannot answer.
class TestRepresentations : public KyDbBlockRepresentation {
 public:
  Zelv::ErrorStatus getRepresentations(KyDbObjectId, KyDbObjectIdArray& ids) const override {
    ids.setLogicalLength(0);
    if (fails) return Zelv::eInvalidInput;
    for (KyDbObjectId id : blocks) ids.append(id);
    return Zelv::eOk;
  }
  std::vector<KyDbObjectId> blocks;
  bool fails = false;
};

}  // namespace

TEST_F(SaveChecks, ReferencesOfRepresentationBlocksCountWhenTheExtensionAnswers) {
  insertA(db()->modelSpaceId(), 1);
  const KyDbObjectId rep = kytest::addBlock(db(), L"*U", 1);
  for (int i = 0; i < 2; ++i) kytest::addReference(db()->modelSpaceId(), rep, {0, double(i), 0});
  ASSERT_TRUE(editBlock(*this, L"A", false, false));
  TestRepresentations pe;
  pe.blocks = {rep, KyDbObjectId::kNull};  // a representation that does not open is passed over
  KyRxClass* refClass = KyDbBlockReference::desc();
  KyRxObject* hostExtension = refClass->addX(KyDbBlockRepresentation::desc(), &pe);
  ASSERT_NE(hostExtension, nullptr);

  struct Row {
    const char* what;
    bool attached;
    bool fails;
    const wchar_t* number;
  };
  const Row rows[] = {
      {"direct and representation references", true, false, L"3"},
      {"the extension cannot answer", true, true, L"1"},
      {"no extension", false, false, L"1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pe.fails = r.fails;
    if (r.attached) {
      refClass->addX(KyDbBlockRepresentation::desc(), &pe);
    } else {
      refClass->delX(KyDbBlockRepresentation::desc());
    }
    expectDialog(kNotSaved, 2);
    const size_t m = KyHostUi::get().mark();
    EXPECT_EQ(checkBeforeSave(doc(), false), 3);
    const auto shown = shownSince(m);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].placeholders, (Placeholders{{L"Number", r.number}}));
  }
  refClass->addX(KyDbBlockRepresentation::desc(), hostExtension);
}

namespace {

enum class Node { kParameter, kUserParameter, kPropertiesTable };

KyDbEvalExpr* newNode(Node kind) {
  switch (kind) {
    case Node::kParameter:
      return new KyDbBlockParameter();
    case Node::kUserParameter:
      return new KyDbBlockUserParameter();
    case Node::kPropertiesTable:
      break;
  }
  return new KyDbBlockPropertiesTable();
}

// The last entity of the edited space, as a command made it.
KyDbObjectId lastEntity(KyDbDatabase* db) {
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->modelSpaceId(), KyDb::kForRead);
  if (space.openStatus() != Zelv::eOk) return KyDbObjectId::kNull;
  const std::vector<KyDbObjectId> ids = space->entityIds();
  return ids.empty() ? KyDbObjectId::kNull : ids.back();
}

}  // namespace

class UnderConstrained : public SaveChecks {
 protected:
  // While editing: a node in the edit's graph, and the edited space's constraint group left
  // with the given degrees of freedom (no group for a negative count).
  void constrain(Node kind, int dof) {
    {
      KyDbEvalGraph* graph = nullptr;
      ASSERT_EQ(KyDbEvalGraph::getGraph(db()->modelSpaceId(), KyDbEvalGraph::kEnhancedBlockKey,
                                        graph, KyDb::kForWrite),
                Zelv::eOk);
      KyDbEvalExpr* node = newNode(kind);
      KyDbEvalNodeId id = 0;
      const Zelv::ErrorStatus es = graph->addNode(node, id);
      if (es == Zelv::eOk) {
        node->close();
      } else {
        delete node;
      }
      graph->close();
      ASSERT_EQ(es, Zelv::eOk);
    }
    if (dof < 0) return;
    // Through the constraint commands, on the line from 20,20 to 21,22 that each case draws:
    // fixing its start leaves two degrees of freedom, a length one more, fixing its end none.
    ASSERT_LE(dof, 2);
    type(L"GEOMCONSTRAINT Fix 20,20\n");
    if (dof == 1) type(L"-DIMCONSTRAINT Aligned 20,20 21,22 22,20\n\n");
    if (dof == 0) type(L"GEOMCONSTRAINT Fix 21,22\n");
    KyDbObjectId groupId;
    ASSERT_EQ(CConstraintParameterUtils::getConstraintGroup(groupId), Zelv::eOk);
    KyDbObjectPointer<KyDbAssoc2dConstraintGroup> group(groupId, KyDb::kForRead);
    ASSERT_EQ(group.openStatus(), Zelv::eOk);
    int left = -1;
    ASSERT_EQ(group->getDOF(left), Zelv::eOk);
    ASSERT_EQ(left, dof);
  }
  size_t blockEntityCount(KyDbObjectId block) {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(block, KyDb::kForRead);
    return rec.openStatus() == Zelv::eOk ? rec->entityIds().size() : 0;
  }
};

// Degrees of freedom left by block parameters ask before BSAVE writes and before BCLOSE leaves,
// even with no reference to warn about; anything else about the graph or the group asks nothing
// on a block whose graph this edit made.
TEST_F(UnderConstrained, BSaveAndBCloseAskAboutFreedomLeftByParameters) {
  enum class Command { kSave, kClose, kScriptSave };
  struct Row {
    const char* what;
    Node node;
    int dof;
    int references;
    Command command;
    const wchar_t* dialog;  // null: nothing is asked
    int button;
  };
  const Row rows[] = {
      {"BSAVE, no references", Node::kParameter, 2, 0, Command::kSave, kUnder, 2},
      {"BSAVE, references", Node::kParameter, 2, 3, Command::kSave, kUnder, 1001},
      {"BCLOSE, no references", Node::kParameter, 2, 0, Command::kClose, kUnderClosing, 2},
      {"BCLOSE, references", Node::kParameter, 1, 2, Command::kClose, kUnderClosing, 1001},
      {"no freedom left", Node::kParameter, 0, 3, Command::kSave, nullptr, 0},
      {"no constraint group", Node::kParameter, -1, 3, Command::kSave, nullptr, 0},
      {"user parameters only", Node::kUserParameter, 2, 3, Command::kSave, nullptr, 0},
      {"a properties table only", Node::kPropertiesTable, 2, 3, Command::kSave, nullptr, 0},
      {"BSAVE from a script", Node::kParameter, 2, 3, Command::kScriptSave, nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KyApDocument* d = caseDocument(r.references);
    ASSERT_NE(d, nullptr);
    const size_t before = blockEntityCount(blockA_);
    ASSERT_TRUE(editBlock(*this, L"A", true, false));
    type(L"_.LINE 20,20 21,22 \n");
    constrain(r.node, r.dof);
    if (HasFatalFailure()) return;
    if (r.dialog) expectDialog(r.dialog, r.button);
    const size_t m = KyHostUi::get().mark();
    switch (r.command) {
      case Command::kSave:
        type(L"BSAVE\n");
        break;
      case Command::kClose:
        type(L"BCLOSE\n");
        break;
      case Command::kScriptSave:
        runFromScript(d, L"BSAVE\n");
        break;
    }
    const auto shown = shownSince(m);
    const bool saved = !r.dialog || r.button == 1001;
    // Answered "save" or never asked, the block takes the edited content; cancelled, it
    // keeps its own, and BCLOSE stays in the editor.
    EXPECT_EQ(blockEntityCount(blockA_) > before, saved);
    EXPECT_EQ(shortVar(L"BLOCKEDITOR"), r.command == Command::kClose && saved ? 0 : 1);
    if (!r.dialog) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, r.dialog);
    EXPECT_EQ(shown[0].buttons, r.command == Command::kClose ? 8 : 0);
    EXPECT_EQ(shown[0].placeholders, (Placeholders{{L"Number", std::to_wstring(r.references)}}));
  }
  EXPECT_EQ(KyHostUi::get().pendingAnswers(), 0u);
}

// Construction geometry hidden while editing is shown again before the block is written, so
// the block never holds geometry nobody can see, whether BSAVE writes it or BCLOSE's Save does;
// other hidden entities stay hidden.
TEST_F(UnderConstrained, HiddenConstructionGeometryIsWrittenVisible) {
  const struct {
    const char* name;
    std::vector<const wchar_t*> commands;
  } kRows[] = {
      {"BSAVE then BCLOSE", {L"BSAVE\n", L"BCLOSE\n"}},
      {"BCLOSE Save", {L"BCLOSE\n_Save\n"}},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(editBlock(*this, L"A", true, false));
    type(L"_.LINE 20,20 21,22 \n");
    const KyDbObjectId line = lastEntity(db());
    type(L"_.LINE 30,20 31,22 \n");
    const KyDbObjectId plainHidden = lastEntity(db());
    ASSERT_EQ(kydbRegAppIn(db(), L"ZELV_BCONSTRUCTION"), Zelv::eOk);
    for (KyDbObjectId id : {line, plainHidden}) {
      KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForWrite);
      ASSERT_EQ(ent.openStatus(), Zelv::eOk);
      if (id == line) {
        ASSERT_EQ(ent->setConstruction(true), Zelv::eOk);
      }
      ASSERT_EQ(ent->setVisibility(false), Zelv::eOk);
    }
    for (const wchar_t* c : r.commands) type(c);
    ASSERT_EQ(shortVar(L"BLOCKEDITOR"), 0);
    KyDbObjectPointer<KyDbBlockTableRecord> block(blockA_, KyDb::kForRead);
    ASSERT_EQ(block.openStatus(), Zelv::eOk);
    int construction = 0, hidden = 0;
    for (KyDbObjectId id : block->entityIds()) {
      KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
      ASSERT_EQ(ent.openStatus(), Zelv::eOk);
      if (ent->isConstruction()) {
        ++construction;
        EXPECT_TRUE(ent->visibility());
      }
      if (!ent->visibility()) ++hidden;
    }
    // Each row adds its two lines to the block.
    EXPECT_EQ(construction, &r == kRows ? 1 : 2);
    EXPECT_EQ(hidden, &r == kRows ? 1 : 2);
  }
}
