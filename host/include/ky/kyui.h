// The headless user interface: task dialogs and message boxes answered from a queue, and a log
// of what was shown.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "ky/kytypes.h"
#include "ky/kywin.h"

// The one queue of answers and the log of shown dialogs. A dialog takes the first queued answer
// with its name (names without case); message boxes are named "AfxMessageBox".
class KY_HOST_API KyHostUi {
 public:
  static KyHostUi& get();

  void expect(const std::wstring& name, int answer);
  // Removes and answers the first queued answer for the name; false when none.
  bool takeAnswer(const std::wstring& name, int& answer);
  size_t pendingAnswers() const { return answers_.size(); }
  // A dialog of that name (without case) fails to load, as one missing from the resource does.
  void failToLoad(const std::wstring& name) { unloadable_.push_back(name); }
  bool loadFails(const std::wstring& name) const;

  struct Shown {
    std::wstring kind;  // "task" or "message"
    std::wstring name;  // the dialog's name; "AfxMessageBox" for a message box
    std::wstring text;  // a message box's text
    std::vector<std::pair<std::wstring, std::wstring>> placeholders;
    int buttons = 0;  // common buttons (task dialog) or the MB_ type bits
    int icon = 0;     // MB_ICON* bits of a message box
    int answer = 0;
    bool answered = false;  // false: nothing was queued
  };
  void record(const Shown& s) { log_.push_back(s); }
  const std::vector<Shown>& log() const { return log_; }
  size_t mark() const { return log_.size(); }
  void clear();  // answers, log and dialogs that fail to load

 private:
  std::deque<std::pair<std::wstring, int>> answers_;
  std::vector<Shown> log_;
  std::vector<std::wstring> unloadable_;
};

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
