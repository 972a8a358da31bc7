// The digests and the invariant checker themselves, on drawings built and broken by hand: a
// checker that cannot fire proves nothing about the editor.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

#include "host_session.h"
#include "ky/kydbclone.h"
#include "ky/kydbswap.h"
#include "kydigest.h"
#include "kyinvariant.h"
#include "test_road_fixture.h"

namespace {

using kytest::contentDigest;
using kytest::dbDigest;

// Breaks fixture drawings by hand and compares the checker's messages, or the digests, with what
// each change should produce. The table test arms a checker on an intact drawing, applies one
// change, then checks with the editor counted as open or not. The listener test reaches the same
// checks through typed commands, with the session running them itself. The digest tests take a
// digest, change something and take it again, since the checks are worth little if content changes
// go unseen or new ids count as changes.
class RoadInvariant : public HostSession {
 public:
  // Keeps the session's own checks off, as these tests break drawings on purpose. Done in the
  // constructor so that it already holds when HostSession::SetUp runs.
  RoadInvariant() { checkInvariant_ = false; }
  void SetUp() override {
    HostSession::SetUp();
    f_ = road::buildFixture(db());
  }
  // A new anonymous record holding model space's entities (the very objects), model space left
  // with one line of its own.
  KyDbObjectId stashModelSpace() {
    KyDbObjectId stash = kytest::addBlock(db(), L"*U");
    EXPECT_EQ(kydbSwapBlockEntities(db()->modelSpaceId(), stash), Zelv::eOk);
    // The stray line makes model space differ from the content just swapped out, so only the stash
    // can match it.
    kytest::addLine(db()->modelSpaceId(), {7, 7, 0}, {8, 8, 0});
    return stash;
  }
  road::Fixture f_;
};

struct BreakCase {
  const char* name;
  std::function<void(RoadInvariant&)> change;
  bool editorOpen;
  // Empty means the checker must stay silent; otherwise the number of messages must match too.
  std::vector<const char*> violations;  // a part of each expected message, in order
};

TEST_F(RoadInvariant, FiresOnEveryKindOfBrokenDrawingAndOnlyThere) {
  const BreakCase cases[] = {
      {"untouched", [](RoadInvariant&) {}, false, {}},
      {"marked stash holding the drawing's content",
       [](RoadInvariant& t) {
         KyDbObjectId s = t.stashModelSpace();
         road::setMarker(t.db(), s.handle().toString());
       },
       true,
       {}},
      {"marked stash holding something else",
       [](RoadInvariant& t) {
         // Model space still holds its content here. The marker alone makes the checker look in
         // the stash, which has only this line.
         KyDbObjectId s = kytest::addBlock(t.db(), L"*U");
         kytest::addLine(s, {0, 0, 0}, {1, 0, 0});
         road::setMarker(t.db(), s.handle().toString());
       },
       true,
       {"does not hold the drawing's own content"}},
      {"marker naming nothing",
       [](RoadInvariant& t) { road::setMarker(t.db(), L"FFFFFF"); },
       false,
       {"names nothing"}},
      {"marker naming an erased stash",
       [](RoadInvariant& t) {
         KyDbObjectId s = t.stashModelSpace();
         road::setMarker(t.db(), s.handle().toString());
         // Entities go before their record, so that none stays live in an erased record, which is
         // a violation of its own. Model space has lost its content too, yet only the marker's
         // message is expected.
         for (const KyDbObjectId& e : kytest::identity(s).ids) kytest::erase(e);
         kytest::erase(s);
       },
       false,
       {"names an erased record"}},
      {"marker naming a named block",
       [](RoadInvariant& t) { road::setMarker(t.db(), t.f_.x.handle().toString()); },
       false,
       {"names no anonymous block record"}},
      {"marker naming an entity",
       [](RoadInvariant& t) { road::setMarker(t.db(), t.f_.line0.handle().toString()); },
       false,
       {"names no anonymous block record"}},
      {"content stranded in an unmarked stash, editor not shown",
       [](RoadInvariant& t) { t.stashModelSpace(); },
       false,
       {"model space does not hold", "added besides the stash"}},
      {"unmarked stash holding the content while the editor shows",
       [](RoadInvariant& t) { t.stashModelSpace(); },
       true,
       {}},
      {"unmarked stash holding something else while the editor shows",
       [](RoadInvariant& t) {
         // With line0 gone, neither model space nor the new record holds the armed content. The
         // extra record itself is not reported, unlike one beside a marked stash.
         kytest::erase(t.f_.line0);
         kytest::addLine(kytest::addBlock(t.db(), L"*U"), {0, 0, 0}, {1, 0, 0});
       },
       true,
       {"model space does not hold"}},
      {"model space emptied",
       [](RoadInvariant& t) { kytest::erase(t.f_.line0); },
       false,
       {"model space does not hold"}},
      {"a second anonymous record beside the marked stash",
       [](RoadInvariant& t) {
         KyDbObjectId s = t.stashModelSpace();
         road::setMarker(t.db(), s.handle().toString());
         kytest::addBlock(t.db(), L"*U");
       },
       true,
       {"added besides the stash"}},
      {"a live entity in an erased record",
       [](RoadInvariant& t) {
         // The id is read before the erase, and the temporary pointer closes the record at the end
         // of this statement, so it can be erased next.
         KyDbObjectId circle =
             KyDbObjectPointer<KyDbBlockTableRecord>(t.f_.z, KyDb::kForRead)->entityIds().front();
         kytest::erase(t.f_.z);
         // Passing false brings the circle back while its owner stays erased.
         kytest::erase(circle, false);
       },
       false,
       {"owned by the erased record"}},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    restartHost();
    // The ids in f_ belong to the previous host's drawing, so the fixture is rebuilt before a case
    // uses them.
    f_ = road::buildFixture(db());
    kytest::InvariantChecker checker;
    // Arming comes before the change, so the intact drawing is what the check compares with.
    checker.arm(db());
    c.change(*this);
    std::vector<std::string> v = checker.check(c.editorOpen);
    std::string all;
    for (const std::string& m : v) all += m + "\n";
    // Stops on a count mismatch, because the loop below indexes the expected list by the position
    // of the actual message.
    ASSERT_EQ(v.size(), c.violations.size()) << all;
    for (size_t i = 0; i < v.size(); ++i)
      EXPECT_NE(v[i].find(c.violations[i]), std::string::npos) << v[i];
  }
}

// A command that strands the drawing's content the way a failed entry would.
void strandingCommand() {
  KyDbDatabase* d = kyDocManagerPtr()->curDocument()->database();
  KyDbObjectId stash = kytest::addBlock(d, L"*U");
  // No marker is set and no editor opens, so this matches the stranded case of the table above.
  kydbSwapBlockEntities(d->modelSpaceId(), stash);
}

void harmlessCommand() {
  kytest::addLine(kyDocManagerPtr()->curDocument()->database()->modelSpaceId(), {1, 2, 0},
                  {3, 4, 0});
}

// Leaves checkInvariant_ as the session sets it, so typed commands are checked.
class RoadInvariantListener : public HostSession {};

TEST_F(RoadInvariantListener, FailsTheTestWhenAnEditorCommandStrandsTheContent) {
  road::buildFixture(db());
  // Registered under the name BEDIT so that the session treats it as an editor command; DRAWONE
  // also changes content but must not fail.
  ASSERT_EQ(kyedRegCmds()->addCommand(L"ROADTEST", L"BEDIT", L"BEDIT", 0, strandingCommand), 0);
  ASSERT_EQ(kyedRegCmds()->addCommand(L"ROADTEST", L"DRAWONE", L"DRAWONE", 0, harmlessCommand), 0);
  // An ordinary command changes the drawing's own content freely.
  type(L"DRAWONE\n");
  EXPECT_EQ(invariant()->checksRun(), 1);
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // Typed inside the reporter's scope, so the expected failures land in the array instead of
    // failing this test.
    type(L"BEDIT\n");
  }
  ASSERT_EQ(failures.size(), 2);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message())
                .find("after BEDIT: model space does not hold"),
            std::string::npos);
  EXPECT_NE(std::string(failures.GetTestPartResult(1).message()).find("added besides the stash"),
            std::string::npos);
  kyedRegCmds()->removeGroup(L"ROADTEST");
}

