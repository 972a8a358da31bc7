// The editor's commands as a user drives them on the command line: which block -BEDIT enters
// from a pre-selection, what BCLOSE does with each answer of the save question, the strings a
// drawing opened for block editing gets after BCLOSE, BSAVEAS onto existing and refused names,
// BEDIT while a block is open, and the messages of saves that did not happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ky/kydbblockrep.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kyformat.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kyhostui.h"

#include "editor/events/KyAeEditReactor.h"
#include "drawing.h"
#include "kytestsysvars.h"
#include "kyhost/kyedstream.h"
#include "module_test_support.h"

namespace {

using namespace KyAeRes;

bool contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// Makes the references of one anonymous block representations of a dynamic block.
class Representations : public KyDbBlockRepresentation {
 public:
  // Only a reference of the representation is redirected, to the definition. Another block's
  // reference answers with its own block, so the table rows without a dynamic block are not
  // affected. A reference that cannot be opened gives a null id.
  KyDbObjectId originalBlockTableRecord(KyDbObjectId refId) const override {
    KyDbObjectPointer<KyDbBlockReference> ref(refId, KyDb::kForRead);
    if (ref.openStatus() != Zelv::eOk) return KyDbObjectId::kNull;
    return ref->blockTableRecord() == representation ? definition : ref->blockTableRecord();
  }
  // The test fills both before it registers the object, because the lookup compares against them
  // as soon as it is asked.
  KyDbObjectId representation, definition;
};

// Vetoes a save by answering false before it starts. The test that uses it keeps it on its stack,
// so it has to be taken off the listeners before that test ends.
class Refuser : public KyAeEditReactor {
 public:
  bool saveWillStart(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) override { return false; }
};

// What a block holds, comparable: the lengths of its lines and, negated, the radii of its
// circles, sorted.
using Content = std::vector<double>;

// Works on its own copy and sorts again, so the result compares directly with what content()
// returns: {1.0} with a line of 3.0 becomes {1.0, 3.0}.
Content withLine(Content c, double length) {
  c.push_back(length);
  std::sort(c.begin(), c.end());
  return c;
}

}  // namespace

