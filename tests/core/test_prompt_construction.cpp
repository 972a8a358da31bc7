// BCONSTRUCTION's object selection: keywords typed during it, element entities skipped, locked
// layers counted, and the host's keyword callback put back whatever way the selection ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyedctl.h"

#include "editor/frame/KyAeModule.h"
#include "editor/prompt/KyAePmtBConstruction.h"
#include "prompt_test_support.h"

using namespace KyAeRes;

namespace {

// Fills in step and isDone with the least they can answer. The tests call selectObjects themselves
// and do not run the prompt through its steps.
class ConstructionPrompt : public KyAePmtBConstruction {
 protected:
  int step() override { return KyRt::kNorm; }
  bool isDone() override { return doneAfter(1); }
};

// What it returns does not matter to the tests. Its address does, as they compare it with the
// installed callback to see that the selection put it back.
KyResBuf* hostCallback(const wchar_t*) {
  return nullptr;
}

// Notes whether the entity was lit each time it was closed, so that a highlight put out again
// before the selection returns is still seen.
class HighlightWatch : public KyDbObjectReactor {
 public:
  void objectClosed(KyDbObjectId id) override {
    if (looking_) return;  // the look's own close
    // Opening the entity to look at it ends in another close, which calls this method again. The
    // flag must stay set until the inner block has ended and the pointer has closed the entity, or
    // the calls would never stop.
    looking_ = true;
    {
      KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
      if (ent.openStatus() == Zelv::eOk) lit.push_back(kydbHostIsHighlighted(ent.object()));
    }
    looking_ = false;
  }
  std::vector<bool> lit;

 private:
  bool looking_ = false;
};

}  // namespace

class PromptConstruction : public PromptSession {
 protected:
  void SetUp() override {
    PromptSession::SetUp();
    kyedSSSetKeywordCallback(&hostCallback);
    layer_ = addLayer(L"Fixed");
    line_ = append(new KyDbLine(KyGePoint3d(0, 0, 0), KyGePoint3d(1, 1, 0)), nullptr);
    fixed_ = append(new KyDbLine(KyGePoint3d(0, 0, 0), KyGePoint3d(2, 2, 0)), L"Fixed");
    element_ = append(new KyDbBlockElementEntity, nullptr);
  }
  void TearDown() override {
    // The callback is set for the whole host, so it is taken out here and does not reach the tests
    // that follow.
    kyedSSSetKeywordCallback(nullptr);
    PromptSession::TearDown();
  }
  KyDbObjectId addLayer(const wchar_t* name) {
    KyDbLayerTable* t = nullptr;
    EXPECT_EQ(db()->getSymbolTable(t, KyDb::kForWrite), Zelv::eOk);
    auto* rec = new KyDbLayerTableRecord;
    rec->setName(name);
    rec->setIsLocked(true);
    KyDbObjectId id;
    EXPECT_EQ(t->add(id, rec), Zelv::eOk);
    // Once added, the record belongs to the table, so it is closed here and not deleted.
    rec->close();
    t->close();
    return id;
  }
  KyDbObjectId append(KyDbEntity* e, const wchar_t* layer) {
    KyDbBlockTableRecord* ms = nullptr;
    EXPECT_EQ(kydbOpenObject(ms, db()->modelSpaceId(), KyDb::kForWrite), Zelv::eOk);
    KyDbObjectId id;
    EXPECT_EQ(ms->appendKyDbEntity(id, e), Zelv::eOk);
    if (layer) {
      // The layer is set by name after the entity has joined the database that holds that layer,
      // and while the entity is still open for writing.
      EXPECT_EQ(e->setLayer(layer), Zelv::eOk);
    }
    e->close();
    ms->close();
    return id;
  }
  static std::wstring pick(KyDbObjectId id) { return L"#" + id.handle().toString(); }
  // The message as the prompt should print it, with the count filled in. Leading line breaks are
  // cut off so that it can be found anywhere in the output. The text must hold something besides
  // line breaks, as substr would throw otherwise.
  std::wstring counted(unsigned id, int n) const {
    CString s;
    s.Format(res(id).c_str(), n);
    std::wstring t(s);
    return t.substr(t.find_first_not_of(L'\n'));
  }
  std::wstring select(const std::wstring& answers) {
    return runPrompt([&] { status_ = prompt_.selectObjects(keyword_); }, answers);
  }

  ConstructionPrompt prompt_;
  CString keyword_;
  int status_ = 0;
  KyDbObjectId layer_, line_, fixed_, element_;
};

TEST_F(PromptConstruction, AKeywordDuringTheSelectionIsHandedToThePrompt) {
  for (const wchar_t* typed : {L"show\n", L"H\n", L"_Show\n"}) {
    // Emptied for each row, since a keyword left from the row before could pass for this one's
    // result.
    keyword_ = L"";
    select(typed);
    EXPECT_EQ(status_, KyRt::kKeyword) << kyutToUtf8(typed);
    EXPECT_EQ(std::wstring(keyword_), typed[0] == L'H' ? L"Hide" : L"Show");
    EXPECT_TRUE(kyAeConstructionKeyword().IsEmpty());
    EXPECT_EQ(kyedSSGetKeywordCallback(), &hostCallback);
  }
}

