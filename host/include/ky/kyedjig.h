// Jigs: an interactive drag that samples the cursor until the user picks, types a keyword,
// presses Enter or cancels. The stand-in has no cursor: a drag reads the document's input
// stream like any request, where a token "~x,y[,z]" is a cursor sample (the jig samples and
// updates, and the drag goes on) and every other token ends the drag as a request would.
#pragma once

#include <string>

#include "ky/kyge.h"
#include "ky/kytypes.h"

class KyDbEntity;

class KY_HOST_API KyEdJig {
 public:
  // What a drag and an acquisition answer.
  enum DragStatus : int {
    kNoChange = -6,  // the sampler saw nothing new
    kCancel = -4,
    kOther = -3,  // text outside the keywords, under kAcceptOtherInputString
    kNull = -1,   // Enter, under kNullResponseAccepted
    kNormal = 0,
    kKW1 = 1,  // the first keyword of the list; the n-th answers n, past kKW9 too
    kKW2,
    kKW3,
    kKW4,
    kKW5,
    kKW6,
    kKW7,
    kKW8,
    kKW9,
  };
  // Controls. Those without a note shape a cursor, a display or a projection the stand-in does
  // not have: they are kept for the caller and change nothing (typed points keep their Z).
  enum UserInputControls {
    kGovernedByOrthoMode = 0x1,
    kNullResponseAccepted = 0x2,  // without it Enter is refused and asked again
    kDontEchoCancelForCtrlC = 0x4,
    kDontUpdateLastPoint = 0x8,  // without it a picked point becomes LASTPOINT
    kNoDwgLimitsChecking = 0x10,
    kNoZeroResponseAccepted = 0x20,      // distances
    kNoNegativeResponseAccepted = 0x40,  // distances
    kAccept3dCoordinates = 0x80,
    kAcceptMouseUpAsPoint = 0x100,
    kAnyBlankTerminatesInput = 0x200,
    kInitialBlankTerminatesInput = 0x400,
    kAcceptOtherInputString = 0x800,
  };

  KyEdJig() = default;
  virtual ~KyEdJig() = default;
  KyEdJig(const KyEdJig&) = delete;
  KyEdJig& operator=(const KyEdJig&) = delete;

  // Writes the display prompt, fires beginDragSequence to the current document's input-context
  // reactors, and calls sampler (then update when it answers kNormal) for each token until one
  // ends the drag; fires endDragSequence with the answer and the last point acquired. A point
  // that ends the drag answers kNormal even when the sampler saw no change. kyedIsDragging is
  // true throughout. A stream that runs dry answers kCancel with a diagnostic.
  DragStatus drag();

  // The sampler reads the cursor with one acquisition per call.
  virtual DragStatus sampler() = 0;
  virtual bool update() = 0;
  // The entity the drag shows. The stand-in draws nothing during a drag and never asks.
  virtual KyDbEntity* entity() const { return nullptr; }

  // Points: "x,y[,z]", "@", "@dx,dy[,dz]" (relative to LASTPOINT); the base point only anchors
  // the rubber band, which the stand-in does not draw.
  DragStatus acquirePoint(KyGePoint3d& point);
  DragStatus acquirePoint(KyGePoint3d& point, const KyGePoint3d& basePoint);
  // A number, or the distance from the base point (LASTPOINT without one) to a point.
  DragStatus acquireDist(double& distance);
  DragStatus acquireDist(double& distance, const KyGePoint3d& basePoint);
  // A number in degrees, or the direction from the base point (LASTPOINT without one) to a
  // point; answered in radians from 0 to 2 pi.
  DragStatus acquireAngle(double& angle);
  DragStatus acquireAngle(double& angle, const KyGePoint3d& basePoint);

  void setUserInputControls(int controls) { controls_ = controls; }
  int userInputControls() const { return controls_; }
  // As kyedInitGet takes it: local keywords, then "_" and the global ones.
  void setKeywordList(const wchar_t* list) { keywords_ = list ? list : L""; }
  const wchar_t* keywordList() const { return keywords_.c_str(); }
  void setDispPrompt(const wchar_t* prompt) { prompt_ = prompt ? prompt : L""; }
  const wchar_t* dispPrompt() const { return prompt_.c_str(); }
  // The global keyword or the other text of the last acquisition that answered one.
  const wchar_t* lastInput() const { return lastInput_.c_str(); }

 private:
  enum class Kind { kPoint, kDist, kAngle };
  DragStatus acquire(Kind kind, const KyGePoint3d* base, KyGePoint3d& point, double& value);

  int controls_ = 0;
  std::wstring keywords_, prompt_, lastInput_;
  bool inDrag_ = false;
  bool sample_ = false;    // the last acquisition read a cursor sample
  bool acquired_ = false;  // the sampler read something
  KyGePoint3d lastPoint_;
};
