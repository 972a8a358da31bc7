/*
 * Lets the user pick entities or answer with the Show or Hide keyword, and tells whether an entity
 * can be toggled. The callback leaves a keyword in the module-wide kyAeConstructionKeyword;
 * selectObjects reads and empties that after each request, before it looks at the status.
 * Otherwise the picked entities are filtered, counted and kept in objects_, and the loop asks
 * again when nothing was found.
 */
#include "editor/prompt/KyAePmtBConstruction.h"

#include "ky/kydbdyn.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"

#include <optional>

#include "KyAeResIds.h"
#include "editor/frame/KyAeModule.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/util/KyAeHostGuards.h"
#include "editor/util/KyAeUtilElement.h"
#include "editor/util/KyAeUtilHost.h"

using namespace KyAeRes;

namespace {

// The host's keyword callback is put back on every path out of the selection, so that no
// later selection of any command calls into this module, or into freed code after an unload.
class KeywordCallbackScope {
 public:
  explicit KeywordCallbackScope(KyEdSSKeywordCallback fn) : previous_(kyedSSGetKeywordCallback()) {
    kyedSSSetKeywordCallback(fn);
  }
  ~KeywordCallbackScope() { kyedSSSetKeywordCallback(previous_); }
  KeywordCallbackScope(const KeywordCallbackScope&) = delete;
  KeywordCallbackScope& operator=(const KeywordCallbackScope&) = delete;

 private:
  KyEdSSKeywordCallback previous_;
};

bool setErrno(short value) {
  KyResBuf rb;
  rb.restype = KyRb::kShort;
  rb.resval.rint = value;
  return kyedSetVar(L"ERRNO", &rb) == KyRt::kNorm;
}

void printCount(unsigned id, int n) {
  KyAeResourceScope resources;
  CString text;
  text.Format(id, n);
  kyedPrompt(text);
}

}  // namespace

// Stores one fixed spelling, so "SHOW" and "show" both arrive as "Show". Another word leaves the
// stored keyword as it was.
KyResBuf* kyAeConstructionKeywordCallback(const wchar_t* keyword) {
  static const CString kShow(L"Show");
  static const CString kHide(L"Hide");
  if (keyword && kShow.CompareNoCase(keyword) == 0)
    kyAeConstructionKeyword() = kShow;
  else if (keyword && kHide.CompareNoCase(keyword) == 0)
    kyAeConstructionKeyword() = kHide;
  return kyutNewRb(KyRb::kEntityName);
}

int KyAePmtBConstruction::selectObjects(CString& keyword) {
  const CString prompt = kyAeLoadString(kStrConstructionSelect);
  const CString keywords = kyAeLoadString(kKwConstructionSelect);
  if (prompt.IsEmpty() || keywords.IsEmpty()) return KyRt::kError;
  const wchar_t* const prompts[2] = {prompt, prompt};
  // Emptied first, so a keyword or a cancel leaves no objects from an earlier run.
  objects_.setLogicalLength(0);
  kyedSSSetFirst(nullptr, nullptr);
  KyAeSelectionSet ss;
  for (;;) {
    ss.free();
    kyedSSSetFirst(nullptr, nullptr);
    int status = KyRt::kNorm;
    {
      KeywordCallbackScope callback(&kyAeConstructionKeywordCallback);
      kyedInitGet(1, keywords);
      // Set to 0 before each request, so that the value read afterwards does not come from an
      // earlier one.
      if (!setErrno(0)) return KyRt::kError;
      status = kyedSSGet(L"_:$:K", prompts, keywords, nullptr, ss.name);
    }
    CString& remembered = kyAeConstructionKeyword();
    if (!remembered.IsEmpty()) {
      keyword = remembered;
      // Taken once: a word left here would end the next selection before its status was looked at.
      remembered.Empty();
      return KyRt::kKeyword;
    }
    const std::optional<short> errnoValue = KyAeUtil::readVarAs<short>(L"ERRNO");
    if (!errnoValue) return KyRt::kError;
    if (status == KyRt::kError) {
      // ERRNO 0: the callback ended the selection without a keyword worth keeping.
      if (*errnoValue == 0) continue;
      return ss.held() ? KyRt::kError : KyRt::kNone;
    }
    if (status != KyRt::kNorm) return status;

    const int n = ss.length();
    int found = 0, locked = 0, duplicates = 0;
    KyDbObjectIdArray taken;
    for (int i = 0; i < n; ++i) {
      KyEName ename = {0, 0};
      KyDbObjectId id;
      if (kyedSSName(ss.name, i, ename) != KyRt::kNorm || kydbGetObjectId(id, ename) != Zelv::eOk)
        continue;
      KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
      // Block elements and objects that do not open are left out of all three counts.
      if (ent.openStatus() != Zelv::eOk || ent->isKindOf(KyDbBlockElementEntity::desc())) continue;
      ++found;
      // The lock is tested before repetition, so an entity falls under one heading only: 5 found
      // with 1 locked and 1 repeated leaves 3 taken.
      if (KyAeUtil::isOnLockedLayer(id))
        ++locked;
      else if (taken.contains(id))
        ++duplicates;
      else
        taken.append(id);
    }
    printCount(kStrConstructionFound, found);
    if (duplicates > 0) printCount(kStrConstructionDuplicates, duplicates);
    if (locked > 0) printCount(kStrConstructionLocked, locked);
    for (int i = 0; i < taken.length(); ++i) {
      KyDbObjectPointer<KyDbEntity> ent(taken[i], KyDb::kForRead);
      if (ent.openStatus() == Zelv::eOk) ent->highlight();
    }
    if (found == 0) continue;
    objects_.append(taken);
    for (int i = 0; i < taken.length(); ++i) {
      KyDbObjectPointer<KyDbEntity> ent(taken[i], KyDb::kForRead);
      if (ent.openStatus() == Zelv::eOk) ent->unhighlight();
    }
    return KyRt::kNorm;
  }
}

bool kyAeCanToggleConstruction(KyDbObjectId entityId, int mode) {
  {
    KyDbObjectPointer<KyDbEntity> ent(entityId, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk || ent->isKindOf(KyDbBlockElementEntity::desc()))
      return false;
  }
  // The entity is closed again by now, as the block above has ended. Conversion needs an entity
  // that is not yet construction and reverting one that is; another mode takes either.
  if (mode == kKyAeConstructionConvert) return !KyAeUtil::isConstruction(entityId);
  if (mode == kKyAeConstructionRevert) return KyAeUtil::isConstruction(entityId);
  return true;
}
