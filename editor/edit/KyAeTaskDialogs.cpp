/*
 * Loads named task dialogs from the host's resource, shows them and turns the pressed button into
 * a save answer. The question functions go through askAndMap, which shows the dialog with
 * kyAeShowHostTaskDialog and translates the result with mappedAnswer; the circular-reference
 * warning returns the raw result instead. No state survives a call, so a caller sets its answer
 * variable before asking and finds it unchanged when nothing usable came back.
 */
#include "editor/edit/KyAeTaskDialogs.h"

#include "ky/kyui.h"

#include "editor/edit/KyAeSaveChecks.h"

namespace {

// The save answer of a button; kNotAsked for a result the dialog does not offer.
KyAeSaveAnswer mappedAnswer(int result, bool discardOffered) {
  // The raw numbers cannot be passed on: the dialog's cancel is 2, which as a KyAeSaveAnswer would
  // read as discard, so it becomes 3 here.
  switch (result) {
    case KyAeTaskDialog::kCancel:
      return KyAeSaveAnswer::kCancel;
    case KyAeTaskDialog::kFirstButton:
      return KyAeSaveAnswer::kSave;
    case KyAeTaskDialog::kSecondButton:
      // With discardOffered false, as for the under-constrained question, button 1002 counts as no
      // answer rather than as a discard.
      return discardOffered ? KyAeSaveAnswer::kDiscard : KyAeSaveAnswer::kNotAsked;
    default:
      return KyAeSaveAnswer::kNotAsked;
  }
}

void askAndMap(const wchar_t* name, const KyAeDialogPlaceholders& placeholders, int commonButtons,
               bool discardOffered, int& answer) {
  int result = 0;
  if (!kyAeShowHostTaskDialog(name, placeholders, commonButtons, result)) return;
  if (const KyAeSaveAnswer mapped = mappedAnswer(result, discardOffered);
      mapped != KyAeSaveAnswer::kNotAsked)
    answer = static_cast<int>(mapped);
}

KyAeDialogPlaceholders numberPlaceholder(int count) {
  CString number;
  number.Format(L"%d", count);
  return {{L"Number", number}};
}

}  // namespace

bool kyAeShowHostTaskDialog(const wchar_t* name, const KyAeDialogPlaceholders& placeholders,
                            int commonButtons, int& answer) {
  // A flat array of key, text, key, text; its pointers borrow from placeholders. One placeholder
  // gives two pointers, yet the count passed to the load is 1.
  std::vector<const wchar_t*> pairs;
  pairs.reserve(placeholders.size() * 2);
  for (const auto& [key, text] : placeholders) {
    pairs.push_back(key);
    pairs.push_back(static_cast<const wchar_t*>(text));
  }
  PuHostTaskDialog dialog;
  if (!dialog.loadFromFile(kPuTaskDialogResource, name, pairs.empty() ? nullptr : pairs.data(),
                           static_cast<int>(placeholders.size())))
    return false;
  if (commonButtons) dialog.setCommonButtons(commonButtons);
  answer = dialog.showDialog(nullptr);
  return true;
}

KY_EXPORT int kyAeCircularReferenceDialog() {
  // Preset so that a dialog that does not load reads as cancelled.
  int answer = KyAeTaskDialog::kCancel;
  kyAeShowHostTaskDialog(KyAeTaskDialog::kCircularReference, {}, 0, answer);
  return answer;
}

KY_EXPORT void kyAeParameterChangesNotSavedDialog(int& answer, int referenceCount) {
  askAndMap(KyAeTaskDialog::kParameterChangesNotSaved, numberPlaceholder(referenceCount),
            KyAeTaskDialog::kCommonButtons, true, answer);
}

KY_EXPORT void kyAeParameterChangesUnderConstrainedDialog(int& answer, int referenceCount) {
  askAndMap(KyAeTaskDialog::kParameterChangesUnderConstrained, numberPlaceholder(referenceCount), 0,
            false, answer);
}

KY_EXPORT void kyAeParameterChangesNotSavedClosingDialog(int& answer, int referenceCount) {
  askAndMap(KyAeTaskDialog::kParameterChangesUnderConstrainedClosing,
            numberPlaceholder(referenceCount), KyAeTaskDialog::kCommonButtons, true, answer);
}

KY_EXPORT void kyAeAnnotativePropertyChangedDialog(int& answer) {
  askAndMap(KyAeTaskDialog::kAnnotativePropertyChanged, {}, KyAeTaskDialog::kCommonButtons, true,
            answer);
}