TEST_F(RoadInvariant, DigestsIgnoreIdsButNotContent) {
  KyDbObjectId ms = db()->modelSpaceId();
  std::wstring before = dbDigest(db());
  std::vector<std::wstring> content = contentDigest(ms);
  ASSERT_EQ(content.size(), 4u);
  // The same content under new ids: the content digest and the drawing digest stay.
  KyDbObjectId copy = kytest::addBlock(db(), L"*U");
  KyDbObjectIdArray ids;
  for (const KyDbObjectId& id : kytest::identity(ms).ids) ids.append(id);
  KyDbIdMapping map;
  ASSERT_EQ(db()->deepCloneObjects(ids, copy, map), Zelv::eOk);
  EXPECT_EQ(contentDigest(copy), content);
  // Equal content but different ids, which shows that the copy really consists of new objects.
  EXPECT_NE(kytest::identity(copy), kytest::identity(ms));
  // Anonymous content counts in the drawing digest, so the copy must go before the digest can
  // return to its first value.
  kytest::erase(copy);
  EXPECT_EQ(dbDigest(db()), before);

  // Each kind of change shows.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"layer state",
       [&] {
         KyDbLayerTable* lt = nullptr;
         ASSERT_EQ(db()->getSymbolTable(lt, KyDb::kForRead), Zelv::eOk);
         KyDbLayerTableRecord* b = nullptr;
         ASSERT_EQ(lt->getAt(L"B", b, KyDb::kForWrite), Zelv::eOk);
         lt->close();
         b->setIsLocked(false);
         // Closed before the digest is taken, since a record open for write cannot be opened for
         // read.
         b->close();
       }},
      {"extents",
       [&] {
         db()->setHeaderVar(L"EXTMAX", KyHostValue(KyGePoint3d{11, 10, 0}));
       }},
      {"block comments",
       [&] {
         KyDbObjectPointer<KyDbBlockTableRecord>(f_.x, KyDb::kForWrite)->setComments(L"other");
       }},
      {"block xdata", [&] { road::setXString(f_.x, L"APP1", L"changed"); }},
      {"entity colour",
       [&] { KyDbObjectPointer<KyDbEntity>(f_.line0, KyDb::kForWrite)->setColorIndex(1); }},
      {"entity xdata naming another entity",
       [&] { road::setXString(f_.line0, L"APP2", f_.lineA.handle().toString().c_str(), 1005); }},
      {"anonymous content",
       [&] {
         kytest::addLine(kytest::addBlock(db(), L"*U"), {0, 0, 0}, {1, 1, 0});
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // Changes pile up from entry to entry, so each is compared with the digest just before it, not
    // with the first.
    std::wstring was = dbDigest(db());
    change();
    EXPECT_NE(dbDigest(db()), was);
  }
}

TEST_F(RoadInvariant, MarkerIsLeftOutOfDigestsAndHandlesAreReadByContent) {
  std::wstring before = dbDigest(db());
  road::setMarker(db(), L"1234");
  EXPECT_EQ(dbDigest(db()), before);
  // A 1005 handle digests as what it names: two handles to equal content read the same.
  KyDbObjectId other = kytest::addLine(db()->modelSpaceId(), {0, 0, 0}, {10, 0, 0}, L"A");
  road::setXString(f_.line0, L"APP2", f_.lineA.handle().toString().c_str(), 1005);
  std::wstring first = kytest::entityDigest(f_.line0);
  // The stored handle text changes, but both lines have equal content, so the digest must not.
  road::setXString(f_.line0, L"APP2", other.handle().toString().c_str(), 1005);
  EXPECT_EQ(kytest::entityDigest(f_.line0), first);
  // Proves that the xdata is part of the digest; otherwise the equality above would hold even if
  // it were skipped.
  EXPECT_NE(first.find(L"APP2"), std::wstring::npos) << kytest::narrow(first);
}

}  // namespace
