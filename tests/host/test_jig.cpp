// Jigs read the scripted command line: "~x,y" tokens are cursor samples that the drag feeds to
// the sampler and update, any other token ends the drag with the status of a pick, a keyword,
// Enter or a cancel, and the drag notifications and the dragging flag frame it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host_session.h"
#include "ky/kyedjig.h"
#include "kyhost/kyedstream.h"

namespace {

// Follows the cursor; answers kNoChange for a sample where it already is.
class PointJig : public KyEdJig {
 public:
  DragStatus sampler() override {
    // Latched: a single sampler call outside a drag turns it false for good.
    draggingSeen = draggingSeen && kyedIsDragging();
    KyGePoint3d p;
    DragStatus st = acquirePoint(p);
    // hasPoint is needed because a default point could equal the first sample, which would then be
    // taken for no movement.
    if (st == kNormal && hasPoint && p == point) return kNoChange;
    if (st == kNormal) {
      point = p;
      hasPoint = true;
      samples.push_back(p);
    }
    return st;
  }
  bool update() override {
    // Counts the calls, so tests can tell samples that led to an update from those answered with
    // kNoChange.
    ++updates;
    return true;
  }
  KyGePoint3d point;
  bool hasPoint = false;
  std::vector<KyGePoint3d> samples;
  int updates = 0;
  bool draggingSeen = true;
};

// Acquires a distance or an angle from the base point 1,1 and keeps the last value that came back
// as kNormal. Any other status leaves it unchanged.
class ValueJig : public KyEdJig {
 public:
  explicit ValueJig(bool angle) : angle_(angle) {}
  DragStatus sampler() override {
    double v = 0;
    DragStatus st = angle_ ? acquireAngle(v, KyGePoint3d(1, 1, 0)) : acquireDist(v, {1, 1, 0});
    if (st == kNormal) value = v;
    return st;
  }
  bool update() override { return true; }
  double value = -1;

 private:
  bool angle_;
};

// Writes each notification as a line of text, so that order, status and end point can be compared
// at once.
class DragWatcher : public KyEdInputContextReactor {
 public:
  void beginDragSequence(const wchar_t* prompt) override {
    lines.push_back(L"begin " + std::wstring(prompt));
  }
  void endDragSequence(int status, const KyGePoint3d& p) override {
    lines.push_back(kyFormat(L"end %d %g,%g", status, p.x, p.y));
  }
  std::vector<std::wstring> lines;
};

// Reads the LASTPOINT variable, where a finished pick shows up.
KyGePoint3d lastPoint() {
  KyResBuf rb;
  EXPECT_EQ(kyedGetVar(L"LASTPOINT", &rb), KyRt::kNorm);
  return KyGePoint3d(rb.resval.rpoint[0], rb.resval.rpoint[1], rb.resval.rpoint[2]);
}

}  // namespace

class Jig : public HostSession {
 protected:
  // The second argument marks the text as script input.
  void feed(const std::wstring& text) { kyedHostInputStream(doc())->typeText(text, true); }
};

