// The prompt framework as the core gives it to a program that never loads the module, so that
// tests derive their own prompts from it. This fixture names the resource module to the core, as
// the module's initialisation would.
#pragma once

#include <functional>
#include <string>

#include "ky/kydbsymtb.h"
#include "ky/kyedinput.h"
#include "ky/kymfc.h"
#include "ky/kyrx.h"
#include "ky/kysiblings.h"
#include "kyhost/kysiblingsctl.h"

#include "KyAeResIds.h"
#include "authoring/prompt/KyAeAuthoringPrompt.h"
#include "core_session.h"
#include "editor/prompt/KyAePromptState.h"

class PromptSession : public CoreSession {
 protected:
  void TearDown() override {
    kyedHostRemoveBuiltin(L"TPROMPT");
    CoreSession::TearDown();
  }

 public:
  // Appends the entity to model space and closes it; its id.
  KyDbObjectId append(KyDbEntity* e) {
    KyDbBlockTableRecord* ms = nullptr;
    EXPECT_EQ(kydbOpenObject(ms, db()->modelSpaceId(), KyDb::kForWrite), Zelv::eOk);
    KyDbObjectId id;
    EXPECT_EQ(ms->appendKyDbEntity(id, e), Zelv::eOk);
    e->close();
    ms->close();
    return id;
  }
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