// Cases type commands through run() and then read the database through content() and modelSpace(),
// so they check both what the user is told and what was really stored.
class EditorCommands : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    // A failed load returns from here, so populate() does not run without the module.
    ASSERT_TRUE(loadModule());
    populate();
  }

  // The blocks every case starts from, made as a user makes them, and a circle as the
  // drawing's own content.
  void populate() {
    // Each block is made from a line drawn just before it, and that line does not stay in model
    // space. The circle comes last, so a fresh drawing reads as {-3.0}.
    door_ = userBlock(L"Door", 1.0);
    window_ = userBlock(L"Window", 2.0);
    xref_ = kytest::addBlock(db(), L"XR", 4.0, L"parts.dwg");
    run(L"CIRCLE 0,0 3\n");
    circleId_ = lastEntity();
  }

  // Steps through the whole of model space and keeps the id read last. An empty or unreadable
  // space gives a null id; the iterator is then possibly still null, which delete accepts.
  KyDbObjectId lastEntity() {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db()->modelSpaceId(), KyDb::kForRead);
    KyDbObjectId last;
    KyDbBlockTableRecordIterator* it = nullptr;
    if (ms.openStatus() == Zelv::eOk && ms->newIterator(it) == Zelv::eOk)
      for (; !it->done(); it->step()) it->getEntityId(last);
    delete it;
    return last;
  }

  // The block of the name, failing the test when there is none.
  KyDbObjectId blockNamed(const wchar_t* name) {
    // A value-returning helper cannot use ASSERT, so a missing block is recorded as a failure and
    // the null id still goes back to the caller.
    const KyDbObjectId id = kytest::blockNamed(db(), name);
    EXPECT_FALSE(id.isNull()) << kyutToUtf8(name);
    return id;
  }

  KyDbObjectId userBlock(const wchar_t* name, double length) {
    run(L"LINE 0,0 " + kyFormat(L"%g", length) + L",0 \n-BLOCK " + name + L" 0,0 L \n");
    return blockNamed(name);
  }

  // References may pile up in model space over the rows of a case: they are neither lines nor
  // circles, so content() does not count them.
  KyDbObjectId reference(KyDbObjectId block) {
    return kytest::addReference(db()->modelSpaceId(), block, {10, 0, 0});
  }

  // Reduces a block to sorted numbers, so the order of its entities does not matter. A line of 1
  // and a circle of radius 3 give {-3.0, 1.0}: the sign keeps a radius from being taken for a
  // length. Entities of other kinds add nothing.
  Content content(KyDbObjectId block) {
    Content c;
    KyDbObjectPointer<KyDbBlockTableRecord> btr(block, KyDb::kForRead);
    EXPECT_EQ(btr.openStatus(), Zelv::eOk);
    // The expectation above only records the failure; this return keeps the code below from using
    // a record that did not open.
    if (btr.openStatus() != Zelv::eOk) return c;
    KyDbBlockTableRecordIterator* it = nullptr;
    EXPECT_EQ(btr->newIterator(it), Zelv::eOk);
    for (; it && !it->done(); it->step()) {
      KyDbEntity* e = nullptr;
      if (it->getEntity(e, KyDb::kForRead) != Zelv::eOk) continue;
      if (auto* line = KyDbLine::cast(e))
        c.push_back(line->startPoint().distanceTo(line->endPoint()));
      else if (auto* circle = KyDbCircle::cast(e))
        c.push_back(-circle->radius());
      // Closed inside the loop, because an entity left open for read would stand in the way of the
      // commands that change it afterwards.
      e->close();
    }
    delete it;
    std::sort(c.begin(), c.end());
    return c;
  }
  // While a block is edited its content stands in model space, so this tells which block is open:
  // {1.0} for an unchanged Door, {2.0} for Window. Outside the editor it gives the drawing's own
  // {-3.0}.
  Content modelSpace() { return content(db()->modelSpaceId()); }

  // The mark is taken before typing, so the text returned belongs to this input and not to earlier
  // commands.
  std::wstring run(const std::wstring& input) {
    const size_t m = mark();
    type(input);
    return since(m);
  }
  // Built from the module's own resources, so the cases do not depend on the wording of a message
  // or on the local name of a command.
  std::wstring notInEditor(unsigned localId) const {
    return shown(kyFormat(res(kStrNotInBlockEditor).c_str(), res(localId).c_str()));
  }
  // BATTORDER does nothing in the editor and says so outside it.
  bool inEditor() { return !contains(run(L"BATTORDER\n"), notInEditor(kCmdBAttOrder)); }
  std::wstring namePrompt() const { return shown(kyFormat(res(kStrBlockNamePrompt).c_str(), L"")); }
  // A line of the given length drawn in the edit; the host marks the block modified.
  void modify(double length) {
    run(L"LINE 0,0 " + kyFormat(L"%g", length) + L",0 \n");
    // Bit 4 is added to the mode and the other bits are kept, such as the 2 that marks a drawing
    // opened for block editing.
    kyedSetBlockEditMode(kyedGetBlockEditMode() | 4);
  }
  // The assertion ends only this helper, not the calling test, which goes on with the failure
  // recorded. inEditor() types a command of its own, so the output of -BEDIT is saved before it.
  void enter(const wchar_t* name) {
    const std::wstring out = run(std::wstring(L"-BEDIT\n") + name + L"\n");
    ASSERT_TRUE(inEditor()) << kyutToUtf8(name) << "\n" << kyutToUtf8(out);
  }

  // The sizes differ on purpose of comparison: Door holds a line of 1, Window one of 2, the
  // external reference one of 4, and the circle has radius 3. One number is enough to name the
  // content seen.
  KyDbObjectId door_, window_, xref_, circleId_;
};

