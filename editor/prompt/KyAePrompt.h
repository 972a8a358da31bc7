// Every command dialogue of the block editor is a prompt: a small state machine that asks one
// thing per step, keeps what it learnt in a KyAePromptState, and commits the result in one
// final operation. The input operations all prompts share live beside it in KyAePromptInput.h;
// object selection is KyAeCmdPrompt's, and the questions about block elements belong to the
// authoring prompts (authoring/prompt/KyAeAuthoringPrompt.h).
#pragma once

#include <cstdint>

#include "ky/kytypes.h"

#include "editor/prompt/KyAePromptState.h"

class KyAePrompt {
 public:
  KyAePrompt() = default;
  virtual ~KyAePrompt() = default;
  KyAePrompt(const KyAePrompt&) = delete;
  KyAePrompt& operator=(const KyAePrompt&) = delete;

  // Runs the steps from the caller's state until the dialogue is done, cancelled or failed,
  // commits with finish on success, and hands the state back on every path, so that a caller
  // can read partial results and the remembered defaults.
  virtual int run(KyAePromptState& state);

  const KyAePromptState& state() const { return state_; }

 protected:
  virtual int step() = 0;
  virtual bool isDone() = 0;
  virtual Zelv::ErrorStatus finish() { return Zelv::eOk; }

  // The shared completion test; at least, not exactly, so that a counter that passed N still
  // ends the dialogue.
  bool doneAfter(std::uint32_t n) const { return steps_ >= n; }

  KyAePromptState state_;
  std::uint32_t steps_ = 0;
};
