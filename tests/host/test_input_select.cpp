// Entity picks and selection sets: handles, missed picks, modes, the keyword callback, the
// pick-first set and the set registry.
#include <algorithm>

#include "ky/kyrx.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyrxctl.h"
#include "test_input_env.h"

namespace {

using Lines = std::vector<std::wstring>;

// Three entities back these tests: 0x2A at 1,2, 0x2B at 5,6 and 0x2C at 9,9, the last one on a
// locked layer. They are added in this order, and tests depend on it: entities[0] is a,
// entities[1] is b, and the "last" selection answers the locked one.
class InputSelect : public InputTest {
 protected:
  KyDbObjectId a, b, locked;
  void SetUp() override {
    InputTest::SetUp();
    a = env.add(0x2A, 1, 2);
    b = env.add(0x2B, 5, 6);
    locked = env.add(0x2C, 9, 9, true);
  }
  // The ids of a set, freed afterwards.
  std::vector<KyDbObjectId> take(KyEName ss) {
    // A name the registry refuses gives an empty list, so a caller comparing ids fails there
    // instead of reading members of no set.
    int n = -1;
    std::vector<KyDbObjectId> v;
    if (kyedSSLength(ss, &n) != KyRt::kNorm) return v;
    for (int i = 0; i < n; ++i) {
      KyEName e;
      EXPECT_EQ(kyedSSName(ss, i, e), KyRt::kNorm);
      v.push_back(TestInputEnv::idOf(e));
    }
    // The name is dead from here on, so a test that still needs the set must do so before calling
    // take.
    EXPECT_EQ(kyedSSFree(ss), KyRt::kNorm);
    return v;
  }
  int select(const wchar_t* mode, KyEName ss) {
    // The form prompt code writes: an array of two prompts and no keyword list.
    const wchar_t* prompts[2] = {L"Pick them: ", L"Remove them: "};
    return kyedSSGet(mode, prompts, nullptr, nullptr, ss);
  }
};

using Ids = std::vector<KyDbObjectId>;

TEST_F(InputSelect, HandlePickAnswersTheEntityAndItsFirstPoint) {
  // Handles are matched without regard to case. "#2b" names no point and answers the entity's own
  // 5,6, while "@7,8" replaces the point 1,2 of entity a.
  type(L"#2b\n#2A@7,8\n");
  KyEName e;
  double pt[3];
  ASSERT_EQ(kyedEntSel(L"Select: ", e, pt), KyRt::kNorm);
  EXPECT_EQ(TestInputEnv::idOf(e), b);
  EXPECT_DOUBLE_EQ(pt[0], 5);
  EXPECT_DOUBLE_EQ(pt[1], 6);
  double xform[4][4];
  // A non-null start value, never followed, so the null expected below proves that the call wrote
  // the output.
  KyResBuf* refs = reinterpret_cast<KyResBuf*>(&xform);
  int marker = -1;
  ASSERT_EQ(kyedNEntSelP(L"Select: ", e, pt, 0, xform, &refs, &marker), KyRt::kNorm);
  EXPECT_EQ(TestInputEnv::idOf(e), a);
  EXPECT_DOUBLE_EQ(pt[0], 7);
  EXPECT_DOUBLE_EQ(pt[1], 8);
  EXPECT_EQ(refs, nullptr);
  EXPECT_EQ(marker, 0);
  // An entity that is not nested has nothing to transform, so the matrix must come back as
  // identity.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(xform[i][j], i == j ? 1.0 : 0.0);
}

struct MissCase {
  const wchar_t* typed;
  int status;
  // The value expected in env.err, where 99 means that the pick left it alone.
  short errnoAfter;
};

void PrintTo(const MissCase& c, std::ostream* os) {
  *os << caseName(c.typed);
}

class InputMissedPick : public InputSelect, public ::testing::WithParamInterface<MissCase> {};

TEST_P(InputMissedPick, SetsErrno) {
  // This is b, handle 2B. It stays in the list but is marked erased, so "#2B" must miss just as an
  // unknown handle does.
  TestInputEnv::Entity& erased = env.entities[1];
  erased.erased = true;
  type(GetParam().typed);
  // A value that none of the misses sets, which makes an untouched errno visible.
  env.err = 99;
  KyEName e = {0, 0};
  double pt[3];
  EXPECT_EQ(kyedNEntSelP(L"Select: ", e, pt, 0, nullptr, nullptr, nullptr), GetParam().status);
  EXPECT_EQ(env.err, GetParam().errnoAfter);
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[1], 0);
}