// A row without answers must open its block from the pre-selection alone. The other rows must be
// asked for a name and then get Window, so {2.0} shows that the pre-selected block was passed
// over.
TEST_F(EditorCommands, PreSelectionNamesTheBlockOrIsAskedPast) {
  Representations pe;
  // The representation holds a line of 5 and Door one of 1, so {1.0} in its row proves that the
  // definition was opened.
  pe.representation = kytest::addBlock(db(), L"*U", 5.0, nullptr);
  pe.definition = door_;
  KyRxClass* refClass = KyDbBlockReference::desc();
  // The extension registered before is kept, so that the last line of the test can put it back.
  KyRxObject* hostExtension = refClass->addX(KyDbBlockRepresentation::desc(), &pe);
  // A pre-filled name passes the checks of a typed one: a refused name is asked for instead.
  const KyDbObjectId dependent = kytest::addBlock(db(), L"xr|Part", 4.0);
  const KyDbObjectId proxied = kytest::addBlock(db(), L"Proxied", 4.0);
  {
    auto* proxy = new KyDbProxyEntity();
    ASSERT_EQ(proxy->setOriginalClassName(L"SomeApplicationEntity"), Zelv::eOk);
    // The inner scope closes the block record again before -BEDIT has to read it. The proxy
    // belongs to the database once it is appended and is only closed here.
    KyDbObjectPointer<KyDbBlockTableRecord> btr(proxied, KyDb::kForWrite);
    ASSERT_EQ(btr->appendKyDbEntity(proxy), Zelv::eOk);
    proxy->close();
  }
  const std::wstring proxies = res(kStrProxyObjectsFound);
  struct Row {
    const char* what;
    // The block whose reference is pre-selected. It need not be the block edited in the end, which
    // the field edited tells.
    KyDbObjectId block;
    bool withCircle;
    const wchar_t* answers;  // empty: the name is not asked
    Content edited;
    std::wstring said;  // a refusal printed before the name is asked
  };
  const Row rows[] = {
      {"one reference", door_, false, L"", {1.0}, L""},
      {"a reference and a circle", door_, true, L"Window\n", {2.0}, L""},
      {"an external reference", xref_, false, L"Window\n", {2.0}, L""},
      // A dynamic block's reference shows its representation; the definition is edited.
      {"a dynamic block's reference", pe.representation, false, L"", {1.0}, L""},
      {"a dependent block's reference", dependent, false, L"Window\n", {2.0}, L""},
      {"a reference of a block with proxies", proxied, false, L"Window\n", {2.0}, proxies},
      // Typed, the same block is refused and asked again.
      {"a block with proxies typed", proxied, true, L"Proxied\nWindow\n", {2.0}, proxies},
  };
  for (const Row& r : rows) {
    KyDbObjectIdArray ids;
    ids.append(reference(r.block));
    if (r.withCircle) ids.append(circleId_);
    // Set anew for each row, just before the command, since -BEDIT uses up the selection.
    kyedHostInputStream(doc())->setPickfirst(ids);
    const std::wstring answers = r.answers;
    const std::wstring out = run(L"-BEDIT\n" + answers);
    // The prompt must appear exactly when the row has answers: a prompt in a row without them is
    // as wrong as a missing one.
    EXPECT_EQ(contains(out, namePrompt()), !answers.empty()) << r.what << "\n" << kyutToUtf8(out);
    if (!r.said.empty()) {
      EXPECT_TRUE(contains(out, r.said)) << r.what << "\n" << kyutToUtf8(out);
    }
    EXPECT_TRUE(inEditor()) << r.what;
    EXPECT_EQ(modelSpace(), r.edited) << r.what;
    EXPECT_TRUE(kyedHostInputStream(doc())->pickfirst().isEmpty()) << r.what;
    // Nothing was modified, so BCLOSE needs no answer and the next row starts outside the editor.
    run(L"BCLOSE\n");
    EXPECT_FALSE(inEditor()) << r.what;
  }
  // The local extension is about to go out of scope, so the class must not keep pointing to it.
  refClass->addX(KyDbBlockRepresentation::desc(), hostExtension);
}

