// zelv: the host program. It starts the stand-in host, loads the block authoring module, opens
// or creates a drawing, runs a script (or standard input) as typed text and prints what the
// command line showed.
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyed.h"
#include "ky/kyrx.h"
#include "ky/kyui.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kyedstream.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"
#include "kyhost/kyhostui.h"
#include "kyhost/kytranscript.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: zelv [--open FILE | --new] [--script FILE | -] [--answers FILE] [--cmdversion N]\n"
    "       zelv --census FILE\n"
    "\n"
    "  --open FILE      open a drawing\n"
    "  --new            start a new drawing (the default)\n"
    "  --script FILE    run the file as typed text; '-' runs standard input line by line\n"
    "                   as it arrives (without --script, a terminal is an interactive\n"
    "                   command line)\n"
    "  --answers FILE   lines \"NAME ANSWER\" answering dialogs in order\n"
    "  --cmdversion N   command version of typed and script commands (default 1)\n"
    "  --census FILE    print the canonical description of a drawing file\n";

struct Options {
  std::string open;
  bool newDrawing = false;
  bool haveScript = false;
  std::string script;  // "-" is standard input
  std::string answers;
  int commandVersion = 1;
  std::string census;
  bool help = false;
};

// Answers an empty string when the options are good, else what is wrong with them.
std::string parseOptions(int argc, char** argv, Options& o) {
  bool haveCensus = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return !out.empty();
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--new") {
      if (o.newDrawing) return "--new given twice";
      o.newDrawing = true;
    } else if (a == "--open") {
      if (!o.open.empty()) return "--open given twice";
      if (!value(o.open)) return "--open needs a file";
    } else if (a == "--script") {
      if (o.haveScript) return "--script given twice";
      if (!value(o.script)) return "--script needs a file or -";
      o.haveScript = true;
    } else if (a == "--answers") {
      if (!o.answers.empty()) return "--answers given twice";
      if (!value(o.answers)) return "--answers needs a file";
    } else if (a == "--cmdversion") {
      std::string v;
      if (!value(v)) return "--cmdversion needs a number";
      char* end = nullptr;
      errno = 0;
      long n = std::strtol(v.c_str(), &end, 10);
      if (errno || *end || n < 1 || n > 100) return "--cmdversion needs a number from 1 to 100";
      o.commandVersion = static_cast<int>(n);
    } else if (a == "--census") {
      if (haveCensus) return "--census given twice";
      if (!value(o.census)) return "--census needs a file";
      haveCensus = true;
    } else {
      return "unknown option '" + a + "'";
    }
  }
  if (o.newDrawing && !o.open.empty()) return "--open and --new exclude each other";
  if (haveCensus && (o.newDrawing || !o.open.empty() || o.haveScript || !o.answers.empty()))
    return "--census takes no other option";
  return {};
}

std::string ownFolder(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv0);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// Reads a whole file ("-": standard input). Folders and unreadable files answer false.
bool readFile(const std::string& path, std::string& out) {
  out.clear();
  FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st {};
  bool ok = fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
  char buf[65536];
  while (ok) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    out.append(buf, n);
    if (n < sizeof buf) {
      ok = !std::ferror(f);
      break;
    }
  }
  if (f != stdin) std::fclose(f);
  return ok;
}

// Writes a piece of the transcript; a piece that ends in the middle of a line (a message
// printed last) gets its line ended, so that what follows starts on a line of its own.
void writeOut(std::wstring text) {
  if (!text.empty() && text.back() != L'\n') text += L'\n';
  std::string s = kyutToUtf8(text);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

int runCensus(const std::string& path) {
  kyHostStart({});
  std::wstring out, error;
  Zelv::ErrorStatus es = kydbCensus(kyutFromUtf8(path).c_str(), out, &error);
  kyHostQuit();
  if (es != Zelv::eOk) {
    std::fprintf(stderr, "zelv: %s: %s\n", path.c_str(),
                 error.empty() ? "cannot be read" : kyutToUtf8(error).c_str());
    return kExitFailed;
  }
  writeOut(out);
  return kExitOk;
}

// A dialog's answer: its number (a task dialog's buttons are 1001, 1002, ...) or the name of a
// message-box button.
bool answerCode(const std::string& text, int& code) {
  static const std::pair<const char*, int> kNames[] = {
      {"OK", IDOK}, {"CANCEL", IDCANCEL}, {"YES", IDYES}, {"NO", IDNO}};
  for (const auto& [name, value] : kNames)
    if (strcasecmp(text.c_str(), name) == 0) {
      code = value;
      return true;
    }
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || errno || *end || n < INT_MIN || n > INT_MAX) return false;
  code = static_cast<int>(n);
  return true;
}

