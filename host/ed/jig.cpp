// Jigs read the same scripted input as the requests, with the grammar of the requests, plus the
// cursor samples "~x,y[,z]" that only a drag takes.
#include "ky/kyedjig.h"

#include <cmath>
#include <numbers>

#include "ed/input_engine.h"
#include "ky/kyap.h"
#include "ky/kydbdim.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "kyhost/kydbcensus.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhost.h"

using namespace KyEdInputEngine;
using Token = KyEdInputStream::Token;

namespace {

KyEdInputPointManager* currentInputPointManager() {
  KyApDocManager* dm = kyDocManagerPtr();
  KyApDocument* doc = dm ? dm->curDocument() : nullptr;
  return doc ? doc->inputPointManager() : nullptr;
}

// Brings an angle into [0, 2π). fmod keeps the sign, so -π/2 stays negative and becomes 3π/2 by
// the addition. A tiny negative angle can round up to exactly 2π there, which the last line folds
// to 0.
double normalAngle(double a) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  return a >= kTwoPi ? 0 : a;
}

// Counts from 1 so that 0 is free to mean not found; acquire returns this number as the drag
// status of a keyword.
int keywordIndex(const KyEdInput::KeywordList& list, const std::wstring& global) {
  for (size_t i = 0; i < list.global.size(); ++i)
    if (list.global[i] == global) return static_cast<int>(i) + 1;
  return 0;
}

// A variable that can't be read or is not a short counts as off.
bool dynamicInputOn() {
  KyResBuf rb;
  return kyedGetVar(L"DYNMODE", &rb) == KyRt::kNorm && rb.restype == KyRb::kShort &&
         rb.resval.rint != 0;
}

// The pixel size the dimensions are laid out for: the one rule of the parameter scale.
double pixelSize() {
  return kydbGetParamScale(1.0);
}

// Any failure to open the record or read its name gives an empty string, so the entity's log line
// is still written, only without a linetype.
std::wstring linetypeText(const KyDbEntity* ent) {
  KyDbObjectPointer<KyDbLinetypeTableRecord> lt(ent->linetypeId(), KyDb::kForRead);
  KyString name;
  if (lt.openStatus() != Zelv::eOk || lt->getName(name) != Zelv::eOk) return L"";
  return L" linetype=\"" + std::wstring(name) + L"\"";
}

std::wstring flagText(const KyDbDimData& dd) {
  std::wstring s;
  if (dd.isEditable()) s += L" editable";
  if (dd.isInvisible()) s += L" invisible";
  if (dd.isFocal()) s += L" focal";
  return s;
}

bool isAngular(const KyDbDimension* dim) {
  return KyDb3PointAngularDimension::cast(dim) || KyDb2LineAngularDimension::cast(dim);
}

}  // namespace

// Previews are observable only through the log: the stand-in draws nothing.
void KyEdJig::updateAndShow() {
  // When the jig reports no change, neither the entity nor the dimensions are logged.
  if (!update()) return;
  if (const KyDbEntity* ent = entity())
    kyHostEvent(L"jig drew " + kydbEntityDigest(ent) + linetypeText(ent));
  if (!dynamicInputOn()) return;
  KyDbDimDataPtrArray* dims = dimData(pixelSize());
  if (!dims) return;
  for (int i = 0; i < dims->length(); ++i) {
    const KyDbDimData* dd = (*dims)[i];
    if (!dd || !dd->dimension()) continue;
    // This number is the place in the whole array, not the N of "=N:v", which skips dimensions
    // that are invisible or not editable. With an invisible dimension first and a shown editable
    // one second, the log says 2 but the entry is "=1:v".
    kyHostEvent(L"jig dimension " + std::to_wstring(i + 1) + flagText(*dd) + L" " +
                kydbEntityDigest(dd->dimension()));
  }
}

// "=v" is the first editable dimension that is shown, "=N:v" the N-th of them; the value is
// read in the drawing's units, an angle for angular dimensions.
bool KyEdJig::enterDimension(const std::wstring& text, std::wstring& refusal) {
  // Set first because the early returns for a bad N or an empty value all use this text; later
  // failures replace it.
  refusal = L"A dimension entry is =value or =N:value, N counting the editable dimensions from 1.";
  std::wstring body = text.substr(1);
  int n = 1;
  // "=2:5.5" gives n 2 and body 5.5; without a colon n stays 1 and the whole body is the value.
  if (size_t colon = body.find(L':'); colon != std::wstring::npos) {
    if (!KyEdInput::parseInt(body.substr(0, colon), n) || n < 1) return false;
    body.erase(0, colon + 1);
  }
  if (body.empty()) return false;
  // With dynamic input off the list is null, the search finds nothing and the entry is refused
  // below.
  KyDbDimDataPtrArray* dims = dynamicInputOn() ? dimData(pixelSize()) : nullptr;
  const KyDbDimData* target = nullptr;
  for (int i = 0, seen = 0; dims && i < dims->length() && !target; ++i) {
    const KyDbDimData* dd = (*dims)[i];
    // The counter comes last in the condition, so it rises only for dimensions that passed the
    // other tests.
    if (dd && dd->dimension() && dd->isEditable() && !dd->isInvisible() && ++seen == n) target = dd;
  }
  if (!target) {
    refusal = n == 1 ? std::wstring(L"No dynamic dimension takes a value here.")
                     : L"There is no editable dynamic dimension " + std::to_wstring(n) + L".";
    return false;
  }
  double v = 0;
  const bool angle = isAngular(target->dimension());
  if ((angle ? kydbAngToF(body.c_str(), -1, &v) : kydbDisToF(body.c_str(), -1, &v)) !=
      KyRt::kNorm) {
    refusal = L"\"" + body + L"\" is not " + (angle ? L"an angle." : L"a distance.");
    return false;
  }
  if (setDimValue(target, v) != Zelv::eOk) {
    refusal = L"The dimension does not take " + body + L".";
    return false;
  }
  return true;
}

