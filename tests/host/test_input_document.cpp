// The requests bound to a real document: its transcript, ERRNO and LASTPOINT as system
// variables, picks and selections over its database, sets left open by a command.
#include "drawing.h"
#include "host_session.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyedstream.h"
#include "kytestsysvars.h"
#include "table_case.h"

namespace {

using kytest::pick;

// What the test commands saw.
struct Seen {
  int status = 0;
  KyDbObjectId id;
  double pt[3] = {0, 0, 0};
  int length = -1;
  std::wstring text;
};
Seen gSeen;

void pickCommand() {
  KyEName e;
  gSeen.status = kyedEntSel(L"Pick: ", e, gSeen.pt);
  if (gSeen.status == KyRt::kNorm) kydbGetObjectId(gSeen.id, e);
}

void pointCommand() {
  gSeen.status = kyedGetPoint(nullptr, L"Where: ", gSeen.pt);
}

void selectCommand() {
  KyEName ss;
  gSeen.status = kyedSSGet(L"_:L", nullptr, nullptr, nullptr, ss);
  if (gSeen.status != KyRt::kNorm) return;
  kyedSSLength(ss, &gSeen.length);
  KyEName e;
  if (gSeen.length > 0 && kyedSSName(ss, 0, e) == KyRt::kNorm) kydbGetObjectId(gSeen.id, e);
  kyedSSFree(ss);
}

void leakCommand() {
  KyEName ss;
  kyedSSAdd(nullptr, nullptr, ss);
}

// Queues an answer as a module's user interface does, then asks: the queued answer comes first.
void queueCommand() {
  kyDocManagerPtr()->sendStringToExecute(kyDocManagerPtr()->curDocument(), L"queued\n");
  wchar_t buf[32];
  gSeen.status = kyedGetStringB(0, L"Text: ", buf, 32);
  gSeen.text = buf;
}

int gZooms = 0;
void zoomCommand() {
  ++gZooms;
}

class InputDocument : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    gSeen = Seen();
    kyedHostAddBuiltin(L"TPICK", pickCommand);
    kyedHostAddBuiltin(L"TPOINT", pointCommand);
    kyedHostAddBuiltin(L"TSELECT", selectCommand);
    kyedHostAddBuiltin(L"TLEAK", leakCommand);
    kyedHostAddBuiltin(L"TQUEUE", queueCommand);
    kyedHostAddBuiltin(L"TZOOM", zoomCommand, KyEdCmd::kTransparent);
    gZooms = 0;
  }
  KyDbObjectId addLine(double x0, double y0, double x1, double y1, const wchar_t* layer = nullptr) {
    return kytest::addLine(db()->modelSpaceId(), {x0, y0, 0}, {x1, y1, 0}, layer);
  }
  void addLockedLayer(const wchar_t* name) { kytest::addLayer(db(), name, {.locked = true}); }
  static short errnoVar() { return shortVar(L"ERRNO"); }
};

TEST_F(InputDocument, PickFindsTheEntityByHandleAndStandsOnItsStart) {
  KyDbObjectId line = addLine(3, 4, 10, 10);
  size_t m = mark();
  type(L"TPICK\n" + pick(line) + L"\n");
  ASSERT_EQ(gSeen.status, KyRt::kNorm);
  EXPECT_EQ(gSeen.id, line);
  EXPECT_DOUBLE_EQ(gSeen.pt[0], 3);
  EXPECT_DOUBLE_EQ(gSeen.pt[1], 4);
  EXPECT_NE(since(m).find(L"Pick: " + pick(line)), std::wstring::npos) << since(m);
}

struct Miss {
  const wchar_t* typed;  // "*" stands for the handle of an erased line
  short errnoAfter;
};

class InputDocumentMiss : public InputDocument, public ::testing::WithParamInterface<Miss> {};

