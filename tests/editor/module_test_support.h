// What the module tests share: the command table as the module must register it, and ways to
// look at what the module left in the host.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ky/kyap.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyrx.h"
#include "kyhost/kyrxctl.h"

#include "KyAeResIds.h"
#include "editor/frame/KyAeTestControl.h"
#include "drawing.h"
#include "host_session.h"

class KyAeEditReactor;
class KyAeEnvironment;

struct ExpectedCommand {
  const wchar_t* global;
  unsigned localId;
  int flags;
};

// In registration order.
inline const std::vector<ExpectedCommand>& expectedCommands() {
  using namespace KyAeRes;
  static const std::vector<ExpectedCommand> rows = {
      {L"BEDIT", kCmdBEdit, 2},
      {L"-BEDIT", kCmdDashBEdit, 2},
      {L"BCLOSE", kCmdBClose, 0},
      {L"BSAVE", kCmdBSave, 0},
      {L"BSAVEAS", kCmdBSaveAs, 0},
      {L"BWBLOCKAS", kCmdBWBlockAs, 0},
      {L"BPARAMETER", kCmdBParameter, 0},
      {L"BCPARAMETER", kCmdBCParameter, 0},
      {L"-BCPARAMETER", kCmdDashBCParameter, 0},
      {L"BTABLE", kCmdBTable, 0},
      {L"BACTIONTOOL", kCmdBActionTool, 0},
      {L"BACTION", kCmdBAction, 6},
      {L"BATTORDER", kCmdBAttOrder, 0},
      {L"BASSOCIATE", kCmdBAssociate, 6},
      {L"BACTIONSET", kCmdBActionSet, 6},
      {L"BGRIPSET", kCmdBGripSet, 6},
      {L"BVSTATE", kCmdBVState, 2},
      {L"-BVSTATE", kCmdDashBVState, 2},
      {L"BVHIDE", kCmdBVHide, 2},
      {L"-BVHIDE", kCmdDashBVHide, 2},
      {L"BVSHOW", kCmdBVShow, 2},
      {L"-BVSHOW", kCmdDashBVShow, 2},
      {L"BCYCLEORDER", kCmdBCycleOrder, 0},
      {L"BTESTBLOCK", kCmdBTestBlock, 0},
      {L"BACTIONBAR", kCmdBActionBar, 6},
      {L"BCONSTRUCTION", kCmdBConstruction, 2},
  };
  return rows;
}

constexpr wchar_t kModuleName[] = L"KyAuthEnviron.kyx";
constexpr wchar_t kGroup[] = L"ZELV_KYAE";
constexpr wchar_t kService[] = L"KYAUTHENVIRON";

// The runtime classes of the module with their parents.
inline const std::vector<std::pair<std::wstring, std::wstring>>& moduleClasses() {
  static const std::vector<std::pair<std::wstring, std::wstring>> classes = {
      {L"KyAeEditorObj", L"KyDbObject"},
      {L"KyAeDrawableOverrule", L"KyGiDrawableOverrule"},
      {L"KyAeSubEntityTraitsOverrule", L"KyGiSubEntityTraits"},
      {L"KyAeWorldDrawOverrule", L"KyGiWorldDraw"},
      {L"KyAeViewportDrawOverrule", L"KyGiViewportDraw"},
      {L"KyDiBlockEditorContext", L"KyDiContext"},
      {L"BEditContext", L"KyEdUIContext"},
  };
  return classes;
}

inline KyRxClass* classNamed(const std::wstring& name) {
  KyRxObject* o = kyrxClassDictionary()->at(name.c_str());
  return o && o->isKindOf(KyRxClass::desc()) ? static_cast<KyRxClass*>(o) : nullptr;
}

inline KyRxModule* moduleRecord() {
  return kyrxHostModule(kModuleName);
}

// An entry the module exports for the tests; null when it has none of that name.
template <class Fn>
Fn moduleEntry(const char* name) {
  return reinterpret_cast<Fn>(kyrxDynamicLinker()->getSymbolAddress(kService, name));
}

// As moduleEntry, failing the test when the entry is missing.
template <class Fn>
Fn requiredEntry(const char* name) {
  auto fn = moduleEntry<Fn>(name);
  EXPECT_NE(fn, nullptr) << name;
  return fn;
}

// The text a resource string shows, without the line break it may begin with.
inline std::wstring shown(const std::wstring& s) {
  return !s.empty() && s[0] == L'\n' ? s.substr(1) : s;
}

// How often part occurs in text, overlapping occurrences included.
inline size_t countOf(const std::wstring& text, const std::wstring& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whether a layer is frozen and whether it is off; the test fails when it cannot be read.
inline std::pair<bool, bool> layerState(KyDbObjectId layer) {
  KyDbObjectPointer<KyDbLayerTableRecord> rec(layer, KyDb::kForRead);
  EXPECT_EQ(rec.openStatus(), Zelv::eOk);
  if (rec.openStatus() != Zelv::eOk) return {false, false};
  return {rec->isFrozen(), rec->isOff()};
}

// The loaded module's test-control entry; 0 when the module has none or refused the operation.
inline int testControl(int op, void* inout) {
  auto fn = requiredEntry<int (*)(int, void*)>("kyAeTestControl");
  return fn ? fn(op, inout) : 0;
}

// What the current document's edit state holds; found is false without one.
inline KyAeTestEditFacts editFacts() {
  KyAeTestEditFacts f;
  EXPECT_EQ(testControl(kKyAeTestEditFacts, &f), 1);
  return f;
}

// One display-state operation on the current document: its answer, -1 without the registry or
// for an unknown operation, -2 when the control refused it.
inline int moduleDisplayOp(int op, const wchar_t* block) {
  KyAeTestDisplay io{op, block};
  return testControl(kKyAeTestDisplay, &io) ? io.result : -2;
}

// An edit listener registered or removed through the module's exports; false when the export
// is missing or refused.
inline bool addListener(KyAeEditReactor* r) {
  auto fn = requiredEntry<bool (*)(KyAeEditReactor*)>("addAeAeEditReactor");
  return fn && fn(r);
}
inline bool removeListener(KyAeEditReactor* r) {
  auto fn = requiredEntry<bool (*)(KyAeEditReactor*)>("removeAeAeEditReactor");
  return fn && fn(r);
}

// The module's exported recovery check; -1 without it.
inline int recoverCheck() {
  auto fn = requiredEntry<int (*)()>("kyAeRecoverCheck");
  return fn ? fn() : -1;
}

// The module's exported environment request, reached as other modules reach it.
inline KyAeEnvironment* environmentOf(KyApDocument* doc) {
  using Fn = KyAeEnvironment* (*)(KyApDocument*);
  auto fn =
      reinterpret_cast<Fn>(kyrxDynamicLinker()->getSymbolAddress(kService, "kyedGetAeEnvironment"));
  return fn ? fn(doc) : nullptr;
}

// Host objects of one kind whose code lies in the module.
template <class T>
int countInModule(const std::vector<T*>& objects, const KyRxModule& module) {
  int n = 0;
  for (T* o : objects)
    if (kyHostObjectInModule(o, module)) ++n;
  return n;
}
