// The Windows and class-library services the module uses, over the host: libraries and their
// handles, last error, temporary files, environment, string resources and icons, strings,
// string arrays, image lists and the extension-module record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ky/kyformat.h"
#include "ky/kyres.h"
#include "ky/kywin.h"

typedef wchar_t WCHAR;
typedef const wchar_t* LPCWSTR;
typedef wchar_t* LPWSTR;
typedef std::intptr_t INT_PTR;
typedef std::intptr_t (*FARPROC)();

constexpr DWORD MAX_PATH = 260;
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// ---- Libraries -------------------------------------------------------------------------------
// A name without "/" is a module built into the host (by stem), or a file found without case,
// with its own extension or with .kyx, .kcx, .dll or .so: beside the library that asks when a
// library asks, else in the module path and the host's folder. Never in the current directory.
KY_HOST_API HINSTANCE LoadLibraryW(const wchar_t* fileName);
KY_HOST_API BOOL FreeLibrary(HMODULE module);
KY_HOST_API FARPROC GetProcAddress(HMODULE module, const char* procName);
// The library's path, truncated to size - 1 characters (and ERROR_INSUFFICIENT_BUFFER) when the
// buffer is short; a null handle names the host program.
KY_HOST_API DWORD GetModuleFileNameW(HMODULE module, wchar_t* fileName, DWORD size);
KY_HOST_API BOOL DisableThreadLibraryCalls(HMODULE module);
// The error of the calling thread's last failing call.
KY_HOST_API DWORD GetLastError();
KY_HOST_API void SetLastError(DWORD code);

// ---- Files and environment -------------------------------------------------------------------
// $TMPDIR or /tmp/, always with a trailing "/". Too short a buffer answers the size it needs.
KY_HOST_API DWORD GetTempPathW(DWORD size, wchar_t* buffer);
KY_HOST_API BOOL DeleteFileW(const wchar_t* fileName);
KY_HOST_API DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size);
// Case folding is ASCII only, as for every name the host compares.
KY_HOST_API int lstrcmpiW(const wchar_t* a, const wchar_t* b);

inline long InterlockedIncrement(volatile long* p) {
  return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline long InterlockedDecrement(volatile long* p) {
  return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}

// ---- Resources -------------------------------------------------------------------------------
#define MAKEINTRESOURCEW(i) \
  (reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(static_cast<unsigned short>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)

// A string of the given handle's table; a null handle means the current resource handle. With
// size 0 the buffer receives a pointer to the text itself.
KY_HOST_API int LoadStringW(HINSTANCE h, UINT id, wchar_t* buffer, int size);

struct KyWinIcon {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgba;  // width * height pixels, row by row
};
typedef KyWinIcon* HICON;
// A copy of an icon of the handle's table, by number (MAKEINTRESOURCEW); DestroyIcon frees it.
KY_HOST_API HICON LoadIconW(HINSTANCE h, const wchar_t* name);
KY_HOST_API BOOL DestroyIcon(HICON icon);

struct KyWinBitmap {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgba;  // width * height pixels, row by row
};
typedef KyWinBitmap* HBITMAP;
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};
// A copy of a bitmap of the handle's table, by number (MAKEINTRESOURCEW) or by name;
// DeleteObject frees it.
KY_HOST_API HBITMAP LoadBitmapW(HINSTANCE h, const wchar_t* name);
// The bitmap's pixels as 32-bit blue, green, red, alpha, row by row, at most `bytes` of them;
// answers the number of bytes copied (0 for a bad handle).
KY_HOST_API LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, void* bits);
// Fills a BITMAP (32 bits per pixel, one plane, no bits pointer); answers the bytes written.
KY_HOST_API int GetObjectW(HBITMAP bitmap, int size, void* out);
KY_HOST_API BOOL DeleteObject(HBITMAP bitmap);

// ---- CString ---------------------------------------------------------------------------------
KY_HOST_API void kyWinIndexFault(const wchar_t* where, long index, long size);

