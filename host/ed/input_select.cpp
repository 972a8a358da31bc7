// Entity picks and selection sets. Sets are host objects; the two-word name handed out holds
// a serial number and a tag, so a freed or forged name is refused instead of followed.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include "ed/input_engine.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kygecurve.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhost.h"

using namespace KyEdInputEngine;
using Token = KyEdInputStream::Token;

namespace {

std::map<std::intptr_t, std::vector<KyDbObjectId>> gSets;
std::intptr_t gNextSet = 1;
KyEdSSKeywordCallback gKeywordCallback = nullptr;
void (*gPickfirstHook)() = nullptr;

std::vector<KyDbObjectId>* findSet(const KyEName ss) {
  if (!ss || ss[1] != kSetTag) return nullptr;
  auto it = gSets.find(ss[0]);
  return it == gSets.end() ? nullptr : &it->second;
}

void newSet(std::vector<KyDbObjectId> ids, KyEName ss) {
  std::intptr_t n = gNextSet++;
  gSets[n] = std::move(ids);
  ss[0] = n;
  ss[1] = kSetTag;
}

void entityName(KyDbObjectId id, KyEName ename) {
  ename[0] = reinterpret_cast<std::intptr_t>(id.stub());
  ename[1] = 0;
}

bool entityId(const KyEName ename, KyDbObjectId& id) {
  if (!ename || ename[1] != 0 || ename[0] == 0) return false;
  KyEdInputEnv* env = kyedHostInputEnv();
  return env && env->entityFromName(ename, id);
}

// ---- Picks by point ---------------------------------------------------------------------------
// Picks are made in plan: entities and the point are flattened to Z = 0.

KyGePoint3d flat(const KyGePoint3d& p) {
  return {p.x, p.y, 0};
}

double distanceToBox(const KyDbExtents& ext, const KyGePoint3d& p) {
  KyGePoint3d lo = ext.minPoint(), hi = ext.maxPoint();
  double dx = std::max({lo.x - p.x, 0.0, p.x - hi.x});
  double dy = std::max({lo.y - p.y, 0.0, p.y - hi.y});
  return std::hypot(dx, dy);
}

// How far the entity lies from the point: along its curves for lines, circles, arcs and
// polylines, to its extents for every other kind; infinite for one without extents.
double pickDistance(const KyDbEntity* ent, const KyGePoint3d& p) {
  const auto curves = ent->planCurves();
  if (!curves.empty()) {
    double best = INFINITY;
    for (const auto& c : curves) best = std::min(best, c->distanceTo(p));
    return best;
  }
  KyDbExtents ext;
  if (ent->getGeomExtents(ext) != Zelv::eOk || ext.isEmpty()) return INFINITY;
  return distanceToBox(ext, p);
}

// Shown: visible itself, and its layer neither off nor frozen.
bool shown(const KyDbEntity* ent) {
  if (!ent->visibility()) return false;
  KyDbObjectPointer<KyDbLayerTableRecord> layer(ent->layerId(), KyDb::kForRead);
  return layer.openStatus() != Zelv::eOk || (!layer->isOff() && !layer->isFrozen());
}

bool equalNoCase(const std::wstring& a, const wchar_t* b) {
  return kyutCompareNoCase(a.c_str(), b) == 0;
}

// Selection by an area: a window takes what lies wholly inside, a crossing also what crosses
// its boundary; the area is the rectangle of two corners or a polygon.
enum class Area { kNone, kWindow, kCrossing, kWindowPolygon, kCrossingPolygon };

struct Modes {
  bool prompts = false;
  bool single = false;
  bool refuseLocked = false;
  bool keywords = false;
  bool pickfirst = false;
  Area area = Area::kNone;
};

// "W", "C", "WP" and "CP", as a whole mode or a whole typed word, case ignored.
Area areaOf(const std::wstring& word) {
  if (equalNoCase(word, L"W")) return Area::kWindow;
  if (equalNoCase(word, L"C")) return Area::kCrossing;
  if (equalNoCase(word, L"WP")) return Area::kWindowPolygon;
  if (equalNoCase(word, L"CP")) return Area::kCrossingPolygon;
  return Area::kNone;
}

bool crossing(Area a) {
  return a == Area::kCrossing || a == Area::kCrossingPolygon;
}

// The entity as curves for the area test: its plan curves, or the outline of its extents.
std::vector<std::unique_ptr<KyGeCurve3d>> areaCurves(const KyDbEntity* ent) {
  auto curves = ent->planCurves();
  KyDbExtents ext;
  if (!curves.empty() || ent->getGeomExtents(ext) != Zelv::eOk || ext.isEmpty()) return curves;
  const KyGePoint3d lo = flat(ext.minPoint()), hi = flat(ext.maxPoint());
  const KyGePoint3d corners[] = {lo, {hi.x, lo.y, 0}, hi, {lo.x, hi.y, 0}};
  for (int i = 0; i < 4; ++i)
    curves.push_back(std::make_unique<KyGeLineSeg3d>(corners[i], corners[(i + 1) % 4]));
  return curves;
}

// A point of the curve.
KyGePoint3d somePoint(const KyGeCurve3d& c) {
  KyGePoint3d p;
  if (c.hasStartPoint(p)) return p;
  if (c.type() == KyGe::kCircArc3d) {
    const auto& a = static_cast<const KyGeCircArc3d&>(c);
    return a.pointAt(a.startAng());
  }
  return c.closestPointTo(KyGePoint3d::kOrigin);
}

// Of the shown candidates, those the area takes. An entity that does not meet the boundary lies
// wholly inside or wholly outside, so one of its points tells which.
std::vector<KyDbObjectId> inArea(const std::vector<KyDbObjectId>& candidates,
                                 const std::vector<KyGePoint2d>& polygon, Area area) {
  std::vector<std::unique_ptr<KyGeCurve3d>> edges;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const KyGePoint2d &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
    edges.push_back(
        std::make_unique<KyGeLineSeg3d>(KyGePoint3d(a.x, a.y, 0), KyGePoint3d(b.x, b.y, 0)));
  }
  std::vector<KyDbObjectId> taken;
  for (KyDbObjectId id : candidates) {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk || !shown(ent.object())) continue;
    const auto curves = areaCurves(ent.object());
    if (curves.empty()) continue;
    const bool meets = std::any_of(curves.begin(), curves.end(), [&](const auto& c) {
      return std::any_of(edges.begin(), edges.end(),
                         [&](const auto& e) { return !kygeIntersectInPlane(*c, *e).empty(); });
    });
    if (meets ? crossing(area) : kygePointInPolygon(somePoint(*curves.front()), polygon))
      taken.push_back(id);
  }
  return taken;
}

