// Editing the drawing's own model space loses nothing: every save gives the content new handles,
// and the drawing's references to it (a group's members, extended-data handles inside and
// outside model space, a dictionary entry) follow the content into the drawing and its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "edit_test_support.h"
#include "ky/kydbgroup.h"

namespace {

constexpr wchar_t kApp[] = L"APP1";
constexpr wchar_t kEntryKey[] = L"ZREF";
constexpr wchar_t kOwnEntryKey[] = L"ZREFOWN";
constexpr wchar_t kGroupName[] = L"PAIR";
constexpr wchar_t kAddCircle[] = L"CIRCLE\n40,40\n1\n";

// A step typed while editing; one starting with '!' saves the drawing's own content, and
// "@SAVEAS" writes the drawing to the case's file in the middle of the edit.
struct ModelSpaceCase {
  const char* name;
  std::vector<std::wstring> steps;
};

void PrintTo(const ModelSpaceCase& c, std::ostream* os) {
  *os << c.name;
}

class ModelSpaceEdit : public EditFixture, public ::testing::WithParamInterface<ModelSpaceCase> {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    const KyDbObjectId ms = db()->modelSpaceId();
    const KyDbObjectId c1 = kytest::addCircle(ms, {20, 0, 0}, 1);
    const KyDbObjectId c2 = kytest::addCircle(ms, {25, 0, 0}, 2);
    KyDbObjectIdArray pair;
    pair.append(c1);
    pair.append(c2);
    ASSERT_EQ(kydbAddGroup(db(), kGroupName, pair), Zelv::eOk);
    // A model-space entity that names another, and one outside model space that names it.
    const KyDbObjectId namer = kytest::addLine(ms, {20, 5, 0}, {21, 5, 0});
    kytest::setXData(namer, {{1001, kApp}, {1005, c1.handle().toString()}});
    const KyDbObjectId outside = kytest::addLine(db()->paperSpaceId(), {0, 9, 0}, {1, 9, 0});
    kytest::setXData(outside, {{1001, kApp}, {1005, namer.handle().toString()}});
    // Entries of the named-object dictionary: one names an entity, the other an entry of model
    // space's own dictionary, which the edit only copies.
    addNamingEntry(kEntryKey, c2);
    addNamingEntry(kOwnEntryKey, kytest::addExtensionEntry(ms, L"OWN"));
  }
  // An xrecord under the key of the named-object dictionary that names the object by handle.
  void addNamingEntry(const wchar_t* key, KyDbObjectId target) {
    auto* entry = new KyDbXrecord;
    KyResBuf* groups = kytest::chain({{330, target.handle().toString()}});
    const Zelv::ErrorStatus set = entry->setFromRbChain(groups);
    kyutRelRb(groups);
    KyDbObjectPointer<KyDbDictionary> nod(db()->namedObjectsDictionaryId(), KyDb::kForWrite);
    KyDbObjectId id;
    if (set != Zelv::eOk || nod.openStatus() != Zelv::eOk ||
        nod->setAt(key, entry, id) != Zelv::eOk) {
      delete entry;
      ADD_FAILURE() << "the entry was not made";
      return;
    }
    entry->close();
  }

