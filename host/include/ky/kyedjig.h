// Jigs: an interactive drag that samples the cursor until the user picks, types a keyword,
// presses Enter or cancels. The stand-in has no cursor: a drag reads the document's input
// stream like any request, where a token "~x,y[,z]" is a cursor sample (the jig samples and
// updates, and the drag goes on) and every other token ends the drag as a request would. A
// token "=v" or "=N:v" types a value into the first or the N-th editable dynamic dimension.
// What a drag shows is written to the event log: after each update that wrote something, one
// line "jig drew <digest>" for entity(), and while DYNMODE is not 0 one line
// "jig dimension <i> [editable] [invisible] [focal] <digest>" per record of dimData.
#pragma once

#include <string>

#include "ky/kydb.h"
#include "ky/kyge.h"
#include "ky/kytypes.h"

class KyDbEntity;
class KyDbDimData;
// The jig owns the list and the records; each call of dimData may replace them.
using KyDbDimDataPtrArray = KyArray<KyDbDimData*>;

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
  // A sampler that acquires nothing and answers kNormal or kNoChange has the drag read the next
  // token itself, as a point acquisition without base: a sample goes on, a point answers
  // kNormal, Enter kNull (when accepted), a keyword its number, a cancel kCancel. Any other
  // status answered without acquiring ends the drag with it. Either way each sampler call
  // meets at most one token, so no drag can spin.
  // A dimension entry that setDimValue takes updates and ends the drag with kNormal; one it
  // refuses, or a bad entry, is reported and asked again.
  DragStatus drag();

  // The sampler reads the cursor with one acquisition per call.
  virtual DragStatus sampler() = 0;
  virtual bool update() = 0;
  // The entity the drag shows, written to the event log after each update.
  virtual KyDbEntity* entity() const { return nullptr; }
  // The dynamic dimensions shown while dragging, for a pixel of pixelSize drawing units; null
  // when the jig has none.
  virtual KyDbDimDataPtrArray* dimData(double /*pixelSize*/) { return nullptr; }
  // A value typed into one of the records dimData answered last: a length, or an angle in
  // radians for angular dimensions.
  virtual Zelv::ErrorStatus setDimValue(const KyDbDimData* /*dimData*/, double /*dimValue*/) {
    return Zelv::eNotImplementedYet;
  }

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

  // Adds entity() to the current space of the working database and closes it: the database
  // owns it from then on, so the jig lets go of it. A null id, and nothing changed, when there
  // is no entity, it is in a database already, or the space cannot be opened for write.
  KyDbObjectId append();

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
  // A "=..." token: false with the refusal when it is no entry the dimensions take.
  bool enterDimension(const std::wstring& text, std::wstring& refusal);
  void updateAndShow();

  int controls_ = 0;
  std::wstring keywords_, prompt_, lastInput_;
  bool inDrag_ = false;
  bool sample_ = false;      // the last acquisition read a cursor sample
  bool acquired_ = false;    // the sampler read something
  bool dimEntered_ = false;  // the last token was a dimension value the jig took
  KyGePoint3d lastPoint_;
};
