// The command-line transcript and its rendering as a command-line window shows it.
#include "kyhost/kytranscript.h"

#include <cstdio>

namespace {

// A typed answer ends its line only when something follows: a following text that starts with
// a newline uses that newline instead of adding one, so neither convention doubles blank lines.
struct Renderer {
  bool pendingNewline = false;

  void feed(const KyHostTranscript::Entry& e, std::wstring& out) {
    const std::wstring& s = e.text;
    bool leadingNewline = !s.empty() && s[0] == L'\n';
    if (pendingNewline) {
      if (!leadingNewline) out += L'\n';
      pendingNewline = false;
    } else if ((e.kind == KyHostTranscript::kPrompt || e.kind == KyHostTranscript::kMessage) &&
               !out.empty() && out.back() != L'\n' && !leadingNewline) {
      out += L'\n';
    }
    out += s;
    if (e.kind == KyHostTranscript::kEcho ||
        (e.kind == KyHostTranscript::kMessage && (s.empty() || s.back() != L'\n')))
      pendingNewline = true;
  }
  void finish(std::wstring& out) {
    if (pendingNewline) out += L'\n';
    pendingNewline = false;
  }
};

Renderer gMirror;
bool gMirrorOpen = false;

void mirror(const std::wstring& text) {
  std::string u = kyutToUtf8(text);
  std::fwrite(u.data(), 1, u.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

KyHostTranscript& KyHostTranscript::get() {
  static KyHostTranscript t;
  return t;
}

void KyHostTranscript::add(const KyApDocument* doc, Kind kind, const std::wstring& text) {
  entries_.push_back({doc, kind, text});
  if (echo_) {
    std::wstring chunk;
    gMirror.feed(entries_.back(), chunk);
    gMirrorOpen = true;
    mirror(chunk);
  }
}

std::wstring KyHostTranscript::text(const KyApDocument* doc) const {
  return since(0, doc);
}

std::wstring KyHostTranscript::since(size_t mark, const KyApDocument* doc) const {
  Renderer r;
  std::wstring out;
  for (size_t i = mark; i < entries_.size(); ++i)
    if (!doc || entries_[i].doc == doc) r.feed(entries_[i], out);
  r.finish(out);
  return out;
}

void KyHostTranscript::setEcho(bool on) {
  if (echo_ && !on && gMirrorOpen) {
    std::wstring tail;
    gMirror.finish(tail);
    mirror(tail);
  }
  if (on && !echo_) gMirror = Renderer{};
  echo_ = on;
}
