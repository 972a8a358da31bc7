/*
 * Asks for objects on the command line and sorts what was picked into a list to use and a list set
 * aside. The select methods print the prompt and, when repeating, ask until something usable is
 * picked; getObjectSelection makes one selection and filters it by id, by class and by attribute
 * definition. Picked ids are appended to the caller's list, which is not emptied here.
 */
#include "editor/prompt/KyAeCmdPrompt.h"

#include "ky/kydbents.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"

#include "KyAeResIds.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/prompt/KyAePromptInput.h"
#include "editor/util/KyAeHostGuards.h"

using namespace KyAeRes;

namespace {

// The class is taken from the id, so no object is opened for the test, and a class derived from a
// listed one counts too. Null entries in the class list are passed over.
bool isSetAside(KyDbObjectId id, const KyDbObjectIdArray& exclusions,
                const KyArray<KyRxClass*>* classes) {
  if (exclusions.contains(id)) return true;
  if (!classes) return false;
  const KyRxClass* cls = id.objectClass();
  for (int c = 0; cls && c < classes->length(); ++c)
    if ((*classes)[c] && cls->isDerivedFrom((*classes)[c])) return true;
  return false;
}

}  // namespace

bool KyAeCmdPrompt::reportExcludedObjects(const KyDbObjectIdArray&) {
  return false;
}

int KyAeCmdPrompt::selectObjects(KyDbObjectIdArray& ids, unsigned promptId) {
  return selectObjectsExcluding(ids, KyDbObjectIdArray(), nullptr, promptId, true);
}

int KyAeCmdPrompt::selectObjectsExcluding(KyDbObjectIdArray& ids,
                                          const KyDbObjectIdArray& exclusions,
                                          const KyArray<KyRxClass*>* setAsideClasses,
                                          unsigned promptId, bool repeat) {
  CString prompt;
  if (kyAeInitPrompt(prompt, promptId ? promptId : kStrSelectObjects, 0, nullptr, false) !=
      KyRt::kNorm)
    return KyRt::kError;
  kyedPrompt(prompt);
  if (!repeat) return getObjectSelection(ids, exclusions, setAsideClasses, false);
  // A pick that was wholly set aside gives kNorm but leaves an empty list empty, and the selection
  // is then asked for again.
  for (;;) {
    const int status = getObjectSelection(ids, exclusions, setAsideClasses, true);
    if (status == KyRt::kNorm && ids.length() > 0) return status;
    // Only an answer the user gave is worth asking again after.
    if (status == KyRt::kCancel || status == KyRt::kFail || status == KyRt::kError) return status;
  }
}

int KyAeCmdPrompt::getObjectSelection(KyDbObjectIdArray& ids, const KyDbObjectIdArray& exclusions,
                                      const KyArray<KyRxClass*>* setAsideClasses, bool repeat) {
  kyedSSSetFirst(nullptr, nullptr);
  KyAeSelectionSet ss;
  int status = KyRt::kNorm;
  for (;;) {
    // Each round first releases the set of the one before, as the name is about to be filled anew.
    ss.free();
    status = kyedSSGet(L"_:L:C", nullptr, nullptr, nullptr, ss.name);
    if (status == KyRt::kNorm || status == KyRt::kCancel || status == KyRt::kFail) break;
    // What the set holds is a selection even when the request ended in error; only an empty
    // one is worth asking again for, and only when the caller repeats.
    if (status == KyRt::kError && (ss.length() > 0 || !repeat)) {
      status = KyRt::kNorm;
      break;
    }
  }
  if (status != KyRt::kNorm) return status;
  KyDbObjectIdArray excluded;
  const int n = ss.length();
  for (int i = 0; i < n; ++i) {
    KyEName ename = {0, 0};
    KyDbObjectId id;
    if (kyedSSName(ss.name, i, ename) != KyRt::kNorm || kydbGetObjectId(id, ename) != Zelv::eOk)
      continue;
    // With 5 objects picked and 2 of them set aside, ids grows by 3 and excluded holds 2.
    if (isSetAside(id, exclusions, setAsideClasses))
      excluded.append(id);
    else
      ids.append(id);
  }
  ss.free();
  // A list only partly filtered must not pass as a good selection.
  if (kyAeDropUnlockedAttributeDefinitions(ids) != Zelv::eOk) return KyRt::kError;
  if (excluded.length() > 0) reportExcludedObjects(excluded);
  return status;
}

Zelv::ErrorStatus kyAeDropUnlockedAttributeDefinitions(KyDbObjectIdArray& ids) {
  int dropped = 0;
  // Going backwards keeps the indexes still to be visited valid when an entry is removed.
  for (int i = ids.length() - 1; i >= 0; --i) {
    KyDbObjectPointer<KyDbObject> obj(ids[i], KyDb::kForRead);
    if (obj.openStatus() != Zelv::eOk) return obj.openStatus();
    const auto* def = KyDbAttributeDefinition::cast(obj.object());
    // def points into the open object, so its flags are read before the close.
    const bool drop = def && !def->isConstant() && !def->lockPositionInBlock();
    obj.close();
    if (drop) {
      ids.removeAt(i);
      ++dropped;
    }
  }
  if (dropped > 0) {
    KyAeResourceScope resources;
    CString text;
    if (dropped == 1)
      text.LoadString(kStrDroppedAttDef);
    else
      text.Format(kStrDroppedAttDefs, dropped);
    kyedPrompt(text);
  }
  return Zelv::eOk;
}
