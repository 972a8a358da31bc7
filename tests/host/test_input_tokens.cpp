// The input stream: source order, word and line mode, Enter, cancel, queued-string flags.
#include <gtest/gtest.h>

#include "test_input_env.h"

namespace {

using Token = KyEdInputStream::Token;

// Reads until the stream is dry. A cancel carries its meaning in a flag, so it is given a visible
// text here to tell it from an empty token, which is Enter.
std::vector<std::wstring> drain(KyEdInputStream& s, KyEdInputStream::Mode mode) {
  std::vector<std::wstring> v;
  Token t;
  while (s.next(t, mode)) v.push_back(t.cancelled ? L"<cancel>" : t.text);
  return v;
}

struct SplitCase {
  const wchar_t* text;
  KyEdInputStream::Mode mode;
  std::vector<std::wstring> tokens;
};

// Labels a failing case by its input text.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << caseName(c.text);
}

class InputStreamSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(InputStreamSplit, CutsTokensAtTheTerminatorsOfItsMode) {
  KyEdInputStream s(nullptr);
  s.typeText(GetParam().text);
  EXPECT_EQ(drain(s, GetParam().mode), GetParam().tokens);
}

// Every terminator closes a token, so two spaces in "a  b" leave an empty one between them, and
// "\r\n" counts as one. Line mode cuts only at the line end. A cancel discards the unfinished word
// before it, as with "abc". That literal is split after \x1b because the hex escape would
// otherwise swallow the letters "def".
INSTANTIATE_TEST_SUITE_P(
    Cases, InputStreamSplit,
    ::testing::Values(
        SplitCase{L"LINE 0,0 1,1\n\n", KyEdInputStream::kWord, {L"LINE", L"0,0", L"1,1", L""}},
        SplitCase{L"a  b", KyEdInputStream::kWord, {L"a", L"", L"b"}},
        SplitCase{L"hello big world\nnext", KyEdInputStream::kLine, {L"hello big world", L"next"}},
        SplitCase{L"\n", KyEdInputStream::kWord, {L""}},
        SplitCase{L"x\r\ny\r\n", KyEdInputStream::kWord, {L"x", L"y"}},
        SplitCase{L"one ^C two", KyEdInputStream::kWord, {L"one", L"<cancel>", L"two"}},
        SplitCase{L"abc\x1b"
                  L"def\n",
                  KyEdInputStream::kWord,
                  {L"<cancel>", L"def"}},
        // The Enter typed after a cancel belongs to it: it is no empty answer of its own.
        SplitCase{L"\x1b\nnext\n", KyEdInputStream::kWord, {L"<cancel>", L"next"}},
        // Typed, code 3 is Ctrl+C.
        SplitCase{L"ab\x03\nnext\n", KyEdInputStream::kWord, {L"<cancel>", L"next"}},
        SplitCase{L"@task Block.Save 1001\nBSAVE\n",
                  KyEdInputStream::kWord,
                  {L"@task", L"Block.Save", L"1001", L"BSAVE"}}));

// Text is added out of reading order on purpose. Expression tokens come first, then queued strings
// in the order they were queued, then typed text. Expression tokens arrive already cut, so the
// empty one stays an Enter.
TEST(InputStream, ReadsExpressionThenQueuedThenTyped) {
  KyEdInputStream s(nullptr);
  s.typeText(L"typed1 typed2\n");
  s.queueString(L"q1\n");
  s.pushExpression({L"e1", L""});
  s.queueString(L"q2 ");
  std::vector<KyEdInputStream::Source> sources;
  std::vector<std::wstring> texts;
  Token t;
  while (s.next(t)) {
    texts.push_back(t.text);
    sources.push_back(t.source);
  }
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"e1", L"", L"q1", L"q2", L"typed1", L"typed2"}));
  using S = KyEdInputStream;
  EXPECT_EQ(sources, (std::vector<S::Source>{S::kExpression, S::kExpression, S::kQueued, S::kQueued,
                                             S::kTyped, S::kTyped}));
}

TEST(InputStream, QueuedStringCarriesEchoAndVersionAndCode3Cancels) {
  KyEdInputStream s(nullptr);
  // Echo off and version 2 belong to this string alone; the next one is back at echo on and
  // version 1. In it, code 3 drops the "x" and yields a cancel, leaving "y".
  s.queueString(L"_BEDIT\n", false, 2);
  s.queueString(L"x\x03y\n");
  Token t;
  ASSERT_TRUE(s.next(t));
  EXPECT_EQ(t.text, L"_BEDIT");
  EXPECT_FALSE(t.echo);
  EXPECT_EQ(t.commandVersion, 2);
  ASSERT_TRUE(s.next(t));
  EXPECT_TRUE(t.cancelled);
  EXPECT_TRUE(t.echo);
  EXPECT_EQ(t.commandVersion, 1);
  ASSERT_TRUE(s.next(t));
  EXPECT_EQ(t.text, L"y");
  EXPECT_FALSE(t.cancelled);
  EXPECT_FALSE(s.next(t));
  EXPECT_FALSE(s.peekAvailable());
}

TEST(InputStream, ScriptTextIsItsOwnSource) {
  KyEdInputStream s(nullptr);
  EXPECT_EQ(s.currentSource(), KyEdInputStream::kNone);
  s.typeText(L"LINE\n", true);
  EXPECT_EQ(s.currentSource(), KyEdInputStream::kScript);
  // currentSource names where the next token would come from, so queuing a string moves it ahead
  // of the waiting script.
  s.queueString(L"Q\n");
  EXPECT_EQ(s.currentSource(), KyEdInputStream::kQueued);
  Token t;
  // This read takes the queued "Q"; only the second one reaches the script.
  ASSERT_TRUE(s.next(t));
  ASSERT_TRUE(s.next(t));
  EXPECT_EQ(t.source, KyEdInputStream::kScript);
  EXPECT_EQ(t.text, L"LINE");
}

TEST(InputStream, EatCommandThroatDropsQueuedAndTheRestOfTheTypedLine) {
  KyEdInputStream s(nullptr);
  s.typeText(L"a b c\nd\n");
  s.queueString(L"q\n");
  Token t;
  // The queued "q" comes out first, so it takes two reads to reach "a". The call then drops "b c"
  // up to the newline and keeps "d" on its own line.
  ASSERT_TRUE(s.next(t));
  ASSERT_TRUE(s.next(t));
  EXPECT_EQ(t.text, L"a");
  s.eatCommandThroat();
  EXPECT_EQ(drain(s, KyEdInputStream::kWord), (std::vector<std::wstring>{L"d"}));
}

// One text waits in each of three sources, so a single one left uncleared would still answer a
// token.
TEST(InputStream, ClearEmptiesEverySource) {
  KyEdInputStream s(nullptr);
  s.typeText(L"a\n");
  s.queueString(L"b\n");
  s.pushExpression({L"c"});
  EXPECT_TRUE(s.peekAvailable());
  s.clear();
  EXPECT_FALSE(s.peekAvailable());
  Token t;
  EXPECT_FALSE(s.next(t));
}

}  // namespace