// A handle that finds nothing gives 7 and a bare Enter gives 52, both with kError. A cancel is no
// miss: it has its own status and does not write errno.
INSTANTIATE_TEST_SUITE_P(Cases, InputMissedPick,
                         ::testing::Values(MissCase{L"#0\n", KyRt::kError, 7},
                                           MissCase{L"#FFFF\n", KyRt::kError, 7},
                                           MissCase{L"#2B\n", KyRt::kError, 7},
                                           MissCase{L"\n", KyRt::kError, 52},
                                           MissCase{L"^C\n", KyRt::kCancel, 99}));

// One call consumes both words: "hello" is refused with a message and the pick asks again. "undo"
// then matches, and kyedGetInput returns it as spelled in the keyword list, not as typed.
TEST_F(InputSelect, PickTakesKeywordsAndRefusesOtherWords) {
  type(L"hello\nundo\n");
  kyedInitGet(1, L"Undo");
  KyEName e;
  double pt[3];
  ASSERT_EQ(kyedNEntSelP(L"Select: ", e, pt, 0, nullptr, nullptr, nullptr), KyRt::kKeyword);
  KyString kw;
  kyedGetInput(kw);
  EXPECT_EQ(kw, L"Undo");
  EXPECT_EQ(count(L"M:Invalid input."), 1);
}

TEST_F(InputSelect, WordsAccumulateUntilEnter) {
  // A space ends a token just as a newline does. The first newline only closes "#2B"; the second
  // is an empty token, the Enter that ends the selection.
  type(L"#2A #2A #2B\n\n");
  KyEName ss;
  ASSERT_EQ(select(L"_:$", ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), (Ids{a, b}));
  // Four tokens mean four prompts, the last answered by Enter. The repeated pick still counts as
  // found but is reported as a duplicate and does not enter the set twice.
  EXPECT_EQ(lines(L"PM"),
            (Lines{L"P:Pick them: ", L"M:1 found", L"P:Pick them: ", L"M:1 found (1 duplicate)",
                   L"P:Pick them: ", L"M:1 found", L"P:Pick them: "}));
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}

TEST_F(InputSelect, AllLastAndPrevious) {
  type(L"ALL\n\n");
  KyEName ss;
  // Null mode and null prompts select the default prompt, shown once for "ALL" and once for the
  // closing Enter. The locked entity is included because the mode has no ":L".
  ASSERT_EQ(kyedSSGet(nullptr, nullptr, nullptr, nullptr, ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), (Ids{a, b, locked}));
  EXPECT_EQ(count(L"P:Select objects: "), 2);
  type(L"l\n\n");
  ASSERT_EQ(kyedSSGet(L"", nullptr, nullptr, nullptr, ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), (Ids{locked}));
  // The previous set is that of the last selection, without what was erased since.
  type(L"#2A #2B\n\n");
  // The prompts may also come as an untyped pointer, as with the five-pointer form.
  const wchar_t* const prompts[2] = {L"Mine: ", L"Mine: "};
  // The cast picks the overload that takes an untyped pointer. Its prompt appears three times: for
  // "#2A", for "#2B" and for Enter.
  ASSERT_EQ(kyedSSGet(L"_:$", static_cast<const void*>(prompts), nullptr, nullptr, ss),
            KyRt::kNorm);
  EXPECT_EQ(count(L"P:Mine: "), 3);
  EXPECT_EQ(take(ss), (Ids{a, b}));
  // Erased after the selection ended and its set was freed. "P" must therefore work from what the
  // stream remembers, here a and b, and drop a when it is asked.
  env.entities[0].erased = true;
  type(L"P\n\n");
  ASSERT_EQ(kyedSSGet(L"_", nullptr, nullptr, nullptr, ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), (Ids{b}));
}

TEST_F(InputSelect, EnterWithAnEmptySetIsAnErrorWithErrno52) {
  type(L"#0 #FFFF\n\n");
  env.err = 0;
  // Starts out non-zero so that the check below shows a failed selection clearing the name.
  KyEName ss = {1, 2};
  EXPECT_EQ(select(L"_:$", ss), KyRt::kError);
  EXPECT_EQ(env.err, 52);
  EXPECT_EQ(ss[0], 0);
  // Each miss is reported by itself and the selection goes on; only the Enter after them finds the
  // set empty and fails.
  EXPECT_EQ(count(L"M:0 found"), 2);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}

TEST_F(InputSelect, SingleModeEndsAfterTheFirstTokenThatSelects) {
  // "#77" names nothing, so it does not use up the single pick. "#2B" does and ends the call
  // without an Enter, which leaves "#2A" for the next reader.
  type(L"#77 #2B #2A\n");
  KyEName ss;
  ASSERT_EQ(select(L"_:$:S", ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), (Ids{b}));
  KyEdInputStream::Token rest;
  ASSERT_TRUE(env.in.next(rest));
  EXPECT_EQ(rest.text, L"#2A");
  // A single pick also becomes the previous selection, replacing whatever was there.
  EXPECT_EQ(env.in.previousSelection().length(), 1);
}

