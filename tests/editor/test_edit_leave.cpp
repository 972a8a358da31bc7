// Leaving the editor: the drawing's extents, a save or an unstash that fails while leaving, the
// graph left on a saved block, and an edit taken up again from undo data.
#include <gtest/gtest.h>

#include "ky/kysiblings.h"
#include "kyhost/kydbfault.h"
#include "kyhost/kysiblingsctl.h"

#include "editor/events/KyAeEnvironment.h"
#include "edit_test_support.h"

using EditLeave = EditFixture;

// However many swaps the way out takes, the drawing gets back the extents it had before the
// edit, although the header moved while editing.
TEST_F(EditLeave, TheDrawingsExtentsComeBackWhateverTheWayOut) {
  enum Way { kDiscard, kSave, kBSaveThenDiscard, kDrawingSaveThenSave };
  for (Way way : {kDiscard, kSave, kBSaveThenDiscard, kDrawingSaveThenSave}) {
    SCOPED_TRACE(way);
    ASSERT_EQ(beginEdit(L"X"), 1);
    // Model space shows the block: its extents are the block's.
    EXPECT_EQ(pt(extents().first), pt({5, 5, 0}));
    EXPECT_EQ(pt(extents().second), pt({6, 6, 0}));
    setExtents({-3, -3, 0}, {30, 30, 0});
    if (way == kBSaveThenDiscard) {
      ASSERT_EQ(saveBlock(), 1);
    }
    if (way == kDrawingSaveThenSave) {
      const size_t m = mark();
      ASSERT_TRUE(saveDrawing([] {}));
      EXPECT_EQ(since(m).find(res(KyAeRes::kStrDrawingSaveNotCommitted)), std::wstring::npos);
      EXPECT_TRUE(inEditor());
      EXPECT_EQ(pt(extents().second), pt({30, 30, 0}));
    }
    ASSERT_EQ(endEdit(way == kSave || way == kDrawingSaveThenSave), 1);
    EXPECT_EQ(pt(extents().first), pt({0, 0, 0}));
    EXPECT_EQ(pt(extents().second), pt({10, 10, 0}));
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
  }
}

// A save that fails on the way out keeps the editor, the stash and its marker, and says so; a
// failed unstash keeps them too. Leaving works once the host does.
TEST_F(EditLeave, AFailedSaveOrUnstashKeepsTheEdit) {
  for (bool withSave : {true, false}) {
    SCOPED_TRACE(withSave);
    ASSERT_EQ(beginEdit(L"X"), 1);
    const KyDbObjectId added = kytest::addLine(db()->modelSpaceId(), {20, 3, 0}, {21, 3, 0});
    const std::vector<KyDbObjectId> edit = kytest::entitiesOf(db()->modelSpaceId());
    const std::vector<KyDbObjectId> block = kytest::entitiesOf(x_);
    const KyAeTestEditFacts f = facts();
    const size_t m = mark();
    kydbHostFailAt(KyDbHostStep::kSwapBlockEntities, 1);
    EXPECT_EQ(endEdit(withSave), 0);
    EXPECT_TRUE(facts().editing);
    EXPECT_TRUE(inEditor());
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), edit);
    EXPECT_EQ(kytest::entitiesOf(f.stash), drawing_);
    EXPECT_EQ(kytest::entitiesOf(x_), block);
    EXPECT_FALSE(f.stash.isErased());
    EXPECT_EQ(xdataOf(db()->modelSpaceId(), L"KYAUTHENVIRON").size(), 1u);
    if (withSave) {
      EXPECT_NE(since(m).find(res(KyAeRes::kStrSaveFailedStaying).substr(1, 20)),
                std::wstring::npos);
    }
    ASSERT_EQ(endEdit(withSave), 1);
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
    const std::vector<KyDbObjectId> saved = kytest::entitiesOf(x_);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), added), withSave ? 1 : 0);
  }
}

// Leaving with save: a block made for the edit stays, and a graph without nodes does not stay
// on the saved block.
TEST_F(EditLeave, SavingOnTheWayOutKeepsACreatedBlockWithoutAnEmptyGraph) {
  ASSERT_EQ(beginEdit(L"NEW"), 1);
  kytest::addLine(db()->modelSpaceId(), {20, 3, 0}, {21, 3, 0});
  ASSERT_EQ(endEdit(true), 1);
  const KyDbObjectId created = kytest::blockNamed(db(), L"NEW");
  ASSERT_FALSE(created.isNull());
  EXPECT_EQ(contentOf(created), std::vector<std::wstring>{L"line 20.000000,3.000000"});
  EXPECT_FALSE(KyDbEvalGraph::hasGraph(created, L"ZELV_ENHANCEDBLOCK"));
  EXPECT_FALSE(KyDbEvalGraph::hasGraph(db()->modelSpaceId(), L"ZELV_ENHANCEDBLOCK"));
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
}

