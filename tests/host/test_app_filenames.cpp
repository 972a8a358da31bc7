// File names at the prompts of OPEN, SAVEAS and QSAVE, as a user types them: quotes and blanks
// around a name are not part of it, and a name that cannot be a drawing file is refused with
// the reason before anything is asked, read or written.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "drawing.h"
#include "host_session.h"
#include "kydigest.h"
#include "ky/kyap.h"
#include "table_case.h"

namespace {

using kytest::PrintTo;

namespace fs = std::filesystem;

struct FileNameCase {
  const char* name;
  const wchar_t* typed;  // "<D>" stands for the scratch folder
  const char* made;      // the one file the command adds, "" for none
  const wchar_t* said;   // part of what the command line shows, "<D>" as above
  int documents;         // open documents afterwards
};

class HostFileName : public HostSession, public ::testing::WithParamInterface<FileNameCase> {
 protected:
  std::wstring expand(std::wstring s) const {
    const std::wstring dir = kyutFromUtf8(scratch_.path().string());
    for (size_t at = s.find(L"<D>"); at != std::wstring::npos; at = s.find(L"<D>", at))
      s.replace(at, 3, dir);
    return s;
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(scratch_.path()))
      names.insert(fs::relative(e.path(), scratch_.path()).string());
    return names;
  }
  kytest::ScratchDir scratch_{"zelv-names"};
};

TEST_P(HostFileName, IsTakenAsAUserMeansIt) {
  const FileNameCase& c = GetParam();
  fs::create_directory(scratch_.path() / "sub");
  fs::create_directory(scratch_.path() / "old.dwg");
  type(L"CIRCLE 0,0 1\nSAVEAS " + expand(L"<D>/two.dwg") + L"\nCIRCLE 5,5 1\n");
  ASSERT_TRUE(fs::exists(scratch_.path() / "two.dwg")) << kytest::narrow(transcript());
  std::set<std::string> before = files();
  size_t m = mark();
  // Each line is typed to the drawing current when it is typed, as a user types.
  const std::wstring typed = expand(c.typed);
  for (size_t from = 0, nl; from < typed.size(); from = nl + 1) {
    nl = typed.find(L'\n', from);
    if (nl == std::wstring::npos) nl = typed.size();
    type(typed.substr(from, nl - from) + L"\n");
  }
  const std::wstring shown = since(m);
  std::set<std::string> after = files();
  if (*c.made) {
    EXPECT_TRUE(after.count(c.made)) << kytest::narrow(shown);
    after.erase(c.made);
  }
  EXPECT_EQ(after, before) << kytest::narrow(shown);
  if (*c.said) {
    EXPECT_NE(shown.find(expand(c.said)), std::wstring::npos) << kytest::narrow(shown);
  }
  // A name is refused before the question whether to replace a file.
  EXPECT_EQ(shown.find(L"Replace it?"), std::wstring::npos) << kytest::narrow(shown);
  EXPECT_EQ(kyDocManagerPtr()->documentCount(), c.documents);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostFileName,
    ::testing::Values(FileNameCase{"SaveAsQuoted", L"SAVEAS \"<D>/my drawing.dwg\"",
                                   "my drawing.dwg", L"Saved \"<D>/my drawing.dwg\".", 1},
                      FileNameCase{"SaveAsQuotedWithoutExtension", L"SAVEAS \"<D>/plan\"",
                                   "plan.dwg", L"Saved \"<D>/plan.dwg\".", 1},
                      FileNameCase{"SaveAsBlanksAround", L"SAVEAS   <D>/blank.dwg  ", "blank.dwg",
                                   L"Saved \"<D>/blank.dwg\".", 1},
                      FileNameCase{"QsaveOfANewDrawingQuoted", L"NEW\nQSAVE \"<D>/new one\"",
                                   "new one.dwg", L"Saved \"<D>/new one.dwg\".", 2},
                      FileNameCase{"SaveAsIntoAMissingFolder", L"SAVEAS <D>/no/such/a.dwg", "",
                                   L"The folder \"<D>/no/such\" does not exist.", 1},
                      FileNameCase{"SaveAsOntoAFolder", L"SAVEAS <D>/old.dwg", "",
                                   L"\"<D>/old.dwg\" is a folder, not a drawing file.", 1},
                      FileNameCase{"SaveAsOntoAFolderNamedWithASlash", L"SAVEAS \"<D>/sub/\"", "",
                                   L"\"<D>/sub/\" is a folder, not a drawing file.", 1},
                      FileNameCase{"OpenQuoted", L"OPEN \"<D>/two.dwg\"", "", L"", 2},
                      FileNameCase{"OpenBlanksAround", L"OPEN   <D>/two.dwg ", "", L"", 2},
                      FileNameCase{"OpenInAMissingFolder", L"OPEN <D>/gone/x.dwg", "",
                                   L"The folder \"<D>/gone\" does not exist.", 1},
                      FileNameCase{"OpenAFolder", L"OPEN <D>/sub", "", L"\"<D>/sub\" is a folder",
                                   1}),
    kytest::ByName());

}  // namespace
