// Curved polygon geometry (fan with Loop-Blinn texture coordinates) and its morphing node.
#include "render/curved_polygon.h"
#include <cstdio>

#include <cmath>
#include <limits>

#include "core/heap.h"
#include "render/gl_extensions.h"
#include "render/shader_program.h"
#include "scene/app_context.h"

CurvedPolygon::~CurvedPolygon() {
  core::heapFree(indices);
  core::heapFree(positions);
  core::heapFree(texCoords);
}

void CurvedPolygon::build(float sides) {
  // Fewer than three corners (or NaN) would give a negative or degenerate count.
  if (!(sides >= 3.0f)) sides = 3.0f;
  // Rounded up to an integer. The sum is taken in double: in float, 3 + 0.99999988 rounds to 4.
  const int count = int(double(sides) + 0.99999988);
  const int odd = count % 2;
  const int n = count + odd;
  if (capacity < n + 1) {
    core::heapFree(indices);
    core::heapFree(positions);
    core::heapFree(texCoords);
    positions = core::heapZeroedArray<float>(3 * std::size_t(n + 1));
    texCoords = core::heapZeroedArray<float>(3 * std::size_t(n + 1));
    indices = core::heapZeroedArray<std::uint32_t>(3 * std::size_t(n));
    positions[0] = positions[1] = positions[2] = 0.0f;
    texCoords[0] = 0.5f;
    texCoords[1] = 0.0f;
    texCoords[2] = 1.0f;
    capacity = n + 1;
  }
  const float step = 6.2831855f / sides;
  for (int i = 0; i < count; ++i) {
    float angle = float(i) * step;
    float* p = positions + 3 * (i + 1);
    p[0] = std::cos(angle);
    p[1] = std::sin(angle);
    p[2] = 0.0f;
    float* c = texCoords + 3 * (i + 1);
    c[0] = c[1] = float(i % 2);
    c[2] = 1.0f;
  }
  if (odd) {
    // A second copy of the first corner with the other parity closes the last side.
    float* p = positions + 3 * (count + 1);
    p[0] = 1.0f;
    p[1] = p[2] = 0.0f;
    float* c = texCoords + 3 * (count + 1);
    c[0] = c[1] = c[2] = 1.0f;
  }
  // Only the drawn triangles are written: for odd counts the n-th would name vertex n + 1,
  // which does not exist.
  for (int k = 0; k < count; ++k) {
    std::uint32_t* tri = indices + 3 * k;
    tri[0] = 0;
    tri[1] = std::uint32_t(k + 1);
    tri[2] = std::uint32_t(odd ? k + 2 : (k + 1) % count + 1);
  }
  triangleCount = count;
}

void CurvedPolygon::draw() const {
  if (triangleCount <= 0) return;
  // Client arrays are read as buffer offsets while a buffer object is bound.
  glext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glext::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 12, positions);
  glTexCoordPointer(2, GL_FLOAT, 12, texCoords);
  glNormal3f(0.0f, 0.0f, 1.0f);
  if (program) glext::glUseProgramObjectARB(program->handle);
  glDrawElements(GL_TRIANGLES, 3 * triangleCount, GL_UNSIGNED_INT, indices);
  if (program) glext::glUseProgramObjectARB(0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

CurvedPolygonNode::CurvedPolygonNode(const ColourRecord* inColour, float inSidesFrom, float inSidesTo, float inMorphStart,
                                     float inMorphEnd)
    : shape(core::heapNew<CurvedPolygon>()),
      colour(inColour),
      lastTime(std::numeric_limits<float>::quiet_NaN()),
      sidesFrom(inSidesFrom),
      sidesTo(inSidesTo),
      morphStart(inMorphStart),
      morphEnd(inMorphEnd),
      morphRate(1.0f / (inMorphEnd - inMorphStart)) {}

CurvedPolygonNode::~CurvedPolygonNode() {
  core::heapDelete(shape);
}

void CurvedPolygonNode::prepare() {
  if (prepared_) return;
  shape->program = app().programs ? app().programs[programSlot::curve] : nullptr;
  shape->build(3.0f);
  Node::prepare();
}

float CurvedPolygonNode::sidesAt(float t) const {
  float p = (t - morphStart) * morphRate;
  if (!(p > 0.0f)) p = 0.0f;  // also a NaN from an empty morph window at its start
  if (p > 1.0f) p = 1.0f;
  float e = p * p * (3.0f - 2.0f * p);
  return std::sin(t) * e * 0.25f + (1.0f - e) * sidesFrom + e * sidesTo;
}

void CurvedPolygonNode::render(float t) {
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glext::glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (colour) glColor4fv(colour->rgba());
  if (t != lastTime) shape->build(sidesAt(t));
  glScalef(2.0f, 2.0f, 2.0f);
  if (colour) glColor4fv(colour->rgba());
  shape->draw();
  glScalef(0.8f, 0.8f, 1.0f);
  glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
  shape->draw();
  lastTime = t;
}

std::string CurvedPolygonNode::describe() const {
  char text[120];
  std::snprintf(text, sizeof text, "%g to %.4g corners, %g to %g s", double(sidesFrom), double(sidesTo),
                double(morphStart), double(morphEnd));
  return text;
}
