// String resources of CString, image lists and the extension-module chain.
#include <algorithm>

#include "ky/kymfc.h"
#include "kyhost/kyhost.h"
#include "kyhost/kymfcctl.h"
#include "kyhost/kyresstack.h"

// Provides string loading, image lists and the extension-library chain on top of the host's
// Windows-style services. An image list keeps its own scaled copies of icons, and an icon
// extracted from it is a further copy handed to kyWinAdoptIcon. Extension libraries enter one
// shared chain when constructed and leave it when destroyed; a leak scanner reports those whose
// state lies in a given module.
HICON kyWinAdoptIcon(KyWinIcon* icon);  // KyWinModules.cpp

namespace {

std::vector<CDynLinkLibrary*>& chain() {
  static std::vector<CDynLinkLibrary*> list;
  return list;
}

void scan(const KyRxModule& module, std::vector<std::wstring>& leaks) {
  for (CDynLinkLibrary* lib : chain())
    if (kyHostAddressInModule(lib->state(), module))
      leaks.push_back(L"extension library left in the dynamic-link chain");
}

void init() {
  kyHostAddLeakScanner(L"DynLinkLibraries", scan);
}

// Entries are host objects, so those a module left (reported at its unload) are freed here.
void term() {
  while (!chain().empty()) delete chain().back();
}

KyHostSubsystemRegistrar reg({"win.mfc", 16, init, nullptr, nullptr, nullptr, term});

}  // namespace

BOOL CString::LoadString(UINT id) {
  wchar_t* text = nullptr;
  // With size 0, LoadStringW stores a pointer to the resource's own text in the buffer argument
  // and returns its length, so no buffer has to be sized. The pointer stays null when the string
  // is not found, which tells a missing string from an empty one.
  int n = LoadStringW(kyHostCurrentResourceHandle(), id, reinterpret_cast<wchar_t*>(&text), 0);
  if (!text) return FALSE;
  s_.assign(text, static_cast<size_t>(n));
  return TRUE;
}

// ---- CImageList ---------------------------------------------------------------------------

CImageList::~CImageList() = default;

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (created_ || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || initial < 0 || grow < 0)
    return FALSE;
  created_ = true;
  cx_ = cx;
  cy_ = cy;
  flags_ = flags;
  // The initial count is only a reservation hint, capped so that a huge value cannot force a huge
  // allocation; the list can still grow past it.
  images_.reserve(static_cast<size_t>(std::min(initial, 4096)));
  return TRUE;
}

// Icons of another size are scaled to the list's by nearest pixel, as a list holds one size.
int CImageList::Add(HICON icon) {
  if (!created_ || !icon || icon->width <= 0 || icon->height <= 0 ||
      icon->rgba.size() != static_cast<size_t>(icon->width) * icon->height)
    return -1;
  KyWinIcon copy;
  copy.width = cx_;
  copy.height = cy_;
  copy.rgba.resize(static_cast<size_t>(cx_) * cy_);
  for (int y = 0; y < cy_; ++y)
    for (int x = 0; x < cx_; ++x) {
      // Integer division keeps the source column below the icon's width. Going from 32 wide to 16,
      // column 5 reads column 10; going from 16 to 32, it reads column 2.
      size_t sx = static_cast<size_t>(x) * icon->width / cx_;
      size_t sy = static_cast<size_t>(y) * icon->height / cy_;
      copy.rgba[static_cast<size_t>(y) * cx_ + x] = icon->rgba[sy * icon->width + sx];
    }
  images_.push_back(std::move(copy));
  return GetImageCount() - 1;
}

BOOL CImageList::DeleteImageList() {
  if (!created_) return FALSE;
  images_.clear();
  created_ = false;
  cx_ = cy_ = 0;
  return TRUE;
}

HICON CImageList::ExtractIcon(int index) const {
  if (index < 0 || index >= GetImageCount()) return nullptr;
  return kyWinAdoptIcon(new KyWinIcon(images_[static_cast<size_t>(index)]));
}

// ---- Extension modules --------------------------------------------------------------------

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  // A repeated call succeeds and keeps the module handle of the first one.
  if (state.bInitialized) return TRUE;
  if (!module) return FALSE;
  state.hModule = module;
  state.hResource = module;
  state.bInitialized = TRUE;
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all) {
  // Gathered first because each delete erases the library from the chain, which would invalidate a
  // loop running over the chain itself.
  std::vector<CDynLinkLibrary*> doomed;
  for (CDynLinkLibrary* lib : chain())
    if (all || lib->state() == &state) doomed.push_back(lib);
  for (CDynLinkLibrary* lib : doomed) delete lib;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(system), state_(&state) {
  chain().push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  auto& c = chain();
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

const std::vector<CDynLinkLibrary*>& kyHostDynLinkLibraries() {
  return chain();
}
