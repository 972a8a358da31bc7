// Small services of the host that the dynamic-block commands call: unit conversions between
// text and values, the size of what is drawn in the editor, the authoring entities' colour, and
// the usage recorder.
#pragma once

#include <cstddef>
#include <string>

#include "ky/kytypes.h"

// Text to a distance or an angle, in the current units (unit -1) or the given ones (LUNITS 1 to
// 5, AUNITS 0 to 4). Answers 5100, or -5001 for text that is not wholly a number in the units
// (nothing is written to `value` then). The stand-in reads decimal and scientific text in every
// linear unit; angles are degrees (AUNITS 0 and 1), grads (2, an optional "g"), radians (3, an
// optional "r"); surveyor's units (4) read as degrees. Angles come back in radians.
KY_HOST_API int kydbDisToF(const wchar_t* text, int unit, double* value);
KY_HOST_API int kydbAngToF(const wchar_t* text, int unit, double* value);
// An angle in radians as text in the units and precision (-1: AUNITS and AUPREC), into a buffer
// of `size` characters; 5100, or -5001 for a null buffer, a buffer too short or a value that is
// not finite.
KY_HOST_API int kydbAngToS(double value, int unit, int precision, wchar_t* text, size_t size);

// What a size of `base` pixels measures in drawing units in the current viewport: `base` times
// the size of one of its pixels (deterministic once the view is set, as BEDIT's zoom sets it);
// `base` itself without a current viewport. Linear in `base`.
KY_HOST_API double kydbGetParamScale(double base);
// The colour index of the authoring entities of a type: 0 parameters and previews, 1 grips,
// 2 actions; 7 for any other type.
KY_HOST_API int kydbGetAuthoringEntityColor(int type);

// The usage recorder. Operational only when the host is told so (kyhost/kydbctl.h); each call
// then writes one line to the event log ("KyTuvUtil <call> <text>"), and nothing otherwise.
class KY_HOST_API KyTuvUtil {
 public:
  bool isOperational() const;
  void beginWaypointTransaction(const wchar_t* name);
  void beginStateTransaction(const wchar_t* name);
  void addStringAttToStateTrans(const wchar_t* name, const wchar_t* value);
  void endStateTransaction(int status);
  void endWaypointTransaction(int status);
};
KY_HOST_API KyTuvUtil* kytuvUtil();
