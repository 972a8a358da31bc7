/*
 * Tells registered listeners that a block edit or save is about to start, has ended or was
 * aborted. Guards drive it: a constructor announces the event through the manager and a destructor
 * reports an outcome still open, so a scope left early counts as aborted. The manager turns the
 * event's kind into one listener call and runs it over a list that may change meanwhile. One of
 * the listener classes passes events on to the elements of the current block edit.
 */
#include "editor/events/KyAeEditReactor.h"

#include "ky/kydbdyn.h"

#include "editor/state/KyAeDocStateMgr.h"
#include "editor/frame/KyAeModule.h"
#include "editor/util/KyAeUtil.h"

namespace {

KyDbObjectId workingSpaceId() {
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  return db ? db->currentSpaceId() : KyDbObjectId::kNull;
}

// The edit state of the current document, when it edits a block.
KyElementSetMgrImp* currentEditState() {
  KyAeDocState* state = KyAeDocStateMgr::docState(kyAeCurrentDocument());
  return state ? state->elementSetMgr() : nullptr;
}

}  // namespace

KyAeEnvironment* kyAeCurrentEnvironment() {
  KyApDocument* doc = kyAeCurrentDocument();
  if (!doc || !kyAeDocStateMgr()) return nullptr;
  KyAeDocState* state = KyAeDocStateMgr::docState(doc);
  return state ? state->environment() : nullptr;
}

// Without an edit state in the current document, blockId keeps its default value.
KyAeEditEvent::KyAeEditEvent(int k) : spaceId(workingSpaceId()), kind(k) {
  if (KyElementSetMgrImp* edit = currentEditState()) blockId = edit->blockId();
}

void KyAeEditEvent::finish() const {
  KyAeEditReactorMgr* mgr = kyAeEditReactorMgr();
  if (!mgr) return;
  if (aborted)
    mgr->fireAborted(*this);
  else
    mgr->fireEnded(*this);
}

KyAeEditEventGuard::KyAeEditEventGuard(KyDbObjectId block, KyDbObjectId space, int kind)
    : event_(block, space, kind) {
  // The event starts out as aborted, so unless ended() is called the destructor reports an abort.
  if (KyAeEditReactorMgr* mgr = kyAeEditReactorMgr()) mgr->fireWill(event_);
}

KyAeEditEventGuard::~KyAeEditEventGuard() {
  if (!finished_) event_.finish();
}

void KyAeEditEventGuard::ended() {
  if (finished_) return;
  // Set before the listeners are called, so an exception from one of them does not make the
  // destructor report a second outcome.
  finished_ = true;
  event_.aborted = false;
  event_.finish();
}

bool KyAeEditReactorMgr::addReactor(KyAeEditReactor* r) {
  // Null is refused because a null slot in the list stands for a listener removed during firing.
  if (!r || reactors_.contains(r)) return false;
  reactors_.append(r);
  return true;
}

bool KyAeEditReactorMgr::removeReactor(KyAeEditReactor* r) {
  const int i = r ? reactors_.find(r) : -1;
  if (i < 0) return false;
  // Closing the gap at once would shift the list under the running loop: with A, B, C and B
  // removing itself at index 1, C would move to index 1 and the loop would go on at 2 and miss it.
  if (firingDepth_ > 0) {
    reactors_[i] = nullptr;
    holes_ = true;
  } else {
    reactors_.removeAt(i);
  }
  return true;
}

// Returns a copy without the null slots, so it can also be used while an event is being fired.
KyArray<KyAeEditReactor*> KyAeEditReactorMgr::reactors() const {
  KyArray<KyAeEditReactor*> live(0, 8);
  for (int i = 0; i < reactors_.length(); ++i)
    if (reactors_[i]) live.append(reactors_[i]);
  return live;
}

