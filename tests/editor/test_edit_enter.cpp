// Entering the editor: where the drawing's content goes, what model space receives from the
// block, the marker that names the stash, and what a failed entry leaves behind.
#include <gtest/gtest.h>

#include "ky/kydbclone.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kydbfault.h"

#include "edit_test_support.h"

using EditEnter = EditFixture;

TEST_F(EditEnter, TheDrawingMovesIntoOneStashAndTheBlockIsClonedIntoModelSpace) {
  kytest::addExtensionEntry(x_, L"MYKEY");
  const std::vector<std::wstring> blockBefore = contentOf(x_);
  ASSERT_EQ(beginEdit(L"X"), 1);
  const KyAeTestEditFacts f = facts();
  EXPECT_TRUE(f.editing);
  EXPECT_EQ(f.block, x_);
  EXPECT_FALSE(f.blockCreated);
  EXPECT_TRUE(f.graphCreated);
  // One live anonymous record: the stash, owning the drawing's very entities.
  EXPECT_EQ(liveAnonymous(), std::vector<KyDbObjectId>{f.stash});
  EXPECT_EQ(kytest::entitiesOf(f.stash), drawing_);
  // Model space holds copies of X's content, none of them X's own objects.
  EXPECT_EQ(contentOf(db()->modelSpaceId()), blockBefore);
  for (const KyDbObjectId& id : kytest::entitiesOf(db()->modelSpaceId()))
    for (const KyDbObjectId& own : kytest::entitiesOf(x_)) EXPECT_NE(id, own);
  EXPECT_EQ(contentOf(x_), blockBefore);
  EXPECT_EQ(f.cumulativePairs, 3);  // two lines and the dictionary entry
  // The record data of X came along; the marker names the stash by its handle.
  EXPECT_EQ(comments(db()->modelSpaceId()), L"X-desc");
  EXPECT_EQ(xdataOf(db()->modelSpaceId(), L"APP1"), std::vector<std::wstring>{L"1000:x-data"});
  KyDbHandle stashHandle;
  {
    KyDbObjectPointer<KyDbObject> stash(f.stash, KyDb::kForRead);
    stashHandle = stash->getDbHandle();
  }
  EXPECT_EQ(xdataOf(db()->modelSpaceId(), L"KYAUTHENVIRON"),
            std::vector<std::wstring>{L"1005:" + stashHandle.toString()});
  // A copy of MYKEY and the edit's graph, nothing else.
  const auto dict = kytest::extensionEntries(db()->modelSpaceId());
  EXPECT_EQ(keysOf(db()->modelSpaceId()),
            (std::set<std::wstring>{L"MYKEY", L"ZELV_ENHANCEDBLOCK"}));
  for (const auto& [key, id] : dict) {
    if (key == L"ZELV_ENHANCEDBLOCK") {
      EXPECT_EQ(id, f.graph);
    }
    for (const auto& [k, own] : kytest::extensionEntries(x_)) EXPECT_NE(id, own);
  }
  EXPECT_EQ(kyedGetBlockEditMode() & 4, 0);
}

// The block's graph comes across as a clone of its own (through the host's clone reactor); the
// other editor keys are not copied at all, whatever their case.
TEST_F(EditEnter, TheEditorsOwnDictionaryKeysAreNotCopiedWhateverTheirCase) {
  KyDbObjectId blockGraph;
  ASSERT_EQ(KyDbEvalGraph::createGraph(x_, KyDbEvalGraph::kEnhancedBlockKey, &blockGraph),
            Zelv::eOk);
  for (const wchar_t* key : {L"zelv_ASSOCNETWORK", L"kydbdynamicblockroundtrippurgepreventer",
                             L"KyDbBlockTableRecordData", L"Zelv_SortEnts", L"MYKEY", L"Other"})
    kytest::addExtensionEntry(x_, key);
  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_EQ(keysOf(db()->modelSpaceId()),
            (std::set<std::wstring>{L"MYKEY", L"Other", L"ZELV_ENHANCEDBLOCK"}));
  const KyAeTestEditFacts f = facts();
  EXPECT_FALSE(f.graphCreated);
  EXPECT_NE(f.graph, blockGraph);
  EXPECT_FALSE(blockGraph.isErased());
}

TEST_F(EditEnter, ABlockWithoutDictionaryEntersWithOnlyTheGraph) {
  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_EQ(keysOf(db()->modelSpaceId()), std::set<std::wstring>{L"ZELV_ENHANCEDBLOCK"});
}