// Lines "NAME ANSWER"; blank lines and lines starting with '#' are skipped. The answer is the
// rest of the line after the first run of spaces.
bool queueAnswers(const std::string& path, std::string& error) {
  std::string text;
  if (!readFile(path, text)) {
    error = "cannot read answers file '" + path + "'";
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    size_t e = line.find_first_of(" \t", b);
    size_t v = e == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", e);
    if (v == std::string::npos) {
      error = path + ":" + std::to_string(number) + ": expected \"NAME ANSWER\"";
      return false;
    }
    std::string answer = line.substr(v);
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t')) answer.pop_back();
    int code = 0;
    if (!answerCode(answer, code)) {
      error = path + ":" + std::to_string(number) + ": \"" + answer +
              "\" is no answer (a number, or OK, CANCEL, YES, NO)";
      return false;
    }
    KyHostUi::get().expect(kyutFromUtf8(line.substr(b, e - b)), code);
  }
  return true;
}

// Prints the transcript as it grows: after each outermost command, and before the command line
// waits for a line, so that the question is on the screen. Pieces are joined as one
// command-line window shows them.
class LivePrinter : public KyEditorReactor {
 public:
  explicit LivePrinter(size_t mark) : mark_(mark) {}
  void commandEnded(const wchar_t*) override { flushIfOutermost(); }
  void commandCancelled(const wchar_t*) override { flushIfOutermost(); }
  void commandFailed(const wchar_t*) override { flushIfOutermost(); }

  void flush() {
    KyHostTranscript& t = KyHostTranscript::get();
    std::wstring text;
    for (; mark_ < t.mark(); ++mark_) {
      const KyHostTranscript::Entry& e = t.entries()[mark_];
      // The terminal shows what was typed: the echo of the line's first answer is not printed
      // again.
      if (mark_ == typedAt_ && e.kind == KyHostTranscript::kEcho &&
          typed_.rfind(kyutToUtf8(e.text), 0) == 0) {
        write(text);
        renderer_.alreadyShown(typedEnded_);
        continue;
      }
      text += renderer_.feed(e);
    }
    write(text);
  }
  // What the command line printed itself is not printed again.
  void skip() { mark_ = KyHostTranscript::get().mark(); }
  void endLine() {
    write(renderer_.finish());
    if (!renderer_.atLineStart()) write(L"\n");
  }
  // A line typed at a terminal, which the terminal showed as it was typed; ended: the line
  // ended with Enter (an interrupted one leaves the cursor where it was).
  void typedAtTerminal(const std::string& line, bool ended) {
    typed_ = line;
    typedEnded_ = ended;
    typedAt_ = KyHostTranscript::get().mark();
  }

 private:
  static void write(std::wstring& text) {
    if (text.empty()) return;
    std::string u = kyutToUtf8(text);
    std::fwrite(u.data(), 1, u.size(), stdout);
    std::fflush(stdout);
    text.clear();
  }
  static void write(std::wstring&& text) { write(text); }
  void flushIfOutermost() {
    const wchar_t* running = kyedGetCurrentCmdStr();
    if (!running || !*running) flush();
  }
  size_t mark_;
  KyHostTranscript::Renderer renderer_;
  size_t typedAt_ = static_cast<size_t>(-1);
  std::string typed_;
  bool typedEnded_ = true;
};

volatile std::sig_atomic_t gInterrupted = 0;
void onInterrupt(int) {
  gInterrupted = 1;
}