template <class Fn>
void KyAeEditReactorMgr::fire(Fn&& fn) {
  // Read once, so the listeners of one firing are all given the same environment.
  KyAeEnvironment* env = kyAeCurrentEnvironment();
  ++firingDepth_;
  // The count is read again before each call: a listener added meanwhile hears the event too.
  for (int i = 0; i < reactors_.length(); ++i)
    if (KyAeEditReactor* r = reactors_[i]) fn(r, env);
  // A listener may cause another event from inside its call. The inner firing brings the depth
  // from 2 to 1 and leaves the slots alone, because the outer loop still counts on its indexes.
  if (--firingDepth_ == 0 && holes_) {
    // The loop repeats the removal until no null entry is found, as several listeners may have
    // gone in one firing.
    while (reactors_.remove(nullptr)) {
    }
    holes_ = false;
  }
}

void KyAeEditReactorMgr::fireWill(const KyAeEditEvent& e) {
  switch (e.kind) {
    case KyAeEditEvent::kBeginEdit:
      fire([&](KyAeEditReactor* r, KyAeEnvironment* env) {
        r->editWillBegin(e.blockId, e.spaceId, env);
      });
      break;
    case KyAeEditEvent::kEndEdit:
      fire([&](KyAeEditReactor* r, KyAeEnvironment* env) {
        r->editWillEnd(e.blockId, e.spaceId, env);
      });
      break;
    case KyAeEditEvent::kSave:
      // The answer is dropped here. A save that has to respect a refusal goes through
      // KyAeSaveEventGuard, which keeps it.
      askSaveWillStart(e.blockId, e.spaceId);
      break;
    default:
      break;
  }
}

void KyAeEditReactorMgr::fireEnded(const KyAeEditEvent& e) {
  switch (e.kind) {
    case KyAeEditEvent::kBeginEdit:
      fire([&](KyAeEditReactor* r, KyAeEnvironment* env) {
        r->editBegun(e.blockId, e.spaceId, env);
      });
      break;
    case KyAeEditEvent::kEndEdit:
      fire([&](KyAeEditReactor* r, KyAeEnvironment* env) {
        r->editEnded(e.blockId, e.spaceId, env);
      });
      break;
    case KyAeEditEvent::kSave:
      fireSaveEnded(e.blockId, e.spaceId);
      break;
    default:
      break;
  }
}

void KyAeEditReactorMgr::fireAborted(const KyAeEditEvent& e) {
  switch (e.kind) {
    case KyAeEditEvent::kBeginEdit:
      fire([&](KyAeEditReactor* r, KyAeEnvironment* env) {
        r->editBeginAborted(e.blockId, e.spaceId, env);
      });
      break;
    case KyAeEditEvent::kEndEdit:
      fire([&](KyAeEditReactor* r, KyAeEnvironment* env) {
        r->editEndAborted(e.blockId, e.spaceId, env);
      });
      break;
    case KyAeEditEvent::kSave:
      fireSaveAborted(e.blockId, e.spaceId);
      break;
    default:
      break;
  }
}

bool KyAeEditReactorMgr::askSaveWillStart(KyDbObjectId block, KyDbObjectId space) {
  bool agreed = true;
  fire([&](KyAeEditReactor* r, KyAeEnvironment* env) {
    // The refusal is noted in a flag and not returned, so the loop goes on to the remaining
    // listeners.
    if (!r->saveWillStart(block, space, env)) agreed = false;
  });
  if (agreed) return true;
  if (!kydbHostApplicationServices()->workingDatabase()) return false;
  // The abort names the space that is current now, read afresh, and not the one passed in.
  fireSaveAborted(block, workingSpaceId());
  return false;
}

void KyAeEditReactorMgr::fireSaveEnded(KyDbObjectId block, KyDbObjectId space) {
  fire([&](KyAeEditReactor* r, KyAeEnvironment* env) { r->saveEnded(block, space, env); });
}

void KyAeEditReactorMgr::fireSaveAborted(KyDbObjectId block, KyDbObjectId space) {
  fire([&](KyAeEditReactor* r, KyAeEnvironment* env) { r->saveAborted(block, space, env); });
}