// The rectangle of two corners as a polygon.
std::vector<KyGePoint2d> rectangle(const double a[3], const double b[3]) {
  return {{a[0], a[1]}, {b[0], a[1]}, {b[0], b[1]}, {a[0], b[1]}};
}

// Letters are read after an optional "_"; ":X" is one option, a bare letter another.
Modes parseModes(const wchar_t* mode) {
  Modes m;
  if (!mode) return m;
  const wchar_t* p = mode;
  if (*p == L'_') ++p;
  if (Area a = areaOf(p); a != Area::kNone) {
    m.area = a;
    return m;
  }
  while (*p) {
    if (*p == L':' && p[1]) {
      switch (p[1]) {
        case L'$':
          m.prompts = true;
          break;
        case L'S':
        case L's':
          m.single = true;
          break;
        case L'L':
        case L'l':
          m.refuseLocked = true;
          break;
        case L'K':
        case L'k':
          m.keywords = true;
          break;
        default:
          break;
      }
      p += 2;
    } else {
      if (*p == L'I' || *p == L'i') m.pickfirst = true;
      ++p;
    }
  }
  return m;
}

// Adds candidates to the set being built and says what happened; answers how many the token
// named that are now in the set. A set holds each entity once: naming it again counts as a
// duplicate and adds nothing.
int addEntities(Request& r, const Modes& m, const std::vector<KyDbObjectId>& candidates,
                std::vector<KyDbObjectId>& set) {
  int found = 0, duplicates = 0, locked = 0, elsewhere = 0;
  for (KyDbObjectId id : candidates) {
    // A handle can name an entity of a block definition or of another layout.
    if (!r.env->inCurrentSpace(id)) {
      ++elsewhere;
      continue;
    }
    if (m.refuseLocked && r.env->onLockedLayer(id)) {
      ++locked;
      continue;
    }
    ++found;
    if (std::find(set.begin(), set.end(), id) != set.end())
      ++duplicates;
    else
      set.push_back(id);
  }
  if (elsewhere)
    message(r, std::to_wstring(elsewhere) + (elsewhere == 1 ? L" was" : L" were") +
                   L" not in current space.");
  if (found || !elsewhere) {
    std::wstring text = std::to_wstring(found) + L" found";
    if (duplicates) text += L" (" + std::to_wstring(duplicates) + L" duplicate)";
    message(r, text);
  }
  if (locked)
    message(r,
            std::to_wstring(locked) + (locked == 1 ? L" was" : L" were") + L" on a locked layer.");
  return found;
}

