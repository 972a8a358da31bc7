// Command-line output and the transcript as a command line shows it.
#include "host_session.h"
#include "ky/kyed.h"

namespace {

using Output = HostSession;

TEST_F(Output, PrintfTakesWideStrings) {
  size_t m = mark();
  std::wstring name = L"Bl\u00f6ck";
  // Plain %s takes a wide string here, just as %ls does, so both text arguments are wide. A narrow
  // string would need %S or %hs.
  EXPECT_EQ(kyutPrintf(L"\n%s has %d grips (%ls).", name.c_str(), 3, L"ok"), KyRt::kNorm);
  EXPECT_EQ(since(m), L"\nBl\u00f6ck has 3 grips (ok).");
  EXPECT_EQ(kyedPrompt(L"\nDone."), KyRt::kNorm);
  // Reading since the mark does not move it, so the first text shows up again in front of the
  // prompt's.
  EXPECT_EQ(since(m), L"\nBl\u00f6ck has 3 grips (ok).\nDone.");
}

TEST_F(Output, BadFormatIsReportedNotRun) {
  size_t m = mark();
  const wchar_t* outside = L"%s%s%n";  // text from outside used as a format
  kyutPrintf(outside, L"one");
  std::wstring t = since(m);
  // The format asks for more than the one argument given, so the error text takes the place of the
  // whole output. The first %s had its argument, yet "one" must not appear: nothing is written
  // before the format has been checked.
  EXPECT_NE(t.find(L"<format error"), std::wstring::npos) << kyutToUtf8(t);
  EXPECT_EQ(t.find(L"one"), std::wstring::npos);
  EXPECT_EQ(takeDiagnostics(KyDiag::kFormatMismatch).size(), 1u);
}

TEST_F(Output, TranscriptJoinsPromptsAndAnswersLikeACommandLine) {
  KyHostTranscript& t = KyHostTranscript::get();
  size_t m = mark();
  t.add(doc(), KyHostTranscript::kPrompt, L"Command: ");
  t.add(doc(), KyHostTranscript::kEcho, L"LINE");
  t.add(doc(), KyHostTranscript::kPrompt,
        L"\nSpecify first point: ");  // its newline ends the answer
  t.add(doc(), KyHostTranscript::kEcho, L"0,0");
  t.add(doc(), KyHostTranscript::kPrompt, L"Specify next point: ");  // a line of its own anyway
  // Even an empty answer ends the prompt's line, so the output that follows starts on the next
  // one.
  t.add(doc(), KyHostTranscript::kEcho, L"");
  t.add(doc(), KyHostTranscript::kOutput, L"1 line made.");
  // A message starts on a line of its own and also ends it, hence the newline on both sides of
  // "Note".
  t.add(doc(), KyHostTranscript::kMessage, L"Note");
  EXPECT_EQ(since(m),
            L"Command: LINE\nSpecify first point: 0,0\nSpecify next point: \n1 line made.\nNote\n");
}

TEST_F(Output, EachDocumentHasItsOwnTranscript) {
  KyApDocument* d1 = doc();
  kyutPrintf(L"in one\n");
  // The new document becomes the current one, which is where kyutPrintf writes, so the second text
  // goes to d2 and leaves d1's transcript alone.
  KyApDocument* d2 = kyDocManagerPtr()->newDocument();
  kyutPrintf(L"in two\n");
  EXPECT_EQ(KyHostTranscript::get().text(d1), L"in one\n");
  EXPECT_EQ(KyHostTranscript::get().text(d2), L"in two\n");
  EXPECT_EQ(transcript(), L"in one\nin two\n");
}

}  // namespace

namespace {

TEST_F(Output, EchoMirrorsTheTranscriptToStandardOutput) {
  testing::internal::CaptureStdout();
  KyHostTranscript::get().setEcho(true);
  KyHostTranscript& t = KyHostTranscript::get();
  t.add(doc(), KyHostTranscript::kPrompt, L"Command: ");
  t.add(doc(), KyHostTranscript::kEcho, L"LINE");
  kyutPrintf(L"\n%s", L"\u00e9t\u00e9");
  // Echo is a setting of the one shared transcript object, so it is switched off again before the
  // test ends.
  KyHostTranscript::get().setEcho(false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Command: LINE\n\xc3\xa9t\xc3\xa9");
}

}  // namespace
