// The command-line transcript: every prompt, echoed answer and printed line, per document.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <string>
#include <vector>

#include "ky/kytypes.h"

class KyApDocument;

class KY_HOST_API KyHostTranscript {
 public:
  enum Kind { kOutput, kPrompt, kEcho, kMessage };
  struct Entry {
    const KyApDocument* doc;
    Kind kind;
    std::wstring text;
  };
  static KyHostTranscript& get();
  void add(const KyApDocument* doc, Kind kind, const std::wstring& text);
  // As a command-line window shows it: prompts and echoes on one line, output as printed.
  std::wstring text(const KyApDocument* doc = nullptr) const;  // null: every document
  size_t mark() const { return entries_.size(); }
  std::wstring since(size_t mark, const KyApDocument* doc = nullptr) const;
  const std::vector<Entry>& entries() const { return entries_; }
  // Mirrors to standard output; switching it off ends the mirrored text's open line.
  void setEcho(bool on);
  void clear() { entries_.clear(); }

  // Renders entries one by one as they come, joined as text() joins them: what one piece leaves
  // open (the line end of a typed answer) is settled by the next.
  class KY_HOST_API Renderer {
   public:
    std::wstring feed(const Entry& e);
    // An echo that is already on the screen, typed at a terminal; lineEnded: the typing ended
    // its line there.
    void alreadyShown(bool lineEnded);
    // Ends the line a typed answer left open.
    std::wstring finish();
    bool atLineStart() const { return !pendingNewline_ && last_ == L'\n'; }

   private:
    bool pendingNewline_ = false;
    bool lineEndGiven_ = false;  // a text that starts with a line end is already on a new line
    wchar_t last_ = L'\n';       // the last character given out; nothing yet counts as a line end
  };

 private:
  std::vector<Entry> entries_;
  bool echo_ = false;
};
