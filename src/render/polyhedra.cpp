// Vertex and triangle tables of the icosahedron and the tetrahedron (three-decimal coordinates).
#include "render/polyhedra.h"

// Holds fixed tables in which each triangle names three rows of its solid's vertex table.
// Reordering vertex rows breaks the triangles, and swapping two corners of a triangle turns its
// face inward.
const float icosahedronVertices[kIcosahedronVertexCount][3] = {
    {0.0f, 0.0f, 1.0f},         {0.894f, 0.0f, 0.447f},     {0.276f, 0.851f, 0.447f},
    {-0.724f, 0.526f, 0.447f},  {-0.724f, -0.526f, 0.447f}, {0.276f, -0.851f, 0.447f},
    {0.724f, 0.526f, -0.447f},  {-0.276f, 0.851f, -0.447f}, {-0.894f, 0.0f, -0.447f},
    {-0.276f, -0.851f, -0.447f}, {0.724f, -0.526f, -0.447f}, {0.0f, 0.0f, -1.0f},
};

// Five triangles fan around corner 0, five around corner 11, and the last ten join the rings 1 to
// 5 and 6 to 10.
const unsigned icosahedronTriangles[kIcosahedronTriangleCount][3] = {
    {0, 1, 2},  {0, 2, 3},  {0, 3, 4},  {0, 4, 5},  {0, 5, 1},  {11, 7, 6}, {11, 8, 7},
    {11, 9, 8}, {11, 10, 9}, {11, 6, 10}, {1, 6, 2}, {2, 7, 3},  {3, 8, 4},  {4, 9, 5},
    {5, 10, 1}, {6, 7, 2},  {7, 8, 3},  {8, 9, 4},  {9, 10, 5}, {10, 6, 1},
};

const float tetrahedronVertices[kTetrahedronVertexCount][3] = {
    {0.0f, 0.0f, 1.0f},
    {0.943f, 0.0f, -0.333f},
    {-0.471f, 0.816f, -0.333f},
    {-0.471f, -0.816f, -0.333f},
};

const unsigned tetrahedronTriangles[kTetrahedronTriangleCount][3] = {
    {0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2},
};

const float cornerTexCoords[3][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.5f}};