TEST_F(EditorCommands, BCloseAnswersOnTheCommandLine) {
  struct Row {
    const wchar_t* answer;
    bool saved;
    bool staysInEditor;
  };
  const Row rows[] = {
      {L"\n", true, false},
      {L"_Save\n", true, false},
      {L"_Discard\n", false, false},
      {L"^C\n", false, true},
      {L"Maybe\n_Discard\n", false, false},  // not a keyword: asked again
  };
  const Content drawing = modelSpace();
  for (const Row& r : rows) {
    // Read again in each row because saved rows add up: Door goes from {1.0} to {1.0, 3.0} in the
    // first row and to {1.0, 3.0, 3.0} in the second.
    const Content before = content(door_);
    enter(L"Door");
    modify(3.0);
    const std::wstring out = run(std::wstring(L"BCLOSE\n") + r.answer);
    EXPECT_TRUE(contains(out, shown(res(kStrAskSaveChanges)))) << kyutToUtf8(out);
    EXPECT_EQ(inEditor(), r.staysInEditor) << kyutToUtf8(r.answer);
    // A cancelled question must leave both sides alone: the stored block is still the old one and
    // the edit still holds its new line. Discarding afterwards closes the edit, so the check of
    // Door below holds for this row too.
    if (r.staysInEditor) {
      EXPECT_EQ(content(door_), before);
      EXPECT_EQ(modelSpace(), withLine(before, 3.0));
      run(L"BCLOSE\n_Discard\n");
      EXPECT_FALSE(inEditor());
    }
    EXPECT_EQ(content(door_), r.saved ? withLine(before, 3.0) : before) << kyutToUtf8(r.answer);
    EXPECT_EQ(modelSpace(), drawing) << kyutToUtf8(r.answer);
  }
}

TEST_F(EditorCommands, BCloseAnswersInTheTaskDialog) {
  struct Row {
    int button;
    bool saved;
    bool staysInEditor;
  };
  // As the rows expect, 1001 saves, 1002 discards and 2 cancels and keeps the edit open.
  const Row rows[] = {{1001, true, false}, {1002, false, false}, {2, false, true}};
  for (const Row& r : rows) {
    const Content before = content(door_);
    enter(L"Door");
    modify(3.0);
    // The answer is laid down before BCLOSE runs, since the dialog comes up in the middle of the
    // command.
    expectDialog(L"KyAuthEnviron.ChangesNotSaved", r.button);
    const size_t shownMark = KyHostUi::get().mark();
    // Version 2 makes BCLOSE ask in the dialog. It is set around this one command only, because
    // the cancelled row is closed below with a typed keyword.
    kyHostOptions().commandVersion = 2;
    const std::wstring out = run(L"BCLOSE\n");
    kyHostOptions().commandVersion = 1;
    EXPECT_FALSE(contains(out, shown(res(kStrAskSaveChanges)))) << kyutToUtf8(out);
    const auto& log = KyHostUi::get().log();
    // Fatal, because the next lines read the newest entry, which would otherwise belong to an
    // earlier row or not exist.
    ASSERT_EQ(log.size(), shownMark + 1) << r.button;
    const auto& dialog = log.back();
    EXPECT_EQ(dialog.name, L"KyAuthEnviron.ChangesNotSaved");
    EXPECT_NE(std::find(dialog.placeholders.begin(), dialog.placeholders.end(),
                        std::make_pair(std::wstring(L"BlockorDrawingName"), std::wstring(L"Door"))),
              dialog.placeholders.end());
    EXPECT_EQ(inEditor(), r.staysInEditor) << r.button;
    if (r.staysInEditor) run(L"BCLOSE\n_Discard\n");
    EXPECT_EQ(content(door_).size(), before.size() + (r.saved ? 1 : 0)) << r.button;
  }
}

TEST_F(EditorCommands, UnmodifiedBlockClosesWithoutAQuestion) {
  enter(L"Door");
  const std::wstring out = run(L"BCLOSE\n");
  EXPECT_FALSE(contains(out, shown(res(kStrAskSaveChanges)))) << kyutToUtf8(out);
  EXPECT_FALSE(inEditor());
  EXPECT_EQ(content(door_), (Content{1.0}));
  EXPECT_EQ(modelSpace(), (Content{-3.0}));
}