  // What each reference of the drawing names: the entity's digest when it is live in model
  // space, otherwise why not.
  static std::wstring named(KyDbDatabase* d, KyDbObjectId id) {
    if (id.isNull() || !id.isValid()) return L"<nothing>";
    if (id.isErased()) return L"<erased>";
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk) return L"<no entity>";
    if (ent->ownerId() != d->modelSpaceId()) return L"<outside model space>";
    return kytest::hostDigest(id);
  }
  static KyDbObjectId byHandleText(KyDbDatabase* d, const std::wstring& text) {
    KyDbObjectId id;
    if (text.empty() || d->getKyDbObjectId(id, false, KyDbHandle(text.c_str())) != Zelv::eOk)
      return {};
    return id;
  }
  static std::wstring xdataHandle(KyDbObjectId holder) {
    for (const std::wstring& g : xdataOf(holder, kApp))
      if (g.rfind(L"1005:", 0) == 0) return g.substr(5);
    return L"";
  }
  // The references of a drawing, found by what holds them (the paper-space line by its place).
  static std::vector<std::wstring> references(KyDbDatabase* d) {
    std::vector<std::wstring> out;
    KyDbObjectId groupDict, group;
    if (kydbGetGroupDictionary(d, groupDict, false) == Zelv::eOk) {
      KyDbObjectPointer<KyDbDictionary> dict(groupDict, KyDb::kForRead);
      if (dict.openStatus() == Zelv::eOk) dict->getAt(kGroupName, group);
    }
    KyDbObjectPointer<KyDbEntityGroup> g(group, KyDb::kForRead);
    std::vector<std::wstring> members;
    if (g.openStatus() == Zelv::eOk)
      for (const KyDbObjectId& m : g->allEntityIds(true)) members.push_back(named(d, m));
    g.close();
    std::sort(members.begin(), members.end());
    out.push_back(L"group " + std::to_wstring(members.size()));
    for (const std::wstring& m : members) out.push_back(L"  member " + m);

    KyDbObjectId outside;
    for (const KyDbObjectId& id : kytest::entitiesOf(d->paperSpaceId()))
      if (!xdataHandle(id).empty()) outside = id;
    const KyDbObjectId namer = byHandleText(d, xdataHandle(outside));
    out.push_back(L"paper space names " + named(d, namer));
    out.push_back(L"which names " + named(d, byHandleText(d, xdataHandle(namer))));

    out.push_back(L"entry names " + named(d, entryTarget(d, kEntryKey)));
    const KyDbObjectId own = entryTarget(d, kOwnEntryKey);
    std::wstring ownKey = own.isNull()     ? L"<nothing>"
                          : own.isErased() ? L"<erased>"
                                           : L"<elsewhere>";
    for (const auto& [key, id] : kytest::extensionEntries(d->modelSpaceId()))
      if (id == own && !own.isErased()) ownKey = L"model space's entry " + key;
    out.push_back(L"second entry names " + ownKey);
    return out;
  }
  // What the xrecord under the key of the named-object dictionary names by handle.
  static KyDbObjectId entryTarget(KyDbDatabase* d, const wchar_t* key) {
    KyDbObjectId entry;
    {
      KyDbObjectPointer<KyDbDictionary> nod(d->namedObjectsDictionaryId(), KyDb::kForRead);
      if (nod.openStatus() == Zelv::eOk) nod->getAt(key, entry);
    }
    std::wstring handle;
    KyDbObjectPointer<KyDbXrecord> x(entry, KyDb::kForRead);
    if (x.openStatus() == Zelv::eOk)
      for (const KyDbGroup& gr : x->groups())
        if (gr.kind == KyDbGroup::kHandle) handle = gr.s;
    return byHandleText(d, handle);
  }
  // Types the case's steps in the editor; the drawing saved in its middle goes to `during`.
  void runSteps(const std::filesystem::path& during) {
    for (const std::wstring& step : GetParam().steps) {
      SCOPED_TRACE(kytest::narrow(step));
      if (step == L"@SAVEAS") {
        invariant()->expectOwnContentChange();
        type(L"SAVEAS\n" + during.wstring() + L"\n");
      } else if (step == L"@FAILEDSAVEAS") {
        // A name too long for the file system: the commit is made and the write fails.
        type(L"SAVEAS\n" + scratch().file(std::string(300, 'n') + ".dwg").wstring() + L"\n");
      } else if (step[0] == L'!') {
        invariant()->expectOwnContentChange();
        type(step.substr(1));
      } else {
        type(step);
      }
    }
  }
  // The references as a fresh host reads them from the file.
  std::vector<std::wstring> referencesInFile(const std::filesystem::path& file) {
    restartHost();
    if (!loadModule()) return {L"<module not loaded>"};
    if (!openDrawing(file.wstring())) return {L"<file not opened>"};
    return references(db());
  }
};

