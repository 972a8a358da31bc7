// The sibling modules built into the host: reached by name through services and the dynamic
// linker (or LoadLibraryW for the managed bridge), removable to show a missing sibling, and
// answering from state that tests can see.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "db_fixture.h"
#include "host_session.h"
#include "ky/kymfc.h"
#include "ky/kysiblings.h"
#include "kyhost/kyrxctl.h"
#include "kyhost/kysiblingsctl.h"

namespace {

// The cast is unchecked: the caller names the function type it expects, and a symbol the linker
// doesn't find comes back as null, so test the result before calling it. With void* as Fn, the
// lookup only asks whether the symbol is there.
template <class Fn>
Fn symbolOf(const wchar_t* service, const char* name) {
  return reinterpret_cast<Fn>(kyrxDynamicLinker()->getSymbolAddress(service, name));
}

// Matches a whole line anywhere in the log, so a hit says nothing about order or about how often
// the line was written.
bool logHas(const std::wstring& line) {
  const auto& log = KySiblings::log();
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Uses EXPECT because gtest's ASSERT macros need a void function. A failed read therefore marks
// the test as failed, but a value is still returned and the test goes on.
short apstate() {
  KyResBuf rb;
  EXPECT_EQ(kyedGetVar(L"APSTATE", &rb), KyRt::kNorm);
  EXPECT_EQ(rb.restype, KyRb::kShort);
  return rb.resval.rint;
}

}  // namespace

// ---- Tool palette -----------------------------------------------------------------------------

class ToolPalette : public HostSession {};

TEST_F(ToolPalette, IsReachedByNameAndGoesWithItsServiceWhenUnloaded) {
  EXPECT_FALSE(kyrxServiceIsRegistered(KySibling::kToolPaletteService));
  ASSERT_TRUE(kyrxLoadModule(L"kytp.kyx", false));
  EXPECT_TRUE(kyrxServiceIsRegistered(KySibling::kToolPaletteService));
  EXPECT_NE(symbolOf<KyTpShowSchemeFn>(KySibling::kToolPaletteService, "KyTpShowScheme"), nullptr);
  EXPECT_NE(
      symbolOf<KyTpGetExecutingToolFn>(KySibling::kToolPaletteService, "KyTpGetExecutingTool"),
      nullptr);
  // An unknown symbol of a registered service is a plain null.
  EXPECT_EQ(symbolOf<void*>(KySibling::kToolPaletteService, "KyTpNothing"), nullptr);

  // The palette is left shown before the unload, so that APSTATE dropping from 1 to 0 below can
  // only come from the unload itself.
  auto show = symbolOf<KyTpShowSchemeFn>(KySibling::kToolPaletteService, "KyTpShowScheme");
  ASSERT_EQ(show(KySibling::kAuthorPaletteScheme, KySibling::kShowScheme), 1);
  EXPECT_EQ(apstate(), 1);

  ASSERT_TRUE(kyrxUnloadModule(KySibling::kToolPaletteModule));
  EXPECT_FALSE(kyrxServiceIsRegistered(KySibling::kToolPaletteService));
  EXPECT_EQ(apstate(), 0);
  // The pointer in show was taken before the unload and isn't called again; the name is looked up
  // afresh instead.
  EXPECT_EQ(symbolOf<KyTpShowSchemeFn>(KySibling::kToolPaletteService, "KyTpShowScheme"), nullptr);
  EXPECT_TRUE(takeDiagnostics(KyDiag::kModuleLeak).empty());
}

// The rows run in order on one palette, so the expected APSTATE of a row depends on those before
// it. OtherScheme with option 2 answers 0 and leaves the 1 set by the earlier rows, while
// authorpalettescheme with option 2 matches despite its case and brings it to 0.
TEST_F(ToolPalette, ShowSchemeDrivesApstateForTheAuthoringSchemeOnly) {
  ASSERT_TRUE(kyrxLoadModule(KySibling::kToolPaletteModule, false));
  auto show = symbolOf<KyTpShowSchemeFn>(KySibling::kToolPaletteService, "KyTpShowScheme");
  ASSERT_NE(show, nullptr);
  struct Row {
    const wchar_t* scheme;
    int option;
    int answer;
    short apstateAfter;
  };
  // The repeated first row and the last row ask for the state the palette already has, and still
  // answer 1. Option 7 is refused even for the right scheme, and a null scheme is refused like an
  // unknown one.
  const Row rows[] = {
      {L"AuthorPaletteScheme", 1, 1, 1},
      {L"AuthorPaletteScheme", 1, 1, 1},
      {L"OtherScheme", 2, 0, 1},
      {L"AuthorPaletteScheme", 7, 0, 1},
      {nullptr, 2, 0, 1},
      {L"authorpalettescheme", 2, 1, 0},
      {L"AuthorPaletteScheme", 2, 1, 0},
  };
  // The starting state has to be 0, or the first row could pass without having changed anything.
  EXPECT_EQ(apstate(), 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.scheme ? r.scheme : L"(null)") + " " + std::to_string(r.option));
    EXPECT_EQ(show(r.scheme, r.option), r.answer);
    EXPECT_EQ(apstate(), r.apstateAfter);
    EXPECT_EQ(KySiblings::authorPaletteShown(), r.apstateAfter != 0);
  }
  EXPECT_TRUE(logHas(L"KyTpShowScheme AuthorPaletteScheme 1 -> 1"));
  EXPECT_TRUE(logHas(L"KyTpShowScheme OtherScheme 2 -> 0"));
}

