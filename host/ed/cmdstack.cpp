// The command stack: groups of registered commands and their help topics.
#include <algorithm>

#include "ed/edstate.h"
#include "ky/kyed.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhost.h"

// Keeps registered commands in named groups and answers lookups by global or local name, ignoring
// case. The stack owns its commands: addCommand creates them, and removing a command, its group or
// the stack deletes them, so pointers from lookups and lists must not be kept across a removal.
// The kyedHost functions reach the stack's data through KyEdCommandStackAccess. Help topics are
// stored apart from the stack, in the editor state, and removing a command leaves them alone.
KyEdCommand::KyEdCommand(const wchar_t* group, const wchar_t* global, const wchar_t* local,
                         int flags, KyRxFunctionPtr fn, KyEdUIContext* ctx, int fcode,
                         HINSTANCE hRes)
    : group_(group),
      global_(global),
      local_(local),
      flags_(flags),
      fn_(fn),
      ctx_(ctx),
      fcode_(fcode),
      hRes_(hRes) {}

struct KyEdCommandStack::Impl {
  // Holds its commands as raw pointers and has no destructor of its own, so whoever drops a group
  // or an entry must delete the commands first.
  struct Group {
    std::wstring name;
    std::vector<KyEdCommand*> cmds;  // registration order
  };
  std::vector<Group> groups;  // registration order

  // The result points into the vector, so adding or erasing a group can invalidate it.
  Group* group(const wchar_t* name) {
    for (Group& g : groups)
      if (kyutCompareNoCase(g.name.c_str(), name) == 0) return &g;
    return nullptr;
  }
  // Newest group first, so that a later registration would shadow an earlier one; clashes are
  // refused at registration, so the order only matters for reading.
  template <class P>
  KyEdCommand* find(P&& pred) const {
    for (auto g = groups.rbegin(); g != groups.rend(); ++g)
      for (KyEdCommand* c : g->cmds)
        if (pred(c)) return c;
    return nullptr;
  }
};

KY_RX_DEFINE_MEMBERS(KyEdCommandStack)

KyEdCommandStack::KyEdCommandStack() : impl_(new Impl) {}

KyEdCommandStack::~KyEdCommandStack() {
  for (auto& g : impl_->groups)
    for (KyEdCommand* c : g.cmds) delete c;
  delete impl_;
}

int KyEdCommandStack::addCommand(const wchar_t* group, const wchar_t* global, const wchar_t* local,
                                 int flags, KyRxFunctionPtr fn, KyEdUIContext* ctx, int fcode,
                                 HINSTANCE hRes, KyEdCommand** out) {
  // Cleared before any check, so each refusal leaves the caller with null.
  if (out) *out = nullptr;
  if (!group || !*group || !global || !*global || !fn) return Zelv::eInvalidInput;
  // A command without a local name answers to its global name in local lookups too, and takes part
  // in the local half of the clash test.
  if (!local || !*local) local = global;
  // A clash is refused whatever group holds the other name: a command that silently shadows
  // another module's would make either module's behaviour depend on the load order.
  KyEdCommand* clash = impl_->find([&](const KyEdCommand* c) {
    // Global names are compared with global names and local with local, not crosswise. With
    // LINE/LINIE registered, LINE/FOO and FOO/LINIE are refused, but LINIE/FOO is accepted. Typing
    // LINIE then runs the first command, because the command loop prefers a local match unless the
    // name is marked global.
    return kyutCompareNoCase(c->globalName(), global) == 0 ||
           kyutCompareNoCase(c->localName(), local) == 0;
  });
  if (clash) {
    kyHostDiag(KyDiag::kDuplicateCommand, std::wstring(L"command ") + global + L" (" + local +
                                              L") of group " + group + L" clashes with " +
                                              clash->globalName() + L" (" + clash->localName() +
                                              L") of group " + clash->groupName());
    return Zelv::eDuplicateKey;
  }
  Impl::Group* g = impl_->group(group);
  if (!g) {
    // Growing the vector may move the groups, so g is taken from it only afterwards.
    impl_->groups.push_back({group, {}});
    g = &impl_->groups.back();
  }
  // Passes the group's stored spelling: a command added to "TOOLS" when "Tools" exists is created
  // under "Tools".
  auto* c = new KyEdCommand(g->name.c_str(), global, local, flags, fn, ctx, fcode, hRes);
  g->cmds.push_back(c);
  if (out) *out = c;
  return Zelv::eOk;
}

// Turns a null stack into a null Impl, which the callers test before use.
struct KyEdCommandStackAccess {
  static KyEdCommandStack::Impl* impl(const KyEdCommandStack* cs) {
    return cs ? cs->impl_ : nullptr;
  }
};

