// The check that runs before an edited block is written back: the user is warned once per
// editor record when saving would change existing references of the block, when its
// constraints leave degrees of freedom, or when the annotative state of the edited content
// changed.
#pragma once

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyed.h"

// The answers of the save question, whoever asks it: the save check's task dialogs, the
// changes-not-saved task dialog or its keyword prompt. Their button ids and keywords are
// translated into these where the dialog or prompt is shown; the exported functions answer the
// numbers of the enumerators.
enum class KyAeSaveAnswer : int {
  kNotAsked = 0,  // nothing was asked, or the question does not apply
  kSave = 1,
  kDiscard = 2,
  kCancel = 3,
};

namespace KyAeSaveCheck {
// CMDACTIVE bits under which nothing is asked: script, DDE conversation, expression.
constexpr short kSilentCmdActive =
    KyEdCmdActive::kScript | KyEdCmdActive::kDde | KyEdCmdActive::kExpression;
}  // namespace KyAeSaveCheck

// Every failure to find or open what the check needs answers kNotAsked without a question, so a
// check that cannot run never blocks a save.
KyAeSaveAnswer kyAeSaveCheck(KyApDocument* doc, bool closingEditor);
// The same check, answering the enumerator's number; exported for the module's callers in other
// modules and for the tests.
KY_EXPORT int kyAeCheckBeforeSave(KyApDocument* doc, bool closingEditor);

// 1 when the block reference and its owner both open for read, else 0.
KY_EXPORT int kyAeIsReferenceOwnerValid(KyDbObjectId referenceId);
