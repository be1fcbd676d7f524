// Building, uploading, drawing and releasing meshes; the wire pen and the planar slices.
#include "render/mesh.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "core/heap.h"
#include "render/polyhedra.h"
#include "scene/app_context.h"

// A vector shorter than 0.00001 becomes zero instead of being divided by almost nothing, so a
// triangle without area gets a zero normal.
void normalize(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length < 0.00001f) {
    v[0] = v[1] = v[2] = 0.0f;
    return;
  }
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

// Returns 0 on failure, which the drawing code takes as "no buffer". The target is left unbound
// either way.
GLuint createBuffer(int size, GLenum target, const void* data) {
  GLuint buffer = 0;
  glext::glGenBuffersARB(1, &buffer);
  glext::glBindBufferARB(target, buffer);
  glext::glBufferDataARB(target, GLsizeiptrARB(size), data, GL_STATIC_DRAW_ARB);
  // The size is read back to learn whether the data was stored. Starting from -1 makes a query
  // that writes nothing count as a failure.
  GLint stored = -1;
  glext::glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &stored);
  if (stored != size) {
    glext::glDeleteBuffersARB(1, &buffer);
    buffer = 0;
  }
  glext::glBindBufferARB(target, 0);
  return buffer;
}

namespace {
float* allocateFloats(int count) {
  return core::heapZeroedArray<float>(std::size_t(count));
}
}  // namespace

// Makes no GL calls, so the buffer names stay for uploadMesh to fill. triangleTable holds three
// vertex numbers per triangle, and positionTable three floats per vertex.
Mesh* buildMeshArrays(int triangleCount, const unsigned* triangleTable, const float* positionTable,
                      const float* texCoordTable) {
  Mesh* mesh = core::heapNew<Mesh>();
  const int corners = 3 * triangleCount;
  mesh->triangleCount = triangleCount;
  mesh->vertexCount = corners;
  mesh->texCoordTableLength = 3;
  // Only the pointer is kept, so the table must live as long as the mesh uses it.
  mesh->texCoordTable = texCoordTable;
  mesh->lineWidth = 1.0f;
  mesh->positions = allocateFloats(3 * corners);
  mesh->normals = allocateFloats(3 * corners);
  mesh->texCoords = allocateFloats(3 * corners);
  mesh->faceNormals = allocateFloats(3 * triangleCount);
  // Room for three points per triangle, the most computeSlice writes for one.
  mesh->sliceScratch = allocateFloats(3 * corners);
  mesh->indices = core::heapZeroedArray<unsigned>(std::size_t(corners));

  // Split: corner m of triangle j becomes vertex 3j + m.
  for (int i = 0; i < corners; ++i) {
    const float* source = positionTable + 3 * triangleTable[i];
    std::memcpy(mesh->positions + 3 * i, source, 3 * sizeof(float));
    // The coordinates follow the corner's place in its triangle, not the shared vertex: i = 7 is
    // corner 1 of triangle 2 and takes table entry 1.
    mesh->texCoords[3 * i + 0] = texCoordTable[2 * (i % 3) + 0];
    mesh->texCoords[3 * i + 1] = texCoordTable[2 * (i % 3) + 1];
    mesh->texCoords[3 * i + 2] = 0.0f;
    // After the split the indices simply count up, which lets the wire pass draw the corners as
    // one strip in order.
    mesh->indices[i] = unsigned(i);
  }
  // Flat normals: each vertex belongs to exactly one triangle after the split.
  for (int j = 0; j < triangleCount; ++j) {
    const float* p = mesh->positions + 9 * j;
    const float* q = p + 3;
    const float* r = p + 6;
    float a[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    float b[3] = {r[0] - q[0], r[1] - q[1], r[2] - q[2]};
    float* n = mesh->faceNormals + 3 * j;
    // The cross product of a and b points to the side from which p, q, r run counter-clockwise:
    // (0,0,0), (1,0,0), (0,1,0) give (0,0,1). Reversing a triangle in the table flips its normal.
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
    normalize(n);
    for (int m = 0; m < 3; ++m) std::memcpy(mesh->normals + 9 * j + 3 * m, n, 3 * sizeof(float));
  }
  return mesh;
}

// Needs a current GL context. Twelve bytes are three floats of a vertex, or the three 32-bit
// indices of a triangle. A buffer that fails is stored as 0, and the mesh keeps its arrays in
// memory, which the pen and the slices read.
void uploadMesh(Mesh& mesh) {
  const int vertexBytes = mesh.vertexCount * 12;
  mesh.positionBuffer = createBuffer(vertexBytes, GL_ARRAY_BUFFER_ARB, mesh.positions);
  mesh.indexBuffer = createBuffer(mesh.triangleCount * 12, GL_ELEMENT_ARRAY_BUFFER_ARB, mesh.indices);
  mesh.texCoordBuffer = createBuffer(vertexBytes, GL_ARRAY_BUFFER_ARB, mesh.texCoords);
  mesh.normalBuffer = createBuffer(vertexBytes, GL_ARRAY_BUFFER_ARB, mesh.normals);
}

Mesh* buildMesh(int triangleCount, const unsigned* triangleTable, const float* positionTable) {
  Mesh* mesh = buildMeshArrays(triangleCount, triangleTable, positionTable, &cornerTexCoords[0][0]);
  uploadMesh(*mesh);
  return mesh;
}

void bindMesh(const Mesh& mesh) {
  glext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.positionBuffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  // With a buffer bound, the null pointer means offset 0 in it. The call records the buffer bound
  // at that moment, so each bind has to come before its pointer call.
  glVertexPointer(3, GL_FLOAT, 12, nullptr);
  if (mesh.normalBuffer) {
    glext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.normalBuffer);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 12, nullptr);
  }
  if (mesh.texCoordBuffer) {
    glext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.texCoordBuffer);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Two components at a stride of 12 bytes: the third float of each entry, always 0, is stepped
    // over.
    glTexCoordPointer(2, GL_FLOAT, 12, nullptr);
  }
  glext::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh.indexBuffer);
}