TEST_F(Jig, EachTokenKindEndsTheDragWithItsStatus) {
  struct Row {
    const wchar_t* input;
    int controls;
    const wchar_t* keywords;
    KyEdJig::DragStatus status;
    int samples;  // points the sampler took
    int updates;  // update calls
    const wchar_t* lastInput;
    const wchar_t* message;  // a refusal printed on the way, or null
  };
  using J = KyEdJig;
  // The closing pick goes through the sampler like a "~" sample, so "~1,2 ~3,4 5,6" gives three
  // samples and three updates. Repeating 1,1 gives only one of each, yet the pick still ends the
  // drag normally. A keyword's status is its position in the list, counted from 1: K, the
  // eleventh, gives 11. "B" fits both Base and Basis and is refused, while "Basi" fits only the
  // second.
  const Row rows[] = {
      {L"~1,2 ~3,4 5,6\n", 0, L"", J::kNormal, 3, 3, L"", nullptr},
      {L"~1,1 ~1,1 1,1\n", 0, L"", J::kNormal, 1, 1, L"", nullptr},
      {L"\n", J::kNullResponseAccepted, L"", J::kNull, 0, 0, L"", nullptr},
      {L"\n2,2\n", 0, L"", J::kNormal, 1, 1, L"", L"A value is required."},
      {L"~1,1 Base\n", 0, L"Base Name", J::kKW1, 1, 1, L"Base", nullptr},
      {L"n\n", 0, L"Base Name", J::kKW2, 0, 0, L"Name", nullptr},
      {L"_Name\n", 0, L"Basis Nom _ Base Name", J::kKW2, 0, 0, L"Name", nullptr},
      {L"B Basi\n", 0, L"Base Basis", J::kKW2, 0, 0, L"Basis", L"Ambiguous response."},
      {L"xyz\n", J::kAcceptOtherInputString, L"Base", J::kOther, 0, 0, L"xyz", nullptr},
      {L"xyz 4,4\n", 0, L"Base", J::kNormal, 1, 1, L"", L"Invalid input."},
      {L"~abc 4,4\n", 0, L"", J::kNormal, 1, 1, L"", L"Invalid input."},
      {L"~1,1 ^C\n", 0, L"", J::kCancel, 1, 1, L"", nullptr},
      {L"K\n", 0, L"A B C D E F G H I J K", static_cast<J::DragStatus>(11), 0, 0, L"K", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.input));
    PointJig jig;
    jig.setUserInputControls(r.controls);
    jig.setKeywordList(r.keywords);
    jig.setDispPrompt(L"Specify location: ");
    feed(r.input);
    size_t m = mark();
    EXPECT_EQ(jig.drag(), r.status);
    EXPECT_EQ(static_cast<int>(jig.samples.size()), r.samples);
    EXPECT_EQ(jig.updates, r.updates);
    EXPECT_STREQ(jig.lastInput(), r.lastInput);
    // The flag must be up during every sampler call and down again once drag returns.
    EXPECT_TRUE(jig.draggingSeen);
    EXPECT_FALSE(kyedIsDragging());
    std::wstring shown = since(m);
    // The prompt has to open the output, ahead of any refusal.
    EXPECT_EQ(shown.rfind(L"Specify location: ", 0), 0u) << kyutToUtf8(shown);
    if (r.message) {
      EXPECT_NE(shown.find(r.message), std::wstring::npos) << kyutToUtf8(shown);
    }
    // Each row must use up its input, or the rest would be read by the next row's drag.
    EXPECT_FALSE(kyedHostInputStream(doc())->peekAvailable());
  }
}

TEST_F(Jig, APickSetsLastPointUnlessTheJigSaysOtherwise) {
  PointJig jig;
  feed(L"~9,9 2,3\n");
  ASSERT_EQ(jig.drag(), KyEdJig::kNormal);
  EXPECT_EQ(lastPoint(), KyGePoint3d(2, 3, 0));
  // Samples never move LASTPOINT; "@" is relative to it.
  PointJig relative;
  // LASTPOINT is 2,3 here. The sample is 2,3 plus 5,5, that is 7,8, and the pick is 2,3 plus 1,1,
  // that is 3,4. Had the sample moved LASTPOINT, the pick would land on 8,9.
  feed(L"~@5,5 @1,1\n");
  ASSERT_EQ(relative.drag(), KyEdJig::kNormal);
  EXPECT_EQ(relative.samples.front(), KyGePoint3d(7, 8, 0));
  EXPECT_EQ(relative.point, KyGePoint3d(3, 4, 0));
  EXPECT_EQ(lastPoint(), KyGePoint3d(3, 4, 0));

  PointJig quiet;
  quiet.setUserInputControls(KyEdJig::kDontUpdateLastPoint);
  feed(L"7,7,0.5\n");
  ASSERT_EQ(quiet.drag(), KyEdJig::kNormal);
  EXPECT_EQ(quiet.point, KyGePoint3d(7, 7, 0.5));
  // Still the pick of the jig before, because this one asked not to update it.
  EXPECT_EQ(lastPoint(), KyGePoint3d(3, 4, 0));
}

