// The headless user interface: answers queued for dialogs, the log of what was shown, message
// boxes and task dialogs.
#include "ky/kyui.h"

#include "ky/kyap.h"
#include "ky/kyed.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostui.h"
#include "kyhost/kytranscript.h"

// Answers message boxes and task dialogs without a screen. An answer queued with expect is taken
// by the next dialog shown under that name, and each shown dialog fills a Shown record that is
// described, raised as a host event, recorded and written to the transcript, in that order. The
// queue, the log and the names that must fail to load sit in one process-wide object, which the
// registered subsystem empties at start and at end. A task dialog has to load successfully before
// it can be shown.
KyHostUi& KyHostUi::get() {
  static KyHostUi ui;
  return ui;
}

void KyHostUi::expect(const std::wstring& name, int answer) {
  answers_.emplace_back(name, answer);
}

// Removes the oldest queued answer whose name matches without regard to case, so two answers
// queued under one name serve two showings in that order. With no match answer is left untouched,
// and the caller supplies its own default.
bool KyHostUi::takeAnswer(const std::wstring& name, int& answer) {
  for (auto it = answers_.begin(); it != answers_.end(); ++it)
    if (kyutCompareNoCase(it->first.c_str(), name.c_str()) == 0) {
      answer = it->second;
      answers_.erase(it);
      return true;
    }
  return false;
}

bool KyHostUi::loadFails(const std::wstring& name) const {
  for (const std::wstring& n : unloadable_)
    if (kyutCompareNoCase(n.c_str(), name.c_str()) == 0) return true;
  return false;
}

void KyHostUi::clear() {
  answers_.clear();
  log_.clear();
  unloadable_.clear();
}

namespace {

void say(const std::wstring& text) {
  KyApDocManager* m = kyDocManagerPtr();
  KyHostTranscript::get().add(m ? m->curDocument() : nullptr, KyHostTranscript::kMessage, text);
}

}  // namespace

// Answered from the queue; with nothing queued a message box is acknowledged with IDOK, as a
// user reading it would, which is no fault of the caller.
int AfxMessageBox(const wchar_t* text, UINT type, UINT helpId) {
  KyHostUi::Shown s;
  s.kind = L"message";
  s.name = L"AfxMessageBox";
  s.text = text ? text : L"";
  // The low four bits choose the buttons and the next four the icon: a type of 0x24 gives buttons
  // 4 and icon 0x20.
  s.buttons = static_cast<int>(type & 0xF);
  s.icon = static_cast<int>(type & 0xF0);
  s.answered = KyHostUi::get().takeAnswer(s.name, s.answer);
  if (!s.answered) s.answer = IDOK;
  // Fills the title and labels that transcriptText reads, so it has to come before the record and
  // the transcript line.
  KyHostUi::describeMessageBox(s);
  kyHostEvent(L"messageBox " + std::to_wstring(s.answer));
  KyHostUi::get().record(s);
  say(KyHostUi::transcriptText(s));
  return s.answer;
}

bool PuHostTaskDialog::loadFromFile(const wchar_t* resource, const wchar_t* dialogName,
                                    const wchar_t* const* pairs, int count) {
  // Cleared first, so after a failed reload showDialog returns IDCANCEL instead of showing the
  // earlier dialog. The name and placeholders change only once every check has passed.
  loaded_ = false;
  if (!resource || std::wstring(resource) != kPuTaskDialogResource) {
    say(std::wstring(L"Task dialog resource \"") + (resource ? resource : L"") + L"\" not found.");
    return false;
  }
  if (!dialogName || !*dialogName || count < 0 || (count > 0 && !pairs)) {
    say(L"A task dialog needs a name and its placeholder pairs.");
    return false;
  }
  if (KyHostUi::get().loadFails(dialogName)) {
    say(std::wstring(L"Task dialog ") + dialogName + L" not found.");
    return false;
  }
  std::vector<std::pair<std::wstring, std::wstring>> ph;
  // The array holds 2 * count strings, a name followed by its value: the second placeholder is
  // pairs[2] and pairs[3].
  for (int i = 0; i < count; ++i) {
    if (!pairs[2 * i] || !pairs[2 * i + 1]) {
      say(std::wstring(L"Task dialog ") + dialogName + L": placeholder " + std::to_wstring(i + 1) +
          L" is null.");
      return false;
    }
    ph.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
  }
  name_ = dialogName;
  placeholders_ = std::move(ph);
  loaded_ = true;
  return true;
}

int PuHostTaskDialog::showDialog(void* parentWindow) {
  if (!loaded_) return IDCANCEL;
  KyHostUi::Shown s;
  s.kind = L"task";
  s.name = name_;
  s.placeholders = placeholders_;
  s.buttons = buttons_;
  // The depth is raised only while the answer is taken; the two calls must stay paired, with no
  // return between them.
  kyedHostDialogDepth(+1);
  s.answered = KyHostUi::get().takeAnswer(name_, s.answer);
  kyedHostDialogDepth(-1);
  if (!s.answered) {
    // Unlike a message box, a task dialog without a queued answer counts as cancelled and is
    // reported.
    s.answer = IDCANCEL;
    kyHostDiag(KyDiag::kUnansweredDialog, L"task dialog " + name_ + L" was not answered");
  }
  KyHostUi::describeTaskDialog(s);
  kyHostEvent(L"taskDialog " + name_ + L" " + std::to_wstring(s.answer));
  KyHostUi::get().record(s);
  say(KyHostUi::transcriptText(s));
  return s.answer;
}

namespace {
void uiInit() {
  KyHostUi::get().clear();
}
void uiTerm() {
  KyHostUi::get().clear();
}
KyHostSubsystemRegistrar gUiRegistrar({"ui", 35, uiInit, nullptr, nullptr, nullptr, uiTerm});
}  // namespace
