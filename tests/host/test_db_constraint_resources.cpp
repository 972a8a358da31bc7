// The constraint manager's resource module: reached by name, it answers the picking's texts by
// number, and its keyword lists offer every option keyword the picking compares.
#include <set>
#include <sstream>

#include "host_session.h"
#include "kydigest.h"
#include "ky/kymfc.h"
#include "kyhost/kysiblingsctl.h"

namespace {

class ConstraintResources : public HostSession {
 protected:
  static std::wstring text(HINSTANCE h, unsigned id) {
    wchar_t buf[512];
    return LoadStringW(h, id, buf, 512) > 0 ? std::wstring(buf) : std::wstring();
  }
};

TEST_F(ConstraintResources, TheModuleAnswersThePickingsTextsByNumber) {
  HINSTANCE h = LoadLibraryW(L"KyCmUiRes.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LoadLibraryW(L"kycmuires.DLL"), h);  // names are matched without case
  // Messages, type names, prompts, invalid-pick formats and keyword lists.
  for (unsigned id : {211u, 554u, 555u, 556u, 10025u, 513u, 514u, 515u, 516u, 517u, 519u,
                      520u, 234u, 375u, 376u, 377u,   378u, 379u, 380u, 381u, 382u, 383u,
                      384u, 385u, 386u, 387u, 396u,   397u, 388u, 389u, 394u, 395u})
    EXPECT_FALSE(text(h, id).empty()) << id;
  for (unsigned id : {390u, 391u, 392u, 393u})
    EXPECT_NE(text(h, id).find(L"%s"), std::wstring::npos) << id;
  std::set<std::wstring> offered;
  for (unsigned id : {388u, 389u, 394u, 395u}) {
    std::wistringstream words(text(h, id));
    for (std::wstring w; words >> w;) offered.insert(w);
  }
  for (const wchar_t* option : {L"Object", L"Point&line", L"Line", L"2Lines", L"3Point"})
    EXPECT_EQ(offered.count(option), 1u) << kytest::narrow(option);
  // A number the module does not have gives an empty text.
  EXPECT_EQ(text(h, 9999), L"");
  FreeLibrary(h);
  FreeLibrary(h);
}

TEST_F(ConstraintResources, ARemovedModuleCannotBeReached) {
  KySiblings::setAvailable(L"KyCmUiRes.dll", false);
  EXPECT_EQ(LoadLibraryW(L"KyCmUiRes.dll"), nullptr);
  KySiblings::setAvailable(L"KyCmUiRes.dll", true);
  HINSTANCE h = LoadLibraryW(L"KyCmUiRes.dll");
  EXPECT_NE(h, nullptr);
  if (h) FreeLibrary(h);
}

}  // namespace