TEST_F(Jig, DistancesAndAnglesAreMeasuredFromTheBasePoint) {
  struct Row {
    bool angle;
    const wchar_t* input;
    int controls;
    double value;
    const wchar_t* message;
  };
  const double pi = std::numbers::pi;
  // From the base 1,1 the pick 7,9 is 6 across and 8 up, a distance of 10. Typed angles are
  // degrees and come back as radians, with -90 brought round to 270, or 3 pi / 2. A picked angle
  // is the direction from the base: 0,1 lies straight to the left and gives pi. Refused numbers
  // are asked for again within the same drag.
  const Row rows[] = {
      {false, L"~4,5 7,9\n", 0, 10, nullptr},
      {false, L"2.5\n", 0, 2.5, nullptr},
      {false, L"0 -1 3\n", KyEdJig::kNoZeroResponseAccepted | KyEdJig::kNoNegativeResponseAccepted,
       3, L"Value must be nonzero."},
      {false, L"-1 3\n", KyEdJig::kNoNegativeResponseAccepted, 3, L"Value must be positive."},
      {true, L"90\n", 0, pi / 2, nullptr},
      {true, L"-90\n", 0, 3 * pi / 2, nullptr},
      {true, L"~5,1 0,1\n", 0, pi, nullptr},
      {true, L"1,3\n", 0, pi / 2, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.input));
    ValueJig jig(r.angle);
    jig.setUserInputControls(r.controls);
    feed(r.input);
    size_t m = mark();
    ASSERT_EQ(jig.drag(), KyEdJig::kNormal);
    EXPECT_NEAR(jig.value, r.value, 1e-12);
    if (r.message) {
      EXPECT_NE(since(m).find(r.message), std::wstring::npos);
    }
  }
}

TEST_F(Jig, TheDocumentsInputContextReactorsSeeEachDrag) {
  DragWatcher watcher;
  ASSERT_EQ(doc()->inputPointManager()->addInputContextReactor(&watcher), Zelv::eOk);
  size_t events = KyHostEventLog::get().mark();
  PointJig jig;
  jig.setDispPrompt(L"Pick: ");
  jig.setKeywordList(L"Undo");
  // One feed serves two drags: the first stops at the pick 3,4 and leaves "~2,2 U" for the second.
  // That one ends on a keyword, which has no point, so the end notification carries the last
  // sample, 2,2.
  feed(L"~1,1 3,4 ~2,2 U\n");
  EXPECT_EQ(jig.drag(), KyEdJig::kNormal);
  EXPECT_EQ(jig.drag(), KyEdJig::kKW1);
  EXPECT_EQ(watcher.lines, (std::vector<std::wstring>{L"begin Pick: ", L"end 0 3,4",
                                                      L"begin Pick: ", L"end 1 2,2"}));
  std::vector<std::wstring> drags;
  // The event log records other events as well, so only the drag lines are kept for comparison.
  for (const std::wstring& line : eventsSince(events))
    if (line.find(L"DragSequence") != std::wstring::npos) drags.push_back(line);
  EXPECT_EQ(drags, (std::vector<std::wstring>{L"beginDragSequence", L"endDragSequence 0",
                                              L"beginDragSequence", L"endDragSequence 1"}));
  // The watcher is a local object and must be unregistered before it goes out of scope.
  ASSERT_EQ(doc()->inputPointManager()->removeInputContextReactor(&watcher), Zelv::eOk);
}

TEST_F(Jig, ADryStreamCancelsTheDragWithADiagnostic) {
  PointJig jig;
  // The newline only ends the sample token and is no Enter. The sample is applied with one update,
  // and the next read finds nothing.
  feed(L"~1,1\n");
  EXPECT_EQ(jig.drag(), KyEdJig::kCancel);
  EXPECT_EQ(jig.updates, 1);
  EXPECT_FALSE(kyedIsDragging());
  EXPECT_EQ(takeDiagnostics(KyDiag::kInputExhausted).size(), 1u);
}

namespace {
// A sampler that reads nothing: the drag reads for it.
class IdleJig : public KyEdJig {
 public:
  // Gives the same answer on every call, so what the drag does next depends only on that answer
  // and the token it reads.
  explicit IdleJig(DragStatus answer) : answer_(answer) {}
  DragStatus sampler() override {
    ++calls;
    return answer_;
  }
  bool update() override {
    ++updates;
    return true;
  }
  int calls = 0, updates = 0;