TEST_P(InputDocumentMiss, MissedPicksLeaveErrnoInTheSystemVariable) {
  KyDbObjectId line = addLine(0, 0, 1, 1);
  {
    KyDbObjectPointer<KyDbLine> l(line, KyDb::kForWrite);
    ASSERT_EQ(l.openStatus(), Zelv::eOk);
    ASSERT_EQ(l->erase(), Zelv::eOk);
  }
  std::wstring typed = GetParam().typed;
  if (typed == L"*") typed = pick(line);
  type(L"TPICK\n" + typed + L"\n");
  EXPECT_EQ(gSeen.status, KyRt::kError);
  EXPECT_EQ(errnoVar(), GetParam().errnoAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputDocumentMiss,
                         ::testing::Values(Miss{L"#0", 7}, Miss{L"#FFFFFF", 7}, Miss{L"*", 7},
                                           Miss{L"", 52}));

TEST_F(InputDocument, AcceptedPointsSetLastPoint) {
  type(L"TPOINT\n3,4\nTPOINT\n@1,1,2\n");
  ASSERT_EQ(gSeen.status, KyRt::kNorm);
  KyResBuf rb;
  ASSERT_EQ(kyedGetVar(L"LASTPOINT", &rb), KyRt::kNorm);
  ASSERT_EQ(rb.restype, KyRb::kPoint3d);
  EXPECT_DOUBLE_EQ(rb.resval.rpoint[0], 4);
  EXPECT_DOUBLE_EQ(rb.resval.rpoint[1], 5);
  EXPECT_DOUBLE_EQ(rb.resval.rpoint[2], 2);
}

TEST_F(InputDocument, TransparentCommandRunsInsideARequest) {
  type(L"TPOINT\n'TZOOM\n1,2\n");
  EXPECT_EQ(gZooms, 1);
  ASSERT_EQ(gSeen.status, KyRt::kNorm);
  EXPECT_DOUBLE_EQ(gSeen.pt[0], 1);
  EXPECT_DOUBLE_EQ(gSeen.pt[1], 2);
}

TEST_F(InputDocument, ExhaustionNamesTheCommandAndThePrompt) {
  type(L"TPOINT\n");
  EXPECT_EQ(gSeen.status, KyRt::kCancel);
  auto d = takeDiagnostics(KyDiag::kInputExhausted);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, L"input exhausted while TPOINT asked 'Where: '");
}

TEST_F(InputDocument, SelectionRefusesLockedLayersAndTakesTheCurrentSpace) {
  addLockedLayer(L"Fixed");
  KyDbObjectId free1 = addLine(0, 0, 1, 1);
  addLine(0, 0, 2, 2, L"Fixed");
  size_t m = mark();
  type(L"TSELECT\nALL\n\n");
  ASSERT_EQ(gSeen.status, KyRt::kNorm);
  EXPECT_EQ(gSeen.length, 1);
  EXPECT_EQ(gSeen.id, free1);
  EXPECT_EQ(since(m),
            L"Command: TSELECT\n"
            L"Select objects: ALL\n"
            L"1 found\n"
            L"1 was on a locked layer.\n"
            L"Select objects: \n");
  KyDbObjectId last = addLine(5, 5, 6, 6);
  type(L"TSELECT\nL\n\n");
  EXPECT_EQ(gSeen.length, 1);
  EXPECT_EQ(gSeen.id, last);
}

TEST_F(InputDocument, ASetLeftOpenByACommandIsADiagnostic) {
  type(L"TLEAK\n");
  EXPECT_EQ(takeDiagnostics(KyDiag::kSelectionSetLeak).size(), 1u);
}

TEST_F(InputDocument, QueuedAnswerIsReadBeforeTypedText) {
  type(L"TQUEUE\ntyped\n");
  EXPECT_EQ(gSeen.status, KyRt::kNorm);
  EXPECT_EQ(gSeen.text, L"queued");
  // "typed" then reaches the command prompt as a command name of its own.
}

