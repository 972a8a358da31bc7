/*
 * Reads and writes the current document's view, and converts points between world and display
 * coordinates. Nothing is stored here: each call asks the document manager for the current
 * document and works on the view that document holds. Both directions of the conversion build the
 * same frame from the view's direction and twist, with the target as origin, so one undoes the
 * other. Setting a view checks the whole record before storing it, then tells the editor's
 * reactors if the height changed.
 */
#include <cmath>

#include "ed/edstate.h"
#include "ky/kyed.h"
#include "ky/kyedview.h"
#include "kyhost/kyedfire.h"

namespace {

KyApDocument* currentDoc() {
  KyApDocManager* m = kyDocManagerPtr();
  return m ? m->curDocument() : nullptr;
}

bool finite(const KyGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The display frame of a view: x and y across the screen, z towards the viewer.
struct Frame {
  KyGeVector3d x, y, z;
};

// Needs a direction of non-zero length, which kyedSetCurrentView checks before storing one. For
// direction (0,0,1) without twist, x is (0,1,0) cross (0,0,1) = (1,0,0) and y is (0,1,0), so
// display and world axes agree.
Frame frameOf(const KyApDocument::View& v) {
  KyGeVector3d z = v.direction.normal();
  // The arbitrary-axis rule: a direction close to the world z takes its x from world y.
  const double near = 1.0 / 64.0;
  KyGeVector3d ax = (std::fabs(z.x) < near && std::fabs(z.y) < near)
                        ? KyGeVector3d{0, 1, 0}.crossProduct(z).normal()
                        : KyGeVector3d{0, 0, 1}.crossProduct(z).normal();
  KyGeVector3d ay = z.crossProduct(ax).normal();
  double c = std::cos(v.twist), s = std::sin(v.twist);
  // The twist turns the picture counter-clockwise, so the frame turns the other way.
  return {ax * c - ay * s, ax * s + ay * c, z};
}

KyGePoint3d worldToDisplay(const KyApDocument::View& v, const KyGePoint3d& p) {
  Frame f = frameOf(v);
  KyGeVector3d d = p - v.target;
  return {d.dotProduct(f.x), d.dotProduct(f.y), d.dotProduct(f.z)};
}

KyGePoint3d displayToWorld(const KyApDocument::View& v, const KyGePoint3d& p) {
  Frame f = frameOf(v);
  return v.target + f.x * p.x + f.y * p.y + f.z * p.z;
}

}  // namespace

int kyedGetCurrentView(KyEdViewRecord& view) {
  KyApDocument* d = currentDoc();
  if (!d) return KyRt::kError;
  const KyApDocument::View& v = d->view();
  view.setCenterPoint({v.centre.x, v.centre.y});
  view.setHeight(v.height);
  view.setWidth(v.height * v.pixelsWide / v.pixelsHigh);
  view.setViewDirection(v.direction);
  view.setViewTwist(v.twist);
  view.setTarget(v.target);
  return KyRt::kNorm;
}

int kyedSetCurrentView(const KyEdViewRecord& view) {
  KyApDocument* d = currentDoc();
  if (!d) return KyRt::kError;
  double w = view.width(), h = view.height();
  KyGeVector3d dir = view.viewDirection();
  KyGePoint2d c = view.centerPoint();
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return KyRt::kError;
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(view.viewTwist()))
    return KyRt::kError;
  if (!finite(view.target()) || !finite(KyGePoint3d{dir.x, dir.y, dir.z}) || dir.length() == 0)
    return KyRt::kError;
  KyApDocument::View v = d->view();
  double oldHeight = v.height;
  v.centre = {c.x, c.y, 0};
  // The window's proportions are fixed, so the height grows until the requested width fits too:
  // 400 by 100 asked of a window of 200 by 100 pixels gives max(100, 200) = 200.
  v.height = std::fmax(h, w * v.pixelsHigh / v.pixelsWide);
  v.direction = dir.normal();
  v.twist = view.viewTwist();
  v.target = view.target();
  kyedDocSetView(d, v);
  if (v.height != oldHeight)
    if (KyEditor* e = kyedEditor()) KyEdFire::viewChanged(*e);
  return KyRt::kNorm;
}

// Codes 0 and 1 both count as world coordinates and 2 as display, so only a conversion involving 2
// needs a document. On an error the result is left untouched.
int kyedTrans(const KyGePoint3d& pt, int from, int to, KyGePoint3d& result) {
  if (from < 0 || from > 2 || to < 0 || to > 2 || !finite(pt)) return KyRt::kError;
  KyApDocument* d = currentDoc();
  if ((from == 2 || to == 2) && !d) return KyRt::kError;
  KyGePoint3d world = from == 2 ? displayToWorld(d->view(), pt) : pt;
  result = to == 2 ? worldToDisplay(d->view(), world) : world;
  return KyRt::kNorm;
}

const KyApDocument::View* kyedCurrentViewport() {
  KyApDocument* d = currentDoc();
  return d ? &d->view() : nullptr;
}