// Standard input, a line at a time as it arrives. At a terminal Ctrl+C interrupts the wait:
// the terminal drops the line being typed, and so does this.
class InputLines {
 public:
  enum Got { kLine, kEnd, kInterrupted };
  Got next(std::string& line) {
    for (;;) {
      if (gInterrupted) {
        gInterrupted = 0;
        offset_ += buf_.size();
        buf_.clear();
        return kInterrupted;
      }
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos || (ended_ && !buf_.empty())) {
        size_t len = nl == std::string::npos ? buf_.size() : nl + 1;
        lineOffset_ = offset_;
        offset_ += len;
        line = buf_.substr(0, nl == std::string::npos ? len : nl);
        buf_.erase(0, len);
        ++number_;
        return kLine;
      }
      if (ended_) return kEnd;
      char chunk[4096];
      ssize_t n = ::read(0, chunk, sizeof chunk);
      if (n > 0)
        buf_.append(chunk, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        ended_ = true;
    }
  }
  size_t number() const { return number_; }          // of the line answered last
  size_t lineOffset() const { return lineOffset_; }  // where that line starts, in bytes

 private:
  std::string buf_;
  bool ended_ = false;
  size_t number_ = 0, offset_ = 0, lineOffset_ = 0;
};

// The command line fed from standard input, a line whenever it waits: a person typing at a
// terminal, or a script arriving through a pipe, each line run as it comes. The end of input
// ends the session.
class StdinFeed {
 public:
  StdinFeed(LivePrinter& printer, bool terminal, bool script)
      : printer_(printer), terminal_(terminal), script_(script) {}

  // Types the next line into the document; false at the end of input.
  bool feed(KyApDocument* doc) {
    for (;;) {
      printer_.flush();  // what waits for the answer is on the screen before the wait
      std::string line;
      switch (lines_.next(line)) {
        case InputLines::kEnd:
          return false;
        case InputLines::kInterrupted:
          // As Ctrl+C typed: it cancels what runs. The terminal has shown "^C".
          printer_.typedAtTerminal("^C", false);
          kyedHostType(doc, L"\x03", false);
          return true;
        case InputLines::kLine:
          break;
      }
      if (size_t at = line.find('\0'); at != std::string::npos) {
        if (!script_) {
          writeOut(L"(the line holds a NUL byte, which cannot be typed: it was not run)\n");
          continue;
        }
        // What follows a NUL byte would be lost unseen: the script stops there.
        nulError_ = "script '-' holds a NUL byte at line " + std::to_string(lines_.number()) +
                    " (byte " + std::to_string(lines_.lineOffset() + at) +
                    "); it and what follows were not run";
        return false;
      }
      if (terminal_) printer_.typedAtTerminal(line, true);
      kyedHostType(doc, kyutFromUtf8(line + "\n").c_str(), script_);
      return true;
    }
  }
  const std::string& nulError() const { return nulError_; }

 private:
  LivePrinter& printer_;
  InputLines lines_;
  bool terminal_, script_;
  std::string nulError_;
};

// Script text belongs to the drawing it was typed to. After NEW or OPEN made another drawing
// current, what is left of it waits in the first one; the run ends when the current drawing has
// nothing more to do, and says so rather than dropping the rest in silence. Answers whether any
// was left: a script not run to its end is a failed run, as one whose input ran dry.
bool reportInputLeftBehind() {
  KyApDocManager* m = kyDocManagerPtr();
  bool left = false;
  for (KyApDocument* d : m->documents())
    if (d != m->curDocument() && kyedHostInputStream(d)->peekAvailable()) {
      std::fprintf(stderr, "zelv: the rest of the script waits in %s, which is no longer current\n",
                   kyutToUtf8(d->docTitle()).c_str());
      left = true;
    }
  return left;
}

// A script is text: a NUL byte in it is no character a user can type, and what comes after it
// would be lost unseen. Answers what to say about the first one, or an empty string.
std::string nulByteIn(const std::string& text, const std::string& name) {
  size_t at = text.find('\0');
  if (at == std::string::npos) return {};
  size_t line =
      1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  return "script '" + name + "' holds a NUL byte at line " + std::to_string(line) + " (byte " +
         std::to_string(at) + "); nothing of it was run";
}

// Stops the default of Ctrl+C, ending the program, while a person types: at a terminal it
// cancels the command, as at every CAD command line. Put back when the session ends.
class InterruptCancels {
 public:
  explicit InterruptCancels(bool on) : on_(on) {
    if (!on_) return;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: the wait for a line ends at once
    sigaction(SIGINT, &sa, &previous_);
  }
  ~InterruptCancels() {
    if (on_) sigaction(SIGINT, &previous_, nullptr);
  }
  InterruptCancels(const InterruptCancels&) = delete;
  InterruptCancels& operator=(const InterruptCancels&) = delete;