TEST_F(InputSelect, LockedModeRefusesEntitiesOnLockedLayers) {
  type(L"#2C ALL\n\n");
  KyEName ss;
  ASSERT_EQ(select(L"_:L:C", ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), (Ids{a, b}));
  // Locked entities are left out of the found count and reported on a line of their own. "#2C"
  // gives 0 found and 1 locked; "ALL" gives 2 found and the same 1 locked.
  EXPECT_EQ(lines(L"M"), (Lines{L"M:0 found", L"M:1 was on a locked layer.", L"M:2 found",
                                L"M:1 was on a locked layer."}));
  // Without ":L" they are taken.
  type(L"#2C\n\n");
  ASSERT_EQ(select(L"_:C", ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), (Ids{locked}));
}

// A handle can name an entity of a block definition: the pick says so instead of finding it.
TEST_F(InputSelect, PickOutsideTheCurrentSpaceIsNotFound) {
  env.add(0x2D, 3, 3);
  // back() is the entity added on the line above, so nothing may be added between the two.
  env.entities.back().inCurrentSpace = false;
  type(L"#2D #2A\n\n");
  KyEName ss;
  ASSERT_EQ(select(L"_:$", ss), KyRt::kNorm);
  EXPECT_EQ(take(ss), (Ids{a}));
  EXPECT_EQ(lines(L"M"), (Lines{L"M:1 was not in current space.", L"M:1 found"}));
}

// What the keyword callback saw and answers.
std::vector<std::wstring> gSeen;
// The result type the next callback answers with; 0 makes it return null.
short gAnswerType = 0;
// Records the keyword before looking at the answer type, so a call that returns null is still
// seen.
KyResBuf* answer(const wchar_t* keyword) {
  gSeen.push_back(keyword);
  if (!gAnswerType) return nullptr;
  KyResBuf* rb = kyutNewRb(gAnswerType);
  if (gAnswerType == KyRb::kString) rb->resval.rstring = kyutNewString(L"shown by the callback");
  return rb;
}

// The callback's answer type, what is typed, and how the selection must then end.
struct CallbackCase {
  short answerType;
  const wchar_t* typed;
  int status;
  int outputs;  // lines of callback text printed
};

void PrintTo(const CallbackCase& c, std::ostream* os) {
  *os << caseName(std::to_wstring(c.answerType) + L"/" + c.typed);
}

class InputKeywordCallback : public InputSelect,
                             public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(InputKeywordCallback, AnswerDecidesWhetherTheSelectionGoesOn) {
  // The list is global and outlives a case, so entries of an earlier one would break the
  // comparison below.
  gSeen.clear();
  gAnswerType = GetParam().answerType;
  // No callback may be left from an earlier test when this one installs its own.
  ASSERT_EQ(kyedSSGetKeywordCallback(), nullptr);
  kyedSSSetKeywordCallback(answer);
  type(GetParam().typed);
  env.err = 0;
  // The names before the underscore are the local ones, those after it their global partners in
  // the same order: Zeigen pairs with Show, Verbergen with Hide. "zei", "z" and "_show" thus all
  // reach the callback as "Show".
  kyedInitGet(1, L"Zeigen Verbergen _Show Hide");
  static const wchar_t* const prompts[2] = {L"Objects: ", L"Objects: "};
  KyEName ss;
  int st = kyedSSGet(L"_:$:K", prompts, L"Zeigen Verbergen _Show Hide", nullptr, ss);
  EXPECT_EQ(st, GetParam().status);
  EXPECT_EQ(env.err, 0);  // a callback end leaves ERRNO as it was
  EXPECT_EQ(gSeen, (Lines{L"Show"}));
  EXPECT_EQ(count(L"M:shown by the callback"), GetParam().outputs);
  // Only a normal end hands out a set; after an error there is nothing to take or free.
  if (st == KyRt::kNorm) {
    EXPECT_EQ(take(ss), (Ids{a}));
  }
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}

// An entity name as the answer ends the selection with kError, so that row needs no closing Enter.
// A string is printed and the selection goes on. Null or any other type tested, here a real, goes
// on silently.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputKeywordCallback,
    ::testing::Values(CallbackCase{KyRb::kEntityName, L"zei #2A\n", KyRt::kError, 0},
                      CallbackCase{KyRb::kString, L"_show #2A\n\n", KyRt::kNorm, 1},
                      CallbackCase{0, L"z #2A\n\n", KyRt::kNorm, 0},
                      CallbackCase{KyRb::kReal, L"z #2A\n\n", KyRt::kNorm, 0}));

