// The host program run as a user runs it: options, scripts, the census of saved drawings and
// refusal of malformed files.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KyAeResIds.h"
#include "drawing.h"
#include "ky/kyformat.h"
#include "kyhost/kyhost.h"
#include "ky/kywin.h"
#include "ky/kyres.h"
#include "table_case.h"

#include <dlfcn.h>

extern char** environ;

namespace {

using kytest::PrintTo;

namespace fs = std::filesystem;

using kytest::slurp;
using kytest::spit;

// The command line that starts zelv with the given arguments.
struct ZelvCommand {
  explicit ZelvCommand(const std::vector<std::string>& args) : words{program} {
    words.insert(words.end(), args.begin(), args.end());
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
  }
  std::string program = KY_TEST_BIN_DIR "/zelv";
  std::vector<std::string> words;
  std::vector<char*> argv;
};

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// A temporary folder that zelv runs in, removed at the end of the test.
class ZelvRun : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) const { return dir_ / name; }

  Outcome zelv(const std::vector<std::string>& args, const std::string& stdinText = "") {
    Outcome r;
    fs::path in = dir_ / ".stdin", out = dir_ / ".stdout", err = dir_ / ".stderr";
    spit(in, stdinText);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    ZelvCommand cmd(args);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, cmd.program.c_str(), &fa, nullptr, cmd.argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << cmd.program;
      return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  Outcome script(const std::string& text, std::vector<std::string> args = {"--new"}) {
    spit(dir_ / "run.scr", text);
    args.push_back("--script");
    args.push_back("run.scr");
    return zelv(args);
  }

  std::string census(const std::string& name) {
    Outcome r = zelv({"--census", name});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  }

  kytest::ScratchDir scratch_{"zelv-test"};
  const fs::path& dir_ = scratch_.path();
};

// A string of the module's resource module, read from the library itself.
std::wstring resourceString(unsigned id) {
  void* h = dlopen(KY_TEST_BIN_DIR "/KyAuthEnvironRes.dll", RTLD_NOW | RTLD_LOCAL);
  if (!h) return L"";
  std::wstring text;
  if (auto fn = reinterpret_cast<KyResTableFn>(dlsym(h, KY_RESOURCE_TABLE_SYMBOL))) {
    const KyResTable* t = fn();
    for (size_t i = 0; i < t->stringCount; ++i)
      if (t->strings[i].id == id) text = t->strings[i].text;
  }
  dlclose(h);
  return text;
}