// The keyword callback's answer: 5006 ends the selection, 5005 is printed; the host frees it.
bool callbackEnds(Request& r, const std::wstring& keyword) {
  if (!gKeywordCallback) {
    message(r, kInvalidSelection);
    return false;
  }
  KyResBuf* rb = gKeywordCallback(keyword.c_str());
  if (!rb) return false;
  bool ends = rb->restype == KyRb::kEntityName;
  // Printed as a line of its own, as the host prints its own messages.
  if (rb->restype == KyRb::kString && rb->resval.rstring) message(r, rb->resval.rstring);
  kyutRelRb(rb);
  return ends;
}

// A set answered becomes the document's previous selection ("P").
int answer(Request& r, std::vector<KyDbObjectId> set, KyEName ss) {
  KyDbObjectIdArray prev;
  for (KyDbObjectId id : set) prev.append(id);
  r.stream->setPreviousSelection(prev);
  newSet(std::move(set), ss);
  return KyRt::kNorm;
}

// The area a typed "W", "C", "WP" or "CP" asks for: two corners, or the polygon's points until
// Enter ("U" takes the last one back). A cancel answers -5002; what is not a point is refused and
// asked again; a polygon of fewer than three points is refused whole and asked from its start.
int askArea(Request& r, Area area, std::vector<KyGePoint2d>& polygon) {
  const bool byPolygon = area == Area::kWindowPolygon || area == Area::kCrossingPolygon;
  const std::wstring saved = r.prompt;
  polygon.clear();
  for (;;) {
    r.prompt = !byPolygon
                   ? (polygon.empty() ? L"Specify first corner: " : L"Specify opposite corner: ")
                   : (polygon.empty() ? L"First polygon point: "
                                      : L"Specify endpoint of line or [Undo]: ");
    ask(r);
    Token tok;
    if (read(r, tok) != Read::kToken) return KyRt::kCancel;
    double pt[3], last[3];
    if (KyEdInput::parsePoint(tok.text, r.env->lastPoint(last) ? last : nullptr, pt)) {
      if (!byPolygon && !polygon.empty()) {
        const double first[3] = {polygon[0].x, polygon[0].y, 0};
        polygon = rectangle(first, pt);
        break;
      }
      polygon.push_back({pt[0], pt[1]});
    } else if (byPolygon && tok.text.empty()) {
      if (polygon.size() >= 3) break;
      message(r, L"A polygon needs three points or more.");
      polygon.clear();
    } else if (byPolygon && !polygon.empty() && equalNoCase(tok.text, L"U")) {
      polygon.pop_back();
    } else {
      message(r, L"Invalid point.");
    }
  }
  r.prompt = saved;
  return KyRt::kNorm;
}

