// The headless user interface as the host program and the tests drive it: the queue of answers
// that dialogs and message boxes take, and the log of what was shown.
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "ky/kyui.h"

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
    std::wstring title;
    std::wstring text;  // a message box's text; a task dialog's with its placeholders filled
    std::vector<std::pair<std::wstring, std::wstring>> placeholders;
    int buttons = 0;  // common buttons (task dialog) or the MB_ type bits
    int icon = 0;     // MB_ICON* bits of a message box
    int answer = 0;
    bool answered = false;  // false: nothing was queued
    // The buttons as the user sees them: the answer each gives, and its label.
    std::vector<std::pair<int, std::wstring>> labels;
  };
  // Fills the title, text and button labels of what is shown, from the message box's type or
  // from the task-dialog resource.
  static void describeMessageBox(Shown& s);
  static void describeTaskDialog(Shown& s);
  // What the transcript shows of a dialog or message box and the answer it took.
  static std::wstring transcriptText(const Shown& s);
  void record(const Shown& s) { log_.push_back(s); }
  const std::vector<Shown>& log() const { return log_; }
  size_t mark() const { return log_.size(); }
  void clear();  // answers, log and dialogs that fail to load

 private:
  std::deque<std::pair<std::wstring, int>> answers_;
  std::vector<Shown> log_;
  std::vector<std::wstring> unloadable_;
};