TEST_F(EditorCommands, DrawingOpenedForBlockEditingIsSavedOrDiscardedAndClosed) {
  struct Row {
    const wchar_t* answer;
    Content doorInFile;
  };
  const Row rows[] = {{L"_Save\n", {1.0, 3.0}}, {L"_Discard\n", {1.0}}};
  // The folder carries the name of the test, which keeps its drawing apart from files of other
  // tests.
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) /
      ("bclose_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  std::filesystem::create_directories(dir);
  for (const Row& r : rows) {
    const std::wstring file = (dir / "drawing.dwg").wstring();
    // With the file of the row before gone, the check after SAVEAS proves that this row wrote it.
    std::filesystem::remove(file);
    // The first row ends with no document open, so the second needs a new one with the same
    // blocks.
    if (!doc()) {
      ASSERT_NE(kyDocManagerPtr()->newDocument(), nullptr);
      populate();
    }
    const std::wstring saved = run(L"SAVEAS " + file + L"\n");
    ASSERT_TRUE(std::filesystem::exists(file)) << kyutToUtf8(saved);
    // Bit 2 marks the drawing as opened for block editing. It must be set before BCLOSE, which
    // then closes the document as well as the edit.
    kyedSetBlockEditMode(kyedGetBlockEditMode() | 2);
    enter(L"Door");
    modify(3.0);
    const int documents = kyDocManagerPtr()->documentCount();
    run(std::wstring(L"BCLOSE\n") + r.answer);
    EXPECT_EQ(kyDocManagerPtr()->documentCount(), documents - 1) << kyutToUtf8(r.answer);
    KyApDocument* reopened = kyDocManagerPtr()->openDocument(file.c_str());
    ASSERT_NE(reopened, nullptr);
    // door_ belongs to the closed document, so the block is looked up by name in the reopened one.
    // Reading it there shows what reached the file.
    EXPECT_EQ(content(blockNamed(L"Door")), r.doorInFile) << kyutToUtf8(r.answer);
    EXPECT_EQ(modelSpace(), (Content{-3.0})) << kyutToUtf8(r.answer);
    kyDocManagerPtr()->closeDocument(reopened);
    EXPECT_EQ(doc(), nullptr);
  }
  std::filesystem::remove_all(dir);
}

TEST_F(EditorCommands, SaveAsOntoAnExistingBlockOnlyAfterYes) {
  struct Row {
    const wchar_t* answer;
    bool replaced;
  };
  // The answers that must keep Window come first, while it still holds {2.0}. An empty answer
  // counts as No. Yes comes last because it changes the target.
  const Row rows[] = {{L"_No\n", false}, {L"\n", false}, {L"^C\n", false}, {L"_Yes\n", true}};
  enter(L"Door");
  modify(3.0);
  for (const Row& r : rows) {
    const Content before = content(window_);
    const std::wstring out = run(std::wstring(L"BSAVEAS\nWindow\n") + r.answer);
    EXPECT_TRUE(contains(out, shown(res(kStrRedefineBlock)))) << kyutToUtf8(out);
    // Yes replaces the content and does not merge it: the line of 2 is gone and the edited {1.0,
    // 3.0} stands in its place. Door keeps {1.0}, since the edit itself was not saved.
    EXPECT_EQ(content(window_), r.replaced ? (Content{1.0, 3.0}) : before) << kyutToUtf8(r.answer);
    EXPECT_EQ(content(door_), (Content{1.0})) << kyutToUtf8(r.answer);
    EXPECT_TRUE(inEditor());
  }
}