class KY_HOST_API CString {
 public:
  CString() = default;
  CString(const wchar_t* s) : s_(s ? s : L"") {}
  CString(const std::wstring& s) : s_(s) {}
  CString(wchar_t c, int count = 1) : s_(count > 0 ? static_cast<size_t>(count) : 0, c) {}
  explicit CString(const char* utf8) : s_(utf8 ? kyutFromUtf8(utf8) : std::wstring()) {}

  operator const wchar_t*() const { return s_.c_str(); }
  const wchar_t* GetString() const { return s_.c_str(); }
  const std::wstring& str() const { return s_; }
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  wchar_t GetAt(int i) const {
    if (i < 0 || i >= GetLength()) {
      kyWinIndexFault(L"CString::GetAt", i, GetLength());
      return 0;
    }
    return s_[static_cast<size_t>(i)];
  }

  CString& operator=(const wchar_t* s) {
    s_ = s ? s : L"";
    return *this;
  }
  CString& operator=(const std::wstring& s) {
    s_ = s;
    return *this;
  }
  CString& operator+=(const CString& o) {
    s_ += o.s_;
    return *this;
  }
  CString& operator+=(const wchar_t* s) {
    if (s) s_ += s;
    return *this;
  }
  CString& operator+=(wchar_t c) {
    s_ += c;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, const wchar_t* b) {
    return CString(a.s_ + (b ? b : L""));
  }
  friend CString operator+(const wchar_t* a, const CString& b) {
    return CString((a ? a : L"") + b.s_);
  }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const wchar_t* b) { return a.s_ == (b ? b : L""); }
  friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

  int Compare(const wchar_t* s) const { return sign(s_.compare(s ? s : L"")); }
  int CompareNoCase(const wchar_t* s) const { return kyutCompareNoCase(s_.c_str(), s); }
  CString& MakeUpper() {
    for (wchar_t& c : s_)
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return *this;
  }
  CString& MakeLower() {
    for (wchar_t& c : s_)
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return *this;
  }

  CString& TrimLeft(const wchar_t* set = kSpace) {
    s_.erase(0, s_.find_first_not_of(set ? set : L""));
    return *this;
  }
  CString& TrimRight(const wchar_t* set = kSpace) {
    size_t last = s_.find_last_not_of(set ? set : L"");
    s_.erase(last == std::wstring::npos ? 0 : last + 1);
    return *this;
  }
  CString& Trim(const wchar_t* set = kSpace) { return TrimRight(set).TrimLeft(set); }
  CString& TrimLeft(wchar_t c) { return TrimLeft(std::wstring(1, c).c_str()); }
  CString& TrimRight(wchar_t c) { return TrimRight(std::wstring(1, c).c_str()); }
  CString& Trim(wchar_t c) { return Trim(std::wstring(1, c).c_str()); }

  int Find(wchar_t c, int start = 0) const { return found(s_.find(c, clampStart(start))); }
  int Find(const wchar_t* sub, int start = 0) const {
    if (!sub || start < 0 || start > GetLength()) return -1;
    return found(s_.find(sub, static_cast<size_t>(start)));
  }
  int ReverseFind(wchar_t c) const { return found(s_.rfind(c)); }
  // Counts beyond either end are clamped, as the class library does.
  CString Left(int n) const { return CString(s_.substr(0, clampCount(n))); }
  CString Right(int n) const {
    size_t k = clampCount(n);
    return CString(s_.substr(s_.size() - k));
  }
  CString Mid(int first) const { return Mid(first, GetLength()); }
  CString Mid(int first, int n) const {
    size_t f = clampCount(first);
    size_t k = n < 0 ? 0 : std::min(static_cast<size_t>(n), s_.size() - f);
    return CString(s_.substr(f, k));
  }

  // The buffer holds at least minLength characters and a terminator until ReleaseBuffer, which
  // takes the length given, or up to the first terminator.
  wchar_t* GetBuffer(int minLength = 0) {
    if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength));
    return s_.data();
  }
  void ReleaseBuffer(int newLength = -1) {
    size_t n = newLength < 0 ? std::wcslen(s_.c_str())
                             : std::min(static_cast<size_t>(newLength), s_.size());
    s_.resize(n);
  }

  // Reads the current resource handle only: without the module's handle pushed it finds
  // nothing, answers false and leaves the string as it was.
  BOOL LoadString(UINT id);

  template <class... A>
  void Format(const wchar_t* format, const A&... args) {
    s_ = kyFormat(format, args...);
  }
  // The format is a string of the current resource handle.
  template <class... A>
  void Format(UINT formatId, const A&... args) {
    CString f;
    if (f.LoadString(formatId))
      s_ = kyFormat(f.GetString(), args...);
    else
      s_.clear();
  }

 private:
  static constexpr const wchar_t* kSpace = L" \t\r\n\v\f";
  static int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
  static int found(size_t p) { return p == std::wstring::npos ? -1 : static_cast<int>(p); }
  size_t clampStart(int start) const {
    return start < 0 ? 0 : std::min(static_cast<size_t>(start), s_.size());
  }
  size_t clampCount(int n) const { return n < 0 ? 0 : std::min(static_cast<size_t>(n), s_.size()); }
  std::wstring s_;
};

