// The prompt framework is compiled into the editor test program (prompt_module_code.cpp), so
// that tests can derive their own prompts from it. This fixture gives that copy what the
// loaded module would: the resource module as its resource handle.
#pragma once

#include <functional>
#include <string>

#include "ky/kyedinput.h"
#include "ky/kymfc.h"
#include "ky/kyrx.h"
#include "ky/kysiblings.h"
#include "kyhost/kysiblingsctl.h"

#include "KyAeResIds.h"
#include "authoring/prompt/KyAeAuthoringPrompt.h"
#include "editor/prompt/KyAePromptState.h"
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

// ---- The host's tool palette, loaded, with a tool a test sets ----------------------------------
class PaletteToolSession : public PromptSession {
 protected:
  void SetUp() override {
    PromptSession::SetUp();
    ASSERT_TRUE(kyrxLoadModule(KySibling::kToolPaletteModule, false));
  }
  void TearDown() override {
    KySiblings::clearExecutingTool();
    PromptSession::TearDown();
  }
  static void setTool(long grips) {
    KySiblings::ToolData tool;
    tool.parameterType = L"Linear";
    tool.gripCount = grips;
    KySiblings::setExecutingTool(tool);
  }
};

// A prompt of one step that records the objects the framework reports as excluded.
class OneStepPrompt : public KyAeAuthoringPrompt {
 public:
  KyDbObjectIdArray reported;
  int reports = 0;

 protected:
  int step() override { return KyRt::kNorm; }
  bool isDone() override { return doneAfter(1); }
  bool reportExcludedObjects(const KyDbObjectIdArray& excluded) override {
    ++reports;
    reported = excluded;
    return true;
  }
};
