#include "editor/prompt/KyAePrompt.h"

#include "editor/edit/KyAeTaskDialogs.h"

namespace {

bool endsDialogue(int status) {
  return status == KyRt::kCancel || status == KyRt::kError || status == KyRt::kFail;
}

}  // namespace

int KyAePrompt::run(KyAePromptState& state) {
  state_ = state;
  steps_ = 0;
  int status = KyRt::kCancel;
  if (!isDone()) {
    for (;;) {
      status = step();
      if (endsDialogue(status)) break;
      ++steps_;
      if (isDone()) break;
    }
    // A dialogue that ran out of steps on Enter, a rejection or a keyword has nothing to
    // commit; answering that status would read as success to a caller that checks for
    // cancel and error only.
    if (status == KyRt::kNone || status == KyRt::kReject || status == KyRt::kKeyword)
      status = KyRt::kError;
    if (status == KyRt::kNorm) {
      const Zelv::ErrorStatus es = finish();
      if (es != Zelv::eOk) {
        if (es == Zelv::eCyclicDependency) kyAeCircularReferenceDialog();
        status = KyRt::kError;
      }
    }
  }
  state = state_;
  return status;
}
