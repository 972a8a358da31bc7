// The undo marker seen from the host: the states an edit records are filed into the drawing's
// undo history only, and UNDO and REDO read them back one by one, the marker replaying each
// pair of previous and current state once per read-back, in replay order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ky/kydbfiler.h"
#include "ky/kydbundo.h"

#include "editor/edit/KyAeEditorObj.h"
#include "module_test_support.h"

namespace {

using Steps = std::vector<std::pair<bool, std::uint16_t>>;  // (modified, state) in order

// The states the next MARKSTATES command records.
Steps gNextSteps;

// The module's answer to recording one editor state; -1 when the control refused.
int record(KyApDocument* doc, bool modified, std::uint16_t state) {
  KyAeTestEditorState io{doc, modified, state};
  return testControl(kKyAeTestRecordEditorState, &io) ? io.result : -1;
}

void markStates() {
  for (const auto& [modified, state] : gNextSteps)
    EXPECT_EQ(record(kyDocManagerPtr()->curDocument(), modified, state), 1);
}

// The module keeps the type information of its classes to itself, so the sanitizer's dynamic
// type check cannot see through the cast; the caller has checked the object's class by name.
__attribute__((no_sanitize("vptr"))) const KyAeEditorObj::IdMap* markerIdMap(
    const KyDbObject* marker) {
  return static_cast<const KyAeEditorObj*>(marker)->idMapping();
}

class UndoMarker : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    ASSERT_TRUE(loadModule());
    ASSERT_NE(moduleEntry<int (*)(int, void*)>("kyAeTestControl"), nullptr);
    ASSERT_NE(environmentOf(doc()), nullptr);  // the document gets its record
    kyedHostAddBuiltin(L"MARKSTATES", &markStates);
  }
  void TearDown() override {
    kyedHostRemoveBuiltin(L"MARKSTATES");
    HostSession::TearDown();
  }

  // One command recording the given states, as an edit's command does.
  void command(const Steps& steps) {
    gNextSteps = steps;
    type(L"MARKSTATES\n");
  }

  KyDbObjectId marker() const {
    for (std::uint64_t h = 1; h < db()->handseed().value(); ++h) {
      KyDbObjectId id;
      if (db()->getKyDbObjectId(id, false, KyDbHandle(h)) != Zelv::eOk) continue;
      if (id.objectClass() && std::wstring(id.objectClass()->name()) == L"KyAeEditorObj") return id;
    }
    return {};
  }

  // The marker's fields as its undo filing gives them.
  std::vector<KyDbFiledValue> filed() const {
    KyDbObject* obj = nullptr;
    KyDbMemoryFiler f(db(), KyDb::kUndoFiler);
    if (kydbOpenKyDbObject(obj, marker(), KyDb::kForRead, true) != Zelv::eOk) return {};
    obj->dwgOutFields(&f);
    obj->close();
    return f.values();
  }
  // The marker's id map as the last read-back left it; null when it has none or does not open.
  bool idMapOf(KyDbObjectId id, bool& hasMap, size_t& pairs, KyDbDatabase*& destination) const {
    KyDbObject* obj = nullptr;
    if (kydbOpenKyDbObject(obj, id, KyDb::kForRead, true) != Zelv::eOk) return false;
    const bool isMarker = std::wstring(obj->isA()->name()) == L"KyAeEditorObj";
    if (isMarker) {
      const KyAeEditorObj::IdMap* map = markerIdMap(obj);
      hasMap = map != nullptr;
      pairs = map ? map->pairs.size() : 0;
      destination = map ? map->destination : nullptr;
    }
    obj->close();
    return isMarker;
  }
  int filedState() const {
    auto v = filed();
    return v.empty() ? -1 : std::get<short>(v.back().v);
  }

  // The replay lines of the marker since an event mark, and its read-back notifications.
  std::vector<std::wstring> replays(size_t from, int* readBacks = nullptr) const {
    const std::wstring prefix = L"undo marker " + marker().handle().toString() + L" ";
    std::vector<std::wstring> v;
    int n = 0;
    for (const std::wstring& e : eventsSince(from)) {
      if (e.rfind(prefix, 0) == 0) v.push_back(e.substr(prefix.size()));
      if (e == L"modifyUndone KyAeEditorObj " + marker().handle().toString()) ++n;
    }
    if (readBacks) *readBacks = n;
    return v;
  }

  std::vector<std::wstring> run(const wchar_t* text, int* readBacks) {
    size_t from = KyHostEventLog::get().mark();
    type(text);
    return replays(from, readBacks);
  }
};

