// The command-line input stream of one document, its tokenizer, the request functions that
// read it (keywords, points, numbers, strings, entity picks) and selection sets.
//
// Sources are read in this order: the tokens of a running (command ...) expression, strings
// queued by modules (sendStringToExecute), then typed or script text. A token ends at a space
// or a newline (word mode) or at a newline only (line mode); the terminator is consumed.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ky/kydb.h"
#include "ky/kytypes.h"

class KyApDocument;

class KY_HOST_API KyEdInputStream {
 public:
  enum Source { kNone, kExpression, kQueued, kTyped, kScript };
  enum Mode { kWord, kLine };

  explicit KyEdInputStream(KyApDocument* doc) : doc_(doc) {}

  // Typed text, as a user types it at the keyboard; script text sets the script source bit.
  void typeText(const std::wstring& text, bool fromScript = false);
  // A string queued by a module or by the host's own user interface; it is read before any
  // typed text. Character code 3 cancels what is running when the string is read.
  void queueString(const std::wstring& text, bool echo = true, int commandVersion = 1);
  // The tokens of a (command ...) expression, read before everything else.
  void pushExpression(const std::vector<std::wstring>& tokens);

  // Next token. Answers false when every source is dry. A cancel (ESC, ^C, code 3) comes back
  // as true with cancelled set.
  struct Token {
    std::wstring text;
    Source source = kNone;
    bool cancelled = false;
    bool echo = true;
    int commandVersion = 1;
  };
  bool next(Token& tok, Mode mode = kWord);
  // Whether the token read last ended its line (or its text): what follows starts a new line.
  bool lastTokenEndedLine() const { return endedLine_; }
  bool peekAvailable() const;  // some source has input left
  Source currentSource() const;
  // Drops queued strings and the rest of the current typed line.
  void eatCommandThroat();
  void clear();

  KyApDocument* document() const { return doc_; }

  // The document's pick-first set and the set a selection answered last ("P").
  const KyDbObjectIdArray& pickfirst() const { return pickfirst_; }
  void setPickfirst(const KyDbObjectIdArray& ids) { pickfirst_ = ids; }
  const KyDbObjectIdArray& previousSelection() const { return previous_; }
  void setPreviousSelection(const KyDbObjectIdArray& ids) { previous_ = ids; }

 private:
  struct Chunk {
    std::wstring text;
    size_t pos = 0;
    Source source = kNone;
    bool echo = true;
    int commandVersion = 1;
  };
  bool nextFrom(std::deque<Chunk>& q, Token& tok, Mode mode);
  KyApDocument* doc_;
  std::deque<std::wstring> expr_;
  std::deque<Chunk> queued_;
  std::deque<Chunk> typed_;
  KyDbObjectIdArray pickfirst_;
  KyDbObjectIdArray previous_;
  bool endedLine_ = true;
};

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
KY_HOST_API int kyedGetAngle(const double* base, const wchar_t* prompt, double* result);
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
// pick-first set; other letters are accepted and ignored.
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