// Turns off all three arrays, including those bindMesh may have skipped. Buffers left bound would
// make later client-array pointers read as offsets.
void unbindMesh() {
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glext::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Splits the progress into whole corners for the strip and a fraction for the segment being drawn.
// With 6 corners and progress 0.6, x = 3.6: the strip has 4 corners (0 to 3) and the pen is 0.6 of
// the way from corner 3 to corner 4.
WirePen wirePenAt(int cornerCount, float progress) {
  WirePen pen{0, 0, 0, 0.0f};
  if (progress <= 0.0f || cornerCount <= 0) return pen;
  if (progress > 1.0f) progress = 1.0f;  // a whole wire; the pen never runs past the last corner
  float x = progress * float(cornerCount);
  int k = int(x);
  // At progress 1 with 6 corners, x = 6 is brought back to corner 5. The pen then starts and ends
  // there, so its tip has no length.
  if (k > cornerCount - 1) k = cornerCount - 1;
  pen.stripCorners = k + 1;
  pen.penFrom = k;
  pen.penTo = k < cornerCount - 1 ? k + 1 : k;
  pen.penFraction = x - float(k);
  return pen;
}

namespace {
void fillPass(const Mesh& mesh, const ColourRecord& fill, bool opaqueTexels) {
  glColor4fv(fill.rgba());
  glMaterialfv(GL_FRONT, GL_DIFFUSE, fill.rgba());
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the fill slightly back in depth so that the wire, drawn on the same triangles
  // afterwards, is not lost in it.
  glPolygonOffset(1, 1);
  // An opaque fill blended source-over is its own colour: the renderer need not read what is
  // under it (the same pixels, less work).
  const bool opaque = opaqueTexels && fill.rgba()[3] == 1.0f && glIsEnabled(GL_BLEND);
  if (opaque) glDisable(GL_BLEND);
  glDrawElements(GL_TRIANGLES, 3 * mesh.triangleCount, GL_UNSIGNED_INT, nullptr);
  // `opaque` is true only if blending was on, so this restores the state found.
  if (opaque) glEnable(GL_BLEND);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void wirePass(const Mesh& mesh, const ColourRecord& wire, float progress) {
  WirePen pen = wirePenAt(mesh.vertexCount, progress);
  if (pen.stripCorners == 0) return;
  // This group covers the lighting switch but neither the current colour nor the line width; those
  // two stay changed after the pop.
  glPushAttrib(GL_LIGHTING_BIT);
  glDisable(GL_LIGHTING);
  glColor4fv(wire.rgba());
  glLineWidth(mesh.lineWidth);
  // One continuous strip, so the step from the last corner of a triangle to the first of the next
  // is drawn as a line too.
  glDrawElements(GL_LINE_STRIP, pen.stripCorners, GL_UNSIGNED_INT, nullptr);

  // The pen's tip, in immediate mode: texture coordinates are given per vertex (after
  // glDrawElements the current one is undefined), the same as the corners it runs between.
  const ColourRecord* white = app().palette[6];
  if (white)
    glColor4fv(white->rgba());
  else
    glColor4f(1, 1, 1, 1);
  const float* a = mesh.positions + 3 * pen.penFrom;
  const float* b = mesh.positions + 3 * pen.penTo;
  const float* ta = mesh.texCoords + 3 * pen.penFrom;
  const float* tb = mesh.texCoords + 3 * pen.penTo;
  const float f = pen.penFraction;
  const float tip[3] = {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
  const float tipTexCoord[2] = {ta[0] + (tb[0] - ta[0]) * f, ta[1] + (tb[1] - ta[1]) * f};
  if (tip[0] == a[0] && tip[1] == a[1] && tip[2] == a[2]) {
    // A tip of no length covers nothing (a whole wire ends on its last corner): only the
    // current colour and texture coordinate are left as the drawing would leave them.
    glTexCoord2fv(tipTexCoord);
    glPopAttrib();
    return;
  }
  glBegin(GL_LINES);
  glTexCoord2f(ta[0], ta[1]);
  glVertex3fv(a);
  glTexCoord2fv(tipTexCoord);
  glVertex3fv(tip);
  glEnd();
  glPopAttrib();
}
}  // namespace

// Needs an uploaded mesh. Either colour may be null to leave out its pass. The fill goes first so
// the wire lies over it, and a negative progress counts as 0, which draws no wire.
void drawMesh(const Mesh& mesh, const ColourRecord* fillColour, const ColourRecord* wireColour, float progress,
              bool opaqueTexels) {
  if (!fillColour && !wireColour) return;
  if (!mesh.positionBuffer || !mesh.indexBuffer) return;  // a failed buffer: nothing to draw from
  bindMesh(mesh);
  if (fillColour) fillPass(mesh, *fillColour, opaqueTexels);
  if (wireColour) wirePass(mesh, *wireColour, progress < 0.0f ? 0.0f : progress);
  unbindMesh();
}

// Cuts each triangle with the plane dot(v, normal) = offset. `points` needs room for 3 *
// triangleCount entries, and the result is a multiple of 3, ready for drawSlice.
int computeSlice(const Mesh& mesh, const float normal[3], float offset, float (*points)[3]) {
  auto dot = [normal](const float* v) { return v[0] * normal[0] + v[1] * normal[1] + v[2] * normal[2]; };
  int count = 0;
  for (int j = 0; j < mesh.triangleCount; ++j) {
    const float* corner[3] = {mesh.positions + 9 * j, mesh.positions + 9 * j + 3, mesh.positions + 9 * j + 6};
    int found = 0;
    for (int e = 0; e < 3; ++e) {
      const float* a = corner[e];
      const float* b = corner[(e + 1) % 3];
      const float da = dot(a), db = dot(b);
      // A corner exactly on the plane counts with the side above it, so a triangle is crossed on
      // two edges or on none. It also means da and db differ below: da = -1, db = 3 and offset 1
      // give s = 2 / 4 = 0.5.
      if ((offset <= da) == (offset <= db)) continue;
      const float s = (offset - da) / (db - da);
      for (int c = 0; c < 3; ++c) points[count][c] = a[c] + (b[c] - a[c]) * s;
      ++count;
      ++found;
    }
    if (found) {
      // The third point is the same for every triangle: the foot of the perpendicular from the
      // origin, which lies on the plane only if `normal` has unit length. The cut is thus filled
      // as a fan around it.
      for (int c = 0; c < 3; ++c) points[count][c] = offset * normal[c];
      ++count;
    }
  }
  return count;
}

// Expects the triples of computeSlice. A null colour skips only the colour change, so that part is
// drawn in the colour current at the time.
void drawSlice(const float (*points)[3], int count, const ColourRecord* outlineColour,
               const ColourRecord* faceColour) {
  if (count == 0) return;
  if (faceColour) glColor4fv(faceColour->rgba());
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1, 1);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < count; ++i) glVertex3fv(points[i]);
  glEnd();
  glDisable(GL_POLYGON_OFFSET_FILL);
  if (outlineColour) glColor4fv(outlineColour->rgba());
  glBegin(GL_LINES);
  // The first two points of a triple are the cut through the mesh's surface; the edges to the
  // shared third point are left out of the outline.
  for (int i = 0; i + 2 < count; i += 3) {
    glVertex3fv(points[i]);
    glVertex3fv(points[i + 1]);
  }
  glEnd();
}

// Needs the GL context for the buffers. The Mesh object itself and the borrowed texCoordTable are
// not freed. With the buffer names at 0, drawMesh returns early for this mesh.
void destroyMesh(Mesh& mesh) {
  GLuint* buffers[] = {&mesh.positionBuffer, &mesh.normalBuffer, &mesh.indexBuffer, &mesh.texCoordBuffer};
  for (GLuint* b : buffers) {
    if (*b) glext::glDeleteBuffersARB(1, b);
    *b = 0;
  }
  float** arrays[] = {&mesh.positions, &mesh.normals, &mesh.faceNormals, &mesh.texCoords, &mesh.sliceScratch};
  for (float** a : arrays) {
    core::heapFree(*a);
    *a = nullptr;
  }
  core::heapFree(mesh.indices);
  mesh.indices = nullptr;
}
