// The dialogues that ask what a new action needs: its parameter, the parameter point it follows
// (key point), the objects it acts on, a stretch frame or the cell offsets of an array, and the
// location of its marker. Each is run by its creator with the state the first question filled,
// and hands everything back in that state. KyAePmtBActionTool is BACTIONTOOL's first question.
#pragma once

#include <memory>

#include "ky/kydb.h"
#include "ky/kyge.h"

#include "authoring/action/KyAePmtAction.h"

class KyDbBlockStretchPolygonJig;

// BACTIONTOOL's question: the action type, from the executing palette tool or asked.
class KyAePmtBActionTool : public KyAePmtAction {
 protected:
  int step() override;
};

class KyAePmtActionFlip : public KyAePmtAction {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(3); }
};

class KyAePmtActionMove : public KyAePmtAction {
 public:
  int editMultiplier(KyDbBlockActionEntity* entity) override { return editMultiplierOf(entity); }
  int editOffset(KyDbBlockActionEntity* entity) override { return editOffsetOf(entity); }
  int editXYType(KyDbBlockActionEntity* entity) override { return editDistanceTypeOf(entity); }

 protected:
  int step() override;
  bool isDone() override { return doneAfter(4); }
};

class KyAePmtActionRotate : public KyAePmtAction {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(3); }
};

class KyAePmtActionScale : public KyAePmtAction {
 public:
  int editXYType(KyDbBlockActionEntity* entity) override;

 protected:
  int step() override;
  bool isDone() override { return doneAfter(3); }
};

// The stretch prompts own the polygon jig of their frame and the frame entity drawn with it,
// which stays visible while the objects are picked and is erased with the prompt.
class KyAePmtStretchBase : public KyAePmtAction {
 public:
  ~KyAePmtStretchBase() override;
  void setPolygonJig(std::unique_ptr<KyDbBlockStretchPolygonJig> jig);
  KyDbObjectId frameEntityId() const { return frameId_; }
  int editMultiplier(KyDbBlockActionEntity* entity) override { return editMultiplierOf(entity); }
  int editOffset(KyDbBlockActionEntity* entity) override { return editOffsetOf(entity); }

 protected:
  int frameStep();

  std::unique_ptr<KyDbBlockStretchPolygonJig> polygonJig_;
  KyDbObjectId frameId_;
};

class KyAePmtActionStretch : public KyAePmtStretchBase {
 public:
  int editXYType(KyDbBlockActionEntity* entity) override { return editDistanceTypeOf(entity); }

 protected:
  int step() override;
  bool isDone() override { return doneAfter(5); }
};

class KyAePmtActionPolarStretch : public KyAePmtStretchBase {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(5); }
};

class KyAePmtActionArray : public KyAePmtAction {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(5); }
  // Says how many of the objects set aside belong to another array action.
  bool reportExcludedObjects(const KyDbObjectIdArray& excluded) override;

 private:
  int arrayObjects();
};

class KyAePmtActionLookup : public KyAePmtAction {
 protected:
  int step() override;
  bool isDone() override { return doneAfter(2); }

 private:
  int lookupParameter();
};

// Draws a stretch frame with the jig (a window from a first corner, or a polygon after the
// keyword) into `frame`; the frame entity is added to the drawing and its id handed out. -5004
// without a jig; cancel and Enter (when not refused) are answered as such.
int kyAeAcquireStretchFrame(KyArray<KyGePoint2d>& frame, KyDbObjectId& frameEntityId,
                            KyDbBlockStretchPolygonJig* jig, bool enterRefused);
// The cell of an array: by two corner points (corner mode), a point and a distance, or a typed
// value; byPoints says whether the answer came from points.
int kyAeGetArrayOffsets(double& first, double& second, bool& byPoints, bool cornerMode,
                        unsigned promptId);
