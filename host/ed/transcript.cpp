// The command-line transcript and its rendering as a command-line window shows it.
#include "kyhost/kytranscript.h"

#include <cstdio>
#include <string_view>
#include <utility>

// A typed answer ends its line only when something follows: a following text that starts with
// a newline uses that newline instead of adding one, so neither convention doubles blank lines.
std::wstring KyHostTranscript::Renderer::feed(const Entry& e) {
  std::wstring out;
  std::wstring_view s = e.text;
  if (std::exchange(lineEndGiven_, false) && !s.empty() && s[0] == L'\n') s.remove_prefix(1);
  bool leadingNewline = !s.empty() && s[0] == L'\n';
  if (pendingNewline_) {
    if (!leadingNewline) out += L'\n';
    pendingNewline_ = false;
  } else if ((e.kind == kPrompt || e.kind == kMessage) && last_ != L'\n' && !leadingNewline) {
    out += L'\n';
  }
  out += s;
  if (!out.empty()) last_ = out.back();
  if (e.kind == kEcho || (e.kind == kMessage && (s.empty() || s.back() != L'\n')))
    pendingNewline_ = true;
  return out;
}

void KyHostTranscript::Renderer::alreadyShown(bool lineEnded) {
  pendingNewline_ = !lineEnded;
  lineEndGiven_ = lineEnded;
  last_ = lineEnded ? L'\n' : L' ';
}

std::wstring KyHostTranscript::Renderer::finish() {
  std::wstring out;
  if (pendingNewline_) out += L'\n';
  pendingNewline_ = false;
  if (!out.empty()) last_ = L'\n';
  return out;
}

namespace {

KyHostTranscript::Renderer gMirror;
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
    gMirrorOpen = true;
    mirror(gMirror.feed(entries_.back()));
  }
}

std::wstring KyHostTranscript::text(const KyApDocument* doc) const {
  return since(0, doc);
}

std::wstring KyHostTranscript::since(size_t mark, const KyApDocument* doc) const {
  Renderer r;
  std::wstring out;
  for (size_t i = mark; i < entries_.size(); ++i)
    if (!doc || entries_[i].doc == doc) out += r.feed(entries_[i]);
  return out + r.finish();
}

void KyHostTranscript::setEcho(bool on) {
  if (echo_ && !on && gMirrorOpen) {
    mirror(gMirror.finish());
  }
  if (on && !echo_) gMirror = Renderer{};
  echo_ = on;
}
