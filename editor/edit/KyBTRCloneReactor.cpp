/*
 * Carries a block's extension-dictionary entries to model space while the host deep-clones the
 * block, and takes the cloned entities out of their groups at the end. The reactor is registered
 * with the editor for its own lifetime, so it has to exist before the clone starts. In
 * beginDeepCloneXlation it passes the clone's id map to kyAeCopyExtensionDictionary, so the
 * dictionary copies are recorded in that same map, and a failure there goes into the clone's
 * status.
 */
#include "editor/edit/KyBTRCloneReactor.h"

#include "ky/kydbclone.h"
#include "ky/kydbdict.h"
#include "ky/kydbents.h"
#include "ky/kydbgroup.h"
#include "ky/kydbsymtb.h"

#include "editor/edit/KyAeEditHelpers.h"
#include "editor/util/KyAeUtilElement.h"

using namespace KyAeEdit;

namespace {

// The editor's own entries: the block's graph and network, its round-trip and record data
// and its draw order never reach model space as copies.
bool excludedKey(const wchar_t* key) {
  static const wchar_t* const kKeys[] = {L"ZELV_ENHANCEDBLOCK", L"ZELV_ASSOCNETWORK",
                                         L"KyDbDynamicBlockRoundTripPurgePreventer",
                                         L"KyDbBlockTableRecordData", L"ZELV_SORTENTS"};
  for (const wchar_t* k : kKeys)
    if (sameNoCase(key, k)) return true;
  return false;
}

}  // namespace

KyBTRCloneReactor::KyBTRCloneReactor(KyDbObjectId sourceBlockId, KyElementSetMgrImp* edit)
    : source_(sourceBlockId), edit_(edit) {
  if (KyEditor* ed = kyedEditor()) {
    ed->addReactor(this);
    // Remembered so that the destructor takes out only a reactor that was really added; without an
    // editor object neither happens.
    added_ = true;
  }
}

KyBTRCloneReactor::~KyBTRCloneReactor() {
  if (added_)
    if (KyEditor* ed = kyedEditor()) ed->removeReactor(this);
}

void KyBTRCloneReactor::beginDeepCloneXlation(KyDbIdMapping& idMap, Zelv::ErrorStatus* status) {
  // A clone that has already failed is left alone. copied_ then keeps its initial true, so
  // copied() has to be read together with the clone's own status.
  if (status && *status != Zelv::eOk) return;
  copied_ = kyAeCopyExtensionDictionary(source_, idMap) == Zelv::eOk;
  // A copy that could not be made fails the clone, which then erases what it made.
  if (!copied_ && status) *status = Zelv::eInvalidInput;
}

void KyBTRCloneReactor::endDeepClone(KyDbIdMapping& idMap) {
  for (const KyDbIdPair& pair : idMap.pairs()) {
    // A pair that is mapped but not cloned points to an object that is no copy, and its groups
    // must stay as they are.
    if (!pair.isCloned() || pair.value().isNull()) continue;
    KyRxClass* cls = pair.value().objectClass();
    if (!cls || !cls->isDerivedFrom(KyDbEntity::desc())) continue;
    KyDbEntity* ent = nullptr;
    Zelv::ErrorStatus es = kydbOpenKyDbEntity(ent, pair.value(), KyDb::kForWrite);
    // Copies keep the layer of their source, so one on a locked layer needs this second way to
    // open for write.
    if (es == Zelv::eOnLockedLayer) es = KyAeUtil::openForWriteOnLockedLayer(ent, pair.value());
    if (es != Zelv::eOk || !ent) continue;
    cleanItOfAllGroups(ent);
    ent->close();
  }
}

Zelv::ErrorStatus kyAeCopyExtensionDictionary(KyDbObjectId sourceBlockId, KyDbIdMapping& idMap) {
  KyDbDatabase* db = workingDb();
  if (!db) return Zelv::eNoDatabase;
  idMap.setDestDb(db);
  KyDbObjectId sourceDictId;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> src(sourceBlockId, KyDb::kForRead);
    if (src.openStatus() != Zelv::eOk) return src.openStatus();
    sourceDictId = src->extensionDictionary();
  }
  KyDbObjectPointer<KyDbDictionary> srcDict(sourceDictId, KyDb::kForRead);
  if (srcDict.openStatus() != Zelv::eOk) return Zelv::eOk;  // nothing to copy
  std::vector<std::pair<std::wstring, KyDbObjectId>> entries;
  // Filtered before model space is touched: a block that holds only the editor's own keys does not
  // cause a dictionary to be made there.
  for (const auto& e : srcDict->entries())
    if (!excludedKey(e.first.c_str())) entries.push_back(e);
  if (entries.empty()) return Zelv::eOk;
  KyDbObjectId msDictId;
  {
    KyDbObjectPointer<KyDbBlockTableRecord> ms(db->modelSpaceId(), KyDb::kForWrite);
    if (ms.openStatus() != Zelv::eOk) return ms.openStatus();
    if (const Zelv::ErrorStatus es = ms->createExtensionDictionary(); es != Zelv::eOk) return es;
    msDictId = ms->extensionDictionary();
  }
  KyDbObjectPointer<KyDbDictionary> msDict(msDictId, KyDb::kForWrite);
  if (msDict.openStatus() != Zelv::eOk) return msDict.openStatus();
  for (const auto& [key, id] : entries) {
    KyDbObjectPointer<KyDbObject> entry(id, KyDb::kForRead);
    if (entry.openStatus() != Zelv::eOk) continue;
    idMap.assign(KyDbIdPair(id, KyDbObjectId::kNull, false, false, true));
    KyDbObject* clone = nullptr;
    // An entry that cannot be opened is skipped, but a failed copy ends the loop, and its status
    // makes beginDeepCloneXlation fail the whole clone.
    if (const Zelv::ErrorStatus es = entry->deepClone(msDict, clone, idMap, false); es != Zelv::eOk)
      return es;
    entry.close();
    if (!clone) continue;
    KyDbObjectId set;
    const Zelv::ErrorStatus es = msDict->setAt(key.c_str(), clone, set);
    // Closed before the status is looked at, so that a refused setAt does not leave the copy open.
    clone->close();
    if (es != Zelv::eOk) return es;
  }
  return Zelv::eOk;
}
