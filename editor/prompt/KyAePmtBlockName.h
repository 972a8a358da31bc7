// Which block to edit (BEDIT, -BEDIT) or under which name to save (BSAVEAS): a one-step prompt
// that reads a name on the command line, lists the drawing's blocks on "?" and checks the name.
#pragma once

#include "ky/kymfc.h"

#include "editor/prompt/KyAePrompt.h"

class KyAePmtBlockName : public KyAePrompt {
 public:
  // The initial name is the default of the command-line question; empty for none.
  explicit KyAePmtBlockName(const CString& initialName);
  ~KyAePmtBlockName() override;

  // Reads a name until one is answered: kNorm with the chosen name, kCancel on cancel and
  // after a "?" listing (the command ends there), kError when a prompt string is missing.
  int askOnCommandLine();
  // Prints the named blocks of the working database, sorted without regard to case: all of
  // them, or those whose names match the chosen name as a wildcard pattern. kNorm, or kError when
  // the block table does not open.
  int listBlocks(bool listAll);

  const CString& chosenName() const { return chosen_; }
  void setChosenName(const CString& name) { chosen_ = name; }

 protected:
  int step() override;
  bool isDone() override { return doneAfter(1); }

 private:
  // The checks a name passes before it is answered, whether typed or pre-selected: the
  // drawing's display name stands for its model space; otherwise the block-name validation.
  // False with the message to print when the name is refused.
  bool acceptName(CString& message);

  CString chosen_;
  CString initial_;
};

// Fills the prompt's chosen name from the one pre-selected block reference: the definition
// behind a dynamic block's representation, or the reference's own block, unless that block is
// anonymous or comes from an external reference. True when the name was filled.
bool kyAePickFirstBlockName(KyAePmtBlockName& prompt);
