// The module's questions and warnings, shown as task dialogs of the host's task-dialog
// resource: the module names a dialog, fills its placeholders and maps its answer. The texts and
// buttons belong to the resource.
#pragma once

#include <utility>
#include <vector>

#include "ky/kymfc.h"
#include "ky/kytypes.h"

namespace KyAeTaskDialog {
// Answers of a dialog: its own first and second buttons, and cancel.
constexpr int kFirstButton = 1001;
constexpr int kSecondButton = 1002;
constexpr int kCancel = 2;
// The host's common buttons some dialogs add.
constexpr int kCommonButtons = 8;

constexpr wchar_t kCircularReference[] = L"Block.CircularReference";
constexpr wchar_t kParameterChangesNotSaved[] = L"KyAuthEnviron.ParameterChangesNotSaved";
constexpr wchar_t kParameterChangesUnderConstrained[] =
    L"KyAuthEnviron.ParameterChangesNotSavedUnderConstrained";
constexpr wchar_t kParameterChangesUnderConstrainedClosing[] =
    L"KyAuthEnviron.ParameterChangesNotSavedUnderConstrainedClosingEditor";
constexpr wchar_t kAnnotativePropertyChanged[] = L"KyBlock.AnnotivePropertyChanged";
constexpr wchar_t kChangesNotSaved[] = L"KyAuthEnviron.ChangesNotSaved";
constexpr wchar_t kRedefineBlock[] = L"KyAuthEnviron.RedefineBlock";
constexpr wchar_t kProxyObjectsFound[] = L"KyAuthEnviron.ProxyObjectsFound";
constexpr wchar_t kUnsupportedCharacters[] = L"Standard.Object.UnsupportCharacters";
constexpr wchar_t kWouldOverConstrain[] = L"Constraint.WouldOverContrain";
constexpr wchar_t kAlreadyInGroup[] = L"KyCmMgr.AlreadyInGroup";
constexpr wchar_t kDeleteUserParameter[] = L"KyCmMgr.DeleteUserParameter";
constexpr wchar_t kDeleteDimParameter[] = L"KyCmMgr.DeleteDimParameter";
}  // namespace KyAeTaskDialog

// Placeholder name and its text.
using KyAeDialogPlaceholders = std::vector<std::pair<const wchar_t*, CString>>;

// Shows a dialog of the host's task-dialog resource without a parent window. False when it does
// not load: nothing is shown and `answer` keeps its value.
bool kyAeShowHostTaskDialog(const wchar_t* name, const KyAeDialogPlaceholders& placeholders,
                            int commonButtons, int& answer);

// Exported so that other modules and the tests reach them as the module's own parts do.
// The circular-reference warning; answers the dialog's result.
KY_EXPORT int kyAeCircularReferenceDialog();
// The parameter questions, "Number" set to the reference count. `answer` gets the number of a
// KyAeSaveAnswer (save, discard, cancel); any other result of the dialog leaves it unchanged.
KY_EXPORT void kyAeParameterChangesNotSavedDialog(int& answer, int referenceCount);
KY_EXPORT void kyAeParameterChangesUnderConstrainedDialog(int& answer, int referenceCount);
KY_EXPORT void kyAeParameterChangesNotSavedClosingDialog(int& answer, int referenceCount);
// The annotative-state question, with the same answers.
KY_EXPORT void kyAeAnnotativePropertyChangedDialog(int& answer);
