#include "editor/prompt/KyAePmtBConstruction.h"

#include "ky/kydbdyn.h"
#include "ky/kyed.h"
#include "ky/kyedinput.h"

#include "editor/util/KyAeUtilElement.h"
#include "editor/frame/KyAeModule.h"
#include "KyAeResIds.h"
#include "editor/frame/KyAeResourceScope.h"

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

class SelectionSet {
 public:
  SelectionSet() = default;
  ~SelectionSet() { free(); }
  SelectionSet(const SelectionSet&) = delete;
  SelectionSet& operator=(const SelectionSet&) = delete;
  void free() {
    if (name[0] || name[1]) kyedSSFree(name);
    name[0] = name[1] = 0;
  }
  KyEName name = {0, 0};
};

bool setErrno(short value) {
  KyResBuf rb;
  rb.restype = KyRb::kShort;
  rb.resval.rint = value;
  return kyedSetVar(L"ERRNO", &rb) == KyRt::kNorm;
}

bool readErrno(short& value) {
  KyResBuf rb;
  if (kyedGetVar(L"ERRNO", &rb) != KyRt::kNorm || rb.restype != KyRb::kShort) return false;
  value = rb.resval.rint;
  return true;
}

void printCount(unsigned id, int n) {
  KyAeResourceScope resources;
  CString text;
  text.Format(id, n);
  kyedPrompt(text);
}

}  // namespace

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
  objects_.setLogicalLength(0);
  kyedSSSetFirst(nullptr, nullptr);
  SelectionSet ss;
  for (;;) {
    ss.free();
    kyedSSSetFirst(nullptr, nullptr);
    int status = KyRt::kNorm;
    {
      KeywordCallbackScope callback(&kyAeConstructionKeywordCallback);
      kyedInitGet(1, keywords);
      if (!setErrno(0)) return KyRt::kError;
      status = kyedSSGet(L"_:$:K", prompts, keywords, nullptr, ss.name);
    }
    CString& remembered = kyAeConstructionKeyword();
    if (!remembered.IsEmpty()) {
      keyword = remembered;
      remembered.Empty();
      return KyRt::kKeyword;
    }
    short errnoValue = 0;
    if (!readErrno(errnoValue)) return KyRt::kError;
    if (status == KyRt::kError) {
      // ERRNO 0: the callback ended the selection without a keyword worth keeping.
      if (errnoValue == 0) continue;
      return (ss.name[0] || ss.name[1]) ? KyRt::kError : KyRt::kNone;
    }
    if (status != KyRt::kNorm) return status;

    int n = 0;
    kyedSSLength(ss.name, &n);
    int found = 0, locked = 0, duplicates = 0;
    KyDbObjectIdArray taken;
    for (int i = 0; i < n; ++i) {
      KyEName ename = {0, 0};
      KyDbObjectId id;
      if (kyedSSName(ss.name, i, ename) != KyRt::kNorm || kydbGetObjectId(id, ename) != Zelv::eOk)
        continue;
      KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
      if (ent.openStatus() != Zelv::eOk || ent->isKindOf(KyDbBlockElementEntity::desc())) continue;
      ++found;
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
  if (mode == 1) return !KyAeUtil::isConstruction(entityId);
  if (mode == 2) return KyAeUtil::isConstruction(entityId);
  return true;
}