TEST_F(EditorCommands, SaveAsRefusesTargetsThatAreNoOrdinaryBlock) {
  // The database picks the number of an anonymous block, so its full name has to be read back
  // before it can be typed.
  KyString anonymous;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> rec(kytest::addBlock(db(), L"*U", 5.0, nullptr),
                                                KyDb::kForRead);
    ASSERT_EQ(rec.openStatus(), Zelv::eOk);
    ASSERT_EQ(rec->getName(anonymous), Zelv::eOk);
  }
  // The two differ for the drawing's display name, which the refusal shows as the model space
  // block it stands for.
  struct Row {
    std::wstring typed;
    std::wstring refused;  // the name the refusal shows
  };
  const Row rows[] = {
      {L"*Model_Space", L"*Model_Space"},     {res(kStrDrawingDisplayName), L"*Model_Space"},
      {L"*Paper_Space", L"*Paper_Space"},     {L"XR", L"XR"},
      {anonymous.c_str(), anonymous.c_str()},
  };
  enter(L"Door");
  modify(3.0);
  for (const Row& r : rows) {
    const Content window = content(window_), xref = content(xref_);
    // The refusal leads back to the name prompt, which the cancel then answers. That makes two
    // prompts in the output.
    const std::wstring out = run(L"BSAVEAS\n" + r.typed + L"\n^C\n");
    EXPECT_TRUE(contains(out, shown(kyFormat(res(kStrNotASaveTarget).c_str(), r.refused.c_str()))))
        << kyutToUtf8(r.typed) << "\n"
        << kyutToUtf8(out);
    // Refused, the name is asked again.
    EXPECT_EQ(countOf(out, namePrompt()), 2u) << kyutToUtf8(out);
    // Some refused names belong to existing blocks, so the refusal has to come before the question
    // whether to redefine.
    EXPECT_FALSE(contains(out, shown(res(kStrRedefineBlock))));
    EXPECT_EQ(content(door_), (Content{1.0}));
    EXPECT_EQ(content(window_), window);
    EXPECT_EQ(content(xref_), xref);
    EXPECT_EQ(modelSpace(), (Content{1.0, 3.0}));
    EXPECT_TRUE(inEditor());
  }
  run(L"BCLOSE\n_Discard\n");
  EXPECT_EQ(modelSpace(), (Content{-3.0}));
}

TEST_F(EditorCommands, BEditWhileEditingKeepsTheEditWhenTheNameIsNotGiven) {
  // Two ways to give no name: a cancel, and a question mark followed by an empty line.
  const wchar_t* endings[] = {L"^C\n", L"?\n\n"};
  enter(L"Door");
  modify(3.0);
  for (const wchar_t* ending : endings) {
    // Discard is answered first but must not take effect until a name follows, so the line of 3 is
    // still in the edit afterwards.
    const std::wstring out = run(std::wstring(L"-BEDIT\n_Discard\n") + ending);
    EXPECT_TRUE(contains(out, shown(res(kStrAskSaveChanges)))) << kyutToUtf8(out);
    EXPECT_TRUE(inEditor()) << kyutToUtf8(ending);
    EXPECT_EQ(modelSpace(), (Content{1.0, 3.0})) << kyutToUtf8(ending);
    EXPECT_EQ(content(door_), (Content{1.0}));
  }
  // Given a name, the open edit is left as answered and the next one begins.
  run(L"-BEDIT\n_Save\nWindow\n");
  EXPECT_TRUE(inEditor());
  EXPECT_EQ(content(door_), (Content{1.0, 3.0}));
  EXPECT_EQ(modelSpace(), (Content{2.0}));
  run(L"BCLOSE\n");
  EXPECT_EQ(modelSpace(), (Content{-3.0}));
}

TEST_F(EditorCommands, BEditWhileEditingGivesTileModeBackWhenNoEditBegins) {
  // Starts from 0, the value that has to come back when the editor is left.
  run(L"SETVAR TILEMODE 0\n");
  short tileMode = -1;
  enter(L"Door");
  // The second block cannot be edited: the first edit is left and no edit follows.
  const std::wstring out = run(L"-BEDIT\nXR\n");
  EXPECT_TRUE(contains(out, shown(res(kStrBlockNotEditable)))) << kyutToUtf8(out);
  EXPECT_FALSE(inEditor());
  KyResBuf rb;
  ASSERT_EQ(kyedGetVar(L"TILEMODE", &rb), KyRt::kNorm);
  tileMode = rb.resval.rint;
  EXPECT_EQ(tileMode, 0);
  EXPECT_EQ(modelSpace(), (Content{-3.0}));
  // The next edit starts from the drawing's own state again and gives it back on leaving.
  enter(L"Window");
  run(L"BCLOSE\n");
  ASSERT_EQ(kyedGetVar(L"TILEMODE", &rb), KyRt::kNorm);
  EXPECT_EQ(rb.resval.rint, 0);
}

