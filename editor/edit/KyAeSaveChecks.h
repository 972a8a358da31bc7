// The check that runs before an edited block is written back: the user is warned once per
// editor record when saving would change existing references of the block, when its
// constraints leave degrees of freedom, or when the annotative state of the edited content
// changed.
#pragma once

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyed.h"

namespace KyAeSaveCheck {
// Answers of the check.
constexpr int kNotAsked = 0;
constexpr int kSave = 1;
constexpr int kDiscard = 2;
constexpr int kCancel = 3;
// CMDACTIVE bits under which nothing is asked: script, DDE conversation, expression.
constexpr short kSilentCmdActive =
    KyEdCmdActive::kScript | KyEdCmdActive::kDde | KyEdCmdActive::kExpression;
}  // namespace KyAeSaveCheck

// 0 nothing asked (or the check does not apply), 1 save, 2 discard, 3 cancel. Every failure to
// find or open what the check needs answers 0 without a question, so a check that cannot run
// never blocks a save. Exported for the module's callers in other modules and for the tests.
KY_EXPORT int kyAeCheckBeforeSave(KyApDocument* doc, bool closingEditor);

// 1 when the block reference and its owner both open for read, else 0.
KY_EXPORT int kyAeIsReferenceOwnerValid(KyDbObjectId referenceId);
