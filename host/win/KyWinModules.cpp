// Library handles, the last error, string and icon resources, the resource-handle stack, and
// the file and environment services.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

#include "../rx/KyRxImpl.h"
#include "KyWinInternal.h"
#include "ky/kymfc.h"
#include "ky/kyut.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyresstack.h"

// One record per library or built-in module, kept for the life of the process so that a handle
// never dangles: a handle whose library is gone simply finds nothing.
struct KyWinModule {
  std::string path;         // resolved path; empty for a module built into the host
  std::wstring staticName;  // the built-in module's name
  std::vector<std::pair<std::string, void*>> symbols;  // the built-in module's symbols
  void* dl = nullptr;                                  // held while LoadLibraryW references are out
  // Counts LoadLibraryW calls not yet matched by FreeLibrary. A built-in module has no dl, so this
  // is its only count.
  int refs = 0;
  const KyResTable* table = nullptr;  // cached while a reference is held
};

namespace {

// Handles are the addresses of these records. Each record is allocated on its own, so adding one
// does not move the others.
std::deque<std::unique_ptr<KyWinModule>>& records() {
  static std::deque<std::unique_ptr<KyWinModule>> list;
  return list;
}

thread_local DWORD tLastError = 0;
thread_local DWORD tLoaderCode = 0;
thread_local std::wstring tLoaderText;

// The last entry is the current resource module; gBase serves while the stack is empty.
std::vector<HINSTANCE> gStack;
HINSTANCE gBase = nullptr;

std::set<KyWinIcon*>& icons() {
  static std::set<KyWinIcon*> live;
  return live;
}

std::set<KyWinBitmap*>& bitmaps() {
  static std::set<KyWinBitmap*> live;
  return live;
}

// Each call replaces the loader's text as well, so the detail of a failed dlopen lasts only until
// this thread's next setError. GetSystemErrorMessage appends that text only when asked about the
// code it was stored with.
void setError(DWORD code, const std::wstring& loaderText = {}) {
  tLastError = code;
  tLoaderCode = loaderText.empty() ? 0 : code;
  tLoaderText = loaderText;
}

// Compares addresses without reading through h, so it can be given a pointer that is not a record.
// A handle from a caller must pass this test before its fields are touched.
bool known(const KyWinModule* h) {
  for (auto& r : records())
    if (r.get() == h) return true;
  return false;
}

// A new record starts with no references and no dl, so a handle can stand for a library that
// LoadLibraryW never opened.
KyWinModule* recordForPath(const std::string& path) {
  for (auto& r : records())
    if (!r->path.empty() && r->path == path) return r.get();
  records().push_back(std::make_unique<KyWinModule>());
  records().back()->path = path;
  return records().back().get();
}

KyWinModule* recordForStatic(const KyStaticModule& s) {
  // An empty path marks a built-in module; testing it keeps records of library files out of the
  // name comparison.
  for (auto& r : records())
    if (r->path.empty() && kyutCompareNoCase(r->staticName.c_str(), s.name.c_str()) == 0) {
      // The record outlives a single load, so its symbols are taken afresh from the module each
      // time.
      r->symbols = s.symbols;
      return r.get();
    }
  records().push_back(std::make_unique<KyWinModule>());
  KyWinModule* r = records().back().get();
  r->staticName = s.name;
  r->symbols = s.symbols;
  return r;
}

std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  // An empty result means the path does not resolve; LoadLibraryW reports that as a module not
  // found.
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

void* lookup(KyWinModule* h, const char* symbol) {
  if (h->path.empty()) {
    for (auto& s : h->symbols)
      if (s.first == symbol) return s.second;
    return nullptr;
  }
  if (h->dl) return dlsym(h->dl, symbol);
  // Not held by us: only a library that is still mapped answers.
  void* dl = dlopen(h->path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!dl) return nullptr;
  void* p = dlsym(dl, symbol);
  // A successful RTLD_NOLOAD open also adds a reference, which this gives back. The symbol found
  // then stays valid only while someone else keeps the library mapped.
  dlclose(dl);
  return p;
}

const KyResTable* tableOf(KyWinModule* h) {
  if (!h || !known(h)) return nullptr;
  if (h->table) return h->table;
  auto fn = reinterpret_cast<KyResTableFn>(lookup(h, KY_RESOURCE_TABLE_SYMBOL));
  const KyResTable* t = fn ? fn() : nullptr;
  // The table lives inside the library, so it is remembered only while a reference keeps that
  // library mapped. Without one, the table is looked up again on each call.
  if (h->refs > 0) h->table = t;
  return t;
}

const wchar_t* findString(const KyResTable* t, UINT id) {
  if (!t || !t->strings) return nullptr;
  for (size_t i = 0; i < t->stringCount; ++i)
    if (t->strings[i].id == id) return t->strings[i].text;
  return nullptr;
}

DWORD copyOut(const std::wstring& text, wchar_t* buffer, DWORD size) {
  // When the buffer is too small nothing is written and the size needed, terminator included, is
  // returned; on success the result leaves the terminator out. For "/tmp/" a size of 6 returns 5,
  // and a size of 5 returns 6. A null buffer with size 0 therefore just asks for the size.
  if (size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

void init() {
  gStack.clear();
  gBase = nullptr;
}

void term() {
  if (!gStack.empty())
    kyHostDiag(KyDiag::kResourceStack, L"the resource-handle stack holds " +
                                           std::to_wstring(gStack.size()) + L" handle(s) at quit");
  gStack.clear();
  gBase = nullptr;
  for (auto& r : records()) {
    // Each LoadLibraryW of a file did one dlopen, so each remaining reference needs one dlclose.
    // The records themselves stay, so old handles are still recognised afterwards.
    for (; r->dl && r->refs > 0; --r->refs) dlclose(r->dl);
    r->dl = nullptr;
    r->refs = 0;
    r->table = nullptr;
  }
  if (!icons().empty())
    kyHostDiag(KyDiag::kOther, std::to_wstring(icons().size()) + L" icon(s) never destroyed");
  // The set still holds the deleted pointers during this loop, so it is cleared straight after;
  // the bitmaps below are treated the same way.
  for (KyWinIcon* i : icons()) delete i;
  icons().clear();
  if (!bitmaps().empty())
    kyHostDiag(KyDiag::kOther, std::to_wstring(bitmaps().size()) + L" bitmap(s) never deleted");
  for (KyWinBitmap* b : bitmaps()) delete b;
  bitmaps().clear();
}

KyHostSubsystemRegistrar reg({"win", 15, init, nullptr, nullptr, nullptr, term});

}  // namespace

// ---- Libraries ----------------------------------------------------------------------------

// A library asking for another looks beside itself only: a resource module belongs next to the
// module it serves, and one missing there is missing, not fetched from elsewhere.
__attribute__((noinline)) HINSTANCE LoadLibraryW(const wchar_t* fileName) {
  // Has to be read in this function, and noinline keeps the function a real call. Inlined, it
  // would give the return address of the enclosing function, and the search could start beside the
  // wrong library.
  const void* caller = __builtin_return_address(0);
  if (!fileName || !*fileName) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::wstring name = fileName;
  std::string path;
  // A name with a slash is taken as a path and not searched for. Other names try the built-in
  // modules first, then files beside the caller, or on the host's search path when the caller's
  // folder comes back empty.
  if (name.find(L'/') != std::wstring::npos) {
    path = realPath(kyutToUtf8(name));
  } else if (const KyStaticModule* s = kyrx_impl::findStatic(name)) {
    KyWinModule* r = recordForStatic(*s);
    ++r->refs;
    setError(ERROR_SUCCESS);
    return r;
  } else {
    std::string own = kyrx_impl::callerFolder(caller);
    std::vector<std::string> dirs =
        own.empty() ? kyrx_impl::hostSearchPath() : std::vector<std::string>{own};
    path = kyrx_impl::findFile(name, dirs);
  }
  if (path.empty()) {
    setError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Discards any older loader error, so the text read after a failed dlopen belongs to this
  // attempt.
  dlerror();
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    const char* e = dlerror();
    setError(ERROR_BAD_EXE_FORMAT, e ? kyutFromUtf8(e) : L"");
    return nullptr;
  }
  KyWinModule* r = recordForPath(path);
  r->dl = dl;  // the loader answers one handle per library and counts the opens itself
  ++r->refs;
  setError(ERROR_SUCCESS);
  return r;
}

BOOL FreeLibrary(HMODULE module) {
  // The order matters: refs may be read only once known has confirmed that the pointer is a
  // record.
  if (!module || !known(module) || module->refs <= 0) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The cached table is dropped before dlclose, which may unmap the memory it lies in. Each call
  // undoes one load, so after two loads the first call leaves dl and the table in place and the
  // second clears both.
  if (--module->refs == 0) module->table = nullptr;
  if (module->dl) {
    dlclose(module->dl);
    if (module->refs == 0) module->dl = nullptr;
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (!procName) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!module || !known(module)) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* p = lookup(module, procName);
  if (!p) {
    setError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

// Modules built into the host live in the host's own file.
DWORD GetModuleFileNameW(HMODULE module, wchar_t* fileName, DWORD size) {
  if (!fileName) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path;
  if (!module) {
    // A null module stands for the running program, whose file this link names.
    path = realPath("/proc/self/exe");
  } else if (!known(module)) {
    setError(ERROR_INVALID_HANDLE);
    return 0;
  } else if (module->path.empty()) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&kyHostLibraryDir), &info) && info.dli_fname)
      path = realPath(info.dli_fname);
  } else {
    path = module->path;
  }
  std::wstring w = kyutFromUtf8(path);
  if (size == 0) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A text of exactly size characters does not fit either, as the terminator needs a place. With
  // size 4, "/a/bc" is stored as "/a/" and 4 is returned; a complete copy returns less than size,
  // so the result shows which happened.
  if (w.size() >= size) {
    std::wmemcpy(fileName, w.c_str(), size - 1);
    fileName[size - 1] = 0;
    setError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::wmemcpy(fileName, w.c_str(), w.size() + 1);
  setError(ERROR_SUCCESS);
  return static_cast<DWORD>(w.size());
}

HINSTANCE kyHostModuleHandleOf(const void* addressInModule) {
  Dl_info info{};
  if (!addressInModule || !dladdr(addressInModule, &info) || !info.dli_fname) return nullptr;
  std::string path = realPath(info.dli_fname);
  if (path.empty()) return nullptr;
  // No reference is taken, so the caller owes no FreeLibrary for this handle. The path is resolved
  // first so that a library reached through a symbolic link finds the record of its real file.
  return recordForPath(path);
}

// No per-thread notifications exist here, so there is nothing to switch off.
BOOL DisableThreadLibraryCalls(HMODULE module) {
  return module ? TRUE : FALSE;
}

DWORD GetLastError() {
  return tLastError;
}

void SetLastError(DWORD code) {
  // Going through setError also drops the loader text of an earlier failure.
  setError(code);
}

KyString KyUt::GetSystemErrorMessage(DWORD code) {
  std::wstring text;
  switch (code) {
    case ERROR_SUCCESS:
      text = L"The operation completed successfully";
      break;
    case ERROR_FILE_NOT_FOUND:
      text = L"The file cannot be found";
      break;
    case ERROR_PATH_NOT_FOUND:
      text = L"The path cannot be found";
      break;
    case ERROR_ACCESS_DENIED:
      text = L"Access is denied";
      break;
    case ERROR_INVALID_HANDLE:
      text = L"The handle is not valid";
      break;
    case ERROR_INVALID_PARAMETER:
      text = L"A parameter is not valid";
      break;
    case ERROR_INSUFFICIENT_BUFFER:
      text = L"The buffer is too small";
      break;
    case ERROR_MOD_NOT_FOUND:
      text = L"The specified module cannot be found";
      break;
    case ERROR_PROC_NOT_FOUND:
      text = L"The specified procedure cannot be found";
      break;
    case ERROR_BAD_EXE_FORMAT:
      text = L"The file is not a valid library for this system";
      break;
    case ERROR_ENVVAR_NOT_FOUND:
      text = L"The environment variable cannot be found";
      break;
    case ERROR_RESOURCE_NAME_NOT_FOUND:
      text = L"The resource cannot be found";
      break;
    default:
      text = L"Unknown error " + std::to_wstring(code);
      break;
  }
  if (code == tLoaderCode && !tLoaderText.empty()) text += L" (" + tLoaderText + L")";
  return KyString(text);
}

// ---- Files and environment ----------------------------------------------------------------

DWORD GetTempPathW(DWORD size, wchar_t* buffer) {
  const char* env = std::getenv("TMPDIR");
  // Only an absolute TMPDIR is used; an unset, empty or relative one gives "/tmp/". The result
  // ends in a slash, so "/var/x" becomes "/var/x/" and a file name can be appended directly.
  std::string dir = (env && env[0] == '/') ? env : "/tmp/";
  if (dir.back() != '/') dir += '/';
  if (!buffer && size) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return copyOut(kyutFromUtf8(dir), buffer, size);
}

BOOL DeleteFileW(const wchar_t* fileName) {
  if (!fileName || !*fileName) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (unlink(kyutToUtf8(fileName).c_str()) == 0) {
    setError(ERROR_SUCCESS);
    return TRUE;
  }
  // Failures other than a missing file or a path component that is not a directory are all
  // reported as access denied.
  setError(errno == ENOENT    ? ERROR_FILE_NOT_FOUND
           : errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                              : ERROR_ACCESS_DENIED);
  return FALSE;
}

DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size) {
  if (!name || !*name || (!buffer && size)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* v = std::getenv(kyutToUtf8(name).c_str());
  if (!v) {
    setError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Set explicitly because an empty variable also returns 0 when the buffer has room; the last
  // error then tells it from a variable that does not exist.
  setError(ERROR_SUCCESS);
  return copyOut(kyutFromUtf8(v), buffer, size);
}

int lstrcmpiW(const wchar_t* a, const wchar_t* b) {
  return kyutCompareNoCase(a, b);
}

void kyWinIndexFault(const wchar_t* where, long index, long size) {
  kyHostDiag(KyDiag::kOther, std::wstring(where ? where : L"?") + L": index " +
                                 std::to_wstring(index) + L" outside 0.." +
                                 std::to_wstring(size - 1) + L"; nothing done");
}

// ---- Resources ----------------------------------------------------------------------------

int LoadStringW(HINSTANCE h, UINT id, wchar_t* buffer, int size) {
  // The buffer may not be null even with size 0, because that form writes a pointer through it.
  if (!buffer || size < 0) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A null handle means the current resource module: the top of the stack, or the base handle when
  // the stack is empty.
  const wchar_t* text = findString(tableOf(h ? h : kyHostCurrentResourceHandle()), id);
  if (!text) {
    if (size > 0) buffer[0] = 0;
    setError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  int len = static_cast<int>(std::wcslen(text));
  // Here buffer is really the address of a pointer, which receives the table's own text without a
  // copy. That text must not be used after its library is unloaded.
  if (size == 0) {
    *reinterpret_cast<const wchar_t**>(buffer) = text;
    return len;
  }
  // One place is kept for the terminator and a longer text is cut without an error: with size 4,
  // "Block" is stored as "Blo" and 3 is returned.
  int n = std::min(len, size - 1);
  std::wmemcpy(buffer, text, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

namespace {

// A copy of an image of a resource table that joins its kind's census; null (resource not
// found) for a record whose size is unusable.
template <class Image, class Record>
Image* copyImage(const Record& r, std::set<Image*>& live) {
  if (r.width <= 0 || r.height <= 0 || r.width > 4096 || r.height > 4096 || !r.rgba) {
    setError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto* image = new Image();
  image->width = r.width;
  image->height = r.height;
  image->rgba.assign(r.rgba, r.rgba + static_cast<size_t>(r.width) * r.height);
  // DestroyIcon and DeleteObject accept only members of these sets, and term reports and frees
  // whatever remains in them.
  live.insert(image);
  return image;
}

}  // namespace

HICON LoadIconW(HINSTANCE h, const wchar_t* name) {
  // Unlike LoadStringW, a null handle is refused here, not replaced by the current resource
  // module, and icons are found by number only.
  if (!h || !IS_INTRESOURCE(name)) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto id = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name));
  const KyResTable* t = tableOf(h);
  for (size_t i = 0; t && t->icons && i < t->iconCount; ++i)
    if (t->icons[i].id == id) return copyImage(t->icons[i], icons());
  setError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

BOOL DestroyIcon(HICON icon) {
  // Erasing tests and removes in one step, so a second call with the same icon fails here before
  // it reaches the delete.
  if (!icon || !icons().erase(icon)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete icon;
  return TRUE;
}

HBITMAP LoadBitmapW(HINSTANCE h, const wchar_t* name) {
  if (!h || !name) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool byNumber = IS_INTRESOURCE(name);
  // A numbered resource carries its number in the pointer value itself. For a text name these are
  // mere address bits, so id is compared only when byNumber is true.
  const auto id = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name));
  const KyResTable* t = tableOf(h);
  for (size_t i = 0; t && t->bitmaps && i < t->bitmapCount; ++i) {
    const KyResBitmap& bm = t->bitmaps[i];
    if (byNumber ? bm.id == id : (bm.name && lstrcmpiW(bm.name, name) == 0))
      return copyImage(bm, bitmaps());
  }
  setError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, void* bits) {
  if (!kyWinBitmapIsLive(bitmap) || bytes < 0 || (!bits && bytes > 0)) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The byte count is rounded down to whole pixels and limited to the image: asking for 10 bytes
  // copies 2 pixels and returns 8.
  const size_t pixels = std::min(bitmap->rgba.size(), static_cast<size_t>(bytes) / 4);
  auto* out = static_cast<unsigned char*>(bits);
  for (size_t i = 0; i < pixels; ++i) {
    const std::uint32_t p = bitmap->rgba[i];  // 0xRRGGBBAA
    // The bytes go out in the order blue, green, red, alpha: 0x11223344 is written as 33 22 11 44.
    out[4 * i + 0] = static_cast<unsigned char>(p >> 8);
    out[4 * i + 1] = static_cast<unsigned char>(p >> 16);
    out[4 * i + 2] = static_cast<unsigned char>(p >> 24);
    out[4 * i + 3] = static_cast<unsigned char>(p);
  }
  return static_cast<LONG>(pixels * 4);
}

int GetObjectW(HBITMAP bitmap, int size, void* out) {
  if (!kyWinBitmapIsLive(bitmap) || !out || size < static_cast<int>(sizeof(BITMAP))) {
    setError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAP info{};
  info.bmWidth = bitmap->width;
  info.bmHeight = bitmap->height;
  // Rows are four bytes a pixel without padding, matching what GetBitmapBits writes: a width of 5
  // gives 20.
  info.bmWidthBytes = bitmap->width * 4;
  info.bmPlanes = 1;
  info.bmBitsPixel = 32;
  std::memcpy(out, &info, sizeof info);
  return static_cast<int>(sizeof info);
}

bool kyWinBitmapIsLive(HBITMAP bitmap) {
  return bitmap && bitmaps().count(bitmap) != 0;
}

BOOL DeleteObject(HBITMAP bitmap) {
  if (!bitmap || !bitmaps().erase(bitmap)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete bitmap;
  return TRUE;
}

// Icons made by the image list join the same census, so DestroyIcon accepts them.
HICON kyWinAdoptIcon(KyWinIcon* icon) {
  // Ownership passes to the set here; the icon lives until DestroyIcon or term deletes it.
  icons().insert(icon);
  return icon;
}

void kyHostPushResourceHandle(HINSTANCE h) {
  // The handle is stored as given and takes no library reference, so pushing it does not keep its
  // module loaded.
  gStack.push_back(h);
}

bool kyHostPopResourceHandle() {
  if (gStack.empty()) {
    kyHostDiag(KyDiag::kResourceStack, L"resource handle popped from an empty stack");
    return false;
  }
  gStack.pop_back();
  return true;
}

HINSTANCE kyHostCurrentResourceHandle() {
  return gStack.empty() ? gBase : gStack.back();
}

int kyHostResourceStackDepth() {
  return static_cast<int>(gStack.size());
}

void AfxSetResourceHandle(HINSTANCE h) {
  // Replaces the current handle in place, so the depth stays the same and a later pop discards the
  // replacement. With base A and B pushed, setting C makes C current, and popping brings back A.
  if (gStack.empty())
    gBase = h;
  else
    gStack.back() = h;
}

HINSTANCE AfxGetResourceHandle() {
  return kyHostCurrentResourceHandle();
}