TEST_F(EditorCommands, RefusedSaveIsReported) {
  Refuser refuser;
  // Registered before the save, so that BSAVE meets the refusal.
  ASSERT_TRUE(addListener(&refuser));
  enter(L"Door");
  modify(3.0);
  const std::wstring out = run(L"BSAVE\n");
  EXPECT_TRUE(contains(out, shown(res(kStrSaveRefused)))) << kyutToUtf8(out);
  EXPECT_EQ(content(door_), (Content{1.0}));
  // The refused save must leave the block marked as modified, or closing would drop the line
  // without a question.
  EXPECT_TRUE(kyedGetBlockEditMode() & 4);
  // Without the refusal the same save goes through and says nothing.
  ASSERT_TRUE(removeListener(&refuser));
  const std::wstring saved = run(L"BSAVE\n");
  EXPECT_FALSE(contains(saved, shown(res(kStrSaveRefused)))) << kyutToUtf8(saved);
  EXPECT_FALSE(contains(saved, shown(res(kStrSaveFailed)))) << kyutToUtf8(saved);
  EXPECT_EQ(content(door_), (Content{1.0, 3.0}));
  run(L"BCLOSE\n");
}

TEST_F(EditorCommands, TheDrawingsDisplayNameEditsItsOwnModelSpace) {
  // Version 2 covers only this command.
  kyHostOptions().commandVersion = 2;  // BEDIT asks on the command line at any version
  run(L"BEDIT\n" + res(kStrDrawingDisplayName) + L"\n");
  kyHostOptions().commandVersion = 1;
  EXPECT_TRUE(inEditor());
  // The edited content is the drawing's own, so model space reads the same as before and only
  // inEditor() shows that an edit began.
  EXPECT_EQ(modelSpace(), (Content{-3.0}));
  run(L"BCLOSE\n");
  EXPECT_FALSE(inEditor());
  EXPECT_EQ(modelSpace(), (Content{-3.0}));
}

TEST_F(EditorCommands, FailedBeginIsReportedAndLeavesTheDrawingAsItWas) {
  kydbHostFailAt(KyDbHostStep::kElementEntityMgr, 1);
  const std::wstring out = run(L"-BEDIT\nDoor\n");
  // Shows that the planned failure really happened; without it the checks below could pass for
  // another reason.
  EXPECT_EQ(kydbHostFaultsFired(KyDbHostStep::kElementEntityMgr), 1);
  EXPECT_TRUE(contains(out, shown(kyFormat(res(kStrEditNotBegun).c_str(), L"Door"))))
      << kyutToUtf8(out);
  EXPECT_FALSE(inEditor());
  EXPECT_EQ(shortVar(L"BLOCKEDITOR"), 0);  // the editor's window was given back
  EXPECT_EQ(modelSpace(), (Content{-3.0}));
  EXPECT_EQ(content(door_), (Content{1.0}));
}

TEST_F(EditorCommands, FailedLeaveKeepsTheEditorOpen) {
  // Each command leaves the edit of Door; the swap that gives the drawing its content back fails.
  const wchar_t* commands[] = {L"BCLOSE\n", L"-BEDIT\nWindow\n"};
  for (const wchar_t* command : commands) {
    enter(L"Door");
    // Armed only after the edit has begun, so that the failure hits the step that leaves it.
    kydbHostFailAt(KyDbHostStep::kSwapBlockEntities, 1);
    const std::wstring out = run(command);
    // Disarmed before further commands run, so that the second BCLOSE below can succeed.
    kydbHostDisarmFaults();
    EXPECT_TRUE(contains(out, shown(res(kStrEditNotLeft)))) << kyutToUtf8(out);
    EXPECT_TRUE(inEditor()) << kyutToUtf8(command);
    // Still Door's {1.0}, for the second command too: Window with {2.0} must not open when Door
    // could not be left.
    EXPECT_EQ(modelSpace(), (Content{1.0})) << kyutToUtf8(command);
    // Nothing was lost: leaving again works and gives the drawing back.
    run(L"BCLOSE\n");
    EXPECT_FALSE(inEditor()) << kyutToUtf8(command);
    EXPECT_EQ(modelSpace(), (Content{-3.0})) << kyutToUtf8(command);
    EXPECT_EQ(content(door_), (Content{1.0})) << kyutToUtf8(command);
  }
}