using Lines = std::vector<std::wstring>;

TEST_F(UndoMarker, BeginAndLeaveAreReplayedPerReadBackAcrossUndoAndRedo) {
  command({{false, 1}, {false, 2}});  // begin
  command({{true, 3}, {true, 4}});    // leave
  ASSERT_FALSE(marker().isNull());
  EXPECT_TRUE(marker().isErased());
  EXPECT_EQ(filedState(), 4);

  int readBacks = 0;
  EXPECT_EQ(run(L"U\n", &readBacks), (Lines{L"4->3 reenter", L"3->2 nothing"}));
  EXPECT_EQ(readBacks, 2);
  EXPECT_EQ(filedState(), 2);
  EXPECT_EQ(run(L"U\n", &readBacks), (Lines{L"2->1 leave", L"1->0 nothing"}));
  EXPECT_EQ(readBacks, 2);
  EXPECT_EQ(filedState(), 0);
  EXPECT_TRUE(KyHostEventLog::get().contains(L"commandEnded U"));

  EXPECT_EQ(run(L"REDO\n", &readBacks), (Lines{L"0->1 nothing", L"1->2 reenter"}));
  EXPECT_EQ(readBacks, 2);
  EXPECT_EQ(run(L"MREDO 1\n", &readBacks), (Lines{L"2->3 nothing", L"3->4 leave"}));
  EXPECT_EQ(filedState(), 4);
  EXPECT_TRUE(KyHostEventLog::get().contains(L"commandEnded MREDO"));
  // The marker stayed erased through every replay, and a drawing file never holds it.
  EXPECT_TRUE(marker().isErased());
  std::string text;
  ASSERT_EQ(db()->writeDwgBuffer(text), Zelv::eOk);
  EXPECT_EQ(text.find("KyAeEditorObj"), std::string::npos);
  EXPECT_EQ(text.find("KYAECUSTOBJ"), std::string::npos);
}

TEST_F(UndoMarker, ASaveUndoneOrRedoneResynchronisesTheEdit) {
  command({{false, 1}, {false, 2}});
  command({{true, 5}, {false, 6}});  // a save of the modified block
  int readBacks = 0;
  EXPECT_EQ(run(L"UNDO 1\n", &readBacks), (Lines{L"6->5 nothing", L"5->2 resync"}));
  EXPECT_EQ(run(L"REDO\n", &readBacks), (Lines{L"2->5 nothing", L"5->6 resync"}));
  EXPECT_EQ(readBacks, 2);
  // The image filed at state 5 holds the flag given with it, with the state before it.
  EXPECT_EQ(run(L"UNDO 1\n", nullptr).size(), 2u);
  auto v = filed();
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(std::get<short>(v.back().v), 2);
  EXPECT_EQ(std::get<bool>(v[v.size() - 2].v), true);
}

// States recorded without a clone id map file no pairs; UNDO reads them back as an empty map
// whose values belong to the drawing, so that a replay never hands the edit a null map.
TEST_F(UndoMarker, AnImageWithoutAnIdMapReadsBackAsAnEmptyMapOfTheDrawing) {
  command({{false, 1}, {false, 2}});
  bool hasMap = true;
  size_t pairs = 1;
  KyDbDatabase* destination = nullptr;
  ASSERT_TRUE(idMapOf(marker(), hasMap, pairs, destination));
  EXPECT_FALSE(hasMap);
  EXPECT_EQ(run(L"U\n", nullptr), (Lines{L"2->1 leave", L"1->0 nothing"}));
  ASSERT_TRUE(idMapOf(marker(), hasMap, pairs, destination));
  EXPECT_TRUE(hasMap);
  EXPECT_EQ(pairs, 0u);
  EXPECT_EQ(destination, db());
}