// Follows the reference count through one object's life: 1 when handed out, 2 after
// QueryInterface, 1 after the first Release and 0 after the last. A missing Release would show in
// the live counts at the end.
TEST_F(ToolPalette, ExecutingToolIsACountedObjectWithItsProperties) {
  ASSERT_TRUE(kyrxLoadModule(KySibling::kToolPaletteModule, false));
  auto get =
      symbolOf<KyTpGetExecutingToolFn>(KySibling::kToolPaletteService, "KyTpGetExecutingTool");
  ASSERT_NE(get, nullptr);
  // Starts from a non-null value that is never dereferenced, so the null seen afterwards proves
  // that the call wrote its output even though it answered 0.
  IUnknown* out = reinterpret_cast<IUnknown*>(this);
  EXPECT_EQ(get(0, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(get(0, nullptr), 0);

  // The fields are the parameter type, action type, action list and grip count, as the getters
  // below read them back.
  KySiblings::setExecutingTool({L"Linear", L"Move", L"Move,Stretch", 2});
  ASSERT_EQ(get(0, &out), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(KySiblings::liveToolObjects(), 1);
  EXPECT_EQ(KySiblings::toolReferences(), 1);

  const IID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  // Again a non-null start: a refused QueryInterface must also clear its output.
  void* none = this;
  EXPECT_EQ(out->QueryInterface(other, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(out->QueryInterface(IID_IKyTpTool, nullptr), E_POINTER);
  void* p = nullptr;
  // The new pointer carries a reference of its own. Once out is released, tool alone keeps the
  // object alive, and Release reports the 1 that remains.
  ASSERT_EQ(out->QueryInterface(IID_IKyTpTool, &p), S_OK);
  auto* tool = static_cast<IKyTpTool*>(p);
  EXPECT_EQ(KySiblings::toolReferences(), 2);
  EXPECT_EQ(out->Release(), 1u);

  // Pointers to members let the three string getters share the same checks.
  struct Prop {
    HRESULT (IKyTpTool::*get)(BSTR*);
    const wchar_t* value;
  };
  const Prop props[] = {{&IKyTpTool::get_ParameterType, L"Linear"},
                        {&IKyTpTool::get_ActionType, L"Move"},
                        {&IKyTpTool::get_ActionList, L"Move,Stretch"}};
  // Each getter hands over a newly allocated string that the caller must free. SysStringLen must
  // agree with the text, 12 for "Move,Stretch", and a null output pointer gives E_POINTER.
  for (const Prop& prop : props) {
    BSTR s = nullptr;
    ASSERT_EQ((tool->*prop.get)(&s), S_OK);
    EXPECT_STREQ(s, prop.value);
    EXPECT_EQ(SysStringLen(s), std::wcslen(prop.value));
    SysFreeString(s);
    EXPECT_EQ((tool->*prop.get)(nullptr), E_POINTER);
  }
  long grips = -1;
  EXPECT_EQ(tool->get_GripCount(&grips), S_OK);
  EXPECT_EQ(grips, 2);
  // Zero here shows that the loop freed each string it was given and that the calls with a null
  // output allocated nothing that stayed behind.
  EXPECT_EQ(kyHostLiveBstrCount(), 0);

  // Each hand-out is an object of its own.
  IUnknown* second = nullptr;
  // No command has run since the tool was set, so it can be fetched again. The first object is
  // still held, which makes two live ones, and releasing one leaves the other untouched.
  ASSERT_EQ(get(0, &second), 1);
  EXPECT_NE(static_cast<void*>(second), static_cast<void*>(tool));
  EXPECT_EQ(KySiblings::liveToolObjects(), 2);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(tool->Release(), 0u);
  EXPECT_EQ(KySiblings::liveToolObjects(), 0);
  EXPECT_EQ(KySiblings::toolReferences(), 0);
}

namespace {
// Holds -1 when the symbol wasn't found, which keeps that case apart from the 0 that means no tool
// is executing.
int gFetchAnswer = -1;
// A command is a plain function without a result, so the answer goes out through gFetchAnswer. The
// object is released here, which is why the test can expect no live ones afterwards.
void fetchInCommand() {
  auto get =
      symbolOf<KyTpGetExecutingToolFn>(KySibling::kToolPaletteService, "KyTpGetExecutingTool");
  IUnknown* out = nullptr;
  gFetchAnswer = get ? get(0, &out) : -1;
  if (out) out->Release();
}
}  // namespace

// The tool is set before the command is typed: the first FETCHTOOL sees it and gets 1, and the end
// of that command drops it, so the second gets 0.
TEST_F(ToolPalette, AToolStartsOnlyTheNextCommand) {
  ASSERT_TRUE(kyrxLoadModule(KySibling::kToolPaletteModule, false));
  ASSERT_EQ(kyedRegCmds()->addCommand(L"SIBTEST", L"FETCHTOOL", L"FETCHTOOL", 0, fetchInCommand),
            0);
  KySiblings::setExecutingTool({L"Point", L"", L"", 1});
  type(L"FETCHTOOL\n");
  EXPECT_EQ(gFetchAnswer, 1);
  type(L"FETCHTOOL\n");
  EXPECT_EQ(gFetchAnswer, 0);
  EXPECT_EQ(KySiblings::liveToolObjects(), 0);

  KySiblings::setExecutingTool({L"Point", L"", L"", 1});
  // Clearing before any command starts has the same effect as a command having used the tool up.
  KySiblings::clearExecutingTool();
  type(L"FETCHTOOL\n");
  EXPECT_EQ(gFetchAnswer, 0);
  kyedRegCmds()->removeGroup(L"SIBTEST");
}

// ---- Availability -----------------------------------------------------------------------------

struct SiblingRow {
  const wchar_t* module;
  const wchar_t* service;  // null for the plain library
};
// The block dialogs module is listed twice because it registers two services, and each must go and
// come back with it.
const SiblingRow kSiblings[] = {
    {KySibling::kToolPaletteModule, KySibling::kToolPaletteService},
    {KySibling::kBlockDialogsModule, KySibling::kBlockDialogsService},
    {KySibling::kBlockDialogsModule, KySibling::kBlockDialogsKcxService},
    {KySibling::kManagedBridgeLibrary, nullptr}};

class SiblingAvailability : public HostSession, public ::testing::WithParamInterface<SiblingRow> {};

// Checks both ways of loading while the module is away, then loads it again in the same session,
// so an earlier failure must not be remembered.
TEST_P(SiblingAvailability, ARemovedSiblingCannotBeLoadedAndComesBack) {
  const SiblingRow& row = GetParam();
  KySiblings::setAvailable(row.module, false);
  // The size is taken before the attempt so that the growth checked below proves that the last
  // line belongs to this load. That check also keeps back() from being called on an empty log.
  size_t before = kyrxHostLinkerLog().size();
  EXPECT_FALSE(kyrxLoadModule(row.module, false));
  const auto& log = kyrxHostLinkerLog();
  ASSERT_GT(log.size(), before);
  EXPECT_EQ(log.back(),
            L"Unable to load " + std::wstring(row.module) + L": the module cannot be found.");
  if (row.service) {
    EXPECT_FALSE(kyrxServiceIsRegistered(row.service));
  }
  // The plain library route must fail for the same reason as the linker route, with the error code
  // telling a missing module from one that failed to load.
  HINSTANCE h = LoadLibraryW(row.module);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  KySiblings::setAvailable(row.module, true);
  EXPECT_TRUE(kyrxLoadModule(row.module, false));
  if (row.service) {
    EXPECT_TRUE(kyrxServiceIsRegistered(row.service));
  }
}

INSTANTIATE_TEST_SUITE_P(Siblings, SiblingAvailability, ::testing::ValuesIn(kSiblings),
                         [](const ::testing::TestParamInfo<SiblingRow>& info) {
                           // Naming by service keeps the two block dialogs rows apart, since gtest
                           // needs unique names within a suite. The row without a service falls
                           // back on its module.
                           std::string n = kyutToUtf8(info.param.service ? info.param.service
                                                                         : info.param.module);
                           // Test names may not hold dots or similar characters, so a name such as
                           // "a.b" becomes "ab".
                           std::erase_if(n, [](char c) { return !std::isalnum(c); });
                           return n;
                         });

// The symbol is taken away before the load. The service still registers and its other function is
// still found, so a caller has to check each symbol and not just the service.
TEST_F(ToolPalette, ARemovedSymbolIsMissingFromTheNextLoadOnly) {
  KySiblings::removeSymbol(KySibling::kToolPaletteModule, "KyTpShowScheme");
  ASSERT_TRUE(kyrxLoadModule(KySibling::kToolPaletteModule, false));
  EXPECT_EQ(symbolOf<KyTpShowSchemeFn>(KySibling::kToolPaletteService, "KyTpShowScheme"), nullptr);
  EXPECT_NE(
      symbolOf<KyTpGetExecutingToolFn>(KySibling::kToolPaletteService, "KyTpGetExecutingTool"),
      nullptr);
}

// ---- Block dialogs ----------------------------------------------------------------------------

class BlockDialogs : public DbTest {
 protected:
  // The ASSERTs matter here: gtest skips the test body after a fatal failure in SetUp, so no test
  // calls one of the three pointers while it is null.
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(kyrxLoadModule(KySibling::kBlockDialogsModule, false));
    makeRecord = symbolOf<KyEdMakeBlockTableRecordFn>(KySibling::kBlockDialogsKcxService,
                                                      "kyedMakeBlockTableRecord");
    referenced = symbolOf<KyEdIsBlockReferencedFn>(KySibling::kBlockDialogsKcxService,
                                                   "kyedIsBlockReferenced");
    preview = symbolOf<KyDbMakeDrawingPreviewFn>(KySibling::kBlockDialogsKcxService,
                                                 "kydbMakeDrawingPreview");
    ASSERT_TRUE(makeRecord && referenced && preview);
    // The same function name must also be found through the module's other service; only its
    // presence is checked.
    EXPECT_NE(symbolOf<void*>(KySibling::kBlockDialogsService, "kyedIsBlockReferenced"), nullptr);
  }
  KyEdMakeBlockTableRecordFn makeRecord = nullptr;
  KyEdIsBlockReferencedFn referenced = nullptr;
  KyDbMakeDrawingPreviewFn preview = nullptr;
};

// The order of the rows matters: Door is made by the first row and refused by the last because it
// then exists. The name taken is refused for clashing with Taken, so case doesn't count, and
// Window fails only for want of a database.
TEST_F(BlockDialogs, MakesAnEmptyRecordOnlyForAFreeValidName) {
  addBlock(L"Taken");
  struct Row {
    const wchar_t* name;
    bool useDb;
    bool answer;
  };
  const Row rows[] = {{L"Door", true, true},      {L"Taken", true, false}, {L"taken", true, false},
                      {L"Bad<Name", true, false}, {L"", true, false},      {nullptr, true, false},
                      {L"Window", false, false},  {L"Door", true, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.name ? r.name : L"(null)"));
    // The object count shows that a refusal leaves nothing half made behind, and that a success
    // adds the record and nothing else.
    int before = db->numObjects();
    EXPECT_EQ(makeRecord(r.name, r.useDb ? db : nullptr, true), r.answer);
    EXPECT_EQ(db->numObjects(), before + (r.answer ? 1 : 0));
  }
  KyDbBlockTableRecord* door = nullptr;
  KyDbBlockTable* table = nullptr;
  ASSERT_EQ(db->getSymbolTable(table, KyDb::kForRead), Zelv::eOk);
  // The record comes back open for read, so it needs its own close below; the table can be closed
  // as soon as the lookup is done.
  ASSERT_EQ(table->getAt(L"Door", door, KyDb::kForRead), Zelv::eOk);
  table->close();
  KyDbBlockTableRecordIterator* it = nullptr;
  ASSERT_EQ(door->newIterator(it), Zelv::eOk);
  // An iterator that is done at once means that the new record holds no entities. The caller owns
  // the iterator and deletes it.
  EXPECT_TRUE(it->done());
  delete it;
  EXPECT_EQ(door->origin(), KyGePoint3d());
  door->close();
  EXPECT_TRUE(logHas(L"kyedMakeBlockTableRecord Door -> true"));
  EXPECT_TRUE(logHas(L"kyedMakeBlockTableRecord Taken -> false"));
}

// Builds a chain and a loop. In addReference the first argument is the holder and the second the
// block referred to, so model space leads to C, then B, then A, and separately to X, which leads
// to Y and back to X. D is never inserted.
TEST_F(BlockDialogs, NestedReferencesCountAndCyclesEnd) {
  KyDbObjectId a = addBlock(L"A"), b = addBlock(L"B"), c = addBlock(L"C"), d = addBlock(L"D");
  KyDbObjectId x = addBlock(L"X"), y = addBlock(L"Y");
  kytest::addReference(b, a);  // B holds A
  kytest::addReference(c, b);  // C holds B
  kytest::addReference(x, y);  // X and Y hold each other
  kytest::addReference(y, x);
  KyDbObjectId refC = kytest::addReference(db->modelSpaceId(), c);
  KyDbObjectId refX = kytest::addReference(db->modelSpaceId(), x);
  KyDbObjectId line = append(new KyDbLine(KyGePoint3d(0, 0, 0), KyGePoint3d(1, 1, 0)));

  // The arrays list the entities that the search starts from, not blocks: the line leads nowhere,
  // refC leads into the chain and refX into the loop.
  KyDbObjectIdArray space;
  space.append(line);
  space.append(refC);
  KyDbObjectIdArray cycle;
  cycle.append(refX);
  KyDbObjectIdArray lineOnly;
  lineOnly.append(line);
  struct Row {
    KyDbObjectId block;
    const KyDbObjectIdArray* ids;
    bool answer;
  };
  // For A with space the search goes from refC through C and B to A, hence true. For A with cycle
  // it can only go round X and Y, so it must notice blocks already visited and end with false. A
  // null block is never referenced.
  const Row rows[] = {{c, &space, true},     {b, &space, true},
                      {a, &space, true},     {d, &space, false},
                      {a, &lineOnly, false}, {y, &cycle, true},
                      {a, &cycle, false},    {KyDbObjectId(), &space, false}};
  for (const Row& r : rows) {
    // A null id is traced as 0 instead of being asked for its handle.
    SCOPED_TRACE(kyutToUtf8(kyFormat(L"%X", r.block.isNull() ? 0 : r.block.handle().value())));
    EXPECT_EQ(referenced(r.block, *r.ids), r.answer);
  }
}

// A preview is kept for each database: there is none until it is made, and deleting one database
// must leave the other's preview in place.
TEST_F(BlockDialogs, PreviewDescribesModelSpaceAndGoesWithItsDatabase) {
  // Together the lines run from x -1 to 4 and y 0 to 5. Neither line alone gives both corners, so
  // the extents have to be joined.
  append(new KyDbLine(KyGePoint3d(0, 0, 0), KyGePoint3d(4, 2, 0)));
  append(new KyDbLine(KyGePoint3d(-1, 5, 0), KyGePoint3d(1, 1, 0)));
  KySiblings::DrawingPreview p;
  EXPECT_FALSE(KySiblings::drawingPreview(db, p));
  ASSERT_EQ(preview(db, 0), Zelv::eOk);
  ASSERT_TRUE(KySiblings::drawingPreview(db, p));
  EXPECT_EQ(p.width, 256);
  EXPECT_EQ(p.height, 256);
  EXPECT_EQ(p.entities, 2);
  EXPECT_EQ(p.extents.minPoint(), KyGePoint3d(-1, 0, 0));
  EXPECT_EQ(p.extents.maxPoint(), KyGePoint3d(4, 5, 0));
  EXPECT_EQ(preview(nullptr, 0), Zelv::eInvalidInput);

  // An empty model space still gets a preview, with no entities and empty extents rather than a
  // box at the origin.
  auto* other = new KyDbDatabase();
  ASSERT_EQ(preview(other, 0), Zelv::eOk);
  ASSERT_TRUE(KySiblings::drawingPreview(other, p));
  EXPECT_EQ(p.entities, 0);
  EXPECT_TRUE(p.extents.isEmpty());
  delete other;
  // The pointer now serves only to ask for a preview by its address; the database behind it is
  // gone.
  EXPECT_FALSE(KySiblings::drawingPreview(other, p));
  EXPECT_TRUE(KySiblings::drawingPreview(db, p));
}

// ---- Managed bridge ---------------------------------------------------------------------------

class ManagedBridge : public HostSession {};

// Both spellings of the name give one handle, but each successful LoadLibraryW counts, hence the
// two FreeLibrary calls at the end.
TEST_F(ManagedBridge, IsALibraryByNameWithoutCaseAndItsRibbonIsASwitch) {
  HINSTANCE h = LoadLibraryW(L"kymgd.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LoadLibraryW(KySibling::kManagedBridgeLibrary), h);
  FARPROC p = GetProcAddress(h, "IsRibbonVisible");
  ASSERT_NE(p, nullptr);
  auto visible = reinterpret_cast<KyMgdIsRibbonVisibleFn>(reinterpret_cast<void*>(p));
  // The same function pointer is called before and after the switch, so the entry must read the
  // current state on each call.
  EXPECT_FALSE(visible());
  KySiblings::setRibbonVisible(true);
  EXPECT_TRUE(visible());
  EXPECT_TRUE(logHas(L"IsRibbonVisible -> false"));
  EXPECT_TRUE(logHas(L"IsRibbonVisible -> true"));
  EXPECT_EQ(GetProcAddress(h, "NoSuchEntry"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  FARPROC ev = GetProcAddress(h, "kymgdVisibilityParameterModifiedEvent");
  ASSERT_NE(ev, nullptr);
  // The entry returns nothing, so the event count is what shows that it ran.
  reinterpret_cast<void (*)()>(reinterpret_cast<void*>(ev))();
  EXPECT_EQ(KySiblings::visibilityEventCount(), 1);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
}

// A library of the bridge's name in the current directory is never what the name reaches.
TEST_F(ManagedBridge, IsNeverTakenFromTheCurrentDirectory) {
  const kytest::ScratchDir& dir = scratch();
  // The content is deliberately no library: if the loader did pick this file up, the error would
  // differ from a module that can't be found.
  kytest::spit(dir.file("KyMgd.dll").string(), "not a library");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);

  // With the bridge itself removed, the current directory is the one place where this test
  // supplies a file of that name.
  KySiblings::setAvailable(KySibling::kManagedBridgeLibrary, false);
  EXPECT_EQ(LoadLibraryW(KySibling::kManagedBridgeLibrary), nullptr);
  // Not found at all, rather than found and refused as a bad library.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(kyrxLoadModule(KySibling::kManagedBridgeLibrary, false));

  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow.
  ASSERT_EQ(chdir(old), 0);
}

// ---- Component strings and quick-start links ------------------------------------------------

TEST(SiblingStrings, AreLengthPrefixedAndCounted) {
  // Null passes through all three calls: it allocates nothing, has length 0 and may be freed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // An empty string is a real allocation, unlike null: it has length 0 yet counts as one of the
  // two live strings below and must be freed.
  BSTR e = SysAllocString(L"");
  BSTR s = SysAllocString(L"Stretch");
  ASSERT_TRUE(e && s);
  EXPECT_EQ(SysStringLen(e), 0u);
  EXPECT_EQ(SysStringLen(s), 7u);
  EXPECT_STREQ(s, L"Stretch");
  EXPECT_EQ(kyHostLiveBstrCount(), 2);
  SysFreeString(s);
  SysFreeString(e);
  EXPECT_EQ(kyHostLiveBstrCount(), 0);
}

class QuickStart : public HostSession {};

// Callers must be ready for GetCurrent to give null, which is the state until the host is switched
// on.
TEST_F(QuickStart, IsAbsentUntilSwitchedOnAndLogsTheTopic) {
  EXPECT_EQ(CPuUiQuickStartLinkHost::GetCurrent(), nullptr);
  KySiblings::setQuickStartHost(true);
  CPuUiQuickStartLinkHost* host = CPuUiQuickStartLinkHost::GetCurrent();
  ASSERT_NE(host, nullptr);
  // Marking after the switch leaves just the event of OpenTopic to compare, and comparing the
  // whole list rules out extra ones.
  size_t m = KyHostEventLog::get().mark();
  host->OpenTopic(L"DBDEMO");
  EXPECT_EQ(eventsSince(m), std::vector<std::wstring>{L"quickstart DBDEMO"});
}