// The area of a mode "W", "C" (pt1 and pt2 the corners, three doubles each) or "WP", "CP" (pt1
// a chain of points), selected at once without asking anything.
int ssgetArea(Area area, const void* pt1, const void* pt2, KyEName ss) {
  std::vector<KyGePoint2d> polygon;
  if (area == Area::kWindow || area == Area::kCrossing) {
    if (!pt1 || !pt2) return KyRt::kError;
    polygon = rectangle(static_cast<const double*>(pt1), static_cast<const double*>(pt2));
  } else {
    for (auto* rb = static_cast<const KyResBuf*>(pt1); rb; rb = rb->rbnext) {
      if (rb->restype != KyRb::kPoint2d && rb->restype != KyRb::kPoint3d) return KyRt::kError;
      polygon.push_back({rb->resval.rpoint[0], rb->resval.rpoint[1]});
    }
    if (polygon.size() < 3) return KyRt::kError;
  }
  const bool finite = std::all_of(polygon.begin(), polygon.end(), [](const KyGePoint2d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
  });
  KyEdInputEnv* env = kyedHostInputEnv();
  if (!finite || !env) return KyRt::kError;
  std::vector<KyDbObjectId> ids = inArea(env->selectableEntities(), polygon, area);
  if (ids.empty()) return KyRt::kError;
  newSet(std::move(ids), ss);
  return KyRt::kNorm;
}

int ssget(const wchar_t* mode, const wchar_t* const* prompts, const wchar_t* kwList,
          const KyResBuf* filter, KyEName ss) {
  if (!ss) return KyRt::kError;
  ss[0] = ss[1] = 0;
  Modes m = parseModes(mode);
  if (filter) {
    kyHostDiag(KyDiag::kOther, L"selection filters are not supported by the stand-in host");
    return KyRt::kError;
  }
  const wchar_t* prompt = (m.prompts && prompts && prompts[0]) ? prompts[0] : kSelectObjects;
  if (m.pickfirst) {
    Request r = begin(nullptr);  // reads nothing, but takes the one-shot setup
    if (!r.valid() || r.stream->pickfirst().isEmpty()) return KyRt::kError;
    const KyDbObjectIdArray& first = r.stream->pickfirst();
    newSet(std::vector<KyDbObjectId>(first.begin(), first.end()), ss);
    return KyRt::kNorm;
  }
  Request r = begin(prompt);
  if (!r.valid()) return KyRt::kError;
  if (kwList) r.keywords = KyEdInput::parseKeywordList(kwList);
  std::vector<KyDbObjectId> set;
  for (;;) {
    Token tok;
    if (read(r, tok) != Read::kToken) return KyRt::kCancel;
    const std::wstring& t = tok.text;
    if (t.empty()) {
      if (set.empty()) {
        r.env->setErrnoValue(kErrnoNullInput);
        return KyRt::kError;
      }
      return answer(r, std::move(set), ss);
    }
    std::uint64_t handle = 0;
    bool hasPoint = false;
    double pt[3];
    std::vector<KyDbObjectId> named;
    bool selecting = true;
    double last[3];
    if (KyEdInput::parsePick(t, handle, hasPoint, pt)) {
      KyDbObjectId id;
      if (handle && r.env->entityByHandle(handle, id)) named.push_back(id);
    } else if (KyEdInput::parsePoint(t, r.env->lastPoint(last) ? last : nullptr, pt)) {
      KyDbObjectId id;
      if (pickAt(r, pt, id)) named.push_back(id);
    } else if (Area area = areaOf(t); area != Area::kNone) {
      std::vector<KyGePoint2d> polygon;
      if (int st = askArea(r, area, polygon); st != KyRt::kNorm) return st;
      named = inArea(r.env->selectableEntities(), polygon, area);
    } else if (equalNoCase(t, L"ALL")) {
      named = r.env->selectableEntities();
    } else if (equalNoCase(t, L"L")) {
      KyDbObjectId id = r.env->lastEntity();
      if (!id.isNull()) named.push_back(id);
    } else if (equalNoCase(t, L"P")) {
      for (KyDbObjectId id : r.stream->previousSelection())
        if (r.env->entityAlive(id)) named.push_back(id);
    } else {
      selecting = false;
    }
    if (selecting) {
      if (addEntities(r, m, named, set) > 0 && m.single) return answer(r, std::move(set), ss);
    } else if (m.keywords) {
      std::wstring global;
      switch (KyEdInput::matchKeyword(r.keywords, t, global)) {
        case KyEdInput::Match::kFound:
          if (callbackEnds(r, global)) return KyRt::kError;
          break;
        case KyEdInput::Match::kAmbiguous:
          message(r, kAmbiguous);
          break;
        case KyEdInput::Match::kNone:
          message(r, kInvalidSelection);
          break;
      }
    } else {
      message(r, kInvalidSelection);
    }
    ask(r);
  }
}

}  // namespace

