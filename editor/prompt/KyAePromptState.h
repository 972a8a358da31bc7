// What a command hands to a prompt and gets back: the choices of the dialogue, the defaults of
// the keyword prompts and the palette tool that started the command, if any.
#pragma once

#include <cstdint>

#include "ky/kydb.h"
#include "ky/kyge.h"
#include "ky/kymfc.h"

#include "editor/prompt/KyAeKeywordTables.h"
#include "editor/util/KyAeSiblingBridges.h"

class KyAePromptState {
 public:
  // Loads the defaults under the module's resource handle and asks the tool palette for the
  // executing tool: a state is made on the user-interface thread with documents available.
  KyAePromptState();
  ~KyAePromptState() = default;
  // The tool is shared: a copy takes one more reference on it.
  KyAePromptState(const KyAePromptState& other) = default;
  // Copy and swap: whatever a member's own assignment does, a state assigned to another (or
  // to itself) holds every reference it counts.
  KyAePromptState& operator=(const KyAePromptState& other);
  void swap(KyAePromptState& other) noexcept;

  // The palette tool that started the running command, or none; an earlier one is released.
  void fetchExecutingTool() { tool_.fetch(); }
  const KyAePaletteTool& executingTool() const { return tool_; }

  CString defaultParameterKeyword() const { return defaultParameterKeyword_; }
  void setDefaultParameterKeyword(const wchar_t* keyword) { defaultParameterKeyword_ = keyword; }
  CString defaultActionKeyword() const { return defaultActionKeyword_; }
  void setDefaultActionKeyword(const wchar_t* keyword) { defaultActionKeyword_ = keyword; }
  CString defaultShowHideOption() const { return defaultShowHide_; }
  CString defaultNewStateVisibility() const { return defaultNewStateVisibility_; }
  CString defaultVisStateOption() const { return defaultVisStateOption_; }
  CString defaultConvertOption() const { return defaultConvertOption_; }

  bool parameterAlreadyChosen = false;
  bool constructionFlag = true;
  KyGePoint3d actionLocation;
  KyGePoint3d parameterPoint;
  std::uint32_t keyPoint = kKyAeKeyPointStart;
  KyDbObjectIdArray selectedObjects{0, 8};
  KyDbObjectIdArray rotateOnlyObjects{0, 8};
  KyDbObjectIdArray parameterIds{0, 8};
  KyDbObjectIdArray actionIds{0, 8};
  KyArray<KyGePoint2d> stretchFrame{0, 8};
  std::uint32_t presetGripCount = 0;
  std::uint32_t parameterKind = 0;
  std::uint32_t actionKind = 0;
  CString showHideAnswer;
  CString visStateAnswer;
  CString visStateNewStateAnswer;

 private:
  KyAePaletteTool tool_;
  CString defaultParameterKeyword_;
  CString defaultActionKeyword_;
  CString defaultShowHide_;
  CString defaultNewStateVisibility_;
  CString defaultVisStateOption_;
  CString defaultConvertOption_;
};
