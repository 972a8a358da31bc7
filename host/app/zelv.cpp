// zelv: the host program. It starts the stand-in host, loads the block authoring module, opens
// or creates a drawing, runs a script (or standard input) as typed text and prints what the
// command line showed.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    "  --script FILE    run the file as typed text; '-' reads standard input\n"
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

// Reads lines from a terminal and runs each as typed, printing what the command line shows.
// A line holds a command with its answers: the stand-in's requests do not wait for the next
// line, so a command that runs out of answers is cancelled, and that is said here instead of
// being left as a diagnostic of the session.
void interactive() {
  KyHostTranscript& t = KyHostTranscript::get();
  std::string line;
  for (;;) {
    KyApDocument* doc = kyDocManagerPtr()->curDocument();
    if (!doc) break;
    std::fputs("Command: ", stdout);
    std::fflush(stdout);
    if (!std::getline(std::cin, line)) break;
    if (line.find('\0') != std::string::npos) {
      writeOut(L"(the line holds a NUL byte, which cannot be typed: it was not run)\n");
      continue;
    }
    size_t mark = t.mark();
    kyedHostType(doc, kyutFromUtf8(line + "\n").c_str(), false);
    kyedHostRunUntilIdle();
    std::wstring shown = t.since(mark);
    // The terminal shows the prompt and the typed line already.
    if (shown.rfind(L"Command: ", 0) == 0) {
      size_t nl = shown.find(L'\n');
      shown.erase(0, nl == std::wstring::npos ? shown.size() : nl + 1);
    }
    writeOut(shown);
    if (!KyHostDiagnostics::get().take(KyDiag::kInputExhausted).empty())
      writeOut(L"(the command wanted more answers: give them on the same line)\n");
  }
  std::fputs("\n", stdout);
}

// Prints the transcript as it grows: after each outermost command, and when asked. Pieces are
// joined as one command-line window shows them: a piece starts a line of its own.
class LivePrinter : public KyEditorReactor {
 public:
  explicit LivePrinter(size_t mark) : mark_(mark) {}
  void commandEnded(const wchar_t*) override { flushIfOutermost(); }
  void commandCancelled(const wchar_t*) override { flushIfOutermost(); }
  void commandFailed(const wchar_t*) override { flushIfOutermost(); }

  void flush() {
    KyHostTranscript& t = KyHostTranscript::get();
    std::wstring text = t.since(mark_);
    mark_ = t.mark();
    if (text.empty()) return;
    if (!atLineStart_ && text[0] != L'\n') text.insert(text.begin(), L'\n');
    std::string u = kyutToUtf8(text);
    std::fwrite(u.data(), 1, u.size(), stdout);
    std::fflush(stdout);
    atLineStart_ = text.back() == L'\n';
  }
  // What the interactive command line printed itself is not printed again.
  void skip() { mark_ = KyHostTranscript::get().mark(); }
  void endLine() {
    if (!atLineStart_) std::fputs("\n", stdout);
    atLineStart_ = true;
  }

 private:
  void flushIfOutermost() {
    const wchar_t* running = kyedGetCurrentCmdStr();
    if (!running || !*running) flush();
  }
  size_t mark_;
  bool atLineStart_ = true;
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

int run(const Options& o, const char* argv0) {
  std::string script;
  if (o.haveScript && !readFile(o.script, script)) {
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

  // A script's transcript goes out command by command, so that a run that stops half way still
  // shows how far it came; on a terminal each line's part is shown when the line has run.
  KyHostTranscript& t = KyHostTranscript::get();
  size_t mark = t.mark();
  bool live = o.haveScript || !isatty(0);
  LivePrinter printer(mark);
  if (live) kyedEditor()->addReactor(&printer);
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

  if (doc && live) {
    if (!o.haveScript && !readFile("-", script)) script.clear();
    if (std::string nul = o.haveScript ? std::string() : nulByteIn(script, "-"); !nul.empty()) {
      std::fprintf(stderr, "zelv: %s\n", nul.c_str());
      status = kExitFailed;
    } else {
      kyedHostType(doc, kyutFromUtf8(script).c_str(), true);
      kyedHostRunUntilIdle();
      printer.flush();
      if (reportInputLeftBehind()) status = kExitFailed;
    }
  } else if (doc) {
    printer.flush();
    interactive();
    printer.skip();
  }
  if (live) kyedEditor()->removeReactor(&printer);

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