namespace KyEdInputEngine {

void resetSelections() {
  gSets.clear();
  gNextSet = 1;
  gKeywordCallback = nullptr;
  gPickfirstHook = nullptr;
}

// The aperture is PICKBOX pixels, measured by the parameter scale's pixel size. Of the shown
// entities of the current space within it the nearest is picked; of entities equally near, the
// one drawn last (last in the space's order), as it lies on top.
bool nearestShown(const std::vector<KyDbObjectId>& ids, const double pt[3], KyDbObjectId& picked) {
  KyResBuf rb;
  short box = 3;
  if (kyedGetVar(L"PICKBOX", &rb) == KyRt::kNorm && rb.restype == KyRb::kShort)
    box = rb.resval.rint;
  const double aperture = kydbGetParamScale(box);
  const KyGePoint3d p(pt[0], pt[1], 0);
  double best = INFINITY;
  picked = KyDbObjectId::kNull;
  for (KyDbObjectId id : ids) {
    KyDbObjectPointer<KyDbEntity> ent(id, KyDb::kForRead);
    if (ent.openStatus() != Zelv::eOk || !shown(ent.object())) continue;
    double d = pickDistance(ent.object(), p);
    if (!(d <= aperture)) continue;
    if (picked.isNull() || d <= best + 1e-9 * std::max(1.0, aperture)) {
      best = std::min(best, d);
      picked = id;
    }
  }
  return !picked.isNull();
}

bool pickAt(Request& r, const double pt[3], KyDbObjectId& picked) {
  return r.env->entityAt(pt, picked);
}

bool pickAtCommandPrompt(const std::wstring& token) {
  Request r;
  r.env = kyedHostInputEnv();
  r.stream = r.env ? r.env->stream() : nullptr;
  if (!r.valid()) return false;
  std::uint64_t handle = 0;
  bool hasPoint = false;
  double pt[3] = {0, 0, 0}, last[3];
  KyDbObjectId id;
  if (KyEdInput::parsePick(token, handle, hasPoint, pt)) {
    if (!handle || !r.env->entityByHandle(handle, id)) {
      message(r, L"No entity has the handle " + token.substr(1, token.find(L'@') - 1) + L".");
      return true;
    }
  } else if (KyEdInput::parsePoint(token, r.env->lastPoint(last) ? last : nullptr, pt)) {
    if (!pickAt(r, pt, id)) {
      message(r, L"No object found at " + token + L".");
      return true;
    }
  } else {
    return false;
  }
  if (!r.env->inCurrentSpace(id)) {
    message(r, L"1 was not in current space.");
    return true;
  }
  KyDbObjectIdArray first = r.stream->pickfirst();
  if (first.contains(id)) return true;
  first.append(id);
  r.stream->setPickfirst(first);
  if (gPickfirstHook) gPickfirstHook();
  return true;
}

}  // namespace KyEdInputEngine