// Taking an edit up again from what the undo marker keeps: the re-entered state leaves the
// edit as the original would have.
TEST_F(EditLeave, AReenteredEditLeavesLikeTheOriginal) {
  // Begun under another spelling of the name: the marker keeps the name as typed.
  ASSERT_EQ(beginEdit(L"x"), 1);
  const KyAeTestEditFacts f = facts();
  type(L"LINE 20,3 21,3 \n");
  ASSERT_NE(kyedGetBlockEditMode() & 4, 0);
  ASSERT_EQ(endEdit(false), 1);
  // UNDO of the leave takes the edit up again from the undo marker.
  type(L"U\n");
  ASSERT_TRUE(inEditor()) << kyutToUtf8(transcript());
  const KyAeTestEditFacts r = facts();
  EXPECT_TRUE(r.editing);
  EXPECT_EQ(r.block, x_);
  EXPECT_EQ(r.stash, f.stash);
  EXPECT_EQ(r.graph, f.graph);
  EXPECT_NE(kyedGetBlockEditMode() & 4, 0);  // modified stays modified
  // A save without the last map of a clone-in, then leaving.
  ASSERT_EQ(saveBlock(), 1);
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
  EXPECT_TRUE(f.stash.isErased());
  EXPECT_TRUE(liveAnonymous().empty());
}

// Leaving refreshes each block saved during the edit once, whatever the number of saves: its
// representations, the id map handed to the host, and the fields of each of its references.
TEST_F(EditLeave, TheReferencesOfEachSavedBlockAreRefreshedOnce) {
  const KyDbObjectId ref = kytest::addReference(db()->modelSpaceId(), x_);
  drawing_.push_back(ref);
  ASSERT_EQ(beginEdit(L"X"), 1);
  ASSERT_EQ(saveBlock(), 1);
  ASSERT_EQ(saveBlock(), 1);
  const size_t m = KyHostEventLog::get().mark();
  ASSERT_EQ(endEdit(false), 1);
  int refreshed = 0, maps = 0, fields = 0;
  const std::wstring xHandle = x_.handle().toString(), refHandle = ref.handle().toString();
  for (const std::wstring& line : eventsSince(m)) {
    if (line == L"KyDbBlockRepresentation.refreshAllRepresentations " + xHandle) ++refreshed;
    if (line.rfind(L"internalServices idMap ", 0) == 0) ++maps;
    if (line.rfind(L"kydbTranslateFields " + refHandle + L" 20 71 ", 0) == 0) ++fields;
  }
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(maps, 1);
  EXPECT_EQ(fields, 1);
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
}

// An environment another module asked for stays that module's, whichever way the editor goes:
// BCLOSE, UNDO of the entry, or a BEDIT whose begin fails. The request answers the same object
// for the same document, what was set through its record holds for the next edit, and the record
// keeps the module loaded until the document closes.
TEST_F(EditLeave, AnEnvironmentAnotherModuleHoldsOutlivesTheEdit) {
  KyAeEnvironment* env = environmentOf(doc());
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(moduleDisplayOp(kKyAeTestSuppressPalette, L"X"), 1);
  struct Way {
    const char* name;
    const wchar_t* leave;  // typed after the edit began; null: the begin itself fails
  };
  const Way ways[] = {
      {"BCLOSE", L"BCLOSE\n"}, {"undo of the entry", L"U\n"}, {"failed begin", nullptr}};
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    if (w.leave) {
      ASSERT_EQ(beginEdit(L"X"), 1);
      EXPECT_FALSE(KySiblings::authorPaletteShown()) << "the palette is no longer suppressed";
      type(w.leave);
    } else {
      kydbHostFailAt(KyDbHostStep::kElementEntityMgr, 1);
      EXPECT_EQ(beginEdit(L"X"), 0);
      kydbHostDisarmFaults();
    }
    ASSERT_FALSE(inEditor());
    EXPECT_EQ(env->document(), doc());
    EXPECT_EQ(environmentOf(doc()), env);
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
  }
  EXPECT_FALSE(kyrxUnloadModule(kModuleName));
}