TEST_F(EditorCommands, FailedSaveIsReported) {
  enter(L"Door");
  modify(3.0);
  kydbHostFailAt(KyDbHostStep::kSwapBlockEntities, 1);
  const std::wstring out = run(L"BSAVE\n");
  kydbHostDisarmFaults();
  EXPECT_TRUE(contains(out, shown(res(kStrSaveFailed)))) << kyutToUtf8(out);
  // A save that broke down and a save that a listener refused have separate messages, and just the
  // first may appear.
  EXPECT_FALSE(contains(out, shown(res(kStrSaveRefused)))) << kyutToUtf8(out);
  EXPECT_EQ(content(door_), (Content{1.0}));
  EXPECT_TRUE(inEditor());
  run(L"BCLOSE\n_Discard\n");
  EXPECT_EQ(modelSpace(), (Content{-3.0}));
}

TEST_F(EditorCommands, TheDrawingIsNamedByItsDisplayNameInTheSaveQuestion) {
  enter(res(kStrDrawingDisplayName).c_str());
  modify(3.0);
  // Button 1002 discards, so the line of 3 does not reach the drawing and {-3.0} remains.
  expectDialog(L"KyAuthEnviron.ChangesNotSaved", 1002);
  const size_t shownMark = KyHostUi::get().mark();
  kyHostOptions().commandVersion = 2;
  run(L"BCLOSE\n");
  kyHostOptions().commandVersion = 1;
  const auto& log = KyHostUi::get().log();
  ASSERT_EQ(log.size(), shownMark + 1);
  const auto& placeholders = log.back().placeholders;
  EXPECT_NE(
      std::find(placeholders.begin(), placeholders.end(),
                std::make_pair(std::wstring(L"BlockorDrawingName"), res(kStrDrawingDisplayName))),
      placeholders.end());
  EXPECT_FALSE(inEditor());
  EXPECT_EQ(modelSpace(), (Content{-3.0}));
}

TEST_F(EditorCommands, CommandLineSaveQuestionRunsTheSaveCheckFirst) {
  // An edit of Door whose graph is older than the edit, with a reference of Door in the drawing:
  // the check warns that saving changes that reference.
  reference(door_);
  KyDbObjectId graph;
  // Created before the edit starts, because the check looks at a graph that was there already.
  ASSERT_EQ(KyDbEvalGraph::createGraph(door_, KyDbEvalGraph::kEnhancedBlockKey, &graph), Zelv::eOk);
  enter(L"Door");
  modify(3.0);
  // Button 2 cancels the warning. No keyword is typed after BCLOSE, since the command must end
  // there.
  expectDialog(L"KyAuthEnviron.ParameterChangesNotSaved", 2);
  const size_t shownMark = KyHostUi::get().mark();
  const std::wstring out = run(L"BCLOSE\n");
  ASSERT_EQ(KyHostUi::get().log().size(), shownMark + 1);
  EXPECT_EQ(KyHostUi::get().log().back().name, L"KyAuthEnviron.ParameterChangesNotSaved");
  // Its cancel ends BCLOSE: the keyword question is not asked, and the edit stays.
  EXPECT_FALSE(contains(out, shown(res(kStrAskSaveChanges)))) << kyutToUtf8(out);
  // A cancel by the user is not a failure to leave and must not be reported as one.
  EXPECT_FALSE(contains(out, shown(res(kStrEditNotLeft)))) << kyutToUtf8(out);
  EXPECT_TRUE(inEditor());
  EXPECT_EQ(content(door_), (Content{1.0}));
}