// Calls the sampler again and again until an answer is final. The sampler normally reads through
// one of the acquire methods, and these report back through sample_, acquired_ and dimEntered_
// besides their return value.
KyEdJig::DragStatus KyEdJig::drag() {
  KyEdInputEnv* env = kyedHostInputEnv();
  if (!env || !env->stream()) {
    kyHostDiag(KyDiag::kOther, L"a drag was started with no document to read from");
    return kCancel;
  }
  KyEdInputPointManager* ipm = currentInputPointManager();
  // The former state is restored at the end, so a drag started inside another one does not switch
  // the outer one off.
  const bool wasDragging = kyedIsDragging();
  if (ipm) KyEdFire::beginDragSequence(*ipm, prompt_.c_str());
  kyedHostSetDragging(true);
  if (!prompt_.empty()) env->write(KyHostTranscript::kPrompt, prompt_);
  inDrag_ = true;
  lastPoint_ = KyGePoint3d();
  DragStatus answer = kCancel;
  for (;;) {
    // Cleared before each round; a flag left from the round before would make the loop misread the
    // new answer.
    sample_ = false;
    acquired_ = false;
    dimEntered_ = false;
    DragStatus st = sampler();
    // A sampler that read nothing either ends the drag with its own status or has a point read for
    // it here. Each further round thus consumes input, and the loop can't spin on a sampler that
    // never acquires.
    if (!acquired_) {
      if (st != kNormal && st != kNoChange) {
        answer = st;
        break;
      }
      if (st == kNormal) updateAndShow();
      KyGePoint3d unused;
      st = acquirePoint(unused);
    } else if (st == kNormal && !dimEntered_) {
      updateAndShow();
    }
    // acquire returned kNoChange for a dimension entry, so the preview is updated here and the
    // drag ends as kNormal whatever the sampler made of that status.
    if (dimEntered_) {
      updateAndShow();
      answer = kNormal;
      break;
    }
    // Only a cursor sample keeps the drag going, and only while the sampler reports kNormal or
    // kNoChange.
    if (sample_ && (st == kNormal || st == kNoChange)) continue;
    // A final token can't end the drag as kNoChange: if the sampler says so because the point
    // equals the last sample, the answer becomes kNormal.
    answer = (sample_ || st != kNoChange) ? st : kNormal;
    break;
  }
  inDrag_ = false;
  kyedHostSetDragging(wasDragging);
  if (ipm) KyEdFire::endDragSequence(*ipm, answer, lastPoint_);
  return answer;
}

KyEdJig::DragStatus KyEdJig::acquirePoint(KyGePoint3d& point) {
  double unused = 0;
  return acquire(Kind::kPoint, nullptr, point, unused);
}

KyEdJig::DragStatus KyEdJig::acquirePoint(KyGePoint3d& point, const KyGePoint3d& basePoint) {
  double unused = 0;
  return acquire(Kind::kPoint, &basePoint, point, unused);
}

// The point is scratch here. Without a base point a picked point is measured from the last point,
// while a typed number is the distance itself.
KyEdJig::DragStatus KyEdJig::acquireDist(double& distance) {
  KyGePoint3d pt;
  return acquire(Kind::kDist, nullptr, pt, distance);
}

KyEdJig::DragStatus KyEdJig::acquireDist(double& distance, const KyGePoint3d& basePoint) {
  KyGePoint3d pt;
  return acquire(Kind::kDist, &basePoint, pt, distance);
}

KyEdJig::DragStatus KyEdJig::acquireAngle(double& angle) {
  KyGePoint3d pt;
  return acquire(Kind::kAngle, nullptr, pt, angle);
}

KyEdJig::DragStatus KyEdJig::acquireAngle(double& angle, const KyGePoint3d& basePoint) {
  KyGePoint3d pt;
  return acquire(Kind::kAngle, &basePoint, pt, angle);
}