TEST_F(ZelvRun, BcloseOutsideTheEditorPrintsTheNotInEditorMessageAndExitsCleanly) {
  kyHostStart();
  std::wstring local = resourceString(KyAeRes::kCmdBClose);
  std::wstring format = resourceString(KyAeRes::kStrNotInBlockEditor);
  ASSERT_FALSE(local.empty());
  ASSERT_FALSE(format.empty());
  std::string expected = kyutToUtf8(kyFormat(format.c_str(), local.c_str()));
  kyHostQuit();
  EXPECT_TRUE(KyHostDiagnostics::get().empty()) << kyutToUtf8(KyHostDiagnostics::get().text());

  Outcome r = script("BCLOSE\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("BCLOSE"), std::string::npos);
}

TEST_F(ZelvRun, ASavedDrawingGivesTheSameCensusAfterOpeningAndSavingAgain) {
  Outcome made = script(
      "LINE 0,0 10,0 10,5 \n"
      "CIRCLE 3,3 1.5\n"
      "-LAYER Make Walls LOck Walls \n"
      "CIRCLE 20,20 4\n"
      "-LAYER Set 0 \n"
      "CIRCLE 105,105 2\n"
      "-BLOCK Mark 100,100 L \n"
      "INSERT Mark 0,50 1 1 0\n"
      "INSERT Mark 30,50 2 2 90\n"
      "SAVEAS first.dwg\n");
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  ASSERT_TRUE(fs::exists(file("first.dwg"))) << made.out;
  std::string first = census("first.dwg");
  // The census describes what was drawn: the block, its references and the locked layer.
  EXPECT_NE(first.find("Mark"), std::string::npos) << first;
  EXPECT_NE(first.find("Walls"), std::string::npos) << first;
  EXPECT_TRUE(kytest::matchesGolden(first, "host/data/zelv_saved.census"));

  Outcome again = script("SAVEAS second.dwg\n", {"--open", "first.dwg"});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(census("second.dwg"), first);

  Outcome quick = script("QSAVE\n", {"--open", "second.dwg"});
  ASSERT_EQ(quick.exitCode, 0) << quick.out << quick.err;
  EXPECT_EQ(census("second.dwg"), first);
}

TEST_F(ZelvRun, DrawingMoreChangesTheCensus) {
  // Guards the round trip above against a census that ignores content.
  ASSERT_EQ(script("CIRCLE 0,0 1\nSAVEAS a.dwg\n").exitCode, 0);
  ASSERT_EQ(script("CIRCLE 0,0 1\nCIRCLE 5,0 1\nSAVEAS b.dwg\n").exitCode, 0);
  ASSERT_EQ(script("CIRCLE 0,0 2\nSAVEAS c.dwg\n").exitCode, 0);
  std::string a = census("a.dwg"), b = census("b.dwg"), c = census("c.dwg");
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
}

struct BrokenFile {
  const char* name;
  const char* content;
};
class ZelvRefuses : public ZelvRun, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(ZelvRefuses, AMalformedDrawingWithAMessageAndANonZeroExit) {
  ASSERT_EQ(script("LINE 0,0 1,1 \nSAVEAS good.dwg\n").exitCode, 0);
  std::string good = slurp(file("good.dwg"));
  ASSERT_FALSE(good.empty());
  std::string bad = GetParam().content;
  if (bad == "<truncated>") bad = good.substr(0, good.size() / 2);
  if (bad == "<tail cut>") bad = good.substr(0, good.size() - 2);
  spit(file("bad.dwg"), bad);

  Outcome c = zelv({"--census", "bad.dwg"});
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_EQ(c.out, "");
  EXPECT_NE(c.err.find("bad.dwg"), std::string::npos) << c.err;
  EXPECT_GT(c.err.size(), std::string("zelv: bad.dwg: \n").size()) << c.err;

  Outcome o = script("SAVEAS other.dwg\n", {"--open", "bad.dwg"});
  EXPECT_NE(o.exitCode, 0);
  EXPECT_LT(o.exitCode, 128) << "crashed";
  EXPECT_NE(o.err.find("bad.dwg"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(file("other.dwg")));
}

INSTANTIATE_TEST_SUITE_P(Files, ZelvRefuses,
                         ::testing::Values(BrokenFile{"empty", ""},
                                           BrokenFile{"not_json", "this is not a drawing\n"},
                                           BrokenFile{"truncated", "<truncated>"},
                                           BrokenFile{"tail_cut", "<tail cut>"},
                                           BrokenFile{"wrong_document", "{\"format\": 42}"},
                                           BrokenFile{"array", "[1, 2, 3]"}),
                         kytest::ByName());

TEST_F(ZelvRun, AMissingDrawingIsRefused) {
  Outcome c = zelv({"--census", "nowhere.dwg"});
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_NE(c.err.find("nowhere.dwg"), std::string::npos);
  Outcome o = zelv({"--open", "nowhere.dwg", "--script", "-"}, "LINE 0,0 1,1 \n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("nowhere.dwg"), std::string::npos);
  // Said once, on standard error.
  const std::string both = o.out + o.err;
  size_t first = both.find("Cannot open");
  EXPECT_NE(first, std::string::npos) << both;
  EXPECT_EQ(both.find("Cannot open", first + 1), std::string::npos) << both;
}

struct BadOptions {
  const char* name;
  std::vector<std::string> args;
};
class ZelvOptions : public ZelvRun, public ::testing::WithParamInterface<BadOptions> {};

TEST_P(ZelvOptions, BadOptionsPrintTheUsageAndExitWithTwo) {
  Outcome r = zelv(GetParam().args);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("usage: zelv"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Table, ZelvOptions,
                         ::testing::Values(BadOptions{"unknown", {"--frobnicate"}},
                                           BadOptions{"open_no_file", {"--open"}},
                                           BadOptions{"open_and_new", {"--new", "--open", "a.dwg"}},
                                           BadOptions{"script_no_file", {"--new", "--script"}},
                                           BadOptions{"cmdversion_word", {"--cmdversion", "two"}},
                                           BadOptions{"cmdversion_zero", {"--cmdversion", "0"}},
                                           BadOptions{"census_with_script",
                                                      {"--census", "a.dwg", "--script", "-"}},
                                           BadOptions{"stray_argument", {"drawing.dwg"}}),
                         kytest::ByName());

TEST_F(ZelvRun, ScriptFromStandardInputRunsAsTyped) {
  Outcome r = zelv({"--new", "--script", "-"}, "CIRCLE 1,1 2\nSAVEAS c.dwg\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(file("c.dwg")));
  EXPECT_NE(r.out.find("CIRCLE"), std::string::npos) << r.out;
}

TEST_F(ZelvRun, AFailedSaveIsReportedAndWritesNothing) {
  Outcome r = script("CIRCLE 1,1 2\nSAVEAS missing/folder/c.dwg\nSAVEAS ok.dwg\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(file("missing")));
  // The drawing is still whole: the next save writes it.
  ASSERT_TRUE(fs::exists(file("ok.dwg")));
  EXPECT_NE(census("ok.dwg").find("Circle"), std::string::npos);
}

TEST_F(ZelvRun, InputRunningDryInsideACommandIsADiagnosticAndANonZeroExit) {
  Outcome r = script("CIRCLE 1,1\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("input exhausted"), std::string::npos) << r.err;
}

TEST_F(ZelvRun, AnswersFileAnswersTheDialogsInOrder) {
  spit(file("answers.txt"),
       "# the close question at command version 2\nAfxMessageBox NO\nAfxMessageBox yes\n");
  Outcome r = script("CIRCLE 0,0 1\nCLOSE\nSAVEAS kept.dwg\nCLOSE\nSAVEAS gone.dwg\n",
                     {"--new", "--cmdversion", "2", "--answers", "answers.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The first answer kept the drawing open, the second closed it.
  EXPECT_TRUE(fs::exists(file("kept.dwg")));
  EXPECT_FALSE(fs::exists(file("gone.dwg")));
}

TEST_F(ZelvRun, AMalformedAnswersFileIsRefusedBeforeAnythingRuns) {
  spit(file("answers.txt"), "AfxMessageBox\n");
  Outcome r = script("CIRCLE 0,0 1\nSAVEAS never.dwg\n", {"--new", "--answers", "answers.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("answers.txt:1"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(file("never.dwg")));
  spit(file("answers.txt"), "AfxMessageBox maybe\n");
  r = script("CIRCLE 0,0 1\nSAVEAS never.dwg\n", {"--new", "--answers", "answers.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("maybe"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(file("never.dwg")));
}

// A conversation with zelv over a terminal or a pipe: each line is written once the question it
// answers is on the screen, so the run shows that zelv waits for it. A deadline only ends a run
// that went wrong; the verdict never depends on how long anything took.
// Control characters as a reader of a failure message can see them.
std::string visible(const std::string& text) {
  std::string out;
  for (char ch : text)
    out += static_cast<unsigned char>(ch) < 0x20 ? "^" + std::string(1, static_cast<char>(ch + 64))
                                                 : std::string(1, ch);
  return out;
}

class Conversation {
 public:
  // Starts zelv with the given arguments, its standard input and output on a pseudo-terminal
  // (terminal) or on two pipes.
  Conversation(const fs::path& dir, const std::vector<std::string>& args, bool terminal) {
    ZelvCommand cmd(args);
    if (terminal) {
      pid_ = forkpty(&in_, nullptr, nullptr, nullptr);
      if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(cmd.program.c_str(), cmd.argv.data());
        _exit(127);
      }
      out_ = in_;
      return;
    }
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
      posix_spawn_file_actions_addclose(&fa, fd);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    if (posix_spawn(&pid_, cmd.program.c_str(), &fa, nullptr, cmd.argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  ~Conversation() { finish(); }

  bool started() const { return pid_ > 0; }
  // Waits until the output shows the text after what was seen so far; false when the program
  // ended first or the deadline passed.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (size_t at = out.find(text, seen_); at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) {  // EIO or end of file once the program has gone
        outputEnded_ = true;
        return false;
      }
      out.append(buf, static_cast<size_t>(n));
    }
  }
  void say(const std::string& text) {
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Ends the input (end of file: ^D at a terminal, the pipe closed) and answers the exit code.
  int finish() {
    if (pid_ <= 0) return -1;
    if (in_ != out_) {
      close(in_);
    } else {
      say("\x04");
    }
    while (waitFor("\x01never\x01")) {
    }
    close(out_);
    int status = 0;
    // A program that neither ended nor said more within the deadline is stopped, not waited on.
    if (!outputEnded_) kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string out;

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  size_t seen_ = 0;
  bool outputEnded_ = false;
};

// At a terminal a command asks its questions one by one and waits for each answer; Esc and
// Ctrl+C cancel the command, Enter repeats the last one, the end of input ends the session.
TEST_F(ZelvRun, OnATerminalACommandAsksItsQuestionsOneByOne) {
  Conversation c(dir_, {"--new"}, true);
  ASSERT_TRUE(c.started());
  struct Step {
    const char* typed;
    const char* shown;  // what zelv shows next
  };
  const Step steps[] = {
      {"", "Command: "},
      {"CIRCLE\n", "Specify center point for circle: "},
      {"0,0\n", "Specify radius of circle: "},
      {"5\n", "Command: "},
      // Esc, typed with Enter, cancels the command that asks.
      {"CIRCLE\n", "Specify center point for circle: "},
      {"\x1b\n", "*Cancel*"},
      {"", "Command: "},
      // Ctrl+C does too, and ends no session.
      {"CIRCLE 7,7\n", "Specify radius of circle: "},
      {"\x03", "Command: "},
      // Enter repeats the last command.
      {"\n", "Specify center point for circle: "},
      {"20,0\n", "Specify radius of circle: "},
      {"2\n", "Command: "},
      {"SAVEAS t.dwg\n", "Saved \"t.dwg\"."},
      {"", "Command: "},
  };
  for (const Step& s : steps) {
    c.say(s.typed);
    ASSERT_TRUE(c.waitFor(s.shown)) << "after " << visible(s.typed) << ":\n" << c.out;
  }
  EXPECT_EQ(c.finish(), 0) << c.out;
  // The terminal showed each typed line once: zelv does not echo it again.
  EXPECT_EQ(c.out.find("CIRCLE\r\nCIRCLE"), std::string::npos) << c.out;
  std::string census = this->census("t.dwg");
  EXPECT_NE(census.find("center (0,0,0) radius 5"), std::string::npos) << census;
  EXPECT_NE(census.find("center (20,0,0) radius 2"), std::string::npos) << census;
  EXPECT_EQ(census.find("(7,7,0)"), std::string::npos) << census;
}

// Ending the input in the middle of a command at a terminal cancels it and ends the session;
// it is no failure of the run.
TEST_F(ZelvRun, OnATerminalTheEndOfInputEndsTheSession) {
  Conversation c(dir_, {"--new"}, true);
  ASSERT_TRUE(c.started());
  c.say("CIRCLE 1,1\n");
  ASSERT_TRUE(c.waitFor("Specify radius of circle: ")) << c.out;
  EXPECT_EQ(c.finish(), 0) << c.out;
}

// A script on standard input runs each line as it arrives: the answer to a question is written
// only once the question is out, and the command waits for it.
TEST_F(ZelvRun, AScriptThroughAPipeRunsEachLineAsItArrives) {
  Conversation c(dir_, {"--new", "--script", "-"}, false);
  ASSERT_TRUE(c.started());
  c.say("CIRCLE\n");
  ASSERT_TRUE(c.waitFor("Specify center point for circle: ")) << c.out;
  c.say("3,4\n");
  ASSERT_TRUE(c.waitFor("Specify radius of circle: ")) << c.out;
  c.say("1.5\nSAVEAS p.dwg\n");
  ASSERT_TRUE(c.waitFor("Saved \"p.dwg\".")) << c.out;
  EXPECT_EQ(c.finish(), 0) << c.out;
  EXPECT_NE(c.out.find("Command: CIRCLE\nSpecify center point for circle: 3,4\n"),
            std::string::npos)
      << c.out;
  EXPECT_NE(census("p.dwg").find("center (3,4,0) radius 1.5"), std::string::npos);
}

// A save the module refuses says why: the message box it shows is in the transcript.
TEST_F(ZelvRun, ARefusedBlockSaveShowsItsReason) {
  Outcome r = script(
      "CIRCLE 0,0 1\n-BLOCK B1 0,0 L\n\n-BEDIT B2\nINSERT B1 3,3 1 1 0\nBSAVEAS\nB1\nYes\n"
      "BCLOSE\nDiscard\n");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("=== zelv ===\nThe block B1 is referenced by the content being edited and "
                       "cannot receive it.\nButtons: OK -- answer: OK (nothing queued)\n"),
            std::string::npos)
      << r.out;
}

// The example drawing beside the README's example script is the drawing that script makes; the
// script runs again where it has made its drawing before.
TEST_F(ZelvRun, TheExampleDrawingIsWhatTheExampleScriptMakes) {
  fs::copy_file(KY_TEST_SOURCE_DIR "/examples/room.dwg", file("example.dwg"));
  for (int run = 1; run <= 2; ++run) {
    Outcome r = zelv({"--new", "--script", KY_TEST_SOURCE_DIR "/examples/room.scr"});
    ASSERT_EQ(r.exitCode, 0) << "run " << run << ": " << r.err;
    EXPECT_EQ(r.err, "") << "run " << run;
    ASSERT_TRUE(fs::exists(file("room.dwg"))) << r.out;
    std::string made = census("room.dwg");
    EXPECT_NE(made.find("block \"Door\""), std::string::npos) << made;
    EXPECT_EQ(census("example.dwg"), made);
  }
}

TEST_F(ZelvRun, ScriptTextLeftInADrawingThatIsNoLongerCurrentIsReported) {
  Outcome r = script("NEW\nCIRCLE 0,0 1\n");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("the rest of the script waits in Drawing1.dwg"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("CIRCLE"), std::string::npos) << r.out;
}

// A script that did not run as written fails the run, with a diagnostic that says why; what it
// could not run, or what follows the fault, is not run.
struct FailedScript {
  const char* name;
  std::string text;
  std::vector<std::string> args;
  const char* said;  // part of standard error
};
class ZelvFailedScript : public ZelvRun, public ::testing::WithParamInterface<FailedScript> {};

TEST_P(ZelvFailedScript, ExitsNonZeroWithADiagnosticAndRunsNothingPastTheFault) {
  const FailedScript& c = GetParam();
  ASSERT_EQ(script("CIRCLE 0,0 1\nSAVEAS other.dwg\n").exitCode, 0);
  Outcome r = c.args.empty() ? script(c.text) : zelv(c.args, c.text);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(file("never.dwg"))) << r.out;
  EXPECT_EQ(r.out.find("Unknown command"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZelvFailedScript,
    ::testing::Values(
        FailedScript{"RestLeftAfterNew", "NEW\nSAVEAS never.dwg\n", {}, "waits in Drawing1.dwg"},
        FailedScript{
            "RestLeftAfterOpen", "OPEN other.dwg\nSAVEAS never.dwg\n", {}, "waits in Drawing1.dwg"},
        FailedScript{
            "NulByte",
            std::string("CIRCLE 5,5 1\nSAVEAS never.dwg\n\0SAVEAS never2.dwg\n", 49),
            {},
            "script 'run.scr' holds a NUL byte at line 3 (byte 30); nothing of it was run"},
        FailedScript{"NulByteOnStandardInput",
                     std::string("SAVEAS never.dwg\0\n", 18),
                     {"--new"},
                     "script '-' holds a NUL byte at line 1"},
        // Standard input runs as it arrives: the lines before the NUL byte have run.
        FailedScript{"NulByteAfterLinesThatRan",
                     std::string("CIRCLE 0,0 1\nSAVEAS ran.dwg\n\0SAVEAS never.dwg\n", 46),
                     {"--new", "--script", "-"},
                     "script '-' holds a NUL byte at line 3 (byte 28); it and what follows were "
                     "not run"},
        FailedScript{"BadTaskDirective",
                     "@task Block.Save\nSAVEAS never.dwg 1001\n",
                     {},
                     "script directive not run: @task Block.Save"},
        FailedScript{"TaskDirectiveWithAWordTooMany",
                     "@task Block.Save 1001 SAVEAS\n",
                     {},
                     "script directive not run"}),
    kytest::ByName());

TEST_F(ZelvRun, AScriptOrAnswersFileThatCannotBeReadIsRefused) {
  fs::create_directory(file("folder"));
  const std::vector<std::vector<std::string>> cases = {
      {"--new", "--script", "folder"},
      {"--new", "--script", "missing.scr"},
      {"--new", "--answers", "folder", "--script", "-"},
      {"--new", "--answers", "missing.txt", "--script", "-"}};
  for (const auto& args : cases) {
    Outcome r = zelv(args, "SAVEAS never.dwg\n");
    EXPECT_EQ(r.exitCode, 1) << args[2];
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(args[2]), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("never.dwg"))) << args[2];
  }
}

}  // namespace