KyEdCommand* kyedHostLookupGlobalCmd(const KyEdCommandStack* cs, const wchar_t* name) {
  KyEdCommandStack::Impl* impl = KyEdCommandStackAccess::impl(cs);
  if (!impl || !name) return nullptr;
  return impl->find(
      [&](const KyEdCommand* c) { return kyutCompareNoCase(c->globalName(), name) == 0; });
}

KyEdCommand* kyedHostLookupLocalCmd(const KyEdCommandStack* cs, const wchar_t* name) {
  KyEdCommandStack::Impl* impl = KyEdCommandStackAccess::impl(cs);
  if (!impl || !name) return nullptr;
  return impl->find(
      [&](const KyEdCommand* c) { return kyutCompareNoCase(c->localName(), name) == 0; });
}

// Looks only in the named group, so a command registered under another group is not found. A group
// that loses its last command stays listed and keeps its place in the order.
int kyedHostRemoveCmd(KyEdCommandStack* cs, const wchar_t* group, const wchar_t* global) {
  KyEdCommandStack::Impl* impl = KyEdCommandStackAccess::impl(cs);
  KyEdCommandStack::Impl::Group* g = impl && group ? impl->group(group) : nullptr;
  if (!g || !global) return Zelv::eKeyNotFound;
  for (auto it = g->cmds.begin(); it != g->cmds.end(); ++it)
    if (kyutCompareNoCase((*it)->globalName(), global) == 0) {
      delete *it;
      // The erase invalidates the iterator, so the function returns without continuing the loop.
      g->cmds.erase(it);
      return Zelv::eOk;
    }
  return Zelv::eKeyNotFound;
}

// Unlike removing commands singly, this drops the group entry too, so a later registration under
// that name starts a new group at the end.
int KyEdCommandStack::removeGroup(const wchar_t* group) {
  if (!group) return Zelv::eKeyNotFound;
  auto& gs = impl_->groups;
  for (auto it = gs.begin(); it != gs.end(); ++it)
    if (kyutCompareNoCase(it->name.c_str(), group) == 0) {
      for (KyEdCommand* c : it->cmds) delete c;
      gs.erase(it);
      return Zelv::eOk;
    }
  return Zelv::eKeyNotFound;
}

// A null stack and an unknown group both give an empty list. The vector is a snapshot, but the
// commands in it still belong to the stack.
std::vector<const KyEdCommand*> kyedHostCommandsOf(const KyEdCommandStack* cs,
                                                   const wchar_t* group) {
  std::vector<const KyEdCommand*> v;
  KyEdCommandStack::Impl* impl = KyEdCommandStackAccess::impl(cs);
  if (KyEdCommandStack::Impl::Group* g = impl && group ? impl->group(group) : nullptr)
    v.assign(g->cmds.begin(), g->cmds.end());
  return v;
}

std::vector<std::wstring> kyedHostCommandGroups(const KyEdCommandStack* cs) {
  std::vector<std::wstring> v;
  if (KyEdCommandStack::Impl* impl = KyEdCommandStackAccess::impl(cs))
    for (auto& g : impl->groups) v.push_back(g.name);
  return v;
}

// Lists the oldest group first, the reverse of the group order used by find.
std::vector<const KyEdCommand*> kyedHostAllCommands(const KyEdCommandStack* cs) {
  std::vector<const KyEdCommand*> v;
  if (KyEdCommandStack::Impl* impl = KyEdCommandStackAccess::impl(cs))
    for (auto& g : impl->groups) v.insert(v.end(), g.cmds.begin(), g.cmds.end());
  return v;
}

// Null while there is no editor state; the lookups and lists above accept that.
KyEdCommandStack* kyedRegCmds() {
  KyEdState* s = kyedState();
  return s ? s->cmds : nullptr;
}

// ---- Help -------------------------------------------------------------------------------------

int kyedSetFunHelp(const wchar_t* functionName, const wchar_t* helpFile, const wchar_t* topic,
                   int command) {
  KyEdState* s = kyedState();
  if (!s || !functionName || !*functionName) return KyRt::kError;
  // The upper-case key makes lookups ignore case, and a second call for the same function replaces
  // the first entry.
  s->help[kyutUpper(functionName)] = {helpFile ? helpFile : L"", topic ? topic : L""};
  return KyRt::kNorm;
}

int kyedHelp(const wchar_t* helpFile, const wchar_t* topic, int command) {
  kyHostEvent(std::wstring(L"help ") + (helpFile ? helpFile : L"") + L" " + (topic ? topic : L""));
  return KyRt::kNorm;
}

// The two outputs are written only on success; on false they keep what the caller had in them.
bool kyedHostFunHelp(const wchar_t* functionName, std::wstring& helpFile, std::wstring& topic) {
  KyEdState* s = kyedState();
  if (!s || !functionName) return false;
  auto it = s->help.find(kyutUpper(functionName));
  if (it == s->help.end()) return false;
  helpFile = it->second.first;
  topic = it->second.second;
  return true;
}
