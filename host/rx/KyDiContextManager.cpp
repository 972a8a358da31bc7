// Dynamic-input contexts by name.
#include <memory>
#include <vector>

#include "ky/kydi.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyrxctl.h"

namespace {

// One registration. owned is true only for contexts that getContext made; removeContext and term
// delete those, while a context given to addContext stays its caller's to free.
struct Entry {
  std::wstring name;
  KyDiContext* context;
  bool owned;
};

std::vector<Entry>& contexts() {
  static std::vector<Entry> list;
  return list;
}

// Matches names exactly, case included. The result points into the vector, so a later add or erase
// can invalidate it.
Entry* find(const wchar_t* name) {
  if (!name) return nullptr;
  for (Entry& e : contexts())
    if (e.name == name) return &e;
  return nullptr;
}

// A context left by a module is reported and dropped: its code is about to go.
void scan(const KyRxModule& module, std::vector<std::wstring>& leaks) {
  auto& list = contexts();
  for (auto it = list.begin(); it != list.end();)
    if (kyHostObjectInModule(it->context, module)) {
      leaks.push_back(L"dynamic-input context " + it->name + L" left in the context manager");
      // erase answers the following element, so only the other branch steps the iterator. The
      // entry goes; the object itself is not deleted.
      it = list.erase(it);
    } else {
      ++it;
    }
}

void init() {
  kyHostAddLeakScanner(L"DynamicInputContexts", scan);
}

// Contexts that callers added are theirs and are not touched.
void term() {
  for (Entry& e : contexts())
    if (e.owned) delete e.context;
  contexts().clear();
}

// Order 11 runs init just after the order-10 subsystems and, as terms run in descending order,
// term before theirs.
KyHostSubsystemRegistrar reg({"rx.di", 11, init, nullptr, nullptr, nullptr, term});

}  // namespace

KY_RX_DEFINE_MEMBERS(KyDiContext);
KY_RX_REGISTER(KyDiContext, KyRxObject);

KyDiContext::~KyDiContext() = default;

Zelv::ErrorStatus KyDiContextManager::addContext(const wchar_t* name, KyDiContext* context) {
  if (!name || !*name || !context) return Zelv::eInvalidInput;
  if (find(name)) return Zelv::eDuplicateKey;
  contexts().push_back({name, context, false});
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDiContextManager::removeContext(const wchar_t* name) {
  auto& list = contexts();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (name && it->name == name) {
      if (it->owned) delete it->context;
      list.erase(it);
      return Zelv::eOk;
    }
  return Zelv::eKeyNotFound;
}

// A known name is answered whatever create says. A context made here belongs to the list, so the
// caller must not delete it.
KyDiContext* KyDiContextManager::getContext(const wchar_t* name, bool create) {
  if (Entry* e = find(name)) return e->context;
  if (!create || !name || !*name) return nullptr;
  auto* context = new KyDiContext();
  contexts().push_back({name, context, true});
  return context;
}

int kydiHostContextCount() {
  return static_cast<int>(contexts().size());
}
