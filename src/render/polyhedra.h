// The two solids of the show as vertex and triangle tables (counter-clockwise seen from outside,
// unit radius, centred on the origin), and the shared per-corner texture-coordinate table.
#pragma once

constexpr int kIcosahedronVertexCount = 12;
constexpr int kIcosahedronTriangleCount = 20;
constexpr int kTetrahedronVertexCount = 4;
constexpr int kTetrahedronTriangleCount = 4;

extern const float icosahedronVertices[kIcosahedronVertexCount][3];
extern const unsigned icosahedronTriangles[kIcosahedronTriangleCount][3];
extern const float tetrahedronVertices[kTetrahedronVertexCount][3];
extern const unsigned tetrahedronTriangles[kTetrahedronTriangleCount][3];
// (s, t) of the three corners of every triangle: (0, 0), (0, 1), (1, 0.5).
extern const float cornerTexCoords[3][2];
