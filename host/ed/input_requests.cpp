// The command-line requests: keywords, points, numbers, distances, angles and strings.
#include <cmath>
#include <numbers>

#include "ed/input_engine.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyhost.h"

using KyEdInput::Match;
using Token = KyEdInputStream::Token;

namespace KyEdInputEngine {
namespace {

struct Pending {
  int flags = 0;
  std::wstring keywords;
};
Pending gPending;
std::wstring gLastInput;
KyEdInputEnv* gEnv = nullptr;

}  // namespace

void resetRequests() {
  gPending = Pending();
  gLastInput.clear();
  gEnv = nullptr;
}

void setLastInput(const std::wstring& text) {
  gLastInput = text;
}

Request begin(const wchar_t* prompt, const wchar_t* defaultPrompt) {
  Request r;
  r.env = kyedHostInputEnv();
  r.stream = r.env ? r.env->stream() : nullptr;
  // One-shot: whatever this request does, the setup does not outlive it.
  r.flags = gPending.flags;
  r.keywords = KyEdInput::parseKeywordList(gPending.keywords.c_str());
  gPending = Pending();
  r.prompt = prompt ? prompt : (defaultPrompt ? defaultPrompt : L"");
  if (!r.valid()) {
    kyHostDiag(KyDiag::kOther, L"input requested with no document to read from");
    return r;
  }
  ask(r);
  return r;
}

void ask(Request& r) {
  if (!r.prompt.empty()) r.env->write(KyHostTranscript::kPrompt, r.prompt);
}

Read read(Request& r, Token& tok, KyEdInputStream::Mode mode) {
  for (;;) {
    if (!r.stream->nextOrWait(tok, mode)) {
      kyHostDiag(KyDiag::kInputExhausted,
                 L"input exhausted while " + r.env->commandName() + L" asked '" + r.prompt + L"'");
      return Read::kDry;
    }
    if (tok.echo) r.env->write(KyHostTranscript::kEcho, tok.text);
    if (tok.cancelled) return Read::kCancel;
    // A transparent command runs inside the request, which then asks again.
    if (tok.text.size() < 2 || tok.text[0] != L'\'' || !r.env->runTransparent(tok.text))
      return Read::kToken;
    ask(r);
  }
}

void message(Request& r, const std::wstring& text) {
  r.env->write(KyHostTranscript::kMessage, text);
}

int keywordOrRefuse(Request& r, const std::wstring& text, const wchar_t* refusal) {
  std::wstring global;
  switch (KyEdInput::matchKeyword(r.keywords, text, global)) {
    case Match::kFound:
      setLastInput(global);
      return KyRt::kKeyword;
    case Match::kAmbiguous:
      message(r, kAmbiguous);
      return 0;
    case Match::kNone:
      break;
  }
  if (r.flags & 128) {
    setLastInput(text);
    return KyRt::kKeyword;
  }
  message(r, refusal);
  return 0;
}

}  // namespace KyEdInputEngine

using namespace KyEdInputEngine;

namespace {

// The loop every value request shares. parse answers true with a value, or false when the
// token is no value; check answers a refusal text for a value the flags forbid (null: fine).
template <class Parse, class Check>
int valueRequest(const wchar_t* prompt, Parse parse, Check check) {
  Request r = begin(prompt);
  if (!r.valid()) return KyRt::kError;
  for (;;) {
    Token tok;
    switch (read(r, tok)) {
      case Read::kDry:
      case Read::kCancel:
        return KyRt::kCancel;
      case Read::kToken:
        break;
    }
    if (tok.text.empty()) {
      if (!(r.flags & 1)) return KyRt::kNone;
      message(r, kValueRequired);
    } else {
      int st = parse(r, tok.text);
      if (st == KyRt::kNorm) {
        const wchar_t* refusal = check(r);
        if (!refusal) return KyRt::kNorm;
        message(r, refusal);
      } else if (st != 0) {
        return st;
      } else if (int k = keywordOrRefuse(r, tok.text, kInvalidInput)) {
        return k;
      }
    }
    ask(r);
  }
}

const wchar_t* checkNumber(const Request& r, double v) {
  if ((r.flags & 2) && v == 0) return kNonZero;
  if ((r.flags & 4) && v < 0) return kPositive;
  return nullptr;
}

// A number request: parse reads the value from a token, as valueRequest's parse does; the
// nonzero and positive flags are checked on it.
template <class T, class Parse>
int numberRequest(const wchar_t* prompt, T* result, Parse parse) {
  if (!result) return KyRt::kError;
  T v = 0;
  int st = valueRequest(
      prompt, [&](Request& r, const std::wstring& t) { return parse(r, t, v); },
      [&](const Request& r) { return checkNumber(r, v); });
  if (st == KyRt::kNorm) *result = v;
  return st;
}

bool currentLastPoint(Request& r, double lp[3]) {
  return r.env->lastPoint(lp);
}

// A point token: 5100 with the point, 0 when the token is no point.
int parsePointToken(Request& r, const std::wstring& text, double out[3]) {
  double lp[3];
  bool haveLast = currentLastPoint(r, lp);
  if (!KyEdInput::parsePoint(text, haveLast ? lp : nullptr, out)) return 0;
  r.env->setLastPoint(out);
  return KyRt::kNorm;
}

// The second point of a distance or angle given without a base point.
int secondPoint(Request& outer, double out[3]) {
  Request r;
  r.env = outer.env;
  r.stream = outer.stream;
  r.prompt = kSecondPoint;
  ask(r);
  for (;;) {
    Token tok;
    if (read(r, tok) != Read::kToken) return KyRt::kCancel;
    if (tok.text.empty()) return KyRt::kNone;
    if (parsePointToken(r, tok.text, out) == KyRt::kNorm) return KyRt::kNorm;
    message(r, kInvalidInput);
    ask(r);
  }
}

double distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

double normalAngle(double a) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  return a >= kTwoPi ? 0 : a;
}

