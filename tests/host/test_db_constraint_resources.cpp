// The constraint manager's resource module: reached by name, it answers the picking's texts by
// number, its keyword lists offer every option keyword the picking compares, and its cursor
// badges by name become the host's supplemental cursor bitmap.
#include <algorithm>
#include <set>
#include <sstream>

#include "host_session.h"
#include "kydigest.h"
#include "ky/kyedcursor.h"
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

TEST_F(ConstraintResources, EachDimensionTypeButTheFourthHasABadgeThatTheCursorShows) {
  HINSTANCE h = LoadLibraryW(L"KyCmUiRes.dll");
  ASSERT_NE(h, nullptr);
  std::set<std::vector<std::uint32_t>> looks;
  for (const wchar_t* name :
       {L"IDB_DIMLINEAR", L"IDB_DIMHORIZONTAL", L"IDB_DIMVERTICAL", L"IDB_DIMALIGNED",
        L"IDB_DIMANGULAR", L"IDB_DIMRADIUS", L"IDB_DIMDIAMETER"}) {
    HBITMAP b = LoadBitmapW(h, name);
    ASSERT_NE(b, nullptr) << kytest::narrow(name);
    EXPECT_EQ(b->width, 16);
    EXPECT_NE(std::count(b->rgba.begin(), b->rgba.end(), 0u), 256) << kytest::narrow(name);
    looks.insert(b->rgba);
    DeleteObject(b);
  }
  EXPECT_EQ(looks.size(), 7u);                                // no two types look alike
  EXPECT_EQ(LoadBitmapW(h, MAKEINTRESOURCEW(104)), nullptr);  // type 4 has none

  const size_t mark = KyHostEventLog::get().mark();
  EXPECT_FALSE(kyedSetSupplementalCursorOffset(8, -29));  // no badge yet
  HBITMAP radius = LoadBitmapW(h, L"IDB_DIMRADIUS");
  ASSERT_TRUE(kyedSetSupplementalCursorBitmap(radius));
  EXPECT_TRUE(kyedSetSupplementalCursorOffset(8, -29));
  DeleteObject(radius);                                   // the host shows its own copy
  EXPECT_FALSE(kyedSetSupplementalCursorBitmap(radius));  // no live bitmap: refused
  EXPECT_TRUE(kyedSetSupplementalCursorBitmap(nullptr));
  EXPECT_EQ(eventsSince(mark),
            (std::vector<std::wstring>{L"cursor badge 16x16", L"cursor badge offset 8,-29",
                                       L"cursor badge none"}));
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
