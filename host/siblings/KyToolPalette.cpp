// "KyTp.kyx", the tool palette: shows and hides palette schemes and hands out the palette tool
// that started the running command, as a counted component object.
#include <memory>

#include "KySiblingsImpl.h"
#include "ky/kyed.h"
#include "kyhost/kyhost.h"
#include "kyhost/kysiblingsctl.h"

namespace {

// Plays the tool palette for one scheme and one executing tool. A test sets the tool data;
// getExecutingTool wraps a copy of it in a new counted object for each successful call, and the
// end of the running command drops the data. Objects already handed out live on until their last
// Release, while two counters track live objects and outstanding references. Both exported
// functions log their arguments and answer, and term reports objects still alive.
bool gAuthorPaletteShown = false;
std::unique_ptr<KySiblings::ToolData> gExecuting;
int gLiveTools = 0;
int gToolRefs = 0;

// One object per hand-out; it deletes itself on its last release.
class PaletteTool final : public IKyTpTool {
 public:
  // The count starts at zero, so whoever creates the object must call AddRef before handing it
  // out.
  explicit PaletteTool(const KySiblings::ToolData& d) : data_(d) { ++gLiveTools; }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IKyTpTool) {
      *object = static_cast<IKyTpTool*>(this);
      // The pointer handed back carries its own reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override {
    ++gToolRefs;
    return ++refs_;
  }
  ULONG Release() override {
    // refs_ is unsigned, so decrementing it at zero would wrap around instead of reaching the
    // delete below.
    if (refs_ == 0) {
      kyHostDiag(KyDiag::kOther, L"palette tool released more often than referenced");
      return 0;
    }
    --gToolRefs;
    // The count is copied to a local because refs_ is gone after delete this, yet the result is
    // still returned.
    ULONG r = --refs_;
    if (r == 0) {
      --gLiveTools;
      delete this;
    }
    return r;
  }
  HRESULT get_ParameterType(BSTR* out) override { return answer(data_.parameterType, out); }
  HRESULT get_ActionType(BSTR* out) override { return answer(data_.actionType, out); }
  HRESULT get_ActionList(BSTR* out) override { return answer(data_.actionList, out); }
  HRESULT get_GripCount(long* out) override {
    if (!out) return E_POINTER;
    *out = data_.gripCount;
    return S_OK;
  }

 private:
  // Private, so outside code cannot delete a tool directly and deletion goes through Release.
  ~PaletteTool() = default;
  // Each call allocates a new string that the caller must free with SysFreeString; an empty value
  // gives a string of length 0, not null.
  static HRESULT answer(const std::wstring& v, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocString(v.c_str());
    return S_OK;
  }
  KySiblings::ToolData data_;
  ULONG refs_ = 0;
};

// Only the authoring palette's scheme is known; APSTATE follows its visibility.
int showScheme(const wchar_t* scheme, int option) {
  int answer = 0;
  if (scheme && kyutCompareNoCase(scheme, KySibling::kAuthorPaletteScheme) == 0 &&
      (option == KySibling::kShowScheme || option == KySibling::kHideScheme)) {
    gAuthorPaletteShown = option == KySibling::kShowScheme;
    answer = 1;
  }
  kysib::note(L"KyTpShowScheme " + kysib::text(scheme) + L" " + std::to_wstring(option) + L" -> " +
              std::to_wstring(answer));
  return answer;
}

int getExecutingTool(int reserved, IUnknown** out) {
  int answer = 0;
  if (out) {
    *out = nullptr;
    if (gExecuting) {
      auto* tool = new PaletteTool(*gExecuting);
      // Brings the count from 0 to 1; that reference belongs to the caller, whose single Release
      // deletes the tool.
      tool->AddRef();
      *out = tool;
      answer = 1;
    }
  }
  kysib::note(L"KyTpGetExecutingTool " + std::to_wstring(reserved) + L" -> " +
              std::to_wstring(answer));
  return answer;
}

// Unloaded, the palette shows no scheme any more.
int entry(int msg, void* appId) {
  int answer = kysib::serviceEntry(msg, appId, {KySibling::kToolPaletteService});
  // Looks at the answer first, so the visibility is cleared only once serviceEntry has handled the
  // unload.
  if (msg == KyRx::kUnloadAppMsg && answer == KyRx::kRetOK) gAuthorPaletteShown = false;
  return answer;
}

// A tool starts one command: whatever way that command ends, the next one is typed.
class CommandEnd : public KyEditorReactor {
 public:
  // Clears only the pending data; a PaletteTool holds its own copy and stays usable after the
  // command.
  void commandEnded(const wchar_t*) override { gExecuting.reset(); }
  void commandCancelled(const wchar_t*) override { gExecuting.reset(); }
  void commandFailed(const wchar_t*) override { gExecuting.reset(); }
};
CommandEnd* gCommandEnd = nullptr;

void init() {
  gAuthorPaletteShown = false;
  gExecuting.reset();
  gLiveTools = gToolRefs = 0;
  kysib::declare({KySibling::kToolPaletteModule,
                  entry,
                  {{"KyTpShowScheme", reinterpret_cast<void*>(&showScheme)},
                   {"KyTpGetExecutingTool", reinterpret_cast<void*>(&getExecutingTool)}}});
  gCommandEnd = new CommandEnd;
  if (KyEditor* ed = kyedEditor()) ed->addReactor(gCommandEnd);
}

void term() {
  // The reactor is detached before it is deleted, so the editor is not left with a dangling
  // pointer.
  if (KyEditor* ed = kyedEditor()) ed->removeReactor(gCommandEnd);
  delete gCommandEnd;
  gCommandEnd = nullptr;
  gExecuting.reset();
  gAuthorPaletteShown = false;
  if (gLiveTools > 0)
    kyHostDiag(KyDiag::kOther,
               std::to_wstring(gLiveTools) + L" palette tool object(s) never released");
}

KyHostSubsystemRegistrar reg({"siblings.toolpalette", 50, init, nullptr, nullptr, nullptr, term});

}  // namespace

namespace KySiblings {

void setExecutingTool(const ToolData& tool) {
  // Copies the caller's data and replaces any tool set before.
  gExecuting = std::make_unique<ToolData>(tool);
}

void clearExecutingTool() {
  gExecuting.reset();
}

int liveToolObjects() {
  return gLiveTools;
}

// Sums the references over all live tools: two tools, one of them referenced twice, give 3.
int toolReferences() {
  return gToolRefs;
}

bool authorPaletteShown() {
  return gAuthorPaletteShown;
}

}  // namespace KySiblings