 private:
  bool on_;
  struct sigaction previous_ {};
};

int run(const Options& o, const char* argv0) {
  // A script file is read whole before anything runs; standard input is read a line at a time
  // as it arrives, at a terminal or through a pipe.
  const bool fromStdin = !o.haveScript || o.script == "-";
  const bool terminal = fromStdin && isatty(0);
  std::string script;
  if (!fromStdin && !readFile(o.script, script)) {
    std::fprintf(stderr, "zelv: cannot read script '%s'\n", o.script.c_str());
    return kExitFailed;
  }
  if (std::string nul = nulByteIn(script, o.script); !nul.empty()) {
    std::fprintf(stderr, "zelv: %s\n", nul.c_str());
    return kExitFailed;
  }

  KyHostOptions options;
  options.commandVersion = o.commandVersion;
  options.modulePath = {ownFolder(argv0)};
  kyHostStart(options);

  int status = kExitOk;
  std::string error;
  if (!o.answers.empty() && !queueAnswers(o.answers, error)) {
    std::fprintf(stderr, "zelv: %s\n", error.c_str());
    status = kExitFailed;
  }
  if (status == kExitOk && !kyrxLoadModule(L"KyAuthEnviron.kyx", false)) {
    std::fprintf(stderr, "zelv: the module KyAuthEnviron.kyx cannot be loaded\n");
    status = kExitFailed;
  }

  // The transcript goes out command by command, so that a run that stops half way still shows
  // how far it came, and before each wait for a line, so that the question is on the screen.
  KyHostTranscript& t = KyHostTranscript::get();
  LivePrinter printer(t.mark());
  kyedEditor()->addReactor(&printer);
  KyApDocument* doc = nullptr;
  if (status == kExitOk) {
    std::wstring why;
    doc = o.open.empty()
              ? kyDocManagerPtr()->newDocument(L"Drawing1.dwg")
              : kyDocManagerPtr()->openDocument(kyutFromUtf8(o.open).c_str(), nullptr, &why);
    if (!doc) {
      // The reason goes to standard error, once; the transcript holds it too.
      printer.skip();
      std::string text = o.open.empty() ? std::string("no drawing could be made")
                         : why.empty()  ? "cannot open '" + o.open + "'"
                                        : kyutToUtf8(why);
      std::fprintf(stderr, "zelv: %s\n", text.c_str());
      status = kExitFailed;
    }
  }

  if (doc && !fromStdin) {
    kyedHostType(doc, kyutFromUtf8(script).c_str(), true);
    kyedHostRunUntilIdle();
  } else if (doc) {
    InterruptCancels interrupt(terminal);
    // Only a person at a terminal types; what comes through a pipe is a script.
    const bool typed = terminal && !o.haveScript;
    StdinFeed feed(printer, terminal, !typed);
    KyEdInputStream::setLineSource([&](KyApDocument* d) { return feed.feed(d); });
    kyedHostRunUntilIdle();
    KyEdInputStream::setLineSource(nullptr);
    if (!feed.nulError().empty()) {
      std::fprintf(stderr, "zelv: %s\n", feed.nulError().c_str());
      status = kExitFailed;
    }
    // A person who ends the input in the middle of a command has cancelled it; a script that
    // does is a failed run, as one whose file ran dry.
    if (typed) KyHostDiagnostics::get().take(KyDiag::kInputExhausted);
  }
  if (doc) {
    printer.flush();
    if (reportInputLeftBehind()) status = kExitFailed;
  }
  kyedEditor()->removeReactor(&printer);

  kyHostQuit();
  printer.flush();  // what the quit printed
  printer.endLine();
  const KyHostDiagnostics& d = KyHostDiagnostics::get();
  if (!d.empty()) {
    std::fprintf(stderr, "zelv: diagnostics left by the run:\n%s", kyutToUtf8(d.text()).c_str());
    if (status == kExitOk) status = kExitFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string problem = parseOptions(argc, argv, o);
  if (!problem.empty()) {
    std::fprintf(stderr, "zelv: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
  }
  if (o.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  try {
    if (!o.census.empty()) return runCensus(o.census);
    return run(o, argv[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelv: stopped: %s\n", e.what());
    return kExitFailed;
  }
}
