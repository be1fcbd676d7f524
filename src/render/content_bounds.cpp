// Content bounds: projection of reported boxes into window pixels.
#include "render/content_bounds.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {
// Keeps one running rectangle in a file-wide state: begin clears it, reports widen it, and end
// turns it into whole pixels. An unbounded report is sticky until the next begin, so later boxes
// are skipped and end returns false. Gathering does not nest, since a second begin discards the
// first.
struct Gathered {
  bool active = false;
  bool unbounded = false;
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GLint viewport[4] = {};  // of the reports (one drawing goes to one viewport)
};
Gathered gathered;
}  // namespace

void beginContentBounds() {
  gathered = Gathered{};
  gathered.active = true;
}

bool gatheringContentBounds() { return gathered.active; }

void reportUnboundedContent() {
  if (gathered.active) gathered.unbounded = true;
}

void reportContentBox(const float min[3], const float max[3], float pixels) {
  if (!gathered.active || gathered.unbounded) return;
  GLfloat modelview[16], projection[16];
  GLint viewport[4];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 4; ++i) gathered.viewport[i] = viewport[i];
  // The bits of the corner number choose max or min per axis: corner 5 (binary 101) takes max x,
  // min y and max z.
  for (int corner = 0; corner < 8; ++corner) {
    const double v[4] = {(corner & 1) ? max[0] : min[0], (corner & 2) ? max[1] : min[1],
                         (corner & 4) ? max[2] : min[2], 1.0};
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
      eye[r] = modelview[r] * v[0] + modelview[4 + r] * v[1] + modelview[8 + r] * v[2] + modelview[12 + r] * v[3];
    for (int r = 0; r < 4; ++r)
      clip[r] =
          projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] + projection[12 + r] * eye[3];
    // At or behind the eye the projection wraps round: the box may cover anything.
    if (!(clip[3] > 1e-6)) {
      gathered.unbounded = true;
      return;
    }
    // From -1..1 to pixels: 0.5 in a 640 wide viewport starting at 0 gives 1.5 * 0.5 * 640 = 480.
    const float x = float(viewport[0] + (clip[0] / clip[3] + 1.0) * 0.5 * viewport[2]);
    const float y = float(viewport[1] + (clip[1] / clip[3] + 1.0) * 0.5 * viewport[3]);
    if (!std::isfinite(x) || !std::isfinite(y)) {
      gathered.unbounded = true;
      return;
    }
    // The first corner seeds all four edges, as the zeros of a fresh state would pull the
    // rectangle towards the origin.
    if (!gathered.any) {
      gathered.x0 = gathered.x1 = x;
      gathered.y0 = gathered.y1 = y;
      gathered.any = true;
    }
    gathered.x0 = std::min(gathered.x0, x - pixels);
    gathered.x1 = std::max(gathered.x1, x + pixels);
    gathered.y0 = std::min(gathered.y0, y - pixels);
    gathered.y1 = std::max(gathered.y1, y + pixels);
  }
}

bool endContentBounds(int margin, ContentRect* rect) {
  gathered.active = false;
  if (gathered.unbounded) return false;
  ContentRect r;
  if (gathered.any) {
    const GLint* vp = gathered.viewport;
    // Far outside the viewport the float coordinates are cut before they become integers.
    auto cut = [](float value, int lo, int hi) { return int(std::clamp(value, float(lo), float(hi))); };
    // Low edges round down and high edges up, so partly covered pixels count: 10.7 to 20.2 with
    // margin 2 becomes 8 to 23.
    r.x0 = cut(std::floor(gathered.x0) - float(margin), vp[0], vp[0] + vp[2]);
    r.x1 = cut(std::ceil(gathered.x1) + float(margin), vp[0], vp[0] + vp[2]);
    r.y0 = cut(std::floor(gathered.y0) - float(margin), vp[1], vp[1] + vp[3]);
    r.y1 = cut(std::ceil(gathered.y1) + float(margin), vp[1], vp[1] + vp[3]);
  }
  *rect = r;
  return true;
}
