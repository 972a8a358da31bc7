// Every bridge follows one pattern: ask whether the sibling's service is registered, load the
// sibling through the host when that is allowed and ask again, then look the symbol up through
// the runtime's "DynamicLinker" by service and name.
#include "editor/util/KyAeSiblingBridges.h"

#include <optional>

#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyrx.h"

#include "editor/frame/KyAeModuleGlobals.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilHost.h"

namespace {

bool serviceAvailable(const wchar_t* service, const wchar_t* module) {
  if (kyrxServiceIsRegistered(service)) return true;
  if (!module) return false;
  kyrxLoadModule(module, false, true);
  return kyrxServiceIsRegistered(service);
}

template <class Fn>
Fn lookup(const wchar_t* service, const char* symbol) {
  KyRxObject* obj = kyrxSysRegistry() ? kyrxSysRegistry()->at(L"DynamicLinker") : nullptr;
  if (!obj || !obj->isKindOf(KyRxDynamicLinker::desc())) return nullptr;
  auto* linker = static_cast<KyRxDynamicLinker*>(obj);
  return reinterpret_cast<Fn>(linker->getSymbolAddress(service, symbol));
}

struct RibbonBridge {
  HMODULE library = nullptr;
  KyMgdIsRibbonVisibleFn fn = nullptr;
  bool looked = false;
};
RibbonBridge gRibbon;

// The module's globals go when it is unmapped; the library reference goes with them.
KyAeExitHook gRibbonRelease(&kyAeReleaseRibbonBridge);

}  // namespace

int KyAeUtil::showAuthorPalette(int option) {
  if (!serviceAvailable(KySibling::kToolPaletteService, KySibling::kToolPaletteModule)) return 0;
  auto fn = lookup<KyTpShowSchemeFn>(KySibling::kToolPaletteService, "KyTpShowScheme");
  return fn ? fn(KySibling::kAuthorPaletteScheme, option) : 0;
}

int KyAeUtil::isAuthorPaletteVisible() {
  const std::optional<short> state = readVarAs<short>(L"APSTATE");
  return state && *state != 0 ? 1 : 0;
}

void KyAeUtil::learnBlockEditor() {
  if (CPuUiQuickStartLinkHost* host = CPuUiQuickStartLinkHost::GetCurrent())
    host->OpenTopic(L"DBDEMO");
}

// The load is decided by the one service and the lookup made under the other, as both are
// registered together; asking under the one looked up is what tells whether the call can run.
KyAeUtil::BlockReferenceCheck KyAeUtil::checkBlockReferenced(KyDbObjectId blockId,
                                                             KyDbObjectId spaceId) {
  if (!kyrxServiceIsRegistered(KySibling::kBlockDialogsService))
    kyrxLoadModule(KySibling::kBlockDialogsModule, false, true);
  if (blockId.isNull()) return kCannotCheck;
  if (!kyrxServiceIsRegistered(KySibling::kBlockDialogsKcxService)) return kCannotCheck;
  auto fn =
      lookup<KyEdIsBlockReferencedFn>(KySibling::kBlockDialogsKcxService, "kyedIsBlockReferenced");
  if (!fn) return kCannotCheck;
  KyDbObjectIdArray entities;
  KyAeUtil::blockEntityIds(spaceId, entities);
  return fn(blockId, entities) ? kReferenced : kUnreferenced;
}

bool KyAeUtil::isBlockReferenced(KyDbObjectId blockId, KyDbObjectId spaceId) {
  return checkBlockReferenced(blockId, spaceId) == kReferenced;
}

Zelv::ErrorStatus KyAeUtil::makeDrawingPreview(KyDbDatabase* db) {
  if (!db) return Zelv::eInvalidInput;
  if (!serviceAvailable(KySibling::kBlockDialogsKcxService, KySibling::kBlockDialogsModule))
    return kPreviewUnavailable;
  auto fn = lookup<KyDbMakeDrawingPreviewFn>(KySibling::kBlockDialogsKcxService,
                                             "kydbMakeDrawingPreview");
  return fn ? fn(db, 0) : kPreviewUnavailable;
}

