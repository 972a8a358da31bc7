#include "authoring/jig/KyDbBlockActionJig.h"

#include <vector>

#include "ky/kydbdynelem.h"
#include "ky/kyedinput.h"

#include "KyAeResIdsJigs.h"
#include "authoring/jig/KyAeJigSupport.h"
#include "authoring/jig/KyDbBlockParameterJig.h"
#include "editor/frame/KyAeResourceScope.h"

namespace {

constexpr int kLocationControls = 129;
constexpr int kFrameControls = 131;
// The opposite corner of a window; the text belongs to the action prompts' strings, which ask
// the same question.
constexpr unsigned kStrFrameOtherCorner = 278;

// A prompt text of the resource module; a "%s" it holds (the default some callers show) stays
// empty here.
CString promptText(unsigned id) {
  CString text;
  if (!text.LoadString(id)) return text;
  if (text.Find(L"%s") >= 0) {
    CString filled;
    filled.Format(text.GetString(), L"");
    return filled;
  }
  return text;
}

void dropLastVertex(KyArray<KyGePoint2d>& vertices) {
  if (!vertices.isEmpty()) vertices.setLogicalLength(vertices.length() - 1);
}

}  // namespace

// ---- Action location ----------------------------------------------------------------------------

KyDbBlockActionJig::KyDbBlockActionJig(KyDbDatabase* db, KyDbBlockActionEntity* entity)
    : db_(db), entity_(entity) {}

KyEdJig::DragStatus KyDbBlockActionJig::sampler() {
  return kyAeSampleFreePoint(*this, kLocationControls, keywords_.GetString(), location_);
}

bool KyDbBlockActionJig::update() {
  if (!entity_) return false;
  (void)entity_->setLocation(location_);
  return true;
}

KyDbEntity* KyDbBlockActionJig::entity() const {
  return entity_;
}

// ---- Stretch frame ------------------------------------------------------------------------------

KyDbBlockStretchPolygonJig::KyDbBlockStretchPolygonJig(KyDbDatabase* db)
    : polyline_(std::make_unique<KyDbPolyline>()), db_(db) {
  kyAeSetUpJigPreview(db_, polyline_.get(), true, linetypeId_);
}

KyDbBlockStretchPolygonJig::~KyDbBlockStretchPolygonJig() {
  polyline_.reset();
  kyAeEraseTempJigLinetype(db_, linetypeId_);
}

KyEdJig::DragStatus KyDbBlockStretchPolygonJig::sampler() {
  return kyAeSampleFreePoint(*this, kFrameControls, keywords_.GetString(), current_);
}

bool KyDbBlockStretchPolygonJig::update() {
  if (!polyline_) return false;
  while (polyline_->numVerts() > 0) (void)polyline_->removeVertexAt(polyline_->numVerts() - 1);
  const KyGePoint2d c(current_.x, current_.y);
  std::vector<KyGePoint2d> outline;
  if (windowMode_ && !vertices_.isEmpty()) {
    const KyGePoint2d v0 = vertices_[0];
    outline = {v0, {v0.x, c.y}, c, {c.x, v0.y}, v0};
  } else if (!vertices_.isEmpty()) {
    vertices_[vertices_.length() - 1] = c;
    for (int i = 0; i < vertices_.length(); ++i) outline.push_back(vertices_[i]);
    outline.push_back(vertices_[0]);
  }
  for (const KyGePoint2d& p : outline) (void)polyline_->addVertexAt(polyline_->numVerts(), p, 0.0);
  return true;
}

KyDbEntity* KyDbBlockStretchPolygonJig::entity() const {
  return polyline_.get();
}

int KyDbBlockStretchPolygonJig::dragPolygon() {
  windowMode_ = 0;
  KyAeResourceScope resources;
  const CString first = promptText(KyAeRes::kStrFramePolygonFirst);
  const CString next = promptText(KyAeRes::kStrFramePolygonNext);
  if (!first.IsEmpty() && !next.IsEmpty()) keywords_.LoadString(KyAeRes::kKwFramePolygon);
  dropLastVertex(vertices_);
  for (;;) {
    if (vertices_.isEmpty()) {
      double pt[3] = {0, 0, 0};
      const int answer = kyedGetPoint(nullptr, first.GetString(), pt);
      if (answer != KyRt::kNorm) return answer;
      current_ = KyGePoint3d(pt[0], pt[1], pt[2]);
      vertices_.append(KyGePoint2d(pt[0], pt[1]));
      vertices_.append(KyGePoint2d(0, 0));
      continue;
    }
    setDispPrompt(next.GetString());
    const DragStatus st = drag();
    if (st == kCancel) return KyRt::kCancel;
    if (st == kNull) {
      dropLastVertex(vertices_);
      return KyRt::kNorm;
    }
    if (st == kKW1) {
      // The moving vertex goes, so that the one placed before it follows the cursor again.
      dropLastVertex(vertices_);
    } else if (st == kNormal) {
      vertices_[vertices_.length() - 1] = KyGePoint2d(current_.x, current_.y);
      if (acceptsNewVertex()) vertices_.append(vertices_[0]);
    }
  }
}

int KyDbBlockStretchPolygonJig::dragWindow(const KyGePoint2d& firstCorner) {
  windowMode_ = 1;
  KyAeResourceScope resources;
  const CString prompt = promptText(kStrFrameOtherCorner);
  dropLastVertex(vertices_);
  vertices_.append(firstCorner);
  vertices_.append(KyGePoint2d(0, 0));
  setDispPrompt(prompt.GetString());
  const DragStatus st = drag();
  if (st == kCancel) return KyRt::kCancel;
  if (st != kNormal && st != kNull) return KyRt::kError;
  vertices_[vertices_.length() - 1] = KyGePoint2d(current_.x, current_.y);
  return KyRt::kNorm;
}

namespace {

bool samePoint(const KyGePoint2d& a, const KyGePoint2d& b) {
  return KyGePoint3d(a.x, a.y, 0).isEqualTo(KyGePoint3d(b.x, b.y, 0));
}

// The segment meets the open outline at most once, and then only at the allowed point: the
// host's intersection in plan, neither extended, a shared stretch counted by its ends.
bool meetsOnlyAt(const KyGePoint2d& a, const KyGePoint2d& b, const KyDbPolyline& open,
                 const KyGePoint2d& allowed) {
  KyDbLine edge(KyGePoint3d(a.x, a.y, 0), KyGePoint3d(b.x, b.y, 0));
  KyGePoint3dArray hits;
  if (edge.intersectWith(&open, KyDb::kOnBothOperands, hits) != Zelv::eOk) return false;
  return hits.isEmpty() ||
         (hits.length() == 1 && samePoint(KyGePoint2d(hits[0].x, hits[0].y), allowed));
}

}  // namespace

// The frame stays a simple polygon: the new edge and the closing edge may touch the outline
// drawn so far only where they join it. A vertex on the one before it would make an edge of
// no length, and is refused too.
bool KyDbBlockStretchPolygonJig::acceptsNewVertex() const {
  const int n = vertices_.length();
  if (n >= 2 && samePoint(vertices_[n - 1], vertices_[n - 2])) return false;
  if (n < 4) return true;
  const KyGePoint2d p = vertices_[n - 1], q = vertices_[n - 2], v0 = vertices_[0];
  KyDbPolyline open;
  for (int i = 0; i + 1 < n; ++i) (void)open.addVertexAt(i, vertices_[i], 0.0);
  return meetsOnlyAt(p, q, open, q) && meetsOnlyAt(p, v0, open, v0);
}
