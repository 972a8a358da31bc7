// String, icon and bitmap resources, the resource-handle stack, CString's resource strings and
// image lists, over a small resource module.
#include <cstring>

#include "ky/kymfc.h"
#include "kyhost/kyresstack.h"
#include "fresh_host.h"

namespace {

// Loads the resource module afresh for each test. A test that frees the library itself must set
// res to null, since the tear-down frees whatever handle is still there.
class Resources : public FreshHost {
 protected:
  void SetUp() override {
    FreshHost::SetUp();
    res = LoadLibraryW(L"KyTestRes.dll");  // the stem finds KyTestRes.kyx
    // A failed load ends the set-up and skips the test body. The tear-down still runs, which is
    // one reason for its null check.
    ASSERT_NE(res, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (res) FreeLibrary(res);
    FreshHost::TearDown();
  }
  HINSTANCE res = nullptr;
};

TEST_F(Resources, CStringLoadsOnlyFromTheCurrentHandle) {
  CString s(L"before");
  // A failed load returns false and leaves the string's text as it was.
  EXPECT_FALSE(s.LoadString(100));  // the module's handle is not pushed
  EXPECT_EQ(s, L"before");
  kyHostPushResourceHandle(res);
  EXPECT_TRUE(s.LoadString(100));
  EXPECT_EQ(s, L"Hello");
  EXPECT_FALSE(s.LoadString(999));
  EXPECT_EQ(s, L"Hello");
  EXPECT_TRUE(kyHostPopResourceHandle());
  // Popping the only pushed handle leaves nothing current, so an id that loaded a moment ago is no
  // longer found.
  CString after;
  EXPECT_FALSE(after.LoadString(100));
  EXPECT_TRUE(after.IsEmpty());
}

// The count picks the mode: a positive one copies with a terminator, zero hands back a pointer to
// the resource's own text.
TEST_F(Resources, LoadStringCopiesTruncatesOrPoints) {
  wchar_t buf[8];
  EXPECT_EQ(LoadStringW(nullptr, 100, buf, 8), 0);  // nothing current
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(LoadStringW(res, 100, buf, 8), 5);  // an explicit handle is read as given
  EXPECT_STREQ(buf, L"Hello");
  kyHostPushResourceHandle(res);
  // Eight places hold seven characters and the terminator, so string 102 is cut to "A longe" and
  // the answer is 7.
  EXPECT_EQ(LoadStringW(nullptr, 102, buf, 8), 7);
  EXPECT_STREQ(buf, L"A longe");
  const wchar_t* text = nullptr;
  // With a count of 0 the buffer argument is really the address of a pointer. The answer is the
  // full length, 14 for "Value %d of %s".
  EXPECT_EQ(LoadStringW(nullptr, 101, reinterpret_cast<wchar_t*>(&text), 0), 14);
  EXPECT_STREQ(text, L"Value %d of %s");
  EXPECT_EQ(LoadStringW(nullptr, 100, nullptr, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  kyHostPopResourceHandle();
}

// The refused pop leaves the depth at 0 rather than taking it below.
TEST_F(Resources, PopOnAnEmptyStackIsADiagnostic) {
  EXPECT_FALSE(kyHostPopResourceHandle());
  EXPECT_EQ(kyHostResourceStackDepth(), 0);
  EXPECT_EQ(take(KyDiag::kResourceStack), L"resource handle popped from an empty stack\n");
}

TEST_F(Resources, HandlesLeftOnTheStackAtQuitAreADiagnostic) {
  kyHostPushResourceHandle(res);
  // Freeing the library does not take its handle off the stack, so the entry is still counted at
  // quit.
  FreeLibrary(res);
  res = nullptr;
  kyHostQuit();
  EXPECT_EQ(take(KyDiag::kResourceStack), L"the resource-handle stack holds 1 handle(s) at quit\n");
}

TEST_F(Resources, StackIsStrictAndSettingReplacesTheCurrentHandle) {
  // Two functions from different modules, the host library and this program, give two distinct
  // handles to push.
  HINSTANCE a = kyHostModuleHandleOf(reinterpret_cast<void*>(&kyHostStart));
  HINSTANCE b = kyHostModuleHandleOf(reinterpret_cast<void*>(&FreshHost::binDir));
  ASSERT_NE(a, b);
  AfxSetResourceHandle(res);  // the base, with nothing pushed
  EXPECT_EQ(AfxGetResourceHandle(), res);
  kyHostPushResourceHandle(a);
  kyHostPushResourceHandle(b);
  EXPECT_EQ(kyHostCurrentResourceHandle(), b);
  // Setting overwrites the top entry, here b, and pushes nothing: the depth stays 2. The pops then
  // uncover a and, below it, the base handle set at the start.
  AfxSetResourceHandle(nullptr);
  EXPECT_EQ(kyHostCurrentResourceHandle(), nullptr);
  EXPECT_EQ(kyHostResourceStackDepth(), 2);
  EXPECT_TRUE(kyHostPopResourceHandle());
  EXPECT_EQ(kyHostCurrentResourceHandle(), a);
  EXPECT_TRUE(kyHostPopResourceHandle());
  EXPECT_EQ(AfxGetResourceHandle(), res);
}

TEST_F(Resources, FormatTakesItsFormatFromTheCurrentHandle) {
  CString f;
  // The unsigned first argument selects the overload that reads its format from string 101.
  f.Format(101u, 3, L"five");
  EXPECT_TRUE(f.IsEmpty());  // no handle pushed, no format
  kyHostPushResourceHandle(res);
  f.Format(101u, 3, L"five");
  EXPECT_EQ(f, L"Value 3 of five");
  f.Format(L"%s-%d", L"x", 2);
  EXPECT_EQ(f, L"x-2");
  // The arguments are swapped, so %d meets a string. The result is an error text, whose first 15
  // characters are compared, and one diagnostic.
  f.Format(101u, L"five", 3);
  EXPECT_EQ(f.Left(15), L"<format error: ");
  EXPECT_EQ(KyHostDiagnostics::get().take(KyDiag::kFormatMismatch).size(), 1u);
  kyHostPopResourceHandle();
}

TEST_F(Resources, HandleOutlivingItsLibraryFindsNothing) {
  wchar_t buf[8];
  // This drops the only reference. From here each call given the stale handle must refuse it, not
  // read the closed library.
  ASSERT_TRUE(FreeLibrary(res));
  EXPECT_FALSE(FreeLibrary(res));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(LoadStringW(res, 100, buf, 8), 0);
  EXPECT_EQ(GetProcAddress(res, KY_RESOURCE_TABLE_SYMBOL), nullptr);
  EXPECT_EQ(LoadIconW(res, MAKEINTRESOURCEW(814)), nullptr);
  res = nullptr;
}

TEST_F(Resources, IconsAreCopiesAndImageListsCountThem) {
  HICON red = LoadIconW(res, MAKEINTRESOURCEW(814));
  HICON quad = LoadIconW(res, MAKEINTRESOURCEW(815));
  ASSERT_NE(red, nullptr);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(red->width, 2);
  EXPECT_EQ(red->rgba, std::vector<std::uint32_t>(4, 0xFF0000FF));
  EXPECT_EQ(LoadIconW(res, MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // With nothing pushed a null handle finds no icon.
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(814)), nullptr);
  EXPECT_EQ(LoadIconW(res, L"named"), nullptr);

  CImageList list;
  EXPECT_EQ(list.Add(red), -1);  // not created yet
  // A zero width is refused and leaves the list uncreated, so the next call can still succeed.
  // Once created, a list refuses another Create.
  EXPECT_FALSE(list.Create(0, 16, ILC_COLOR32, 15, 4));
  ASSERT_TRUE(list.Create(16, 16, ILC_COLOR32, 15, 4));
  EXPECT_FALSE(list.Create(16, 16, ILC_COLOR32, 15, 4));
  EXPECT_EQ(list.Add(red), 0);
  EXPECT_EQ(list.Add(quad), 1);
  EXPECT_EQ(list.Add(nullptr), -1);
  EXPECT_EQ(list.GetImageCount(), 2);
  // The source icons are destroyed before anything is extracted, so a list that only pointed at
  // them would fail below.
  EXPECT_TRUE(DestroyIcon(red));
  EXPECT_FALSE(DestroyIcon(red));  // a second destroy is refused, not a double free
  EXPECT_TRUE(DestroyIcon(quad));

  HICON out = list.ExtractIcon(1);  // the list kept its own scaled copy
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->width, 16);
  ASSERT_EQ(out->rgba.size(), 256u);
  // Pixels run row by row in a 16 by 16 image, so indexes 0, 15, 240 and 255 are its four corners,
  // each with its own value.
  EXPECT_EQ(out->rgba[0], 1u);
  EXPECT_EQ(out->rgba[15], 2u);
  EXPECT_EQ(out->rgba[15 * 16], 3u);
  EXPECT_EQ(out->rgba[255], 4u);
  EXPECT_TRUE(DestroyIcon(out));
  EXPECT_EQ(list.ExtractIcon(2), nullptr);

  EXPECT_TRUE(list.DeleteImageList());
  EXPECT_EQ(list.GetImageCount(), 0);
  EXPECT_FALSE(list.DeleteImageList());
}

TEST_F(Resources, BitmapsAreFoundByNumberOrNameAndGiveTheirPixelsAsBlueGreenRedAlpha) {
  HBITMAP byNumber = LoadBitmapW(res, MAKEINTRESOURCEW(900));
  HBITMAP byName = LoadBitmapW(res, L"idb_pair");  // names ignore case
  ASSERT_NE(byNumber, nullptr);
  ASSERT_NE(byName, nullptr);
  EXPECT_NE(byNumber, byName);  // each load is a copy of its own
  BITMAP info{};
  EXPECT_EQ(GetObjectW(byName, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 1);
  EXPECT_EQ(info.bmBitsPixel, 32);
  // The buffer is larger than the bitmap's 8 bytes (2 pixels of 4 bytes). The ninth expected byte
  // is still the 0x77 filler, which shows that nothing was written past the end.
  unsigned char bits[12];
  std::memset(bits, 0x77, sizeof bits);
  EXPECT_EQ(GetBitmapBits(byName, sizeof bits, bits), 8);  // no more than the bitmap holds
  const unsigned char expected[] = {0x33, 0x22, 0x11, 0x44, 0xCC, 0xBB, 0xAA, 0xDD, 0x77};
  EXPECT_EQ(std::memcmp(bits, expected, sizeof expected), 0);
  EXPECT_EQ(GetBitmapBits(byName, 4, bits), 4);  // a short buffer takes what fits

  struct Refused {
    HINSTANCE handle;
    const wchar_t* name;
  };
  // An unmatched number, an unmatched name, a null handle with nothing pushed, and a null name all
  // give null.
  for (const Refused& r : {Refused{res, MAKEINTRESOURCEW(902)}, Refused{res, L"IDB_NONE"},
                           Refused{nullptr, MAKEINTRESOURCEW(900)}, Refused{res, nullptr}}) {
    EXPECT_EQ(LoadBitmapW(r.handle, r.name), nullptr);
  }
  HBITMAP unnamed = LoadBitmapW(res, MAKEINTRESOURCEW(901));
  ASSERT_NE(unnamed, nullptr);
  EXPECT_TRUE(DeleteObject(unnamed));
  EXPECT_TRUE(DeleteObject(byNumber));
  EXPECT_TRUE(DeleteObject(byName));
  EXPECT_FALSE(DeleteObject(byName));  // a second delete is refused, not a double free
  EXPECT_EQ(GetBitmapBits(byName, sizeof bits, bits), 0);
  EXPECT_EQ(GetObjectW(byName, sizeof info, &info), 0);
}

TEST_F(Resources, BitmapsNeverDeletedAreADiagnosticAtQuit) {
  ASSERT_NE(LoadBitmapW(res, L"IDB_PAIR"), nullptr);
  // The library goes first, yet the bitmap is still counted at quit: it is a copy that does not
  // depend on its module.
  FreeLibrary(res);
  res = nullptr;
  kyHostQuit();
  EXPECT_EQ(take(KyDiag::kOther), L"1 bitmap(s) never deleted\n");
}

TEST_F(Resources, IconsNeverDestroyedAreADiagnosticAtQuit) {
  // The handle is dropped on purpose, so that one icon is left over at quit.
  ASSERT_NE(LoadIconW(res, MAKEINTRESOURCEW(814)), nullptr);
  FreeLibrary(res);
  res = nullptr;
  kyHostQuit();
  EXPECT_EQ(take(KyDiag::kOther), L"1 icon(s) never destroyed\n");
}

}  // namespace
