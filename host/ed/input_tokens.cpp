// The per-document input stream: three sources read in a fixed order, cut into tokens.
#include "ky/kyedinput.h"
#include "kyhost/kyedstream.h"

namespace {

constexpr wchar_t kEsc = L'\x1b';
constexpr wchar_t kCtrlC = L'\x03';

KyEdInputStream::LineSource gLineSource;

bool isTerminator(wchar_t c, KyEdInputStream::Mode mode) {
  return c == L'\n' || (mode == KyEdInputStream::kWord && c == L' ');
}

}  // namespace

void KyEdInputStream::typeText(const std::wstring& text, bool fromScript) {
  if (text.empty()) return;
  Chunk c;
  c.text = text;
  c.source = fromScript ? kScript : kTyped;
  typed_.push_back(std::move(c));
}

void KyEdInputStream::queueString(const std::wstring& text, bool echo, int commandVersion) {
  if (text.empty()) return;
  Chunk c;
  c.text = text;
  c.source = kQueued;
  c.echo = echo;
  c.commandVersion = commandVersion;
  queued_.push_back(std::move(c));
}

void KyEdInputStream::pushExpression(const std::vector<std::wstring>& tokens) {
  expr_.insert(expr_.end(), tokens.begin(), tokens.end());
}

// The end of a chunk ends its last token: a queued string or a script file holds whole tokens
// even without a final newline.
bool KyEdInputStream::nextFrom(std::deque<Chunk>& q, Token& tok, Mode mode) {
  while (!q.empty() && q.front().pos >= q.front().text.size()) q.pop_front();
  if (q.empty()) return false;
  Chunk& c = q.front();
  tok.source = c.source;
  tok.echo = c.echo;
  tok.commandVersion = c.commandVersion;
  std::wstring text;
  while (c.pos < c.text.size()) {
    wchar_t ch = c.text[c.pos++];
    // Code 3 cancels where it can only have been typed as a cancel: in a string a program
    // queued, or at a terminal (Ctrl+C). In a script file it is a character like any other.
    if (ch == kEsc || (ch == kCtrlC && (c.source == kQueued || c.source == kTyped))) {
      // What was typed before the cancel on the same token is dropped with it; the Enter or
      // space typed right after it belongs to it, and is no empty answer of its own.
      if (c.pos < c.text.size() && isTerminator(c.text[c.pos], mode)) ++c.pos;
      tok.cancelled = true;
      tok.text = ch == kEsc ? L"*Cancel*" : L"^C";
      return true;
    }
    if (isTerminator(ch, mode)) break;
    text += ch;
  }
  endedLine_ = c.pos >= c.text.size() || c.text[c.pos - 1] == L'\n';
  if (!text.empty() && text.back() == L'\r') text.pop_back();
  tok.text = std::move(text);
  tok.cancelled = tok.text == L"^C";
  return true;
}

bool KyEdInputStream::next(Token& tok, Mode mode) {
  tok = Token();
  endedLine_ = true;
  if (!expr_.empty()) {
    tok.text = expr_.front();
    expr_.pop_front();
    tok.source = kExpression;
    tok.commandVersion = 1;
    tok.cancelled = tok.text == L"^C" || tok.text == std::wstring(1, kEsc);
    return true;
  }
  if (nextFrom(queued_, tok, mode)) return true;
  return nextFrom(typed_, tok, mode);
}

void KyEdInputStream::setLineSource(LineSource source) {
  gLineSource = std::move(source);
}

bool KyEdInputStream::hasLineSource() {
  return static_cast<bool>(gLineSource);
}

bool KyEdInputStream::waitForLine() {
  // A copy: the source may replace itself while it runs.
  LineSource source = gLineSource;
  return source && source(doc_);
}

bool KyEdInputStream::nextOrWait(Token& tok, Mode mode) {
  for (;;) {
    if (next(tok, mode)) return true;
    if (!waitForLine()) return false;
  }
}

bool KyEdInputStream::peekAvailable() const {
  if (!expr_.empty()) return true;
  for (const auto* q : {&queued_, &typed_})
    for (const Chunk& c : *q)
      if (c.pos < c.text.size()) return true;
  return false;
}

KyEdInputStream::Source KyEdInputStream::currentSource() const {
  if (!expr_.empty()) return kExpression;
  for (const auto* q : {&queued_, &typed_})
    for (const Chunk& c : *q)
      if (c.pos < c.text.size()) return c.source;
  return kNone;
}

void KyEdInputStream::eatCommandThroat() {
  queued_.clear();
  while (!typed_.empty() && typed_.front().pos >= typed_.front().text.size()) typed_.pop_front();
  if (typed_.empty()) return;
  Chunk& c = typed_.front();
  size_t nl = c.text.find(L'\n', c.pos);
  c.pos = nl == std::wstring::npos ? c.text.size() : nl + 1;
}

void KyEdInputStream::clear() {
  expr_.clear();
  queued_.clear();
  typed_.clear();
}