// ---- Picks -----------------------------------------------------------------------------------

// The stand-in picks only top-level entities: the transform is the identity, there are no
// containers and no graphics subentity marker. A point typed picks the entity under it (see
// pickAt) and is the pick point.
int kyedNEntSelP(const wchar_t* prompt, KyEName ename, double* pt, int pickflag, double xform[4][4],
                 KyResBuf** refstkres, int* gsmarker) {
  if (!ename || !pt) return KyRt::kError;
  Request r = begin(prompt, kSelectObject);
  if (!r.valid()) return KyRt::kError;
  for (;;) {
    Token tok;
    if (read(r, tok) != Read::kToken) return KyRt::kCancel;
    if (tok.text.empty()) {
      r.env->setErrnoValue(kErrnoNullInput);
      return KyRt::kError;
    }
    std::uint64_t handle = 0;
    bool hasPoint = false;
    double p[3] = {0, 0, 0};
    double last[3];
    const bool isHandle = KyEdInput::parsePick(tok.text, handle, hasPoint, p);
    const bool isPoint =
        !isHandle && KyEdInput::parsePoint(tok.text, r.env->lastPoint(last) ? last : nullptr, p);
    if (isHandle || isPoint) {
      KyDbObjectId id;
      if (isPoint ? !pickAt(r, p, id) : (!handle || !r.env->entityByHandle(handle, id))) {
        r.env->setErrnoValue(kErrnoMissedPick);
        return KyRt::kError;
      }
      if (!hasPoint && !isPoint && !r.env->entityPoint(id, p)) p[0] = p[1] = p[2] = 0;
      entityName(id, ename);
      for (int i = 0; i < 3; ++i) pt[i] = p[i];
      if (xform)
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) xform[i][j] = i == j ? 1.0 : 0.0;
      if (refstkres) *refstkres = nullptr;
      if (gsmarker) *gsmarker = 0;
      return KyRt::kNorm;
    }
    if (int k = keywordOrRefuse(r, tok.text, kInvalidInput)) return k;
    ask(r);
  }
}

int kyedEntSel(const wchar_t* prompt, KyEName ename, double* pt) {
  return kyedNEntSelP(prompt, ename, pt, 0, nullptr, nullptr, nullptr);
}

// ---- Selection sets --------------------------------------------------------------------------

// With ":$" pt1 points at two prompts; the first is asked, the second is the remove prompt of
// hosts that have a remove mode, which the stand-in has not. Keywords come from kyedInitGet.
int kyedSSGet(const wchar_t* mode, const void* pt1, const void* pt2, const KyResBuf* filter,
              KyEName ss) {
  if (Modes m = parseModes(mode); m.area != Area::kNone) {
    if (!ss) return KyRt::kError;
    ss[0] = ss[1] = 0;
    if (filter) return ssget(mode, nullptr, nullptr, filter, ss);  // refused as every filter
    return ssgetArea(m.area, pt1, pt2, ss);
  }
  return ssget(mode, static_cast<const wchar_t* const*>(pt1), nullptr, filter, ss);
}

// The keyword list given here replaces that of kyedInitGet for this selection.
int kyedSSGet(const wchar_t* mode, const wchar_t* const (&prompts)[2], const wchar_t* kwList,
              const KyResBuf* filter, KyEName ss) {
  return ssget(mode, prompts, kwList, filter, ss);
}

int kyedSSLength(const KyEName ss, int* len) {
  auto* s = findSet(ss);
  if (!s || !len) return KyRt::kError;
  *len = static_cast<int>(s->size());
  return KyRt::kNorm;
}