 private:
  DragStatus answer_;
};

// The command function has no arguments or result, so it reports through these globals. kNoChange
// is a start value that the expected end of the drag would replace.
KyEdJig::DragStatus gCommandDrag = KyEdJig::kNoChange;
KyGePoint3d gCommandPoint;
void jigCommand() {
  PointJig jig;
  jig.setDispPrompt(L"Drag to place: ");
  gCommandDrag = jig.drag();
  gCommandPoint = jig.point;
  kyutPrintf(L"\nPlaced after %d samples.", static_cast<int>(jig.samples.size()));
}
}  // namespace

TEST_F(Jig, ASamplerThatReadsNothingHasTheDragReadOneToken) {
  using J = KyEdJig;
  struct Row {
    J::DragStatus sampler;  // what the sampler answers without acquiring
    const wchar_t* input;
    int controls;
    J::DragStatus status;
    int calls, updates;
    bool left;  // input is left unread
  };
  // With kNoChange or kNormal the drag reads one token per sampler call and only kNormal leads to
  // an update, so "~1,1 3,3" gives two calls and two updates. A refused Enter is asked again
  // without another sampler call. Any other answer ends the drag at once and leaves the input
  // unread.
  const Row rows[] = {
      {J::kNoChange, L"~1,1 ~2,2 3,3\n", 0, J::kNormal, 3, 0, false},
      {J::kNormal, L"~1,1 3,3\n", 0, J::kNormal, 2, 2, false},
      {J::kNoChange, L"\n", J::kNullResponseAccepted, J::kNull, 1, 0, false},
      {J::kNoChange, L"\n4,4\n", 0, J::kNormal, 1, 0, false},  // Enter refused, asked again
      {J::kNoChange, L"~1,1 Base\n", 0, J::kKW1, 2, 0, false},
      {J::kNoChange, L"^C\n", 0, J::kCancel, 1, 0, false},
      {J::kOther, L"3,3\n", 0, J::kOther, 1, 0, true},  // it decided without reading
      {J::kCancel, L"3,3\n", 0, J::kCancel, 1, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kyutToUtf8(r.input));
    IdleJig jig(r.sampler);
    jig.setUserInputControls(r.controls);
    jig.setKeywordList(L"Base");
    feed(r.input);
    EXPECT_EQ(jig.drag(), r.status);
    EXPECT_EQ(jig.calls, r.calls);
    EXPECT_EQ(jig.updates, r.updates);
    EXPECT_FALSE(kyedIsDragging());
    KyEdInputStream* in = kyedHostInputStream(doc());
    EXPECT_EQ(in->peekAvailable(), r.left);
    if (r.left) {
      KyEdInputStream::Token tok;
      // Empties what the drag left behind, since the next row reads from the same stream.
      while (in->next(tok, KyEdInputStream::kWord)) {
      }
    }
  }
  // A dry stream ends it as any drag: cancel, with the exhaustion diagnostic.
  IdleJig dry(KyEdJig::kNoChange);
  EXPECT_EQ(dry.drag(), KyEdJig::kCancel);
  EXPECT_EQ(takeDiagnostics(KyDiag::kInputExhausted).size(), 1u);
}

TEST_F(Jig, ACommandDragsFromTheScriptAndTheTranscriptShowsIt) {
  ASSERT_EQ(kyedRegCmds()->addCommand(L"JIGTEST", L"JIGDRAG", L"JIGDRAG", 0, jigCommand), 0);
  size_t m = mark();
  // The command name and its input share one line: the first word starts the command, and the drag
  // inside it reads the rest.
  type(L"JIGDRAG ~1,0 ~2,0 ~3,0 4,0\n");
  EXPECT_EQ(gCommandDrag, KyEdJig::kNormal);
  EXPECT_EQ(gCommandPoint, KyGePoint3d(4, 0, 0));
  std::wstring shown = since(m);
  EXPECT_NE(shown.find(L"Drag to place: "), std::wstring::npos) << kyutToUtf8(shown);
  // Three cursor samples and the final pick, each at a new place, make four.
  EXPECT_NE(shown.find(L"Placed after 4 samples."), std::wstring::npos) << kyutToUtf8(shown);
  // Takes the test's command group out of the registry again.
  kyedRegCmds()->removeGroup(L"JIGTEST");
}
