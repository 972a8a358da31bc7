// What a command hands to a prompt and gets back: the choices of the dialogue, the defaults of
// the keyword prompts and the palette tool that started the command, if any.
#pragma once

#include <cstdint>

#include "ky/kyatl.h"
#include "ky/kydb.h"
#include "ky/kyge.h"
#include "ky/kymfc.h"

#include "KyAeKeywordTables.h"

// The interface of an executing palette tool.
inline constexpr IID IID_IKyTpExecutingTool = {
    0x05A5D1A0, 0x1F38, 0x4BDB, {0x87, 0xDE, 0xD8, 0x79, 0xF3, 0xEE, 0x4C, 0x2E}};

// The prompt framework asks the tool only for its grip count.
struct IKyTpExecutingTool : IUnknown {
  virtual HRESULT get_GripCount(long* count) = 0;

 protected:
  ~IKyTpExecutingTool() = default;
};

class KyAePromptState {
 public:
  // Loads the defaults under the module's resource handle and asks the tool palette for the
  // executing tool: a state is made on the user-interface thread with documents available.
  KyAePromptState();
  ~KyAePromptState();
  // The tool is shared: a copy takes one more reference on it.
  KyAePromptState(const KyAePromptState& other);
  // Copy and swap, so that the tool reference is taken before the old one is released.
  KyAePromptState& operator=(const KyAePromptState& other);
  void swap(KyAePromptState& other) noexcept;

  // The palette tool that started the running command, or none; an earlier one is released.
  void fetchExecutingTool();
  IKyTpExecutingTool* executingTool() const { return tool_; }

  CString defaultParameterKeyword() const { return defaultParameterKeyword_; }
  void setDefaultParameterKeyword(const wchar_t* keyword) { defaultParameterKeyword_ = keyword; }
  CString defaultActionKeyword() const { return defaultActionKeyword_; }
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
  IKyTpExecutingTool* tool_ = nullptr;
  CString defaultParameterKeyword_;
  CString defaultActionKeyword_;
  CString defaultShowHide_;
  CString defaultNewStateVisibility_;
  CString defaultVisStateOption_;
  CString defaultConvertOption_;
};