int pointRequest(const wchar_t* prompt, double* result) {
  if (!result) return KyRt::kError;
  double pt[3];
  int st = valueRequest(
      prompt, [&](Request& r, const std::wstring& t) { return parsePointToken(r, t, pt); },
      [](const Request&) -> const wchar_t* { return nullptr; });
  if (st == KyRt::kNorm)
    for (int i = 0; i < 3; ++i) result[i] = pt[i];
  return st;
}

int copyOut(const std::wstring& s, wchar_t* result, int n) {
  if (!result || n <= 0) return KyRt::kError;
  if (s.size() + 1 > static_cast<size_t>(n)) {
    result[0] = 0;
    return KyRt::kError;
  }
  std::wmemcpy(result, s.c_str(), s.size() + 1);
  return KyRt::kNorm;
}

int fullKword(const wchar_t* prompt, std::wstring& answer) {
  Request r = begin(prompt);
  if (!r.valid()) return KyRt::kError;
  for (;;) {
    Token tok;
    if (read(r, tok) != Read::kToken) return KyRt::kCancel;
    if (tok.text.empty()) {
      if (!(r.flags & 1)) {
        answer.clear();
        return KyRt::kNone;
      }
      message(r, kValueRequired);
    } else if (keywordOrRefuse(r, tok.text, kInvalidKeyword)) {
      answer = gLastInput;
      return KyRt::kNorm;
    }
    ask(r);
  }
}

}  // namespace

void kyedHostSetInputEnv(KyEdInputEnv* env) {
  gEnv = env;
}

KyEdInputEnv* kyedHostInputEnv() {
  return gEnv ? gEnv : documentEnv();
}

// Other flag bits are kept with the keywords and have no effect here.
int kyedInitGet(int flags, const wchar_t* kwList) {
  gPending.flags = flags;
  gPending.keywords = kwList ? kwList : L"";
  return KyRt::kNorm;
}

int kyedGetFullKword(const wchar_t* prompt, KyString& result) {
  std::wstring answer;
  int st = fullKword(prompt, answer);
  if (st == KyRt::kNorm || st == KyRt::kNone) result = answer;
  return st;
}

int kyedGetKword(const wchar_t* prompt, wchar_t* result, int n) {
  if (!result || n <= 0) return KyRt::kError;
  std::wstring answer;
  int st = fullKword(prompt, answer);
  if (st != KyRt::kNorm && st != KyRt::kNone) return st;
  return copyOut(answer, result, n) == KyRt::kNorm ? st : KyRt::kError;
}

int kyedGetInput(wchar_t* result, int n) {
  return copyOut(gLastInput, result, n);
}

int kyedGetInput(KyString& result) {
  result = gLastInput;
  return KyRt::kNorm;
}

int kyedGetPoint(const double* base, const wchar_t* prompt, double* result) {
  return pointRequest(prompt, result);
}

// Without graphics a corner is the point typed; the base only anchors the rubber band.
int kyedGetCorner(const double* base, const wchar_t* prompt, double* result) {
  return pointRequest(prompt, result);
}

int kyedGetInt(const wchar_t* prompt, int* result) {
  return numberRequest(prompt, result, [](Request&, const std::wstring& t, int& v) {
    return KyEdInput::parseInt(t, v) ? KyRt::kNorm : 0;
  });
}

