// The host's internal services, database globals and dynamic-input manager. Their operations
// are the host's own; each call is written to the event log so that tests see it was made.
#include "ed/edstate.h"
#include "ed/frame.h"
#include "ky/kydbclone.h"
#include "ky/kyedsvc.h"
#include "ky/kyedview.h"
#include "kyhost/kyedsvcctl.h"
#include "kyhost/kyhost.h"

namespace {

// init allocates these three together and term frees them together, so a pointer the accessors
// below hand out is dead once term has run.
struct Services {
  KyEdDatabaseGlobals globals;
  KyEdInternalServices services;
  KyEdInternalServicesRecord record;
};
Services* gServices = nullptr;

void init() {
  gServices = new Services;
}

void term() {
  delete gServices;
  gServices = nullptr;
}

const KyHostSubsystemRegistrar gRegistrar({"ed.services", 42, &init, nullptr, nullptr, nullptr,
                                           &term});

}  // namespace

KyEdDatabaseGlobals* kyedDatabaseGlobals() {
  return gServices ? &gServices->globals : nullptr;
}

const KyApDocument::View* KyEdDatabaseGlobals::currentViewport() const {
  return kyedCurrentViewport();
}

// 0 means that there is no current document; otherwise the number comes from that document's
// frame.
int KyEdDatabaseGlobals::currentViewportContext() const {
  KyApDocument* doc = kyedCurrentDocument();
  return doc ? kyedFrameCvport(doc) : 0;
}

// The argument is only tested for null and selects nothing: two different non-null services get
// the same object.
KyEdInternalServices* kyedInternalServices(const KyDbHostApplicationServices* services) {
  return services && gServices ? &gServices->services : nullptr;
}

// The counts go into gServices, not into this object, so the call is valid only between init and
// term.
void KyEdInternalServices::afterModelSpaceSwap() {
  ++gServices->record.afterSwapCalls;
  kyHostEvent(L"internalServices afterModelSpaceSwap");
}

// The call count adds up, while the size is overwritten by each call; the mapping itself is not
// kept.
void KyEdInternalServices::takeIdMap(const KyDbIdMapping& idMap) {
  ++gServices->record.idMapCalls;
  gServices->record.lastIdMapSize = idMap.size();
  kyHostEvent(L"internalServices idMap " + std::to_wstring(idMap.size()));
}

const KyApDocument::View* KyEdInternalServices::currentViewport() const {
  return kyedCurrentViewport();
}

// True means that a current frame was found, even if its flag was already clear. Without a frame
// nothing is logged.
bool KyEdInternalServices::clearCurrentViewportField() {
  KyEdDocFrame* f = kyedCurrentFrame();
  if (!f) return false;
  f->pendingUpdate = false;
  kyHostEvent(L"internalServices clearViewportField");
  return true;
}

bool KyEdInternalServices::regenAll() {
  KyApDocument* doc = kyedCurrentDocument();
  KyEdDatabaseGlobals* g = kyedDatabaseGlobals();
  if (!doc || !g) return false;
  // The old value is saved and put back, not simply set on, so a flag that was off before the call
  // stays off after it.
  const bool was = g->displayFlag();
  g->setDisplayFlag(false);
  ++gServices->record.regenCalls;
  // The event is written before the flag is restored, so the log shows its state during the
  // regeneration.
  kyHostEvent(std::wstring(L"internalServices regenAll ") + doc->docTitle() + L" displayFlag " +
              (g->displayFlag() ? L"on" : L"off"));
  g->setDisplayFlag(was);
  return true;
}

// The empty static record gives the reference something to point to while no services exist.
const KyEdInternalServicesRecord& kyedHostInternalServicesRecord() {
  static const KyEdInternalServicesRecord none;
  return gServices ? gServices->record : none;
}

bool kyedHostViewportPendingUpdate(const KyApDocument* doc) {
  KyEdDocFrame* f = kyedDocFrame(doc);
  return f && f->pendingUpdate;
}

void CKyDynInput::contextSwitched(int context) {
  last_ = context;
  ++switches_;
  kyHostEvent(L"dynInput contextSwitched " + std::to_wstring(context));
}

struct KyEdDynInputAccess {
  static KyEdDynInputRecord record(const CKyDynInput& m) { return {m.last_, m.switches_}; }
};

// A null manager gives a default record, so the result of kyedGetCurDynInputManager can be passed
// in unchecked.
KyEdDynInputRecord kyedHostDynInputRecord(const CKyDynInput* manager) {
  return manager ? KyEdDynInputAccess::record(*manager) : KyEdDynInputRecord{};
}

// The manager is a member of the document's frame, so the pointer changes with the current
// document and must not outlive the frame.
CKyDynInput* kyedGetCurDynInputManager() {
  KyEdDocFrame* f = kyedCurrentFrame();
  return f ? &f->dynInput : nullptr;
}
