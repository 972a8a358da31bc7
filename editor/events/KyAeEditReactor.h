// The edit listener interface open to other modules, the module's one list of listeners and the
// records with which an operation announces a block edit's begin, end or save.
#pragma once

#include "ky/kydb.h"
#include "ky/kyrx.h"
#include "ky/kytypes.h"

class KyAeEnvironment;

// Every notification carries the edited block, the current space of the working database and
// the current document's environment (null without an editor record). The order of the
// virtual operations is the interface other modules build against.
class __attribute__((visibility("default"))) KyAeEditReactor : public KyRxObject {
 public:
  ~KyAeEditReactor() override = default;
  virtual void editWillBegin(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) {}
  virtual void editBegun(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) {}
  virtual void editBeginAborted(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) {}
  virtual void editWillEnd(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) {}
  virtual void editEnded(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) {}
  virtual void editEndAborted(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) {}
  // A listener that has no opinion lets the save go ahead: refusing is a decision.
  virtual bool saveWillStart(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) { return true; }
  virtual void saveEnded(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) {}
  virtual void saveAborted(KyDbObjectId, KyDbObjectId, KyAeEnvironment*) {}
};

// The event an announcing operation keeps on its stack for the length of one event.
struct KyAeEditEvent {
  enum Kind { kBeginEdit = 0, kEndEdit = 1, kSave = 2 };
  // Block id from the current document's edit state, space id from the working database.
  explicit KyAeEditEvent(int kind);
  KyAeEditEvent(KyDbObjectId block, KyDbObjectId space, int kind)
      : blockId(block), spaceId(space), kind(kind) {}
  // Ended when the operation succeeded, else aborted; for an exception leaving the operation.
  void finish() const;

  KyDbObjectId blockId;
  KyDbObjectId spaceId;
  bool aborted = true;
  int kind;
};

// Does not own its listeners. Firing calls them in list order; a listener that removes itself
// while an event is fired leaves a null slot that the firing passes over and that is closed up
// when the outermost firing ends, so no other listener is skipped.
class KyAeEditReactorMgr {
 public:
  KyAeEditReactorMgr() = default;
  virtual ~KyAeEditReactorMgr() = default;
  KyAeEditReactorMgr(const KyAeEditReactorMgr&) = delete;
  KyAeEditReactorMgr& operator=(const KyAeEditReactorMgr&) = delete;

  // False for a null listener or one already listed: each listener hears every event once.
  bool addReactor(KyAeEditReactor* r);
  // False when it is not listed; the others keep their order.
  bool removeReactor(KyAeEditReactor* r);
  // The live listeners in order.
  KyArray<KyAeEditReactor*> reactors() const;

  void fireWill(const KyAeEditEvent& e);
  void fireEnded(const KyAeEditEvent& e);
  void fireAborted(const KyAeEditEvent& e);
  // Asks every listener (a refusal does not stop the others from being asked); on a refusal
  // every listener is told saveAborted. Answers whether every listener agreed.
  bool askSaveWillStart(KyDbObjectId block, KyDbObjectId space);
  void fireSaveEnded(KyDbObjectId block, KyDbObjectId space);
  void fireSaveAborted(KyDbObjectId block, KyDbObjectId space);

 private:
  template <class Fn>
  void fire(Fn&& fn);

  KyArray<KyAeEditReactor*> reactors_{0, 8};
  int firingDepth_ = 0;
  bool holes_ = false;
};

// One begin or end of an edit as the listeners see it: told "will" at construction, "ended"
// when the operation calls ended(), and "aborted" at destruction otherwise, also when an
// exception leaves the operation.
class KyAeEditEventGuard {
 public:
  KyAeEditEventGuard(KyDbObjectId block, KyDbObjectId space, int kind);
  ~KyAeEditEventGuard();
  KyAeEditEventGuard(const KyAeEditEventGuard&) = delete;
  KyAeEditEventGuard& operator=(const KyAeEditEventGuard&) = delete;

  void ended();

 private:
  KyAeEditEvent event_;
  bool finished_ = false;
};

// One block save as the listeners see it: asked at construction; ended in every case, so a
// listener that holds state for the save (the visibility listener) always gets it back:
// refused: saveAborted (from the asking), saveEnded; failed after consent: saveAborted,
// saveEnded; succeeded: saveEnded. The saving operation writes only when mayWrite().
class KyAeSaveEventGuard {
 public:
  KyAeSaveEventGuard();
  ~KyAeSaveEventGuard();
  KyAeSaveEventGuard(const KyAeSaveEventGuard&) = delete;
  KyAeSaveEventGuard& operator=(const KyAeSaveEventGuard&) = delete;

  bool mayWrite() const { return agreed_; }
  void succeeded() { event_.aborted = false; }
  const KyAeEditEvent& event() const { return event_; }

 private:
  KyAeEditEvent event_;
  bool agreed_ = false;
};

// The current document's environment; null without a current document, a registry or a record.
KyAeEnvironment* kyAeCurrentEnvironment();

// Exported for other modules.
KY_EXPORT bool addAeAeEditReactor(KyAeEditReactor* r);
KY_EXPORT bool removeAeAeEditReactor(KyAeEditReactor* r);

// Passes the edit events on to every block element of the current document's edited content;
// the module's first listener. It agrees to every save.
class KyAeElemEditReactor : public KyAeEditReactor {
 public:
  // The element notification each event code reaches.
  enum Code {
    kEditBegun = 0,
    kEditBeginAborted,
    kEditWillEnd,
    kEditEndAborted,
    kSaveWillStart,
    kSaveEnded,
    kSaveAborted
  };
  void editBegun(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment*) override {
    forward(kEditBegun, b, s);
  }
  void editBeginAborted(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment*) override {
    forward(kEditBeginAborted, b, s);
  }
  void editWillEnd(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment*) override {
    forward(kEditWillEnd, b, s);
  }
  void editEndAborted(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment*) override {
    forward(kEditEndAborted, b, s);
  }
  bool saveWillStart(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment*) override {
    forward(kSaveWillStart, b, s);
    return true;
  }
  void saveEnded(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment*) override {
    forward(kSaveEnded, b, s);
  }
  void saveAborted(KyDbObjectId b, KyDbObjectId s, KyAeEnvironment*) override {
    forward(kSaveAborted, b, s);
  }

  static void forward(Code code, KyDbObjectId block, KyDbObjectId space);
};