TEST_F(InputDocument, StaleEntityNamesAreRefusedBySets) {
  KyDbObjectId line = addLine(0, 0, 1, 1);
  KyEName e, ss, out;
  ASSERT_EQ(kydbGetAdsName(e, line), Zelv::eOk);
  ASSERT_EQ(kyedSSAdd(e, nullptr, ss), KyRt::kNorm);
  std::intptr_t stray = 0;
  KyEName forged = {reinterpret_cast<std::intptr_t>(&stray), 0};
  EXPECT_EQ(kyedSSAdd(forged, ss, out), KyRt::kError);
  int n = 0;
  ASSERT_EQ(kyedSSLength(ss, &n), KyRt::kNorm);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(kyedSSFree(ss), KyRt::kNorm);
}

TEST_F(InputDocument, SettingThePickFirstSetFiresPickfirstModified) {
  KyDbObjectId line = addLine(0, 0, 1, 1);
  KyEName e, ss;
  ASSERT_EQ(kydbGetAdsName(e, line), Zelv::eOk);
  ASSERT_EQ(kyedSSAdd(e, nullptr, ss), KyRt::kNorm);
  size_t m = KyHostEventLog::get().mark();
  ASSERT_EQ(kyedSSSetFirst(nullptr, ss), KyRt::kNorm);
  kyedSSFree(ss);
  ASSERT_EQ(kyedSSSetFirst(nullptr, nullptr), KyRt::kNorm);
  std::vector<std::wstring> ev = eventsSince(m);
  EXPECT_EQ(std::count(ev.begin(), ev.end(), L"pickfirstModified"), 2) << ev.size();
}

}  // namespace

namespace {

using kytest::PrintTo;

// The entities of model space of a class.
size_t countOf(KyDbDatabase* db, KyRxClass* cls) {
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->modelSpaceId(), KyDb::kForRead);
  if (space.openStatus() != Zelv::eOk) return 0;
  size_t n = 0;
  for (KyDbObjectId id : space->entityIds())
    if (id.objectClass() && id.objectClass()->isDerivedFrom(cls)) ++n;
  return n;
}

// Enter or a space at the command prompt repeats the last command, typed or in a script; a
// blank inside a command is the command's own answer.
struct Repeat {
  const char* name;
  std::wstring text;
  bool script;
  size_t circles, lines;
  const wchar_t* shown;  // part of the transcript; null: nothing to look for
};

class CommandPromptRepeat : public InputDocument, public ::testing::WithParamInterface<Repeat> {};

