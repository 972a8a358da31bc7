// The command-line input stream of one document and its tokenizer.
//
// Sources are read in this order: the tokens of a running (command ...) expression, strings
// queued by modules (sendStringToExecute), then typed or script text. A token ends at a space
// or a newline (word mode) or at a newline only (line mode); the terminator is consumed.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ky/kydb.h"
#include "ky/kytypes.h"

class KyApDocument;

class KY_HOST_API KyEdInputStream {
 public:
  enum Source { kNone, kExpression, kQueued, kTyped, kScript };
  enum Mode { kWord, kLine };

  explicit KyEdInputStream(KyApDocument* doc) : doc_(doc) {}

  // Typed text, as a user types it at the keyboard; script text sets the script source bit.
  void typeText(const std::wstring& text, bool fromScript = false);
  // A string queued by a module or by the host's own user interface; it is read before any
  // typed text. Character code 3 cancels what is running when the string is read.
  void queueString(const std::wstring& text, bool echo = true, int commandVersion = 1);
  // The tokens of a (command ...) expression, read before everything else.
  void pushExpression(const std::vector<std::wstring>& tokens);

  // Next token. Answers false when every source is dry. A cancel (ESC, ^C, code 3) comes back
  // as true with cancelled set.
  struct Token {
    std::wstring text;
    Source source = kNone;
    bool cancelled = false;
    bool echo = true;
    int commandVersion = 1;
  };
  bool next(Token& tok, Mode mode = kWord);

  // Where input comes from when every source of a document has run dry: a terminal or a pipe
  // read line by line. It types the next line into the document's stream and answers true, or
  // answers false at the end of input. Without one a dry stream stays dry, so that a script or
  // a test that runs out of answers is cancelled instead of waiting.
  using LineSource = std::function<bool(KyApDocument* doc)>;
  static void setLineSource(LineSource source);
  static bool hasLineSource();
  // Asks the line source for the next line (see above); false without one or at the end.
  bool waitForLine();
  // As next, but a dry stream first waits for the line source's next line.
  bool nextOrWait(Token& tok, Mode mode = kWord);
  // Whether the token read last ended its line (or its text): what follows starts a new line.
  bool lastTokenEndedLine() const { return endedLine_; }
  bool peekAvailable() const;  // some source has input left
  Source currentSource() const;
  // Drops queued strings and the rest of the current typed line.
  void eatCommandThroat();
  void clear();

  KyApDocument* document() const { return doc_; }

  // The command that Enter or a space at the command prompt repeats, as it was typed.
  const std::wstring& lastCommand() const { return lastCommand_; }
  void setLastCommand(const std::wstring& name) { lastCommand_ = name; }

  // The document's pick-first set and the set a selection answered last ("P").
  const KyDbObjectIdArray& pickfirst() const { return pickfirst_; }
  void setPickfirst(const KyDbObjectIdArray& ids) { pickfirst_ = ids; }
  const KyDbObjectIdArray& previousSelection() const { return previous_; }
  void setPreviousSelection(const KyDbObjectIdArray& ids) { previous_ = ids; }

 private:
  struct Chunk {
    std::wstring text;
    size_t pos = 0;
    Source source = kNone;
    bool echo = true;
    int commandVersion = 1;
  };
  bool nextFrom(std::deque<Chunk>& q, Token& tok, Mode mode);
  KyApDocument* doc_;
  std::deque<std::wstring> expr_;
  std::deque<Chunk> queued_;
  std::deque<Chunk> typed_;
  KyDbObjectIdArray pickfirst_;
  KyDbObjectIdArray previous_;
  std::wstring lastCommand_;
  bool endedLine_ = true;
};

// The document's stream; null for null.
KY_HOST_API KyEdInputStream* kyedHostInputStream(KyApDocument* doc);
