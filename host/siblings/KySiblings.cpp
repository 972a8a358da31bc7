// The catalogue of the sibling modules, their call log, the component strings their properties
// answer and the quick-start link host.
#include <cstring>
#include <list>

#include "KySiblingsImpl.h"
#include "kyhost/kyhost.h"
#include "kyhost/kysiblingsctl.h"

namespace {

// Keeps one catalogue entry per declared sibling and decides what the linker's name table offers
// for it. A sibling's init calls declare, which stores the module and offers it; the test switches
// later look the entry up by name, change its state and offer or withdraw it again. The siblings
// share the call log filled through note, and serviceEntry ties their services to load and unload.
// The component string functions count live strings, and the quick-start host exists only while
// its switch is on.
std::list<kysib::Sibling>& catalogue() {
  static std::list<kysib::Sibling> list;
  return list;
}

std::vector<std::wstring> gLog;
int gLiveBstr = 0;
bool gQuickStart = false;
CPuUiQuickStartLinkHost gQuickStartHost;

kysib::Sibling* find(const wchar_t* name) {
  if (!name) return nullptr;
  for (auto& s : catalogue())
    if (kyutCompareNoCase(s.module.name.c_str(), name) == 0) return &s;
  return nullptr;
}

// The module as the name table offers it: without the symbols a test removed.
void offer(const kysib::Sibling& s) {
  // Filters a copy, so the catalogue entry keeps its full symbol list and the removals are applied
  // afresh on each offer.
  KyStaticModule m = s.module;
  std::erase_if(m.symbols, [&](const auto& sym) { return s.removedSymbols.count(sym.first) > 0; });
  kyrxHostAddStaticModule(m);
}

void init() {
  gLog.clear();
  gQuickStart = false;
}

// Empties the catalogue here because init leaves it alone; otherwise the next run would add its
// siblings to the old entries.
void term() {
  catalogue().clear();
  gLog.clear();
  gQuickStart = false;
}

// Runs before the siblings (order 50) declare themselves.
KyHostSubsystemRegistrar reg({"siblings", 49, init, nullptr, nullptr, nullptr, term});

}  // namespace

namespace kysib {

void declare(const KyStaticModule& module) {
  catalogue().push_back({module, {}, true});
  offer(catalogue().back());
}

void note(const std::wstring& line) {
  gLog.push_back(line);
}

std::wstring text(const wchar_t* s) {
  return s ? std::wstring(s) : std::wstring(L"(null)");
}

// Only the first service that fails to register turns the answer into kRetError; unloading answers
// kRetOK even when a name is no longer in the dictionary.
int serviceEntry(int msg, void* appId, std::initializer_list<const wchar_t*> services) {
  if (msg == KyRx::kInitAppMsg) {
    kyrxDynamicLinker()->registerUnloadable(appId);
    for (const wchar_t* name : services)
      if (!kyrxRegisterService(name)) return KyRx::kRetError;
  } else if (msg == KyRx::kUnloadAppMsg || msg == KyRx::kPreQuitMsg) {
    KyRxDictionary* dict = kyrxServiceDictionary();
    for (const wchar_t* name : services) {
      // The owner check spares a service that another module registered under the same name.
      KyRxObject* obj = dict ? dict->at(name) : nullptr;
      if (obj && obj->isKindOf(KyRxService::desc()) &&
          static_cast<KyRxService*>(obj)->owner() == appId)
        delete dict->remove(name);
    }
  }
  return KyRx::kRetOK;
}

}  // namespace kysib

// ---- Component strings ------------------------------------------------------------------------

namespace {
// The length sits in the characters before the text, as the component layer lays strings out.
constexpr size_t kPrefix = (sizeof(UINT) + sizeof(wchar_t) - 1) / sizeof(wchar_t);
}  // namespace

// With a four-byte wchar_t kPrefix is 1, so "ab" takes 1 + 2 + 1 = 4 elements and the caller gets
// block + 1.
BSTR SysAllocString(const wchar_t* text) {
  if (!text) return nullptr;
  size_t n = std::wcslen(text);
  auto* block = new wchar_t[kPrefix + n + 1];
  UINT len = static_cast<UINT>(n);
  std::memcpy(block, &len, sizeof len);
  std::wmemcpy(block + kPrefix, text, n + 1);
  ++gLiveBstr;
  return block + kPrefix;
}

void SysFreeString(BSTR s) {
  if (!s) return;
  --gLiveBstr;
  // delete[] needs the address new[] returned, which lies kPrefix elements before the text.
  delete[](s - kPrefix);
}

UINT SysStringLen(BSTR s) {
  if (!s) return 0;
  UINT len = 0;
  std::memcpy(&len, s - kPrefix, sizeof len);
  return len;
}

int kyHostLiveBstrCount() {
  return gLiveBstr;
}

// ---- Quick-start links ------------------------------------------------------------------------

CPuUiQuickStartLinkHost* CPuUiQuickStartLinkHost::GetCurrent() {
  return gQuickStart ? &gQuickStartHost : nullptr;
}

void CPuUiQuickStartLinkHost::OpenTopic(const wchar_t* topic) {
  kyHostEvent(L"quickstart " + kysib::text(topic));
}

// ---- Test switches ----------------------------------------------------------------------------

namespace KySiblings {

void setAvailable(const wchar_t* module, bool available) {
  kysib::Sibling* s = find(module);
  if (!s || !kyrxDynamicLinker()) return;
  s->available = available;
  if (available)
    offer(*s);
  else
    kyrxHostRemoveStaticModule(s->module.name.c_str());
}

// The removal is remembered even while the module is unavailable and takes effect when
// setAvailable offers it again.
void removeSymbol(const wchar_t* module, const char* symbol) {
  kysib::Sibling* s = find(module);
  if (!s || !symbol || !kyrxDynamicLinker()) return;
  s->removedSymbols.insert(symbol);
  if (s->available) offer(*s);
}

const std::vector<std::wstring>& log() {
  return gLog;
}

void setQuickStartHost(bool present) {
  gQuickStart = present;
}

}  // namespace KySiblings