// One answer: a sample or a final token. Tokens that answer nothing (a refused value, an
// ambiguous keyword, Enter where it is not accepted) are refused and asked again, as the
// requests do; only a drag takes samples.
KyEdJig::DragStatus KyEdJig::acquire(Kind kind, const KyGePoint3d* base, KyGePoint3d& point,
                                     double& value) {
  // Set before any return, so that drag does not read a second token after a cancel.
  acquired_ = true;
  Request r;
  r.env = kyedHostInputEnv();
  r.stream = r.env ? r.env->stream() : nullptr;
  if (!r.valid()) {
    kyHostDiag(KyDiag::kOther, L"a jig acquired input with no document to read from");
    return kCancel;
  }
  r.prompt = prompt_;
  r.keywords = KyEdInput::parseKeywordList(keywords_.c_str());
  // Inside a drag the prompt was already written once by drag, and repeating it for each sample
  // would flood the transcript.
  if (!inDrag_) ask(r);
  for (;;) {
    Token tok;
    if (read(r, tok) != Read::kToken) return kCancel;
    std::wstring text = tok.text;
    // "~3,4" is the sample 3,4. A lone "~" has nothing to sample and goes on as ordinary text.
    const bool isSample = inDrag_ && text.size() > 1 && text[0] == L'~';
    if (isSample) text.erase(0, 1);
    if (inDrag_ && !text.empty() && text[0] == L'=') {
      std::wstring why;
      if (enterDimension(text, why)) {
        dimEntered_ = true;
        return kNoChange;  // the sampler keeps its state; the drag ends after the update
      }
      message(r, why);
      ask(r);
      continue;
    }

    if (text.empty() && !isSample) {
      if (controls_ & kNullResponseAccepted) return kNull;
      message(r, kValueRequired);
      ask(r);
      continue;
    }

    double last[3];
    bool haveLast = r.env->lastPoint(last);
    double p[3];
    bool isPoint = KyEdInput::parsePoint(text, haveLast ? last : nullptr, p);
    double number = 0;
    // Samples are points only, and a point request takes no bare number.
    bool isNumber = !isSample && kind != Kind::kPoint && KyEdInput::parseReal(text, number);
    const wchar_t* refusal = kInvalidInput;
    if (isPoint || isNumber) {
      KyGePoint3d pt(p[0], p[1], p[2]);
      KyGePoint3d from = base ? *base : KyGePoint3d(last[0], last[1], last[2]);
      // A distance or angle taken from a point needs an origin, either the base or the last point.
      // With neither, the input is refused as invalid.
      bool measurable = kind == Kind::kPoint || isNumber || base || haveLast;
      if (measurable) {
        // Typed angles are degrees and the result is radians: 450 becomes 2.5π and then π/2. A
        // point straight above the origin gives the same π/2.
        double v = 0;
        if (kind == Kind::kDist)
          v = isNumber ? number : from.distanceTo(pt);
        else if (kind == Kind::kAngle)
          v = normalAngle(isNumber ? number * std::numbers::pi / 180
                                   : std::atan2(pt.y - from.y, pt.x - from.x));
        // The zero and negative limits apply to distances only, samples included.
        if (kind == Kind::kDist && (controls_ & kNoZeroResponseAccepted) && v == 0) {
          refusal = kNonZero;
        } else if (kind == Kind::kDist && (controls_ & kNoNegativeResponseAccepted) && v < 0) {
          refusal = kPositive;
        } else {
          // A typed number leaves the caller's point and lastPoint_ untouched.
          if (isPoint) {
            point = pt;
            lastPoint_ = pt;
          }
          value = v;
          sample_ = isSample;
          // Samples don't move the editor's last point, so it stays put as an origin until a final
          // point is accepted.
          if (isPoint && !isSample && !(controls_ & kDontUpdateLastPoint)) r.env->setLastPoint(p);
          return kNormal;
        }
      }
    } else if (!isSample) {
      std::wstring global;
      switch (KyEdInput::matchKeyword(r.keywords, text, global)) {
        case KyEdInput::Match::kFound:
          lastInput_ = global;
          setLastInput(global);
          return static_cast<DragStatus>(keywordIndex(r.keywords, global));
        case KyEdInput::Match::kAmbiguous:
          refusal = kAmbiguous;
          break;
        case KyEdInput::Match::kNone:
          // Free text is tried only after keyword matching has failed, and an ambiguous
          // abbreviation is refused even when other strings are accepted.
          if (controls_ & kAcceptOtherInputString) {
            lastInput_ = text;
            setLastInput(text);
            return kOther;
          }
          break;
      }
    }
    message(r, refusal);
    ask(r);
  }
}

// Only an entity that is still new is added, to the current space of the working database. It is
// closed only after the append succeeded; on each failure the null id is returned and the entity
// is not closed here.
KyDbObjectId KyEdJig::append() {
  KyDbEntity* ent = entity();
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  if (!ent || !ent->isNewObject() || !db) return KyDbObjectId::kNull;
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->currentSpaceId(), KyDb::kForWrite);
  KyDbObjectId id;
  if (space.openStatus() != Zelv::eOk || space->appendKyDbEntity(id, ent) != Zelv::eOk)
    return KyDbObjectId::kNull;
  ent->close();
  return id;
}
