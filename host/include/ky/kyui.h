// The headless user interface: task dialogs, message boxes, control bars and palettes. Dialogs
// are answered from the host's queue and logged as shown.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ky/kytypes.h"
#include "ky/kywin.h"

// The task-dialog resource every dialog of the host's hostable UI is loaded from.
constexpr wchar_t kPuTaskDialogResource[] = L"/KyTaskDialogs;component/TaskDialogs.xaml";

// A task dialog of the host. Answers: the dialog's own buttons 1001, 1002, ..., cancel 2.
class KY_HOST_API PuHostTaskDialog {
 public:
  PuHostTaskDialog() = default;
  virtual ~PuHostTaskDialog() = default;
  // pairs holds 2 * count strings: placeholder name, text, name, text, ... Answers false (and
  // prints why) for another resource, an empty name, null pairs with a count or a dialog the
  // resource does not hold.
  bool loadFromFile(const wchar_t* resource, const wchar_t* dialogName, const wchar_t* const* pairs,
                    int count);
  void setCommonButtons(int buttons) { buttons_ = buttons; }
  // The queued answer for the dialog's name; with none, 2 and a kUnansweredDialog diagnostic.
  // A dialog that was not loaded answers 2 without showing anything.
  int showDialog(void* parentWindow = nullptr);

  const std::wstring& name() const { return name_; }

 private:
  bool loaded_ = false;
  std::wstring name_;
  std::vector<std::pair<std::wstring, std::wstring>> placeholders_;
  int buttons_ = 0;
};

// ---- Control bars and palette sets --------------------------------------------------------

// A bar of the host's main window, docked or floating, known by its GUID
// ("{xxxxxxxx-xxxx-...}", lower case).
class KY_HOST_API CPuUiControlBar {
 public:
  CPuUiControlBar(const std::wstring& guid, bool floating) : guid_(guid), floating_(floating) {}
  virtual ~CPuUiControlBar() = default;
  const std::wstring& GetGuid() const { return guid_; }
  bool IsFloating() const { return floating_; }
  bool IsDocked() const { return !floating_; }
  void SetFloating(bool on) { floating_ = on; }
  bool EnableWindow(bool enable = true);  // answers whether it was disabled before
  bool IsWindowEnabled() const { return enabled_; }

 private:
  std::wstring guid_;
  bool floating_;
  bool enabled_ = true;
};

class KY_HOST_API CPuUiPaletteSet : public CPuUiControlBar {
 public:
  using CPuUiControlBar::CPuUiControlBar;
  bool GetAutoRollup() const { return autoRollup_; }
  void SetAutoRollup(bool on) { autoRollup_ = on; }

 private:
  bool autoRollup_ = false;
};

// The two palette sets of the host's own.
constexpr wchar_t kPuUiPropertiesPaletteGuid[] = L"{bebbb318-2898-4c03-ada2-360dc6b7aa69}";
constexpr wchar_t kPuUiToolPaletteGuid[] = L"{9403002c-2b99-4281-b9dd-f708e0858542}";

class KY_HOST_API CPuUiUtility {
 public:
  // Every bar of the main window in the order added; the host's two palette sets first. The
  // host owns them.
  static const std::vector<CPuUiControlBar*>& GetPuUiControlBars();
};
