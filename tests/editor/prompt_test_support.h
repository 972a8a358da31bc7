// The prompt framework is compiled into the editor test program (prompt_module_code.cpp), so
// that tests can derive their own prompts from it. This fixture gives that copy what the
// loaded module would: the resource module as its resource handle.
#pragma once

#include <functional>
#include <string>

#include "ky/kyedinput.h"
#include "ky/kyrx.h"
#include "ky/kymfc.h"

#include "KyAeResIds.h"
#include "../../editor/KyAePromptState.h"
#include "host_session.h"

// The handle the framework's copy pushes; set by PromptSession.
extern HINSTANCE gPromptResources;

class PromptSession : public HostSession {
 protected:
  void SetUp() override {
    HostSession::SetUp();
    gPromptResources = LoadLibraryW(L"KyAuthEnvironRes.dll");
    ASSERT_NE(gPromptResources, nullptr);
  }
  void TearDown() override {
    kyedHostRemoveBuiltin(L"TPROMPT");
    if (gPromptResources) FreeLibrary(gPromptResources);
    gPromptResources = nullptr;
    HostSession::TearDown();
  }

 public:
  // Runs body as the command TPROMPT with the answers typed after it; answers the transcript
  // of that command.
  std::wstring runPrompt(const std::function<void()>& body, const std::wstring& answers) {
    body_ = body;
    kyedHostRemoveBuiltin(L"TPROMPT");
    kyedHostAddBuiltin(L"TPROMPT", &PromptSession::trampoline);
    const size_t m = mark();
    type(L"TPROMPT\n" + answers);
    return since(m);
  }

 private:
  static void trampoline() { body_(); }
  static inline std::function<void()> body_;
};

// ---- A tool palette with one executing tool whose references it counts ------------------

class CountedTool : public IKyTpExecutingTool {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IKyTpExecutingTool) {
      *object = static_cast<IKyTpExecutingTool*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT get_GripCount(long* count) override {
    *count = grips;
    return gripStatus;
  }
  long refs = 1;  // the palette's own reference
  long grips = 0;
  HRESULT gripStatus = S_OK;
};

inline CountedTool* gTool = nullptr;

inline HRESULT getExecutingTool(int, IUnknown** tool) {
  *tool = gTool;
  if (gTool) gTool->AddRef();
  return gTool ? S_OK : E_FAIL;
}

inline KyRxService* gPaletteService = nullptr;

inline int paletteEntry(int msg, void* appId) {
  if (msg == KyRx::kInitAppMsg) {
    kyrxDynamicLinker()->registerUnloadable(appId);
    gPaletteService = kyrxRegisterService(L"ZelvToolPalette");
  } else if ((msg == KyRx::kUnloadAppMsg || msg == KyRx::kPreQuitMsg) && gPaletteService) {
    kyrxServiceDictionary()->remove(L"ZelvToolPalette");
    delete gPaletteService;
    gPaletteService = nullptr;
  }
  return KyRx::kRetOK;
}

// A tool palette that a test loads, with one executing tool whose references it counts.
class PaletteToolSession : public PromptSession {
 protected:
  void SetUp() override {
    PromptSession::SetUp();
    gTool = &tool_;
    kyrxDynamicLinker()->addStaticModule(
        {L"KyTestPalette.kyx",
         paletteEntry,
         {{"KyTpGetExecutingTool", reinterpret_cast<void*>(&getExecutingTool)}}});
    ASSERT_TRUE(kyrxLoadModule(L"KyTestPalette.kyx", false));
  }
  void TearDown() override {
    kyrxUnloadModule(L"KyTestPalette.kyx");
    kyrxDynamicLinker()->removeStaticModule(L"KyTestPalette.kyx");
    gTool = nullptr;
    PromptSession::TearDown();
  }
  CountedTool tool_;
};
