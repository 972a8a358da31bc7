// The command-line grammar, the request functions that read a document's input (keywords,
// points, numbers, strings, entity picks) and selection sets.
#pragma once

#include <string>
#include <vector>

#include "ky/kydb.h"
#include "ky/kytypes.h"

// ---- The grammar shared by the requests and the jigs ---------------------------------------
namespace KyEdInput {

// A keyword list as kyedInitGet takes it: local words, then "_" and the global words, paired
// by position; without "_" the global words are the local ones.
struct KeywordList {
  std::vector<std::wstring> local;
  std::vector<std::wstring> global;
  bool empty() const { return global.empty(); }
};
KY_HOST_API KeywordList parseKeywordList(const wchar_t* list);

enum class Match { kNone, kFound, kAmbiguous };
// Matches typed text against the list without case: "_"+G names a global keyword or a unique
// prefix of one; else the text equals a local keyword; else it is a unique prefix of one local
// keyword. The answer is the global keyword in its listed spelling.
KY_HOST_API Match matchKeyword(const KeywordList& list, const std::wstring& typed,
                               std::wstring& global);

// Numbers in the C locale, whatever the process locale; the whole token must be the number.
KY_HOST_API bool parseInt(const std::wstring& s, int& out);
KY_HOST_API bool parseReal(const std::wstring& s, double& out);
// "x,y[,z]", "@" (the last point) and "@dx,dy[,dz]"; lastPoint may be null when none is known.
KY_HOST_API bool parsePoint(const std::wstring& s, const double* lastPoint, double out[3]);
// "#HEX" or "#HEX@x,y[,z]": the handle (0 for "#0") and the pick point when one is given.
KY_HOST_API bool parsePick(const std::wstring& s, std::uint64_t& handle, bool& hasPoint,
                           double point[3]);

}  // namespace KyEdInput

// ---- Requests (statuses KyRt::*) -------------------------------------------------------------
// Flags: 1 refuses Enter, 2 refuses zero, 4 refuses negatives, 128 takes any text as an answer
// (-5005, the text in kyedGetInput). They and the keywords hold for the next request only.
KY_HOST_API int kyedInitGet(int flags, const wchar_t* kwList);
// 5100 with the global keyword, 5000 on Enter (empty answer), -5002; a word outside the list
// is refused and asked again, except under flag 128, where it is the answer itself (5100). A
// buffer too small for the answer gives -5001 and an empty buffer.
KY_HOST_API int kyedGetKword(const wchar_t* prompt, wchar_t* result, int n);
KY_HOST_API int kyedGetFullKword(const wchar_t* prompt, KyString& result);
// The keyword (or, under flag 128, the text) of the last request that answered -5005.
KY_HOST_API int kyedGetInput(wchar_t* result, int n);
KY_HOST_API int kyedGetInput(KyString& result);
KY_HOST_API int kyedGetPoint(const double* base, const wchar_t* prompt, double* result);
KY_HOST_API int kyedGetCorner(const double* base, const wchar_t* prompt, double* result);
KY_HOST_API int kyedGetInt(const wchar_t* prompt, int* result);
KY_HOST_API int kyedGetReal(const wchar_t* prompt, double* result);
KY_HOST_API int kyedGetDist(const double* base, const wchar_t* prompt, double* result);
// Angles: degrees typed, radians answered in [0, 2 pi). kyedGetAngle measures a direction
// pointed from ANGBASE, clockwise when ANGDIR is 1; kyedGetOrient answers the raw angle, from the
// X axis anticlockwise, ANGBASE and ANGDIR applied to nothing. A typed number is the angle
// itself for both.
KY_HOST_API int kyedGetAngle(const double* base, const wchar_t* prompt, double* result);
KY_HOST_API int kyedGetOrient(const double* base, const wchar_t* prompt, double* result);
// A recorder (nothing shows dynamic input here): logs the call and answers true.
KY_HOST_API bool kyedSetDynInputOverrideType(int type);
// cronly non-zero: spaces belong to the answer (line mode). Neither writes past n characters
// including the terminator; a longer answer is refused with -5001 and the buffer left empty.
// The size is always given: a default would let a short buffer overflow unseen.
KY_HOST_API int kyedGetString(int cronly, const wchar_t* prompt, wchar_t* result, int n);
KY_HOST_API int kyedGetStringB(int cronly, const wchar_t* prompt, wchar_t* result, int n);

// ---- Entity picks ----------------------------------------------------------------------------
KY_HOST_API int kyedNEntSelP(const wchar_t* prompt, KyEName ename, double* pt, int pickflag,
                             double xform[4][4], KyResBuf** refstkres, int* gsmarker);
KY_HOST_API int kyedEntSel(const wchar_t* prompt, KyEName ename, double* pt);
// An entity name holds the object's stub in its first word and 0 in its second, as
// kydbGetAdsName makes it; kydbGetObjectId turns it back into an id (both in kydb.h).

// ---- Selection sets --------------------------------------------------------------------------
// Mode letters: "_" global letters, ":$" prompts given (pt1 points at two prompts), ":S" one
// pick, ":L" refuses entities on locked layers, ":K" keywords to the keyword callback, "I" the
// pick-first set; other letters are accepted and ignored. A mode that is only "W" or "C" (after
// an optional "_") selects at once by a window or a crossing whose corners pt1 and pt2 give
// (three doubles each), "WP" or "CP" by a polygon whose points pt1 gives (a chain of points);
// -5001 when nothing shown in the current space is taken. Typed while objects are selected,
// "W", "C", "WP" and "CP" ask for the corners or the polygon's points (Enter ends a polygon,
// "U" takes its last point back) and then select the same way. A window takes what lies wholly
// inside, a crossing also what crosses the boundary.
KY_HOST_API int kyedSSGet(const wchar_t* mode, const void* pt1, const void* pt2,
                          const KyResBuf* filter, KyEName ss);
KY_HOST_API int kyedSSGet(const wchar_t* mode, const wchar_t* const (&prompts)[2],
                          const wchar_t* kwList, const KyResBuf* filter, KyEName ss);
KY_HOST_API int kyedSSLength(const KyEName ss, int* len);
KY_HOST_API int kyedSSName(const KyEName ss, int i, KyEName ename);
KY_HOST_API int kyedSSAdd(const KyEName ename, const KyEName ss, KyEName result);
KY_HOST_API int kyedSSDel(const KyEName ename, const KyEName ss);
KY_HOST_API int kyedSSFree(const KyEName ss);
KY_HOST_API int kyedSSGetFirst(KyResBuf** gset, KyResBuf** pset);
KY_HOST_API int kyedSSSetFirst(const KyEName gset, const KyEName pset);
typedef KyResBuf* (*KyEdSSKeywordCallback)(const wchar_t* keyword);
KY_HOST_API KyEdSSKeywordCallback kyedSSGetKeywordCallback();
KY_HOST_API int kyedSSSetKeywordCallback(KyEdSSKeywordCallback fn);
