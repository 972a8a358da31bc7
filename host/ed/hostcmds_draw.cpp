// Drawing built-ins: LINE, CIRCLE, ARC, PLINE and TEXT.
#include <cmath>
#include <vector>

#include "hostcmds_common.h"
#include "ky/kydbents.h"
#include "kyhost/kyhostcmd.h"

namespace KyHostCmds {
namespace {

// Runs the drawing commands as prompt loops that collect points, check them and hand a finished
// entity to appendToCurrentSpace, which owns it from then on. A status other than a point or a
// handled keyword ends a command, and what was appended before stays in the drawing. LINE appends
// as it goes, while the others append one entity at the end. Points closer than 1e-10 count as
// equal, which keeps zero-length segments and undefined arcs out. Only TEXT carries state from one
// run to the next, in gTextHeight and gTextRotation.
bool same(const KyGePoint3d& a, const KyGePoint3d& b) {
  return a.distanceTo(b) < 1e-10;
}

// If the object cannot be opened, nothing happens and the caller is not told. The drawing's
// extents keep their size after the erase.
void eraseEntity(KyDbObjectId id) {
  KyDbObject* obj = nullptr;
  if (kydbOpenKyDbObject(obj, id, KyDb::kForWrite) == Zelv::eOk) {
    obj->erase();
    obj->close();
  }
}

// Each segment is a line of its own, appended as soon as its end is given, so a cancel keeps
// the segments that were finished (none is half-made). Undo takes the last segment back.
void cmdLine() {
  KyGePoint3d first;
  if (askPoint(L"\nSpecify first point: ", first) != KyRt::kNorm) return;
  // Holds one point more than there are segments, and its last one is where the next segment
  // starts. After two segments it has three points; Undo pops one from each list to keep this so.
  std::vector<KyGePoint3d> points{first};
  std::vector<KyDbObjectId> segments;
  for (;;) {
    // Two segments give three points, the least that can enclose an area; closing after one would
    // only draw it again backwards. Prompt and keyword list both follow this flag, so Close is not
    // accepted before it is shown.
    bool canClose = segments.size() >= 2;
    KyGePoint3d p;
    std::wstring kw;
    int st = askPoint(
        canClose ? L"\nSpecify next point or [Close/Undo]: " : L"\nSpecify next point or [Undo]: ",
        p, &points.back(), 0, canClose ? L"Close Undo" : L"Undo", &kw);
    if (st == KyRt::kKeyword && kw == L"Undo") {
      if (segments.empty()) {
        kyutPrintf(L"\nAll segments have been undone.");
        continue;
      }
      eraseEntity(segments.back());
      segments.pop_back();
      points.pop_back();
      continue;
    }
    // Close becomes an ordinary segment to the first point. st stays kKeyword, which ends the loop
    // once that segment is appended.
    if (st == KyRt::kKeyword && kw == L"Close")
      p = first;
    else if (st != KyRt::kNorm)
      return;
    if (same(p, points.back())) {
      kyutPrintf(L"\nThe point is the end of the last segment.");
      continue;
    }
    KyDbObjectId id;
    if (appendToCurrentSpace(new KyDbLine(points.back(), p), &id) != Zelv::eOk) {
      kyutPrintf(L"\nThe line could not be added to the drawing.");
      return;
    }
    segments.push_back(id);
    points.push_back(p);
    if (st == KyRt::kKeyword) return;  // closed
  }
}

void cmdCircle() {
  KyGePoint3d centre;
  if (askPoint(L"\nSpecify center point for circle: ", centre) != KyRt::kNorm) return;
  double r = 0;
  if (askDist(L"\nSpecify radius of circle: ", centre, r, 1 | 2 | 4) != KyRt::kNorm) return;
  if (appendToCurrentSpace(new KyDbCircle(centre, r)) != Zelv::eOk)
    kyutPrintf(L"\nThe circle could not be added to the drawing.");
}

// Measured in the XY plane from the X axis, between -pi and pi: from (0,0), the point (0,3) gives
// pi/2. Height is ignored.
double angleOf(const KyGePoint3d& c, const KyGePoint3d& p) {
  return std::atan2(p.y - c.y, p.x - c.x);
}

// The circle through three points in the XY plane; false when they lie on a line.
bool circleThrough(const KyGePoint3d& a, const KyGePoint3d& b, const KyGePoint3d& c,
                   KyGePoint3d& centre) {
  // Four times the signed area of the triangle, so it goes to zero as the points line up. For
  // (0,0), (2,0), (0,2) it is 8, and the formulas below give the centre (1,1).
  double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  double scale = std::max({a.distanceTo(b), b.distanceTo(c), a.distanceTo(c), 1e-300});
  // The limit grows with the square of the longest side, because d is an area: the test then gives
  // the same answer for a tiny and a huge triangle of one shape. With a side of 1000, |d| must
  // exceed 1e-6.
  if (std::fabs(d) <= 1e-12 * scale * scale) return false;
  double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
  centre = {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
            (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d, a.z};
  return true;
}

// Three points on the arc, or its centre, start and end (counter-clockwise from the start).
void cmdArc() {
  KyGePoint3d start;
  std::wstring kw;
  int st =
      askPoint(L"\nSpecify start point of arc or [Center]: ", start, nullptr, 0, L"Center", &kw);
  KyGePoint3d centre;
  double radius = 0, a0 = 0, a1 = 0;
  // Center is the one keyword offered, so the status alone tells which way was chosen.
  if (st == KyRt::kKeyword) {
    if (askPoint(L"\nSpecify center point of arc: ", centre) != KyRt::kNorm) return;
    for (;;) {
      if (askPoint(L"\nSpecify start point of arc: ", start, &centre) != KyRt::kNorm) return;
      if (!same(start, centre)) break;
      kyutPrintf(L"\nThe start point cannot be the center.");
    }
    KyGePoint3d end;
    for (;;) {
      if (askPoint(L"\nSpecify end point of arc: ", end, &centre) != KyRt::kNorm) return;
      if (!same(end, centre)) break;
      kyutPrintf(L"\nThe end point cannot be the center.");
    }
    // The start point alone sets the radius; the end point gives just a direction. With centre
    // (0,0), start (2,0) and end (0,5), the radius is 2 and the arc stops at (0,2).
    radius = centre.distanceTo(start);
    a0 = angleOf(centre, start);
    a1 = angleOf(centre, end);
  } else {
    if (st != KyRt::kNorm) return;
    KyGePoint3d second, end;
    for (;;) {
      if (askPoint(L"\nSpecify second point of arc: ", second, &start) != KyRt::kNorm) return;
      if (!same(second, start)) break;
      kyutPrintf(L"\nThe second point cannot be the start point.");
    }
    for (;;) {
      if (askPoint(L"\nSpecify end point of arc: ", end, &second) != KyRt::kNorm) return;
      // circleThrough comes last and fills centre as it succeeds, so leaving the loop means that
      // centre is set.
      if (!same(end, second) && !same(end, start) && circleThrough(start, second, end, centre))
        break;
      kyutPrintf(L"\nThe three points lie on a line: there is no arc through them.");
    }
    radius = centre.distanceTo(start);
    // Positive when start, second and end turn counter-clockwise. KyDbArc runs counter-clockwise
    // from its first angle, so for a clockwise turn the ends are swapped to keep the second point
    // on the arc. With start (1,0), end (-1,0) and second (0,1), turn is 2 and the angles are 0
    // and pi; with second (0,-1) it is -2 and they are pi and 0.
    double turn =
        (second.x - start.x) * (end.y - start.y) - (second.y - start.y) * (end.x - start.x);
    a0 = angleOf(centre, turn > 0 ? start : end);
    a1 = angleOf(centre, turn > 0 ? end : start);
  }
  if (appendToCurrentSpace(new KyDbArc(centre, radius, a0, a1)) != Zelv::eOk)
    kyutPrintf(L"\nThe arc could not be added to the drawing.");
}

// The polyline is made when the points are complete, so a cancel leaves nothing.
void cmdPline() {
  KyGePoint3d first;
  if (askPoint(L"\nSpecify start point: ", first) != KyRt::kNorm) return;
  std::vector<KyGePoint3d> points{first};
  bool closed = false;
  for (;;) {
    KyGePoint3d p;
    std::wstring kw;
    int st = askPoint(L"\nSpecify next point or [Close/Undo]: ", p, &points.back(), 0,
                      L"Close Undo", &kw);
    // An empty answer finishes the polyline with the points so far; a cancel takes the return
    // further down and draws nothing.
    if (st == KyRt::kNone) break;
    if (st == KyRt::kKeyword && kw == L"Undo") {
      // The first point is never removed, so points.back() is valid on each pass.
      if (points.size() == 1)
        kyutPrintf(L"\nThere is no vertex to undo.");
      else
        points.pop_back();
      continue;
    }
    if (st == KyRt::kKeyword && kw == L"Close") {
      if (points.size() < 3) {
        kyutPrintf(L"\nA closed polyline needs at least three points.");
        continue;
      }
      closed = true;
      break;
    }
    if (st != KyRt::kNorm) return;
    if (same(p, points.back())) {
      kyutPrintf(L"\nThe point is the last vertex.");
      continue;
    }
    points.push_back(p);
  }
  if (points.size() < 2) {
    kyutPrintf(L"\nA polyline needs at least two points; nothing was drawn.");
    return;
  }
  auto* pl = new KyDbPolyline;
  // Vertices are flat, so only X and Y of the points are used; the height of the first point
  // serves the whole polyline.
  for (size_t i = 0; i < points.size(); ++i)
    pl->addVertexAt(static_cast<int>(i), KyGePoint2d(points[i].x, points[i].y));
  pl->setElevation(first.z);
  // The flag makes the last segment, so the first point is not added a second time.
  pl->setClosed(closed);
  if (appendToCurrentSpace(pl) != Zelv::eOk)
    kyutPrintf(L"\nThe polyline could not be added to the drawing.");
}

// The last height and rotation given are the next defaults, as a user expects in one session.
double gTextHeight = 2.5;
// Kept in radians as askAngle returns it; only the prompt turns it into degrees.
double gTextRotation = 0;

void cmdText() {
  KyGePoint3d at;
  if (askPoint(L"\nSpecify start point of text: ", at) != KyRt::kNorm) return;
  double height = gTextHeight;
  std::wstring prompt = kyFormat(L"\nSpecify height <%s>: ", real(gTextHeight).c_str());
  int st = askDist(prompt.c_str(), at, height, 2 | 4);
  // An empty answer takes the offered default, set again here whatever the request left in height.
  if (st == KyRt::kNone)
    height = gTextHeight;
  else if (st != KyRt::kNorm)
    return;
  double rotation = gTextRotation;
  prompt = kyFormat(L"\nSpecify rotation angle of text <%s>: ", degrees(gTextRotation).c_str());
  st = askAngle(prompt.c_str(), &at, rotation);
  if (st == KyRt::kNone)
    rotation = gTextRotation;
  else if (st != KyRt::kNorm)
    return;
  std::wstring text;
  if (askString(L"\nEnter text: ", text, true) != KyRt::kNorm || text.empty()) return;
  if (appendToCurrentSpace(new KyDbText(at, text.c_str(), height, rotation)) != Zelv::eOk) {
    kyutPrintf(L"\nThe text could not be added to the drawing.");
    return;
  }
  // Stored only after the text is in the drawing, so a cancelled or failed run does not change the
  // defaults offered next.
  gTextHeight = height;
  gTextRotation = rotation;
}

}  // namespace

void registerDrawCommands() {
  // Registering again starts from the built-in defaults, not from values left by an earlier run of
  // the host in this process.
  gTextHeight = 2.5;
  gTextRotation = 0;
  kyedHostAddBuiltin(L"LINE", &cmdLine);
  kyedHostAddBuiltin(L"CIRCLE", &cmdCircle);
  kyedHostAddBuiltin(L"ARC", &cmdArc);
  kyedHostAddBuiltin(L"PLINE", &cmdPline);
  kyedHostAddBuiltin(L"TEXT", &cmdText);
}

}  // namespace KyHostCmds