TEST_P(ModelSpaceEdit, EveryReferenceNamesTheLiveContentInTheDrawingAndItsFile) {
  const std::vector<std::wstring> expected = references(db());
  ASSERT_EQ(expected[0], L"group 2");
  ASSERT_EQ(expected.back(), L"second entry names model space's entry OWN");
  const std::filesystem::path during = scratch().file("during.dwg");
  const std::filesystem::path after = scratch().file("after.dwg");

  ASSERT_EQ(beginEdit(L"*Model_Space"), 1);
  runSteps(during);
  ASSERT_FALSE(inEditor()) << kytest::narrow(transcript());
  // Every answer went to the question it was typed for.
  EXPECT_EQ(transcript().find(L"Unknown command"), std::wstring::npos)
      << kytest::narrow(transcript());
  EXPECT_EQ(references(db()), expected);
  type(L"SAVEAS\n" + after.wstring() + L"\n");
  ASSERT_TRUE(std::filesystem::exists(after));

  const std::vector<std::wstring>& steps = GetParam().steps;
  const bool savedDuring = std::find(steps.begin(), steps.end(), L"@SAVEAS") != steps.end();
  ASSERT_EQ(std::filesystem::exists(during), savedDuring);
  EXPECT_EQ(referencesInFile(after), expected);
  if (savedDuring) {
    SCOPED_TRACE("the drawing saved during the edit");
    EXPECT_EQ(referencesInFile(during), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelSpaceEdit,
    ::testing::Values(
        ModelSpaceCase{"Discard", {kAddCircle, L"BCLOSE\n_Discard\n"}},
        ModelSpaceCase{"BSaveThenClose", {kAddCircle, L"!BSAVE\n", L"BCLOSE\n"}},
        ModelSpaceCase{"SaveOnClose", {kAddCircle, L"!BCLOSE\n_Save\n"}},
        ModelSpaceCase{"TwoSaves",
                       {kAddCircle, L"!BSAVE\n", L"CIRCLE\n50,50\n1\n", L"!BSAVE\n", L"BCLOSE\n"}},
        ModelSpaceCase{"SaveUndone", {kAddCircle, L"!BSAVE\n", L"!U\n", L"!BCLOSE\n_Save\n"}},
        // The undone save's references must name the drawing's content again, not its copies.
        ModelSpaceCase{"SaveUndoneThenDiscarded",
                       {kAddCircle, L"!BSAVE\n", L"!U\n", L"BCLOSE\n_Discard\n"}},
        ModelSpaceCase{"SecondSaveUndone",
                       {kAddCircle, L"!BSAVE\n", L"CIRCLE\n50,50\n1\n", L"!BSAVE\n", L"!U\n",
                        L"!BCLOSE\n_Save\n"}},
        ModelSpaceCase{"DrawingSavedDuringTheEdit",
                       {kAddCircle, L"@SAVEAS", L"CIRCLE\n50,50\n1\n", L"!BSAVE\n", L"BCLOSE\n"}},
        ModelSpaceCase{"DrawingSavedThenDiscarded",
                       {kAddCircle, L"@SAVEAS", L"CIRCLE\n50,50\n1\n", L"BCLOSE\n_Discard\n"}},
        // A drawing save that wrote nothing carries no reference: they name the drawing's own.
        ModelSpaceCase{"FailedDrawingSaveThenDiscarded",
                       {kAddCircle, L"@FAILEDSAVEAS", L"BCLOSE\n_Discard\n"}},
        ModelSpaceCase{"FailedDrawingSaveThenSaved",
                       {kAddCircle, L"@FAILEDSAVEAS", L"!BCLOSE\n_Save\n"}}),
    [](const ::testing::TestParamInfo<ModelSpaceCase>& i) { return std::string(i.param.name); });

}  // namespace