int kyedSSName(const KyEName ss, int i, KyEName ename) {
  auto* s = findSet(ss);
  if (!s || !ename || i < 0 || static_cast<size_t>(i) >= s->size()) return KyRt::kError;
  entityName((*s)[static_cast<size_t>(i)], ename);
  return KyRt::kNorm;
}

// Null ename and ss make an empty set; a null ss a set of ename; else ename joins ss.
int kyedSSAdd(const KyEName ename, const KyEName ss, KyEName result) {
  if (!result) return KyRt::kError;
  KyDbObjectId id;
  bool haveEntity = ename && (ename[0] || ename[1]);
  if (haveEntity && !entityId(ename, id)) return KyRt::kError;
  bool haveSet = ss && (ss[0] || ss[1]);
  if (!haveSet) {
    std::vector<KyDbObjectId> ids;
    if (haveEntity) ids.push_back(id);
    newSet(std::move(ids), result);
    return KyRt::kNorm;
  }
  auto* s = findSet(ss);
  if (!s) return KyRt::kError;
  if (haveEntity && std::find(s->begin(), s->end(), id) == s->end()) s->push_back(id);
  result[0] = ss[0];
  result[1] = ss[1];
  return KyRt::kNorm;
}

int kyedSSDel(const KyEName ename, const KyEName ss) {
  auto* s = findSet(ss);
  KyDbObjectId id;
  if (!s || !entityId(ename, id)) return KyRt::kError;
  auto it = std::find(s->begin(), s->end(), id);
  if (it == s->end()) return KyRt::kError;
  s->erase(it);
  return KyRt::kNorm;
}

int kyedSSFree(const KyEName ss) {
  if (!findSet(ss)) return KyRt::kError;
  gSets.erase(ss[0]);
  return KyRt::kNorm;
}

// Without graphics nothing is gripped without being selected: the gripped set is always null.
// The pick-first set comes as a new selection set that the caller frees with the buffer.
int kyedSSGetFirst(KyResBuf** gset, KyResBuf** pset) {
  if (gset) *gset = nullptr;
  if (!pset) return KyRt::kNorm;
  *pset = nullptr;
  KyEdInputEnv* env = kyedHostInputEnv();
  KyEdInputStream* stream = env ? env->stream() : nullptr;
  if (!stream) return KyRt::kError;
  if (stream->pickfirst().isEmpty()) return KyRt::kNorm;
  KyResBuf* rb = kyutNewRb(KyRb::kSelection);
  newSet(std::vector<KyDbObjectId>(stream->pickfirst().begin(), stream->pickfirst().end()),
         rb->resval.rlname);
  *pset = rb;
  return KyRt::kNorm;
}

// The pick-first set becomes pset's entities, or gset's when pset is null; both null clear it.
int kyedSSSetFirst(const KyEName gset, const KyEName pset) {
  KyEdInputEnv* env = kyedHostInputEnv();
  KyEdInputStream* stream = env ? env->stream() : nullptr;
  if (!stream) return KyRt::kError;
  bool havePset = pset && (pset[0] || pset[1]);
  bool haveGset = gset && (gset[0] || gset[1]);
  KyDbObjectIdArray ids;
  if (havePset || haveGset) {
    auto* s = findSet(havePset ? pset : gset);
    if (!s) return KyRt::kError;
    for (KyDbObjectId id : *s) ids.append(id);
  }
  stream->setPickfirst(ids);
  if (gPickfirstHook) gPickfirstHook();
  return KyRt::kNorm;
}

KyEdSSKeywordCallback kyedSSGetKeywordCallback() {
  return gKeywordCallback;
}

int kyedSSSetKeywordCallback(KyEdSSKeywordCallback fn) {
  gKeywordCallback = fn;
  return KyRt::kNorm;
}

void kyedHostSetPickfirstHook(void (*hook)()) {
  gPickfirstHook = hook;
}

int kyedHostOpenSelectionSets() {
  return static_cast<int>(gSets.size());
}