int kyedGetReal(const wchar_t* prompt, double* result) {
  return numberRequest(prompt, result, [](Request&, const std::wstring& t, double& v) {
    return KyEdInput::parseReal(t, v) ? KyRt::kNorm : 0;
  });
}

// A distance is a real, or a point measured from the base; without a base a point asks for a
// second one.
int kyedGetDist(const double* base, const wchar_t* prompt, double* result) {
  return numberRequest(prompt, result, [&](Request& r, const std::wstring& t, double& v) {
    if (KyEdInput::parseReal(t, v)) return KyRt::kNorm;
    double p[3];
    if (parsePointToken(r, t, p) != KyRt::kNorm) return 0;
    if (base) {
      v = distance(base, p);
      return KyRt::kNorm;
    }
    double q[3];
    int s2 = secondPoint(r, q);
    if (s2 == KyRt::kNorm) v = distance(p, q);
    return s2;
  });
}

namespace {

// The drawing's angle convention: zero along ANGBASE (radians), positive clockwise when ANGDIR
// is 1.
struct AngleConvention {
  double base = 0;
  bool clockwise = false;
};

AngleConvention drawingConvention() {
  AngleConvention c;
  KyResBuf rb;
  if (kyedGetVar(L"ANGBASE", &rb) == KyRt::kNorm && rb.restype == KyRb::kReal &&
      std::isfinite(rb.resval.rreal))
    c.base = rb.resval.rreal;
  if (kyedGetVar(L"ANGDIR", &rb) == KyRt::kNorm && rb.restype == KyRb::kShort)
    c.clockwise = rb.resval.rint == 1;
  return c;
}

// Degrees typed, radians answered in [0, 2pi). A typed number is the angle itself; a direction
// pointed is measured in the convention: from the X axis anticlockwise for the raw request.
int angleRequest(const double* base, const wchar_t* prompt, double* result,
                 const AngleConvention& conv) {
  return numberRequest(prompt, result, [&](Request& r, const std::wstring& t, double& v) {
    double deg;
    if (KyEdInput::parseReal(t, deg)) {
      v = normalAngle(deg * std::numbers::pi / 180.0);
      return KyRt::kNorm;
    }
    double p[3];
    if (parsePointToken(r, t, p) != KyRt::kNorm) return 0;
    double from[3] = {0, 0, 0};
    if (base) {
      for (int i = 0; i < 3; ++i) from[i] = base[i];
    } else {
      for (int i = 0; i < 3; ++i) from[i] = p[i];
      int s2 = secondPoint(r, p);
      if (s2 != KyRt::kNorm) return s2;
    }
    double a = std::atan2(p[1] - from[1], p[0] - from[0]) - conv.base;
    v = normalAngle(conv.clockwise ? -a : a);
    return KyRt::kNorm;
  });
}

}  // namespace

// The angle as the drawing reads angles: ANGBASE and ANGDIR apply to a direction pointed.
int kyedGetAngle(const double* base, const wchar_t* prompt, double* result) {
  return angleRequest(base, prompt, result, drawingConvention());
}

// The raw angle: from the X axis, anticlockwise, whatever ANGBASE and ANGDIR say; what a
// direction stored in the drawing (a rotation, a value-set bound read this way) needs.
int kyedGetOrient(const double* base, const wchar_t* prompt, double* result) {
  return angleRequest(base, prompt, result, AngleConvention());
}

// The setup of kyedInitGet is taken and has no effect: any text is an answer, Enter the empty
// one.
int kyedGetStringB(int cronly, const wchar_t* prompt, wchar_t* result, int n) {
  if (!result || n <= 0) return KyRt::kError;
  result[0] = 0;
  Request r = begin(prompt);
  if (!r.valid()) return KyRt::kError;
  Token tok;
  if (read(r, tok, cronly ? KyEdInputStream::kLine : KyEdInputStream::kWord) != Read::kToken)
    return KyRt::kCancel;
  if (copyOut(tok.text, result, n) != KyRt::kNorm) {
    message(r, L"The answer is longer than " + std::to_wstring(n - 1) + L" characters.");
    return KyRt::kError;
  }
  return KyRt::kNorm;
}

int kyedGetString(int cronly, const wchar_t* prompt, wchar_t* result, int n) {
  return kyedGetStringB(cronly, prompt, result, n);
}

// A recorder: the stand-in has no dynamic-input tooltip for the override to change. Each call
// is logged ("kyedSetDynInputOverrideType N") and taken.
bool kyedSetDynInputOverrideType(int type) {
  kyHostEvent(L"kyedSetDynInputOverrideType " + std::to_wstring(type));
  return true;
}
