// Documents and the document manager: one drawing database per document, document locks, the
// document-manager reactors and each document's input-point manager.
#pragma once

#include <string>
#include <vector>

#include "ky/kydb.h"
#include "ky/kyedinput.h"
#include "ky/kyge.h"
#include "ky/kyrx.h"
#include "ky/kywin.h"

class KyApDocument;

// Lock modes. A document's lock is a stack: nested locks push, unlocks pop.
namespace KyAp {
enum DocLockMode { kNone = 0, kAutoWrite = 1, kNotLocked = 2, kWrite = 4 };
}

// ---- Input-point manager -------------------------------------------------------------------

// Notified by the command line around its requests; jigs fire the drag notifications.
class KY_HOST_API KyEdInputContextReactor : public KyRxObject {
 public:
  virtual void beginGetPoint(const wchar_t* prompt) {}
  virtual void endGetPoint(int status, const KyGePoint3d& point) {}
  virtual void beginSSGet(const wchar_t* prompt) {}
  virtual void endSSGet(int status) {}
  virtual void beginDragSequence(const wchar_t* prompt) {}
  virtual void endDragSequence(int status, const KyGePoint3d& pickPoint) {}
};

// What a point monitor is told about the cursor.
struct KyEdInputPoint {
  KyApDocument* document = nullptr;
  KyGePoint3d rawPoint;
  KyGePoint3d computedPoint;
  bool pointComputed = false;
  KyDbObjectIdArray pickedEntities;
};

// What a monitor may add to the cursor's feedback.
struct KyEdInputPointMonitorResult {
  std::wstring additionalTooltipString;
  bool appendToTooltipStr = false;
};

class KY_HOST_API KyEdInputPointMonitor : public KyRxObject {
 public:
  virtual Zelv::ErrorStatus monitorInputPoint(const KyEdInputPoint& input,
                                              KyEdInputPointMonitorResult& output) {
    return Zelv::eOk;
  }
};

// Narrows a pick to what a module accepts for the classes it handles.
class KY_HOST_API KyEdSubSelectFilter : public KyRxObject {
 public:
  virtual Zelv::ErrorStatus addHandledClasses(KyArray<KyRxClass*>& classes) { return Zelv::eOk; }
  virtual bool acceptsPick(const KyGePoint3d& pickPoint, const KyGeVector3d& viewDirection,
                           const KyDbObjectId& entity) {
    return false;
  }
};

// Per document. The lists hold what modules add; the host does not own the objects. Removal is
// allowed from inside a notification: the fire functions iterate a snapshot and skip removed
// entries.
class KY_HOST_API KyEdInputPointManager {
 public:
  Zelv::ErrorStatus addPointMonitor(KyEdInputPointMonitor* m);     // eDuplicateKey when present
  Zelv::ErrorStatus removePointMonitor(KyEdInputPointMonitor* m);  // eKeyNotFound when absent
  Zelv::ErrorStatus addInputContextReactor(KyEdInputContextReactor* r);
  Zelv::ErrorStatus removeInputContextReactor(KyEdInputContextReactor* r);
  Zelv::ErrorStatus addSubSelectFilter(KyEdSubSelectFilter* f);
  Zelv::ErrorStatus removeSubSelectFilter(KyEdSubSelectFilter* f);

  const std::vector<KyEdInputPointMonitor*>& pointMonitors() const { return monitors_; }
  const std::vector<KyEdInputContextReactor*>& inputContextReactors() const { return reactors_; }
  const std::vector<KyEdSubSelectFilter*>& subSelectFilters() const { return filters_; }

 private:
  std::vector<KyEdInputPointMonitor*> monitors_;
  std::vector<KyEdInputContextReactor*> reactors_;
  std::vector<KyEdSubSelectFilter*> filters_;
};

// Flags of a document's block-edit mode word.
namespace KyEdBlockEditMode {
constexpr int kCloseAfterEdit = 2;  // the drawing was opened for the edit: closing it ends it
constexpr int kModified = 4;        // the edited block was modified; only the module clears it
}  // namespace KyEdBlockEditMode

// ---- Documents -------------------------------------------------------------------------------

// A drawing open in the host: its database (owned), its command line, lock, block-edit mode word,
// owner data and view. Made and destroyed only by the document manager.
class KY_HOST_API KyApDocument : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyApDocument);

 public:
  KyDbDatabase* database() const;
  const wchar_t* fileName() const;  // the path it was opened from or saved to; the title if none
  const wchar_t* docTitle() const;
  int lockMode() const;      // the mode on top of the lock stack, 0 when unlocked
  int myLockMode() const;    // the same: one execution context in the stand-in
  bool isQuiescent() const;  // no command runs on it
  KyEdInputPointManager* inputPointManager();

  // Flags of kyedGetBlockEditMode (KyEdBlockEditMode).
  int blockEditMode() const;
  void setBlockEditMode(int mode);
  void* ownerControlData() const;
  // The window configuration flag behind BLOCKEDITOR.
  bool windowConfiguration() const;

  // The document's view: what kyedGetCurVportPixelToDisplay measures.
  struct View {
    KyGePoint3d centre;
    double height = 10.0;   // drawing units shown from bottom to top
    int pixelsHigh = 1000;  // of the stand-in's fixed window
    int pixelsWide = 1500;
    // Where the view looks from and how it is turned (kyedview.h); centre is in display
    // coordinates of that view.
    KyGePoint3d target;
    KyGeVector3d direction{0, 0, 1};
    double twist = 0;
  };
  const View& view() const;

  struct Impl;
  Impl* impl() const { return impl_; }

 private:
  KyApDocument();
  ~KyApDocument() override;
  Impl* impl_;
  friend class KyApDocManager;
};