// The callback is installed and the keyword list is set, yet without ":K" in the mode "Show" is
// treated as a bad selection word. It is refused once and the pick after it still counts.
TEST_F(InputSelect, KeywordsWithoutTheKModeAreInvalidSelections) {
  gSeen.clear();
  kyedSSSetKeywordCallback(answer);
  type(L"Show #2A\n\n");
  kyedInitGet(0, L"Show");
  KyEName ss;
  ASSERT_EQ(select(L"_:$", ss), KyRt::kNorm);
  EXPECT_TRUE(gSeen.empty());
  EXPECT_EQ(count(L"M:Invalid selection."), 1);
  EXPECT_EQ(take(ss), (Ids{a}));
}

TEST_F(InputSelect, SelectionRunningDryCancelsAndFreesWhatItHeld) {
  // No newline follows, so the end of the text closes the token. The pick succeeds, and the stream
  // is dry at the second prompt with a set already holding a.
  type(L"#2A");
  KyEName ss;
  EXPECT_EQ(select(L"_:$", ss), KyRt::kCancel);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
  EXPECT_EQ(takeExhausted(), (Lines{L"input exhausted while TESTCMD asked 'Pick them: '"}));
}

TEST_F(InputSelect, FilterIsRefusedWithADiagnostic) {
  KyResBuf filter;
  KyEName ss;
  // Even a default-constructed filter is refused; the pointer being non-null is enough.
  EXPECT_EQ(kyedSSGet(nullptr, nullptr, nullptr, &filter, ss), KyRt::kError);
  EXPECT_EQ(KyHostDiagnostics::get().take(KyDiag::kOther).size(), 1u);
}

int gHookCalls = 0;
void hook() {
  ++gHookCalls;
}

// The order matters: the "_I" call must leave the typed text unread because the selection after it
// consumes that same text.
TEST_F(InputSelect, PickFirstSetAndTheImpliedMode) {
  gHookCalls = 0;
  kyedHostSetPickfirstHook(hook);
  KyEName ss;
  // Nothing pre-selected: "_I" answers an error without reading.
  type(L"#2A\n\n");
  EXPECT_EQ(kyedSSGet(L"_I", nullptr, nullptr, nullptr, ss), KyRt::kError);
  EXPECT_TRUE(env.in.peekAvailable());
  ASSERT_EQ(select(L"_:$", ss), KyRt::kNorm);
  ASSERT_EQ(kyedSSSetFirst(nullptr, ss), KyRt::kNorm);
  EXPECT_EQ(gHookCalls, 1);
  // Frees the set that was just made pick-first. The stream must hold its own copy, since one
  // entity is still expected there afterwards.
  EXPECT_EQ(take(ss), (Ids{a}));
  EXPECT_EQ(env.in.pickfirst().length(), 1);
  KyEName first;
  ASSERT_EQ(kyedSSGet(L"_I", nullptr, nullptr, nullptr, first), KyRt::kNorm);
  EXPECT_EQ(take(first), (Ids{a}));
  // Non-null on purpose, so the null found later shows that the grip output was written.
  KyResBuf* g = reinterpret_cast<KyResBuf*>(&ss);
  KyResBuf* p = nullptr;
  ASSERT_EQ(kyedSSGetFirst(&g, &p), KyRt::kNorm);
  EXPECT_EQ(g, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->restype, KyRb::kSelection);
  // The set name lives inside the result buffer, so the set is taken and freed before the buffer
  // is released.
  EXPECT_EQ(take(p->resval.rlname), (Ids{a}));
  kyutRelRb(p);
  // Clearing counts as a change too, so the hook runs a second time.
  ASSERT_EQ(kyedSSSetFirst(nullptr, nullptr), KyRt::kNorm);
  EXPECT_EQ(gHookCalls, 2);
  EXPECT_TRUE(env.in.pickfirst().isEmpty());
  // Either output may be passed as null when the caller does not want it.
  ASSERT_EQ(kyedSSGetFirst(nullptr, &p), KyRt::kNorm);
  EXPECT_EQ(p, nullptr);
}