class KY_HOST_API CStringArray {
 public:
  INT_PTR Add(const CString& s) {
    v_.push_back(s);
    return static_cast<INT_PTR>(v_.size()) - 1;
  }
  INT_PTR GetSize() const { return static_cast<INT_PTR>(v_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  bool IsEmpty() const { return v_.empty(); }
  const CString& GetAt(INT_PTR i) const {
    if (i < 0 || i >= GetSize()) {
      kyWinIndexFault(L"CStringArray::GetAt", static_cast<long>(i), static_cast<long>(GetSize()));
      return empty_;
    }
    return v_[static_cast<size_t>(i)];
  }
  const CString& operator[](INT_PTR i) const { return GetAt(i); }
  void SetAt(INT_PTR i, const CString& s) {
    if (i < 0 || i >= GetSize())
      kyWinIndexFault(L"CStringArray::SetAt", static_cast<long>(i), static_cast<long>(GetSize()));
    else
      v_[static_cast<size_t>(i)] = s;
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || count < 0 || i + count > GetSize()) {
      kyWinIndexFault(L"CStringArray::RemoveAt", static_cast<long>(i),
                      static_cast<long>(GetSize()));
      return;
    }
    v_.erase(v_.begin() + i, v_.begin() + i + count);
  }
  void RemoveAll() { v_.clear(); }

 private:
  std::vector<CString> v_;
  CString empty_;
};

// ---- Image lists -----------------------------------------------------------------------------
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

class KY_HOST_API CImageList {
 public:
  CImageList() = default;
  ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // Adds a copy of the icon, scaled to the list's size; answers its index, or -1.
  int Add(HICON icon);
  int GetImageCount() const { return static_cast<int>(images_.size()); }
  BOOL DeleteImageList();
  HICON ExtractIcon(int index) const;  // a new copy, freed with DestroyIcon
  bool IsCreated() const { return created_; }
  int Width() const { return cx_; }
  int Height() const { return cy_; }

 private:
  bool created_ = false;
  int cx_ = 0, cy_ = 0;
  UINT flags_ = 0;
  std::vector<KyWinIcon> images_;
};

// ---- Extension modules -----------------------------------------------------------------------
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
};

KY_HOST_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
// Deletes the dynamic-link libraries of this record (of every record when all is set).
KY_HOST_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

// Joins the host's chain of extension libraries while it lives.
class KY_HOST_API CDynLinkLibrary {
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system = FALSE);
  virtual ~CDynLinkLibrary();
  CDynLinkLibrary(const CDynLinkLibrary&) = delete;
  CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;
  const AFX_EXTENSION_MODULE* state() const { return state_; }

  HMODULE m_hModule;
  HMODULE m_hResource;
  BOOL m_bSystem;

 private:
  AFX_EXTENSION_MODULE* state_;
};