TEST_F(EditEnter, ModelSpaceOwnEntriesWaitInTheStashAndComeBackOnLeaving) {
  const KyDbObjectId own = kytest::addExtensionEntry(db()->modelSpaceId(), L"MYKEY");
  kytest::addExtensionEntry(x_, L"MYKEY");
  ASSERT_EQ(beginEdit(L"X"), 1);
  const KyAeTestEditFacts f = facts();
  KyDbObjectId copy;
  for (const auto& [key, id] : kytest::extensionEntries(db()->modelSpaceId()))
    if (key == L"MYKEY") copy = id;
  EXPECT_FALSE(copy.isNull());
  EXPECT_NE(copy, own);
  EXPECT_FALSE(own.isErased());
  ASSERT_EQ(endEdit(false), 1);
  const auto after = kytest::extensionEntries(db()->modelSpaceId());
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].first, L"MYKEY");
  EXPECT_EQ(after[0].second, own);
  EXPECT_TRUE(copy.isEffectivelyErased());
  EXPECT_TRUE(f.stash.isErased());
}

TEST_F(EditEnter, ClonesOnALockedLayerAreOpenedAndTheLayerIsLockedAgain) {
  kytest::addLine(x_, {7, 7, 0}, {8, 7, 0}, L"B");
  ASSERT_EQ(beginEdit(L"X"), 1);
  EXPECT_EQ(kydbHostOpenObjectCount(), 0);
  KyDbObjectPointer<KyDbLayerTableRecord> layer(layerB_, KyDb::kForRead);
  ASSERT_EQ(layer.openStatus(), Zelv::eOk);
  EXPECT_TRUE(layer->isLocked());
  EXPECT_EQ(contentOf(db()->modelSpaceId()).size(), 3u);
}

// The stash holds the drawing's own content here too, so the marker names it from the start.
TEST_F(EditEnter, TheDrawingsOwnSpaceIsEditedUnderOneSpellingWithAMarkerNamingItsStash) {
  for (const wchar_t* typed : {L"*Model_Space", L"*MODEL_space"}) {
    SCOPED_TRACE(testing::Message() << "typed " << std::string(typed, typed + wcslen(typed)));
    const std::vector<std::wstring> own = contentOf(db()->modelSpaceId());
    ASSERT_EQ(beginEdit(typed), 1);
    const KyAeTestEditFacts f = facts();
    EXPECT_EQ(f.block, db()->modelSpaceId());
    EXPECT_EQ(kytest::entitiesOf(f.stash), drawing_);
    EXPECT_EQ(contentOf(db()->modelSpaceId()), own);
    EXPECT_EQ(kytest::markerTarget(db()->modelSpaceId()), f.stash);
    ASSERT_EQ(endEdit(false), 1);
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
    EXPECT_TRUE(kytest::markerTarget(db()->modelSpaceId()).isNull());
  }
}

TEST_F(EditEnter, ANewNameMakesTheBlockThroughTheBlockDialogs) {
  ASSERT_EQ(beginEdit(L"NEW"), 1);
  const KyAeTestEditFacts f = facts();
  EXPECT_TRUE(f.blockCreated);
  EXPECT_EQ(f.block, kytest::blockNamed(db(), L"NEW"));
  EXPECT_TRUE(kytest::entitiesOf(db()->modelSpaceId()).empty());
  // Leaving without a save takes the block made for the edit away again.
  ASSERT_EQ(endEdit(false), 1);
  EXPECT_TRUE(kytest::blockNamed(db(), L"NEW").isNull());
  EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
}

TEST_F(EditEnter, RefusedNamesChangeNothing) {
  for (const wchar_t* name : {L"", static_cast<const wchar_t*>(nullptr)}) {
    EXPECT_EQ(beginEdit(name), 0);
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
    EXPECT_TRUE(liveAnonymous().empty());
  }
}

// A clone that fails once, at each object in turn: the entry answers 0 and the drawing is as it
// was, its own content in model space, no stash left and no marker.
TEST_F(EditEnter, AFailedCloneRollsTheDrawingBack) {
  kytest::addExtensionEntry(x_, L"MYKEY");
  const KyDbObjectId ownEntry = kytest::addExtensionEntry(db()->modelSpaceId(), L"OWN");
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    kydbHostFailCloneAt(n);
    EXPECT_EQ(beginEdit(L"X"), 0);
    kydbHostFailCloneAt(0);
    EXPECT_EQ(kytest::entitiesOf(db()->modelSpaceId()), drawing_);
    EXPECT_TRUE(liveAnonymous().empty());
    EXPECT_TRUE(xdataOf(db()->modelSpaceId(), L"KYAUTHENVIRON").empty());
    EXPECT_EQ(keysOf(db()->modelSpaceId()), std::set<std::wstring>{L"OWN"});
    EXPECT_FALSE(ownEntry.isErased());
    EXPECT_EQ(extents().second.x, 10.0);
    EXPECT_EQ(kydbHostOpenObjectCount(), 0);
  }
  EXPECT_EQ(beginEdit(L"X"), 1);
}