TEST_F(PromptConstruction, ElementEntitiesAreSkippedSilentlyAndTheSelectionAskedAgain) {
  HighlightWatch watch;
  {
    KyDbObjectPointer<KyDbLine> l(line_, KyDb::kForRead);
    ASSERT_EQ(l.openStatus(), Zelv::eOk);
    l->addReactor(&watch);
  }
  // Closing the line after the reactor was attached may already have added an entry, so the list
  // is emptied to keep only closes made during the selection.
  watch.lit.clear();
  const std::wstring out =
      select(pick(element_) + L"\n\n" + pick(line_) + L"\n" + pick(element_) + L"\n\n");
  {
    KyDbObjectPointer<KyDbLine> l(line_, KyDb::kForRead);
    ASSERT_EQ(l.openStatus(), Zelv::eOk);
    // The watch is a local object, so it is detached before the checks that could leave the test
    // early while the line still points to it.
    l->removeReactor(&watch);
  }
  // Taken, the line was lit at one of the prompt's closes and put out by the last.
  EXPECT_NE(std::find(watch.lit.begin(), watch.lit.end(), true), watch.lit.end());
  ASSERT_FALSE(watch.lit.empty());
  EXPECT_FALSE(watch.lit.back());
  ASSERT_EQ(status_, KyRt::kNorm) << kyutToUtf8(out);
  ASSERT_EQ(prompt_.objects().length(), 1);
  EXPECT_EQ(prompt_.objects()[0], line_);
  EXPECT_NE(out.find(counted(kStrConstructionFound, 0)), std::wstring::npos) << kyutToUtf8(out);
  EXPECT_NE(out.find(counted(kStrConstructionFound, 1)), std::wstring::npos);
  KyDbObjectPointer<KyDbLine> l(line_, KyDb::kForRead);
  ASSERT_EQ(l.openStatus(), Zelv::eOk);
  EXPECT_FALSE(kydbHostIsHighlighted(l.object()));
  EXPECT_EQ(kyedSSGetKeywordCallback(), &hostCallback);
}

TEST_F(PromptConstruction, EntitiesOnLockedLayersAreCountedAndNotTaken) {
  const std::wstring out = select(pick(fixed_) + L"\n\n");
  ASSERT_EQ(status_, KyRt::kNorm) << kyutToUtf8(out);
  // The entity counts as found and as locked but is not handed over. The selection still ends with
  // kNorm, so a caller must be ready for an empty list.
  EXPECT_EQ(prompt_.objects().length(), 0);
  EXPECT_NE(out.find(counted(kStrConstructionFound, 1)), std::wstring::npos) << kyutToUtf8(out);
  EXPECT_NE(out.find(counted(kStrConstructionLocked, 1)), std::wstring::npos) << kyutToUtf8(out);
  EXPECT_EQ(out.find(counted(kStrConstructionDuplicates, 1)), std::wstring::npos);
}

TEST_F(PromptConstruction, EnterWithNothingAndCancelEndTheSelection) {
  select(L"\n");
  EXPECT_EQ(status_, KyRt::kNone);
  EXPECT_EQ(kyedSSGetKeywordCallback(), &hostCallback);
  select(pick(line_) + L"\n^C\n");
  EXPECT_EQ(status_, KyRt::kCancel);
  // The line had been picked before the cancel, so this shows that a cancelled selection hands
  // over nothing of what was gathered.
  EXPECT_EQ(prompt_.objects().length(), 0);
  EXPECT_EQ(kyedSSGetKeywordCallback(), &hostCallback);
  // Selection sets are a host resource that has to be released, and none may stay open even after
  // a cancel.
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}

// The host's selection set holds each entity once, so an entity picked twice is reported as a
// duplicate by the host and taken once, with no duplicate count of the prompt's own.
TEST_F(PromptConstruction, AnEntityPickedTwiceIsTakenOnce) {
  const std::wstring out = select(pick(line_) + L"\n" + pick(line_) + L"\n\n");
  ASSERT_EQ(status_, KyRt::kNorm) << kyutToUtf8(out);
  ASSERT_EQ(prompt_.objects().length(), 1);
  EXPECT_EQ(prompt_.objects()[0], line_);
  EXPECT_NE(out.find(L"1 found (1 duplicate)"), std::wstring::npos) << kyutToUtf8(out);
  EXPECT_NE(out.find(counted(kStrConstructionFound, 1)), std::wstring::npos) << kyutToUtf8(out);
  EXPECT_EQ(out.find(counted(kStrConstructionDuplicates, 1)), std::wstring::npos);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}
