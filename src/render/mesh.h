// Mesh: a solid split so every triangle corner is its own vertex, with flat normals, per-corner
// texture coordinates and static vertex buffers; filled drawing, the progressive wire with its
// pen, and planar slices. Main thread; building and drawing need the GL context current.
// A mesh whose position or index buffer failed (0) is never drawn.
#pragma once
#include "render/gl_extensions.h"

struct ColourRecord;

struct Mesh {
  float* positions;    // 3 floats per vertex; after the split, 3 vertices per triangle
  float* normals;      // 3 floats per vertex
  float* texCoords;    // (s, t, 0) per vertex
  unsigned* indices;   // 0, 1, ..., 3 x triangleCount - 1
  int triangleCount;
  int vertexCount;
  int texCoordTableLength;
  float* faceNormals;  // 3 floats per triangle
  GLuint positionBuffer, indexBuffer, texCoordBuffer, normalBuffer;  // 0 when absent
  const float* texCoordTable;  // (s, t) pairs, texCoordTableLength of them
  float lineWidth;             // of the wire pass; set by the scene that draws the wire
  float* sliceScratch;         // room for vertexCount points: one slice's triangles
};

// (x, y, z) / length, or (0, 0, 0) below length 0.00001.
void normalize(float v[3]);
// One static buffer of `size` bytes on `target`; 0 when the driver kept a different size.
GLuint createBuffer(int size, GLenum target, const void* data);
// A zeroed record on the private heap with its split arrays computed (no GL needed).
Mesh* buildMeshArrays(int triangleCount, const unsigned* triangleTable, const float* positionTable,
                      const float* texCoordTable);
// Uploads the arrays into the four buffers (each left 0 if it failed).
void uploadMesh(Mesh& mesh);
// buildMeshArrays + uploadMesh with the shared corner texture coordinates.
Mesh* buildMesh(int triangleCount, const unsigned* triangleTable, const float* positionTable);

void bindMesh(const Mesh& mesh);
void unbindMesh();
// Fill pass when fillColour is given, wire pass when wireColour is given (progress below 0
// counts as 0). Nothing when both are absent or the mesh has no position or index buffer.
// `opaqueTexels`: whatever textures the fill (no program is bound, texels all of alpha 1), so
// that a fill of alpha 1 covers what is under it. It is blended source-over as before.
void drawMesh(const Mesh& mesh, const ColourRecord* fillColour, const ColourRecord* wireColour, float progress,
              bool opaqueTexels = false);

// The wire pen at `progress`: the strip passes through the first stripCorners corners, and the
// pen runs from corner penFrom a fraction penFraction of the way to corner penTo.
struct WirePen {
  int stripCorners;
  int penFrom;
  int penTo;
  float penFraction;
};
// stripCorners is 0 when progress <= 0 (nothing is drawn).
WirePen wirePenAt(int cornerCount, float progress);

// The cross-section by the plane {v : v . normal = offset} as triples (crossing, crossing,
// centre) into `points` (room for mesh.vertexCount points); returns the number of points.
int computeSlice(const Mesh& mesh, const float normal[3], float offset, float (*points)[3]);
// Fills a cross-section computeSlice gave with faceColour and outlines its rim with outlineColour.
void drawSlice(const float (*points)[3], int count, const ColourRecord* outlineColour,
               const ColourRecord* faceColour);

// Frees the arrays and deletes the buffers it holds; the owner frees the record.
void destroyMesh(Mesh& mesh);