// Notifications of the document manager. Every call iterates a snapshot of the reactors, skips
// reactors removed meanwhile and counts as a host call into module code (a module unloaded
// meanwhile is unmapped only once the call returned).
class KY_HOST_API KyApDocManagerReactor : public KyRxObject {
 public:
  virtual void documentCreateStarted(KyApDocument* doc) {}
  virtual void documentCreated(KyApDocument* doc) {}
  virtual void documentToBeDestroyed(KyApDocument* doc) {}
  virtual void documentDestroyed(const wchar_t* fileName) {}
  virtual void documentToBeActivated(KyApDocument* doc) {}
  virtual void documentToBeDeactivated(KyApDocument* doc) {}
  virtual void documentActivated(KyApDocument* doc) {}
  virtual void documentBecameCurrent(KyApDocument* doc) {}
  virtual void documentLockModeWillChange(KyApDocument* doc, int myCurrentMode, int myNewMode,
                                          int currentMode, const wchar_t* globalCmdName) {}
  // veto() here refuses a lock that is being taken: it is undone and the command does not run.
  virtual void documentLockModeChanged(KyApDocument* doc, int myPreviousMode, int myCurrentMode,
                                       int currentMode, const wchar_t* globalCmdName) {}
  virtual void documentLockModeChangeVetoed(KyApDocument* doc, const wchar_t* globalCmdName) {}

 protected:
  void veto();
};

class KY_HOST_API KyApDocManager : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyApDocManager);

 public:
  KyApDocManager();
  ~KyApDocManager() override;

  KyApDocument* curDocument() const;
  KyApDocument* mdiActiveDocument() const;  // the same document: one window is active
  KyApDocument* document(const KyDbDatabase* db) const;
  std::vector<KyApDocument*> documents() const;  // in creation order
  int documentCount() const;

  // Pushes a lock with the lock-mode notifications. Answers eLockViolation (nothing locked) when
  // a reactor vetoes in documentLockModeChanged, eInvalidInput for an unknown document.
  Zelv::ErrorStatus lockDocument(KyApDocument* doc, int mode = KyAp::kWrite,
                                 const wchar_t* globalCmdName = nullptr,
                                 const wchar_t* localCmdName = nullptr, bool prompt = true);
  // Pops the lock on top; eNotApplicable when the document is not locked.
  Zelv::ErrorStatus unlockDocument(KyApDocument* doc);

  // Queues a string on the document's command line; it runs when that document next reads
  // input. Strings queued this way run at command version 2, as a user's click would.
  Zelv::ErrorStatus sendStringToExecute(KyApDocument* doc, const wchar_t* str, bool activate = true,
                                        bool wrapUpInactiveDoc = false, bool echoString = true);
  // Makes the document current and active; the working database follows.
  Zelv::ErrorStatus activateDocument(KyApDocument* doc);
  Zelv::ErrorStatus setCurDocument(KyApDocument* doc) { return activateDocument(doc); }
  // Closes without saving. Re-entrant: a reactor may close another document from inside
  // documentToBeDestroyed. Closing the current document activates the next one in creation
  // order (wrapping round).
  Zelv::ErrorStatus closeDocument(KyApDocument* doc);
  // A new drawing with the default contents; "DrawingN" when no name is given. Under SDI the
  // document that exists is closed first.
  KyApDocument* newDocument(const wchar_t* name = nullptr, void* ownerData = nullptr);
  // Reads a drawing file. A refused file prints its error on the command line and makes no
  // document; null then.
  KyApDocument* openDocument(const wchar_t* path, void* ownerData = nullptr,
                             std::wstring* errorText = nullptr);

  // Over the host's one resource-handle stack (kywin.h).
  Zelv::ErrorStatus pushResourceHandle(HINSTANCE h);
  Zelv::ErrorStatus popResourceHandle();  // eNotApplicable (and a diagnostic) when empty

  void addReactor(KyApDocManagerReactor* r);
  void removeReactor(KyApDocManagerReactor* r);
  const std::vector<KyApDocManagerReactor*>& reactors() const;

  struct Impl;
  Impl* impl() const { return impl_; }

 private:
  Impl* impl_;
};

KY_HOST_API KyApDocManager* kyDocManagerPtr();
#define kyDocManager (kyDocManagerPtr())

KY_HOST_API void* kyedOwnerControlDocData(KyApDocument* doc);
// = sendStringToExecute(doc, str, false, false, false)
KY_HOST_API int kyedSendCommandToExecute(KyApDocument* doc, const wchar_t* str);
// BLOCKEDITOR reads 1 while the current document's window configuration flag is on.
KY_HOST_API void kyedSetWindowConfiguration(KyApDocument* doc, bool on);
KY_HOST_API bool kyedGetWindowConfiguration(const KyApDocument* doc);

// Locks the document of a database (or a document) for the scope.
class KY_HOST_API KyAxDocLock {
 public:
  explicit KyAxDocLock(KyDbObjectId objectInDb, int mode = KyAp::kWrite);
  explicit KyAxDocLock(KyApDocument* doc, int mode = KyAp::kWrite);
  ~KyAxDocLock();
  KyAxDocLock(const KyAxDocLock&) = delete;
  KyAxDocLock& operator=(const KyAxDocLock&) = delete;
  int lockStatus() const { return status_; }  // 0 while locked

 private:
  void lock(KyApDocument* doc, int mode);
  KyApDocument* doc_ = nullptr;
  int status_ = Zelv::eNoDatabase;
};