TEST_F(InputSelect, SetRegistryRefusesForgedAndFreedNames) {
  KyEName ea, eb, ss, same;
  TestInputEnv::nameOf(a, ea);
  TestInputEnv::nameOf(b, eb);
  // Two null names create an empty set. With a set name the entity goes into that set and the same
  // name is returned; with an entity alone a new set of one is made.
  ASSERT_EQ(kyedSSAdd(nullptr, nullptr, ss), KyRt::kNorm);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 1);
  ASSERT_EQ(kyedSSAdd(ea, ss, same), KyRt::kNorm);
  EXPECT_EQ(same[0], ss[0]);
  ASSERT_EQ(kyedSSAdd(eb, ss, same), KyRt::kNorm);
  ASSERT_EQ(kyedSSAdd(ea, ss, same), KyRt::kNorm);  // already there: once only
  int n = 0;
  ASSERT_EQ(kyedSSLength(ss, &n), KyRt::kNorm);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(kyedSSDel(ea, ss), KyRt::kNorm);
  EXPECT_EQ(kyedSSDel(ea, ss), KyRt::kError);
  KyEName e;
  // After the deletion only index 0 is left, so index 1 is the first one past the end.
  EXPECT_EQ(kyedSSName(ss, 1, e), KyRt::kError);
  EXPECT_EQ(kyedSSName(ss, -1, e), KyRt::kError);
  // An entity name is no set name and the other way round.
  EXPECT_EQ(kyedSSLength(ea, &n), KyRt::kError);
  KyEName other;
  EXPECT_EQ(kyedSSAdd(ss, nullptr, other), KyRt::kError);
  EXPECT_EQ(kyedSSDel(ss, ss), KyRt::kError);
  // Shifted from a live name, so it resembles one but was never handed out.
  KyEName forged = {ss[0] + 100, ss[1]};
  EXPECT_EQ(kyedSSLength(forged, &n), KyRt::kError);
  // An entity name that names nothing is refused, not followed.
  std::intptr_t stray = 0;
  // The address of a real local variable that is no entity, so the name must be checked against
  // what the host knows.
  KyEName forgedEntity = {reinterpret_cast<std::intptr_t>(&stray), 0};
  EXPECT_EQ(kyedSSAdd(forgedEntity, ss, same), KyRt::kError);
  EXPECT_EQ(kyedSSDel(forgedEntity, ss), KyRt::kError);
  KyEName single;
  ASSERT_EQ(kyedSSAdd(eb, nullptr, single), KyRt::kNorm);
  EXPECT_EQ(take(single), (Ids{b}));
  EXPECT_EQ(take(ss), (Ids{b}));
  // take has already freed this set, and a second free must fail like any other use of the name.
  EXPECT_EQ(kyedSSFree(ss), KyRt::kError);
  EXPECT_EQ(kyedSSLength(ss, &n), KyRt::kError);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
}

// Runs without the fixture because it starts and quits the host itself.
TEST(InputSelectSession, ACallbackLeftInAnUnloadedModuleIsALeak) {
  kyHostStart();
  kyedSSSetKeywordCallback(answer);
  KyRxModule mine;
  mine.lo = reinterpret_cast<std::uintptr_t>(&answer);
  // The range covers just the address of answer, so the callback counts as belonging to this
  // module. The range 1 to 2 of the other module cannot contain it.
  mine.hi = mine.lo + 1;
  KyRxModule other;
  other.lo = 1;
  other.hi = 2;
  auto has = [](const std::vector<std::wstring>& v) {
    return std::count(v.begin(), v.end(), L"selection keyword callback");
  };
  EXPECT_EQ(has(kyHostScanLeaks(mine)), 1);
  EXPECT_EQ(has(kyHostScanLeaks(other)), 0);
  // Once cleared, the callback is no longer reported, and the quit below must leave no
  // diagnostics.
  kyedSSSetKeywordCallback(nullptr);
  EXPECT_EQ(has(kyHostScanLeaks(mine)), 0);
  kyHostQuit();
  EXPECT_TRUE(KyHostDiagnostics::get().empty()) << KyHostDiagnostics::get().text();
}

// Neither the open set nor the callback is released by hand. Quit has to drop both, so that a
// second session starts with no sets and a null callback.
TEST(InputSelectSession, SetsLeftOpenAreGoneAfterQuit) {
  kyHostStart();
  KyEName ss;
  ASSERT_EQ(kyedSSAdd(nullptr, nullptr, ss), KyRt::kNorm);
  EXPECT_EQ(kyedHostOpenSelectionSets(), 1);
  kyedSSSetKeywordCallback(answer);
  kyHostQuit();
  kyHostStart();
  EXPECT_EQ(kyedHostOpenSelectionSets(), 0);
  EXPECT_EQ(kyedSSGetKeywordCallback(), nullptr);
  kyHostQuit();
  EXPECT_TRUE(KyHostDiagnostics::get().empty());
}

}  // namespace