KyAeSaveEventGuard::KyAeSaveEventGuard() : event_(KyAeEditEvent::kSave) {
  KyAeEditReactorMgr* mgr = kyAeEditReactorMgr();
  // Without a manager there is no listener to refuse, so the save counts as agreed.
  agreed_ = !mgr || mgr->askSaveWillStart(event_.blockId, event_.spaceId);
  // A refused save has been told saveAborted already and ends normally.
  if (!agreed_) event_.aborted = false;
}

KyAeSaveEventGuard::~KyAeSaveEventGuard() {
  KyAeEditReactorMgr* mgr = kyAeEditReactorMgr();
  if (!mgr) return;
  // The flag is still true here only if the save was agreed to and succeeded() was not called;
  // such a save gets both notifications, the abort first.
  if (event_.aborted) mgr->fireAborted(event_);
  mgr->fireSaveEnded(event_.blockId, event_.spaceId);
}

// Every element of the edit hears the code as it is; the action bars and the visibility states
// keep no state of their own in this module to prepare before it. Before the edit ends and
// before a save the edit state arranges its action icons first.
void KyAeElemEditReactor::forward(Code code, KyDbObjectId block, KyDbObjectId space) {
  KyApDocument* doc = kyAeCurrentDocument();
  KyAeDocState* state = KyAeDocStateMgr::docState(doc);
  KyElementSetMgrImp* edit = state ? state->elementSetMgr() : nullptr;
  if (!edit || edit->blockName().isEmpty()) return;
  // This must come before the ids are gathered, because it can erase actions, which would
  // otherwise still be in the list.
  if (code == kEditWillEnd || code == kSaveWillStart) edit->arrangeActionIcons();
  KyDbBlockElementEntityMgr* mgr = kydbGetBlockElementEntityMgr(doc->database());
  KyDbObjectIdArray elementIds, entityIds;
  if (!mgr || mgr->getAll(elementIds, entityIds) != Zelv::eOk) return;
  // The two arrays are read in step, entry i of one belonging to entry i of the other; the shorter
  // one sets the end.
  for (int i = 0; i < entityIds.length() && i < elementIds.length(); ++i) {
    if (!entityIds[i].isValid()) continue;
    {
      // The entity is opened only to find out whether it can be; an element whose entity does not
      // open is passed over. The scope closes it again before the element is notified, so the
      // element's handler does not find it held open from here.
      KyDbObjectPointer<KyDbBlockElementEntity> entity(entityIds[i], KyDb::kForRead);
      if (entity.openStatus() != Zelv::eOk) continue;
    }
    KyDbObjectPointer<KyDbBlockElement> element(elementIds[i], KyDb::kForRead);
    // An element that does not open is skipped, and the rest still hear the event.
    if (element.openStatus() != Zelv::eOk) continue;
    switch (code) {
      case kEditBegun:
        element->editBegun(block, space);
        break;
      case kEditBeginAborted:
        element->editBeginAborted(block, space);
        break;
      case kEditWillEnd:
        element->editWillEnd(block, space);
        break;
      case kEditEndAborted:
        element->editEndAborted(block, space);
        break;
      case kSaveWillStart:
        element->saveWillStart(block, space);
        break;
      case kSaveEnded:
        element->saveEnded(block, space);
        break;
      case kSaveAborted:
        element->saveAborted(block, space);
        break;
    }
  }
}

KY_EXPORT bool addAeAeEditReactor(KyAeEditReactor* r) {
  // Without a manager the answer is false and nothing is registered, so a caller has to check it.
  KyAeEditReactorMgr* mgr = kyAeEditReactorMgr();
  return mgr && mgr->addReactor(r);
}

KY_EXPORT bool removeAeAeEditReactor(KyAeEditReactor* r) {
  KyAeEditReactorMgr* mgr = kyAeEditReactorMgr();
  return mgr && mgr->removeReactor(r);
}