TEST_F(UndoMarker, ReplayStepsFollowThePairOfStates) {
  using R = KyAeEditorObj::Replay;
  struct Row {
    std::uint16_t previous, current;
    R step;
  };
  const Row rows[] = {{2, 1, R::kLeave},   {1, 2, R::kReenter}, {4, 3, R::kReenter},
                      {3, 4, R::kLeave},   {5, 2, R::kResync},  {5, 6, R::kResync},
                      {6, 5, R::kNothing}, {1, 0, R::kNothing}, {2, 2, R::kNothing},
                      {5, 5, R::kNothing}, {3, 2, R::kNothing}, {0, 1, R::kNothing}};
  for (const Row& r : rows)
    EXPECT_EQ(KyAeEditorObj::replayFor(r.previous, r.current), r.step)
        << r.previous << "->" << r.current;
}

TEST_F(UndoMarker, ADocumentWithoutEditorStateRecordsNothing) {
  KyApDocument* other = kyDocManagerPtr()->newDocument(L"Other");
  ASSERT_NE(other, nullptr);
  const int before = other->database()->numObjects();
  EXPECT_EQ(record(other, false, 1), 0);
  EXPECT_EQ(record(nullptr, false, 1), 0);
  EXPECT_EQ(other->database()->numObjects(), before);
}

// The marker's code is the module's: the module goes only after the drawing holding it.
TEST_F(UndoMarker, TheModuleUnloadsOnceTheMarkersDrawingIsClosed) {
  KyApDocument* edited = doc();
  command({{false, 1}, {false, 2}});
  ASSERT_FALSE(marker().isNull());
  EXPECT_FALSE(kyrxUnloadModule(kModuleName));
  KyApDocument* other = kyDocManagerPtr()->newDocument(L"Other");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(kyDocManagerPtr()->closeDocument(edited), Zelv::eOk);
  EXPECT_TRUE(kyrxUnloadModule(kModuleName));
  EXPECT_TRUE(takeDiagnostics(KyDiag::kModuleLeak).empty());
}

// Filing through the undo filer, on a marker that is in no database, seen as any database
// object: through its filing only.
class UndoMarkerFiling : public UndoMarker {
 protected:
  std::unique_ptr<KyDbObject> make() {
    KyRxClass* cls = classNamed(L"KyAeEditorObj");
    EXPECT_NE(cls, nullptr);
    KyRxObject* o = cls ? cls->create() : nullptr;
    EXPECT_TRUE(o && o->isA() == cls);
    return std::unique_ptr<KyDbObject>(static_cast<KyDbObject*>(o));
  }
  static std::vector<KyDbFiledValue> imageOf(const KyDbObject& obj) {
    KyDbMemoryFiler f(nullptr, KyDb::kUndoFiler);
    obj.dwgOutFields(&f);
    return f.values();
  }
  // An image: base fields, name, stash id, graph id, the pairs, modified, state; the first
  // `cut` values only when cut is given.
  void fill(KyDbMemoryFiler& f, const std::vector<std::pair<KyDbObjectId, KyDbObjectId>>& pairs,
            size_t cut = SIZE_MAX) {
    size_t left = cut;
    auto more = [&left] {
      if (left == 0) return false;
      --left;
      return true;
    };
    if (more()) f.writeId(KyDbObjectId());
    if (more()) f.writeInt32(0);
    if (more()) f.writeString(L"A");
    if (more()) f.writeId(db()->modelSpaceId());
    if (more()) f.writeId(db()->paperSpaceId());
    if (more()) f.writeInt32(static_cast<std::int32_t>(pairs.size()));
    for (const auto& [key, value] : pairs) {
      if (more()) f.writeId(key);
      if (more()) f.writeId(value);
    }
    if (more()) f.writeBool(true);
    if (more()) f.writeInt16(2);
    f.rewind();
  }
};