TEST_P(CommandPromptRepeat, RepeatsTheLastCommandOnly) {
  const Repeat& c = GetParam();
  size_t m = mark();
  kyedHostType(doc(), c.text.c_str(), c.script);
  kyedHostRunUntilIdle();
  EXPECT_EQ(countOf(db(), KyDbCircle::desc()), c.circles) << since(m);
  EXPECT_EQ(countOf(db(), KyDbLine::desc()), c.lines) << since(m);
  if (c.shown) {
    EXPECT_NE(since(m).find(c.shown), std::wstring::npos) << since(m);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandPromptRepeat,
    ::testing::Values(
        Repeat{"enter_typed", L"CIRCLE 0,0 1\n\n5,5 2\n", false, 2, 0,
               L"Command: \nCIRCLE\nSpecify center point for circle: 5,5"},
        Repeat{"blank_line_in_a_script", L"CIRCLE 0,0 1\n\n5,5 2\n", true, 2, 0, nullptr},
        Repeat{"space", L"CIRCLE 0,0 1\n 5,5 2\n", false, 2, 0, nullptr},
        Repeat{"twice", L"CIRCLE 0,0 1\n\n1,1 1\n\n2,2 1\n", true, 3, 0, nullptr},
        Repeat{"the_name_as_typed", L"_.LINE 0,0 1,0\n\n\n2,2 3,3\n\n", false, 0, 2, nullptr},
        Repeat{"nothing_before", L"\nCIRCLE 0,0 1\n", false, 1, 0, nullptr},
        Repeat{"enter_inside_a_command", L"LINE 0,0 1,0\n\nCIRCLE 0,0 1\n", true, 1, 1, nullptr},
        Repeat{"an_expression_enter", L"CIRCLE 0,0 1\n(command \"\")\n", false, 1, 0, nullptr},
        Repeat{"after_an_unknown_command", L"CIRCLE 0,0 1\nNOSUCH\n\n3,3 1\n", false, 2, 0,
               nullptr}),
    kytest::ByName());

TEST_F(InputDocument, AVariableNameAtTheCommandPromptIsRepeatedAsTyped) {
  type(L"ORTHOMODE 1\n\n0\n");
  EXPECT_EQ(shortVar(L"ORTHOMODE"), 0);
  type(L"\n1\n");
  EXPECT_EQ(shortVar(L"ORTHOMODE"), 1);
}

// A module's queued string that ends with an extra Enter does not start its command again.
TEST_F(InputDocument, AnEnterQueuedByAProgramRepeatsNothing) {
  type(L"CIRCLE 0,0 1\n");
  kyDocManagerPtr()->sendStringToExecute(doc(), L"\n");
  kyedHostRunUntilIdle();
  EXPECT_EQ(countOf(db(), KyDbCircle::desc()), 1u);
}

// With a line source (a terminal or a pipe), the command line shows its prompt and waits for the
// next line whenever it has nothing to read, at the command prompt and inside a request alike.
TEST_F(InputDocument, ALineSourceFeedsTheCommandLineWheneverItWaits) {
  const std::vector<std::wstring> lines{L"CIRCLE", L"0,0", L"5", L"CIRCLE 1,1"};
  std::vector<std::wstring> shown;  // the command line each time it waited
  size_t m = mark(), next = 0;
  KyEdInputStream::setLineSource([&](KyApDocument* d) {
    shown.push_back(since(m));
    if (next == lines.size()) return false;
    kyedHostType(d, (lines[next++] + L"\n").c_str(), false);
    return true;
  });
  kyedHostRunUntilIdle();
  KyEdInputStream::setLineSource(nullptr);
  const std::wstring circle = L"Command: CIRCLE\nSpecify center point for circle: ";
  const std::vector<std::wstring> want{
      L"Command: ", circle, circle + L"0,0\nSpecify radius of circle: ",
      circle + L"0,0\nSpecify radius of circle: 5\nCommand: ",
      circle + L"0,0\nSpecify radius of circle: 5\n" + circle + L"1,1\nSpecify radius of circle: ",
      // The end of input cancels the command that asked; the loop ends.
      circle + L"0,0\nSpecify radius of circle: 5\n" + circle +
          L"1,1\nSpecify radius of circle: \nCommand: "};
  EXPECT_EQ(shown, want);
  EXPECT_EQ(countOf(db(), KyDbCircle::desc()), 1u);
  EXPECT_EQ(takeDiagnostics(KyDiag::kInputExhausted).size(), 1u);
}

// The host marks SETVAR transparent: 'SETVAR at a prompt runs and the prompt asks again; a
// command that is not transparent is no answer there.
TEST_F(InputDocument, SetvarRunsInsideAPromptWhichThenAsksAgain) {
  size_t m = mark();
  type(L"LINE 0,0\n'SETVAR\nORTHOMODE\n1\n'CIRCLE\n5,5\n\n");
  EXPECT_EQ(shortVar(L"ORTHOMODE"), 1);
  EXPECT_EQ(countOf(db(), KyDbLine::desc()), 1u);
  EXPECT_EQ(countOf(db(), KyDbCircle::desc()), 0u);
  EXPECT_NE(since(m).find(L"Specify next point or [Undo]: 'SETVAR\nEnter variable name: ORTHOMODE\n"
                          L"Enter new value for ORTHOMODE <0>: 1\nSpecify next point or [Undo]: "
                          L"'CIRCLE\nInvalid input.\nSpecify next point or [Undo]: 5,5\n"),
            std::wstring::npos)
      << since(m);
}

}  // namespace