bool kyAeMakeBlockTableRecord(const wchar_t* name, KyDbDatabase* db) {
  if (!name || !db) return false;
  if (!serviceAvailable(KySibling::kBlockDialogsKcxService, KySibling::kBlockDialogsModule))
    return false;
  auto fn = lookup<KyEdMakeBlockTableRecordFn>(KySibling::kBlockDialogsKcxService,
                                               "kyedMakeBlockTableRecord");
  return fn ? fn(name, db, true) : false;
}

// Loaded through the host's loader, which answers its own sibling by name and otherwise looks
// only beside the module, never in the current directory: a library of that name planted in a
// folder the user saved into is never picked up.
bool kyAeIsRibbonVisible() {
  if (!gRibbon.library) {
    gRibbon.library = LoadLibraryW(KySibling::kManagedBridgeLibrary);
    if (!gRibbon.library) return false;
  }
  if (!gRibbon.looked) {
    FARPROC p = GetProcAddress(gRibbon.library, "IsRibbonVisible");
    gRibbon.fn = reinterpret_cast<KyMgdIsRibbonVisibleFn>(reinterpret_cast<void*>(p));
    gRibbon.looked = true;
  }
  return gRibbon.fn ? gRibbon.fn() : false;
}

void kyAeReleaseRibbonBridge() {
  if (gRibbon.library) FreeLibrary(gRibbon.library);
  gRibbon = RibbonBridge();
}

// ---- KyAePaletteTool ------------------------------------------------------------------------

KyAePaletteTool::KyAePaletteTool(const KyAePaletteTool& other) : tool_(other.tool_) {
  if (tool_) tool_->AddRef();
}

// The new reference is taken before the old one goes, so that assigning a holder to itself
// keeps its tool.
KyAePaletteTool& KyAePaletteTool::operator=(const KyAePaletteTool& other) {
  IKyTpTool* kept = other.tool_;
  if (kept) kept->AddRef();
  release();
  tool_ = kept;
  return *this;
}

KyAePaletteTool::~KyAePaletteTool() {
  release();
}

void KyAePaletteTool::release() {
  if (tool_) tool_->Release();
  tool_ = nullptr;
}

bool KyAePaletteTool::fetch() {
  release();
  if (!kyrxServiceIsRegistered(KySibling::kToolPaletteService)) return false;
  auto fn = lookup<KyTpGetExecutingToolFn>(KySibling::kToolPaletteService, "KyTpGetExecutingTool");
  if (!fn) return false;
  IUnknown* handed = nullptr;
  if (fn(0, &handed) == 0) {
    if (handed) handed->Release();
    return false;
  }
  if (!handed) return false;
  void* tool = nullptr;
  HRESULT hr = handed->QueryInterface(IID_IKyTpTool, &tool);
  handed->Release();
  tool_ = SUCCEEDED(hr) ? static_cast<IKyTpTool*>(tool) : nullptr;
  return tool_ != nullptr;
}

CString KyAePaletteTool::property(HRESULT (IKyTpTool::*get)(BSTR*)) const {
  if (!tool_) return CString();
  BSTR value = nullptr;
  HRESULT hr = (tool_->*get)(&value);
  CString text = SUCCEEDED(hr) && value ? CString(value) : CString();
  SysFreeString(value);
  return text;
}

CString KyAePaletteTool::parameterType() const {
  return property(&IKyTpTool::get_ParameterType);
}

CString KyAePaletteTool::actionType() const {
  return property(&IKyTpTool::get_ActionType);
}

CString KyAePaletteTool::actionList() const {
  return property(&IKyTpTool::get_ActionList);
}

bool KyAePaletteTool::gripCount(unsigned& count) const {
  count = 0;
  long n = 0;
  if (!tool_ || FAILED(tool_->get_GripCount(&n)) || n < 0) return false;
  count = static_cast<unsigned>(n);
  return true;
}