TEST_F(UndoMarkerFiling, ANewMarkerFilesEmptyFieldsAndStateZero) {
  auto obj = make();
  ASSERT_NE(obj, nullptr);
  KyDbMemoryFiler expected(nullptr, KyDb::kUndoFiler);
  expected.writeId(KyDbObjectId());  // base fields: no extension dictionary, no extended data
  expected.writeInt32(0);
  expected.writeString(L"");
  expected.writeId(KyDbObjectId());
  expected.writeId(KyDbObjectId());
  expected.writeInt32(0);
  expected.writeBool(false);
  expected.writeInt16(0);
  EXPECT_EQ(imageOf(*obj), expected.values());
}

TEST_F(UndoMarkerFiling, OnlyTheUndoFilerReadsOrWritesAnything) {
  auto obj = make();
  ASSERT_NE(obj, nullptr);
  const auto empty = imageOf(*obj);
  for (KyDb::FilerType type : {KyDb::kFileFiler, KyDb::kCopyFiler}) {
    KyDbMemoryFiler out(db(), type);
    EXPECT_EQ(obj->dwgOutFields(&out), Zelv::eOk);
    EXPECT_TRUE(out.values().empty());
    KyDbMemoryFiler in(db(), type);
    fill(in, {{db()->modelSpaceId(), db()->paperSpaceId()}});
    EXPECT_EQ(obj->dwgInFields(&in), Zelv::eOk);
    EXPECT_EQ(imageOf(*obj), empty);
  }
}

// The map read back belongs to the working database, whichever database the filer names.
TEST_F(UndoMarkerFiling, AnImageReadsBackAndFilesTheSameAgain) {
  KyApDocument* const first = doc();
  KyApDocument* other = kyDocManagerPtr()->newDocument(L"Other");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(kyDocManagerPtr()->activateDocument(first), Zelv::eOk);
  ASSERT_NE(other->database(), db());
  KyDbHostApplicationServices* services = kydbHostApplicationServices();
  KyDbDatabase* const working = services->workingDatabase();
  for (size_t pairs : {0u, 1u, 3u}) {
    auto obj = make();
    ASSERT_NE(obj, nullptr);
    std::vector<std::pair<KyDbObjectId, KyDbObjectId>> map(
        pairs, {db()->modelSpaceId(), db()->paperSpaceId()});
    KyDbMemoryFiler in(db(), KyDb::kUndoFiler);
    fill(in, map);
    services->setWorkingDatabase(other->database());
    const Zelv::ErrorStatus es = obj->dwgInFields(&in);
    services->setWorkingDatabase(working);
    ASSERT_EQ(es, Zelv::eOk) << pairs;
    EXPECT_TRUE(in.atEnd()) << pairs;
    EXPECT_EQ(imageOf(*obj), in.values()) << pairs;
    ASSERT_EQ(std::wstring(obj->isA()->name()), L"KyAeEditorObj");
    const KyAeEditorObj::IdMap* read = markerIdMap(obj.get());
    ASSERT_NE(read, nullptr) << pairs;
    EXPECT_EQ(read->pairs.size(), pairs);
    EXPECT_EQ(read->destination, other->database()) << pairs;
  }
}

// A reading that fails part way takes nothing, so that no replay acts on half a state.
TEST_F(UndoMarkerFiling, AReadingThatFailsPartWayLeavesTheMarkerAsItWas) {
  auto obj = make();
  ASSERT_NE(obj, nullptr);
  const auto empty = imageOf(*obj);
  for (size_t cut : {3u, 6u, 8u, 9u}) {
    KyDbMemoryFiler in(db(), KyDb::kUndoFiler);
    fill(in, {{db()->modelSpaceId(), db()->paperSpaceId()}}, cut);
    EXPECT_NE(obj->dwgInFields(&in), Zelv::eOk) << cut;
    EXPECT_EQ(imageOf(*obj), empty) << cut;
  }
}

}  // namespace
