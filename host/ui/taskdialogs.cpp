// The stand-in's task-dialog resource (titles, texts with their placeholders, buttons) and the
// way a shown dialog or message box reads in the transcript.
#include <utility>
#include <vector>

#include "ky/kytypes.h"
#include "ky/kyui.h"
#include "kyhost/kyhostui.h"

namespace {

// Common buttons of a task dialog, the host's values.
constexpr int kCommonCancel = 8;

struct DialogText {
  const wchar_t* name;
  const wchar_t* title;
  const wchar_t* text;  // {Placeholder} is replaced by its text
  std::vector<std::pair<int, const wchar_t*>> buttons;
};

// The dialogs of the resource that modules load by name. A name the resource does not list
// still loads (tests make dialogs of their own); it shows its name and placeholders.
const std::vector<DialogText>& resource() {
  static const std::vector<DialogText> dialogs = {
      {L"Block.CircularReference",
       L"Circular reference",
       L"The change would make elements of the block depend on themselves; it was not made.",
       {{1001, L"Close"}}},
      {L"KyAuthEnviron.ParameterChangesNotSaved",
       L"Block - Save parameter changes",
       L"The block has {Number} reference(s). Saving may change the values of their parameters.",
       {{1001, L"Save the changes"}, {1002, L"Discard the changes"}}},
      {L"KyAuthEnviron.ParameterChangesNotSavedUnderConstrained",
       L"Block - Under-constrained",
       L"The block is not fully constrained and has {Number} reference(s). Save it as it is?",
       {{1001, L"Save the changes"}}},
      {L"KyAuthEnviron.ParameterChangesNotSavedUnderConstrainedClosingEditor",
       L"Block - Under-constrained",
       L"The block is not fully constrained and has {Number} reference(s). Save it before the "
       L"block editor closes?",
       {{1001, L"Save the changes"}, {1002, L"Discard the changes"}}},
      {L"KyBlock.AnnotivePropertyChanged",
       L"Block - Annotative property changed",
       L"The annotative property of the block changed; its references change with it when it is "
       L"saved.",
       {{1001, L"Save the changes"}, {1002, L"Discard the changes"}}},
      {L"KyAuthEnviron.ChangesNotSaved",
       L"Block - Changes not saved",
       L"Save the changes to {BlockorDrawingName}?",
       {{1001, L"Save the changes"}, {1002, L"Discard the changes"}}},
      {L"KyAuthEnviron.RedefineBlock",
       L"Block - Redefine",
       L"{BlockName} is already defined and has {Number} reference(s). Redefine it?",
       {{1001, L"Redefine the block"}, {1002, L"Do not redefine"}}},
      {L"KyAuthEnviron.ProxyObjectsFound",
       L"Block - Proxy objects",
       L"The block holds proxy objects, which the block editor cannot edit.",
       {{1001, L"Close"}}},
      {L"Standard.Object.UnsupportCharacters",
       L"Unsupported characters",
       L"The {FieldName} of {ObjectName} cannot hold these characters: {UnsupportedCharacters}",
       {{1001, L"Close"}}},
      {L"Constraint.WouldOverContrain",
       L"Over-constrained",
       L"The constraint would over-constrain the geometry; it was not added.",
       {{1001, L"Close"}}},
      {L"KyCmMgr.AlreadyInGroup",
       L"Already constrained",
       L"The geometry already has this constraint.",
       {{1001, L"Close"}}},
      {L"KyCmMgr.DeleteUserParameter",
       L"Delete user parameter",
       L"Expressions use this parameter. Delete it?",
       {{1001, L"Delete the parameter"}, {1002, L"Keep the parameter"}}},
      {L"KyCmMgr.DeleteDimParameter",
       L"Delete dimensional constraint",
       L"Expressions use this constraint. Delete it?",
       {{1001, L"Delete the constraint"}, {1002, L"Keep the constraint"}}},
  };
  return dialogs;
}

std::wstring filled(std::wstring text,
                    const std::vector<std::pair<std::wstring, std::wstring>>& placeholders) {
  for (const auto& [name, value] : placeholders) {
    const std::wstring key = L"{" + name + L"}";
    for (size_t at = text.find(key); at != std::wstring::npos;
         at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  }
  return text;
}

// A message box's buttons from the low bits of its type.
std::vector<std::pair<int, std::wstring>> messageBoxButtons(int type) {
  switch (type) {
    case MB_OKCANCEL:
      return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNO:
      return {{IDYES, L"Yes"}, {IDNO, L"No"}};
    default:
      return {{IDOK, L"OK"}};
  }
}

}  // namespace

// The host's own title of its message boxes.
constexpr wchar_t kMessageBoxTitle[] = L"zelv";

void KyHostUi::describeMessageBox(Shown& s) {
  s.title = kMessageBoxTitle;
  s.labels = messageBoxButtons(s.buttons);
}

void KyHostUi::describeTaskDialog(Shown& s) {
  s.labels.clear();
  for (const DialogText& d : resource())
    if (kyutCompareNoCase(d.name, s.name.c_str()) == 0) {
      s.title = d.title;
      s.text = filled(d.text, s.placeholders);
      for (const auto& [id, label] : d.buttons) s.labels.emplace_back(id, label);
      break;
    }
  if (s.labels.empty() && s.title.empty()) {
    s.title = s.name;
    for (const auto& [name, value] : s.placeholders)
      s.text += (s.text.empty() ? L"" : L"\n") + name + L": " + value;
  }
  // The common cancel button closes the dialog with 2.
  if (s.buttons & kCommonCancel) s.labels.emplace_back(IDCANCEL, L"Cancel");
}

// How every shown dialog and message box reads in the transcript, one format for both:
//   === Title ===
//   the text, as many lines as it has
//   Buttons: First | Second | Cancel -- answer: Second
// An answer no button carries is shown by its number ("Cancel" for 2, which closing the dialog
// gives); an answer the queue did not give is marked "(nothing queued)".
std::wstring KyHostUi::transcriptText(const Shown& s) {
  std::wstring out = L"=== " + s.title + L" ===";
  // A text made for the command line may carry its own line ends; the box shows none around it.
  size_t b = s.text.find_first_not_of(L"\n");
  if (b != std::wstring::npos)
    out += L"\n" + s.text.substr(b, s.text.find_last_not_of(L"\n") - b + 1);
  std::wstring buttons, answer;
  for (const auto& [id, label] : s.labels) {
    buttons += (buttons.empty() ? L"" : L" | ") + label;
    if (id == s.answer) answer = label;
  }
  if (answer.empty()) answer = s.answer == IDCANCEL ? L"Cancel" : std::to_wstring(s.answer);
  out += L"\nButtons: " + (buttons.empty() ? std::wstring(L"(none)") : buttons) + L" -- answer: " +
         answer;
  if (!s.answered) out += L" (nothing queued)";
  return out;
}
