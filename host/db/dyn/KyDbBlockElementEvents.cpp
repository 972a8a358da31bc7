// The edit notifications of a block element: the stand-in element only reports them.
#include "ky/kydbdyn.h"
#include "kyhost/kyhost.h"

namespace {

// Sends one line of text to the host: the element's handle, the event name, then the handles of
// the block and of the space, separated by spaces. The order is fixed here for all seven
// notifications.
void report(const KyDbBlockElement* element, const wchar_t* what, KyDbObjectId block,
            KyDbObjectId space) {
  kyHostEvent(L"element " + element->objectId().handle().toString() + L" " + what + L" " +
              block.handle().toString() + L" " + space.handle().toString());
}

}  // namespace

// Like the six methods after it, this only passes its own name to report(). The text must match
// the method, since it is what tells a begun edit from an aborted or ended one; the element itself
// is not changed.
void KyDbBlockElement::editBegun(KyDbObjectId block, KyDbObjectId space) {
  report(this, L"editBegun", block, space);
}
void KyDbBlockElement::editBeginAborted(KyDbObjectId block, KyDbObjectId space) {
  report(this, L"editBeginAborted", block, space);
}
void KyDbBlockElement::editWillEnd(KyDbObjectId block, KyDbObjectId space) {
  report(this, L"editWillEnd", block, space);
}
void KyDbBlockElement::editEndAborted(KyDbObjectId block, KyDbObjectId space) {
  report(this, L"editEndAborted", block, space);
}
void KyDbBlockElement::saveWillStart(KyDbObjectId block, KyDbObjectId space) {
  report(this, L"saveWillStart", block, space);
}
void KyDbBlockElement::saveEnded(KyDbObjectId block, KyDbObjectId space) {
  report(this, L"saveEnded", block, space);
}
void KyDbBlockElement::saveAborted(KyDbObjectId block, KyDbObjectId space) {
  report(this, L"saveAborted", block, space);
}
