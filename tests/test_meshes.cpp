// The solids' tables, the split mesh arrays, planar slices, the wire pen (read back through GL
// feedback), and the mesh and slice nodes drawn under the GL test fixture.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/heap.h"
#include "render/mesh.h"
#include "render/mesh_node.h"
#include "render/polyhedra.h"
#include "render/shared_resources.h"
#include "render/texture.h"
#include "render/view_cull.h"
#include "scene/app_context.h"
#include "support/gl_test.h"
#include "support/time_probe.h"

namespace {
struct Solid {
  const char* name;
  const float* vertices;
  int vertexCount;
  const unsigned* triangles;
  int triangleCount;
  int edgeCount;
};
const Solid kSolids[] = {
    {"icosahedron", &icosahedronVertices[0][0], kIcosahedronVertexCount, &icosahedronTriangles[0][0],
     kIcosahedronTriangleCount, 30},
    {"tetrahedron", &tetrahedronVertices[0][0], kTetrahedronVertexCount, &tetrahedronTriangles[0][0],
     kTetrahedronTriangleCount, 6},
};

Mesh* arraysOf(const Solid& s) {
  return buildMeshArrays(s.triangleCount, s.triangles, s.vertices, &cornerTexCoords[0][0]);
}
void freeMesh(Mesh* m) {
  destroyMesh(*m);
  core::heapDelete(m);
}
float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

class SolidTable : public ::testing::TestWithParam<Solid> {};

TEST_P(SolidTable, IsAClosedConsistentlyOrientedSolid) {
  const Solid& s = GetParam();
  std::map<std::pair<unsigned, unsigned>, int> directed;
  std::map<std::pair<unsigned, unsigned>, int> undirected;
  int maxIndex = -1;
  for (int j = 0; j < s.triangleCount; ++j) {
    const unsigned* t = s.triangles + 3 * j;
    EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << "triangle " << j;
    for (int m = 0; m < 3; ++m) {
      unsigned a = t[m], b = t[(m + 1) % 3];
      maxIndex = std::max(maxIndex, int(a));
      ++directed[{a, b}];
      ++undirected[{std::min(a, b), std::max(a, b)}];
    }
  }
  EXPECT_EQ(maxIndex + 1, s.vertexCount);
  EXPECT_EQ(int(undirected.size()), s.edgeCount);
  for (const auto& [edge, count] : undirected) EXPECT_EQ(count, 2) << edge.first << "-" << edge.second;
  // Each edge runs once in each direction: neighbouring faces agree on the orientation.
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
  }
  EXPECT_EQ(s.vertexCount - s.edgeCount + s.triangleCount, 2);  // Euler's formula for a sphere
  for (int v = 0; v < s.vertexCount; ++v)
    EXPECT_NEAR(std::sqrt(dot3(s.vertices + 3 * v, s.vertices + 3 * v)), 1.0, 0.002) << "vertex " << v;
}

TEST_P(SolidTable, FaceNormalsAreUnitPerpendicularAndPointOutwards) {
  const Solid& s = GetParam();
  Mesh* m = arraysOf(s);
  for (int j = 0; j < s.triangleCount; ++j) {
    const float* n = m->faceNormals + 3 * j;
    const float* p = m->positions + 9 * j;
    float centroid[3], e1[3], e2[3];
    for (int c = 0; c < 3; ++c) {
      centroid[c] = (p[c] + p[3 + c] + p[6 + c]) / 3.0f;
      e1[c] = p[3 + c] - p[c];
      e2[c] = p[6 + c] - p[c];
    }
    EXPECT_NEAR(dot3(n, n), 1.0, 1e-5);
    EXPECT_GT(dot3(n, centroid), 0.0f) << s.name << " face " << j << " points inwards";
    EXPECT_NEAR(dot3(n, e1), 0.0, 1e-5);
    EXPECT_NEAR(dot3(n, e2), 0.0, 1e-5);
    // Flat shading: the three corners carry the face normal.
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(m->normals[9 * j + 3 * k + c], n[c]);
  }
  freeMesh(m);
}

INSTANTIATE_TEST_SUITE_P(Solids, SolidTable, ::testing::ValuesIn(kSolids),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MeshArrays, TheIcosahedronSplitsIntoSixtyCornersWithFlatNormals) {
  Mesh* m = arraysOf(kSolids[0]);
  EXPECT_EQ(m->vertexCount, 60);
  EXPECT_EQ(m->triangleCount, 20);
  EXPECT_EQ(m->texCoordTableLength, 3);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(m->indices[i], unsigned(i));
    const float* source = icosahedronVertices[icosahedronTriangles[i / 3][i % 3]];
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m->positions[3 * i + c], source[c]);
    EXPECT_EQ(m->texCoords[3 * i + 0], cornerTexCoords[i % 3][0]);
    EXPECT_EQ(m->texCoords[3 * i + 1], cornerTexCoords[i % 3][1]);
    EXPECT_EQ(m->texCoords[3 * i + 2], 0.0f);
  }
  // Triangle (0, 1, 2): (R - P) x (R - Q) normalised, worked by hand.
  EXPECT_NEAR(m->faceNormals[0], 0.491, 0.001);
  EXPECT_NEAR(m->faceNormals[1], 0.357, 0.001);
  EXPECT_NEAR(m->faceNormals[2], 0.794, 0.001);
  EXPECT_EQ(m->positionBuffer, 0u);  // nothing uploaded yet: a fresh record is all zero
  EXPECT_EQ(m->indexBuffer, 0u);
  freeMesh(m);
}

TEST(MeshArrays, NormalizeGivesZeroForATinyVector) {
  float tiny[3] = {0.000001f, 0.0f, 0.000002f};
  normalize(tiny);
  EXPECT_EQ(tiny[0], 0.0f);
  EXPECT_EQ(tiny[2], 0.0f);
  float v[3] = {3.0f, 0.0f, 4.0f};
  normalize(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
}

// The plane z = 0 through the icosahedron's centre cuts the ten side triangles between the
// upper ring (z = 0.447) and the lower ring (z = -0.447) halfway up their slanted edges: a
// regular decagon of radius |(0.894 + 0.724, 0.526) / 2| = 0.8507 with corners at 18 + 36k degrees.
TEST(MeshSlice, ThePlaneThroughTheIcosahedronsCentreGivesADecagon) {
  Mesh* m = arraysOf(kSolids[0]);
  float points[60][3];
  const float up[3] = {0, 0, 1};
  const int count = computeSlice(*m, up, 0.0f, points);
  ASSERT_EQ(count, 30);  // ten triples (crossing, crossing, centre)
  std::vector<std::pair<float, float>> rim;
  for (int i = 0; i < count; i += 3) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(points[i + 2][c], 0.0f, 1e-6);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(points[i + k][2], 0.0f, 1e-6);
      EXPECT_NEAR(std::hypot(points[i + k][0], points[i + k][1]), 0.8507, 0.001);
      rim.push_back({points[i + k][0], points[i + k][1]});
    }
  }
  // Ten distinct corners, each the end of exactly two rim segments: a closed polygon.
  std::set<int> angles;
  std::map<int, int> uses;
  for (auto [x, y] : rim) {
    int degrees = int(std::lround(std::atan2(y, x) * 180.0 / M_PI + 360.0)) % 360;
    angles.insert(degrees);
    ++uses[degrees];
  }
  ASSERT_EQ(angles.size(), 10u);
  int k = 0;
  for (int a : angles) {
    EXPECT_EQ((a - 18 + 360) % 36, 0) << a;
    EXPECT_EQ(uses[a], 2) << a;
    ++k;
  }
  freeMesh(m);
}

TEST(MeshSlice, PlanesThatMissOrTouchAVertex) {
  struct Case {
    const char* name;
    int solid;
    float offset;
    int points;
    float radius;  // of every crossing point from the axis; < 0: not checked
  } cases[] = {
      {"above the icosahedron", 0, 1.5f, 0, -1},
      {"below the icosahedron", 0, -1.01f, 0, -1},
      // The top vertex lies on the plane and counts as above: each of its five triangles
      // still crosses twice, both times at the vertex itself.
      {"through the top vertex", 0, 1.0f, 15, 0.0f},
      // The tetrahedron's apex is above, the base below: three triangles cross at 3/4 of the
      // way down their slanted edges, radius 0.75 x 0.943.
      {"tetrahedron at mid height", 1, 0.0f, 9, 0.75f * 0.943f},
  };
  for (const Case& c : cases) {
    Mesh* m = arraysOf(kSolids[c.solid]);
    float points[60][3];
    const float up[3] = {0, 0, 1};
    int count = computeSlice(*m, up, c.offset, points);
    EXPECT_EQ(count, c.points) << c.name;
    for (int i = 0; i + 2 < count && c.radius >= 0; i += 3)
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(std::hypot(points[i + k][0], points[i + k][1]), c.radius, 0.002) << c.name;
    freeMesh(m);
  }
}

TEST(WirePen, PositionAlongTheCorners) {
  struct Case {
    float progress;
    int strip, from, to;
    float fraction;
  } cases[] = {
      {0.0f, 0, 0, 0, 0.0f},   {-0.3f, 0, 0, 0, 0.0f},   {0.25f, 16, 15, 16, 0.0f},
      {0.2583333f, 16, 15, 16, 0.5f}, {1.0f, 60, 59, 59, 1.0f}, {1.7f, 60, 59, 59, 1.0f},
  };
  for (const Case& c : cases) {
    WirePen pen = wirePenAt(60, c.progress);
    EXPECT_EQ(pen.stripCorners, c.strip) << c.progress;
    if (c.strip == 0) continue;
    EXPECT_EQ(pen.penFrom, c.from) << c.progress;
    EXPECT_EQ(pen.penTo, c.to) << c.progress;
    EXPECT_NEAR(pen.penFraction, c.fraction, 1e-4) << c.progress;
  }
}

TEST(SliceNode, OffsetsAreSpacedTwoOverTheCount) {
  const float dir[3] = {0, 0, 1}, scale[3] = {1, 1, 1};
  MeshNode node(nullptr, false, false, nullptr, true, 4, dir, scale, nullptr, nullptr);
  EXPECT_EQ(node.progress, 0.0f);
  EXPECT_FALSE(node.progressEnabled);
  EXPECT_EQ(node.sliceLineWidth, 1.0f);
  const float expected[4] = {-1.0f, -0.5f, 0.0f, 0.5f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(node.sliceOffset(i), expected[i]);
  node.sliceShift = 0.25f;
  EXPECT_FLOAT_EQ(node.sliceOffset(3), 0.75f);
}

// A perspective of 90 degrees (near 1, far 100) over a 100 x 100 viewport, the eye at the origin
// looking down -z; the margin is 4 pixels, 0.08 of the half view at the edges.
TEST(ViewCull, OnlyBatchesWhollyBeyondOnePlaneAreOut) {
  const double perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0 / 99.0, -1, 0, 0, -200.0 / 99.0, 0};
  const ViewCuller culler(perspective, 100, 100, 4.0f);
  struct Case {
    const char* name;
    float points[3][3];
    double shift[3];
    bool out;
  } cases[] = {
      {"in the middle", {{0, 0, -10}, {1, 0, -10}, {0, 1, -10}}, {0, 0, 0}, false},
      {"right of the view", {{12, 0, -10}, {15, 0, -10}, {13, 2, -10}}, {0, 0, 0}, true},
      {"above the view", {{0, 12, -10}, {1, 15, -10}, {-1, 13, -10}}, {0, 0, 0}, true},
      {"inside the margin", {{10.5f, 0, -10}, {10.7f, 0, -10}, {10.6f, 1, -10}}, {0, 0, 0}, false},
      {"across the right edge", {{5, 0, -10}, {15, 0, -10}, {15, 1, -10}}, {0, 0, 0}, false},
      {"behind the eye", {{0, 0, 5}, {1, 0, 5}, {0, 1, 6}}, {0, 0, 0}, true},
      {"from behind the eye into the view", {{0, 0, 5}, {0, 0, -10}, {1, 0, -10}}, {0, 0, 0}, false},
      {"beyond the far plane", {{0, 0, -200}, {1, 0, -200}, {0, 1, -200}}, {0, 0, 0}, true},
      {"shifted out to the left", {{0, 0, -10}, {1, 0, -10}, {0, 1, -10}}, {-30, 0, 0}, true},
      {"shifted in from the right", {{30, 0, -10}, {31, 0, -10}, {30, 1, -10}}, {-30, 0, 0}, false},
      // Left of the view on one corner, right of it on another: no one plane has them all.
      {"spanning the view from side to side", {{-20, 0, -10}, {20, 0, -10}, {0, 20, -10}}, {0, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(culler.allOutside(c.points, 3, c.shift), c.out) << c.name;
  const double none[3] = {0, 0, 0};
  EXPECT_TRUE(culler.allOutside(nullptr, 0, none)) << "an empty batch draws nothing";
}

// ---- drawn ----

namespace {
struct FeedbackLine {
  float a[3], b[3];
  float rgba[4];
};
}  // namespace

class MeshDrawTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    createSharedResources(testgl::width(), testgl::height());
    ico = app().meshes[0];
    ico->lineWidth = 2.0f;
  }
  void TearDown() override { destroySharedResources(); }

  // The line segments the node draws, in object coordinates (identity matrices, the node
  // scales by kScale), read back through GL feedback.
  std::vector<FeedbackLine> linesDrawnBy(Node& node) {
    glViewport(0, 0, testgl::width(), testgl::height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    node.render(0.0f);
    GLint used = glRenderMode(GL_RENDER);
    std::vector<FeedbackLine> lines;
    auto toObject = [&](const GLfloat* v, float* out) {
      out[0] = ((v[0] / float(testgl::width())) * 2.0f - 1.0f) / kScale;
      out[1] = ((v[1] / float(testgl::height())) * 2.0f - 1.0f) / kScale;
      out[2] = (v[2] * 2.0f - 1.0f) / kScale;
    };
    const int vertexSize = 7;
    for (GLint i = 0; i < used;) {
      GLfloat token = buffer[i++];
      if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
        FeedbackLine line;
        toObject(&buffer[i], line.a);
        toObject(&buffer[i + vertexSize], line.b);
        std::copy(&buffer[i + 3], &buffer[i + 7], line.rgba);
        lines.push_back(line);
        i += 2 * vertexSize;
      } else if (token == GL_POLYGON_TOKEN) {
        i += 1 + int(buffer[i]) * vertexSize;
      } else if (token == GL_PASS_THROUGH_TOKEN) {
        i += 1;
      } else {
        i += vertexSize;  // point, bitmap and pixel tokens carry one vertex
      }
    }
    return lines;
  }
  // The icosahedron vertex at this place, or -1.
  static int vertexAt(const float* p) {
    for (int v = 0; v < kIcosahedronVertexCount; ++v) {
      const float* q = icosahedronVertices[v];
      if (std::fabs(p[0] - q[0]) < 0.01f && std::fabs(p[1] - q[1]) < 0.01f && std::fabs(p[2] - q[2]) < 0.01f)
        return v;
    }
    return -1;
  }
  static constexpr float kScale = 0.9f;
  const float scale[3] = {kScale, kScale, kScale};
  const float up[3] = {0, 0, 1};
  Mesh* ico = nullptr;
};

// A quarter of the way round, the strip has passed the first five triangles (the cap around
// vertex 0) and stepped to the first corner of the sixth (vertex 11): 15 segments, which trace
// the cap's five spokes and its five rim edges, 10 of the 30 edges, plus the step 1-11 through
// the inside. Half a corner further the white pen reaches halfway from vertex 11 to vertex 7.
TEST_F(MeshDrawTest, TheWirePenHasDrawnTheExpectedEdges) {
  const ColourRecord cyan{0, 1, 1, 1, 1};
  MeshNode node(ico, false, true, nullptr, false, 1, up, scale, nullptr, &cyan);
  node.progressEnabled = true;
  node.progress = 0.25f + 0.5f / 60.0f;
  auto lines = linesDrawnBy(node);
  std::set<std::pair<int, int>> edges;
  int wireSegments = 0, penSegments = 0;
  for (const FeedbackLine& l : lines) {
    bool white = l.rgba[0] > 0.99f && l.rgba[1] > 0.99f && l.rgba[2] > 0.99f;
    if (white) {
      ++penSegments;
      EXPECT_EQ(vertexAt(l.a), 11);
      const float* v7 = icosahedronVertices[7];
      const float* v11 = icosahedronVertices[11];
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(l.b[c], (v7[c] + v11[c]) / 2.0f, 0.01f);
      continue;
    }
    EXPECT_NEAR(l.rgba[0], 0.0f, 0.01f);
    EXPECT_NEAR(l.rgba[2], 1.0f, 0.01f);
    ++wireSegments;
    int a = vertexAt(l.a), b = vertexAt(l.b);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    edges.insert({std::min(a, b), std::max(a, b)});
  }
  EXPECT_EQ(wireSegments, 15);
  EXPECT_EQ(penSegments, 1);
  std::set<std::pair<int, int>> expected = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5},  // spokes
                                            {1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 5},  // rim
                                            {1, 11}};                                // the step
  EXPECT_EQ(edges, expected);

  node.progress = 0.0f;  // a fresh wire draws nothing at all
  EXPECT_TRUE(linesDrawnBy(node).empty());
  node.progress = 1.0f;  // the whole strip: 59 segments and a pen of no length
  auto whole = linesDrawnBy(node);
  int cyanCount = 0;
  for (const FeedbackLine& l : whole) cyanCount += l.rgba[0] < 0.5f;
  EXPECT_EQ(cyanCount, 59);
}

TEST_F(MeshDrawTest, AMeshWithoutBuffersIsSkippedAndDrawsOnceUploaded) {
  const ColourRecord red{1, 0, 0, 1, 1};
  Mesh* bare = buildMeshArrays(kIcosahedronTriangleCount, &icosahedronTriangles[0][0], &icosahedronVertices[0][0],
                               &cornerTexCoords[0][0]);
  const float big[3] = {2, 2, 2};
  MeshNode node(bare, true, true, nullptr, false, 1, up, big, &red, &red);
  testgl::beginFrame(0, 0, 0);
  node.render(1.0f);
  auto before = testgl::readPixels();
  testgl::endFrame();
  EXPECT_EQ(testgl::pixel(before, testgl::width() / 2, testgl::height() / 2).r, 0);
  uploadMesh(*bare);
  ASSERT_NE(bare->positionBuffer, 0u);
  testgl::beginFrame(0, 0, 0);
  node.render(1.0f);
  auto after = testgl::readPixels();
  testgl::endFrame();
  EXPECT_EQ(testgl::pixel(after, testgl::width() / 2, testgl::height() / 2).r, 255);
  destroyMesh(*bare);
  core::heapDelete(bare);
}

// A fill of alpha 1 blended source-over covers what is under it, and is drawn so; a fill that a
// translucent colour or texture makes see-through still shows the background; blending is left
// as it was.
TEST_F(MeshDrawTest, OnlyAnOpaqueFillCoversTheBackground) {
  struct HalfClearWhite : Texture {
    using Texture::Texture;
    void generate() override {
      pixels = core::heapArray<std::uint8_t>(std::size_t(width) * height * 4);
      for (int i = 0; i < width * height; ++i) {
        pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = 255;
        pixels[4 * i + 3] = 128;
      }
    }
  };
  HalfClearWhite halfClear(16, 16);
  uploadTexture(halfClear);
  EXPECT_FALSE(halfClear.opaque);
  ASSERT_TRUE(app().patterns && app().patterns[0]);
  EXPECT_TRUE(app().patterns[0]->opaque);
  const ColourRecord solidFill{0.8f, 0.2f, 0.4f, 1.0f, 1.0f}, halfFill{0.8f, 0.2f, 0.4f, 0.5f, 1.0f};
  struct Case {
    const char* what;
    const ColourRecord* fill;
    Texture* texture;
    int red, blue;  // the centre pixel over a blue background
  };
  const Case cases[] = {
      {"opaque, untextured", &solidFill, nullptr, 204, 102},
      {"half alpha", &halfFill, nullptr, 102, 178},
      {"opaque colour, half-clear texture", &solidFill, &halfClear, 102, 178},
  };
  const float big[3] = {2, 2, 2};
  for (const Case& c : cases) {
    MeshNode node(ico, true, false, c.texture, false, 1, up, big, c.fill, nullptr);
    testgl::beginFrame(0, 0, 1);
    glEnable(GL_BLEND);
    node.render(1.0f);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << c.what;
    auto picture = testgl::readPixels();
    testgl::endFrame();
    glDisable(GL_BLEND);
    const testgl::Rgb centre = testgl::pixel(picture, testgl::width() / 2, testgl::height() / 2);
    EXPECT_NEAR(centre.r, c.red, 2) << c.what;
    EXPECT_NEAR(centre.b, c.blue, 2) << c.what;
  }
  releaseTexture(halfClear);
}

TEST_F(MeshDrawTest, FilledWiredAndSlicedLooks) {
  // A lit-less filled icosahedron with its wire two thirds drawn, and a spread slice stack.
  const float big[3] = {2.5f, 2.5f, 2.5f};
  MeshNode solid(ico, true, true, app().patterns ? app().patterns[0] : nullptr, false, 1, up, big,
                 app().palette[1], app().palette[7]);
  solid.progressEnabled = true;
  solid.progress = 0.66f;
  testgl::beginFrame(0, 0, 0);
  glPushMatrix();
  glRotatef(30, 1, 0.3f, 0);
  solid.render(1.0f);
  glPopMatrix();
  auto filled = testgl::readPixels();
  testgl::endFrame();
  testgl::savePng(filled, "mesh_fill_wire");
  auto centre = testgl::pixel(filled, testgl::width() / 2, testgl::height() / 2);
  EXPECT_GT(centre.b, 60);  // palette entry 1 (65, 115, 120) or the cyan wire over it
  EXPECT_EQ(testgl::pixel(filled, 3, 3).b, 0);

  const float sideways[3] = {0, 1, 0};
  const float slim[3] = {1.5f, 1.5f, 1.5f};
  MeshNode slices(ico, false, false, nullptr, true, 10, sideways, slim, app().palette[3], app().palette[8]);
  auto litRows = [&](float spacing) {
    slices.sliceSpacing = spacing;
    testgl::beginFrame(0, 0, 0);
    glPushMatrix();
    glRotatef(25, 1, 0, 0);
    slices.render(1.0f);
    glPopMatrix();
    auto picture = testgl::readPixels();
    testgl::endFrame();
    testgl::savePng(picture, spacing > 0 ? "mesh_slices_spread" : "mesh_slices_closed");
    int top = testgl::height(), bottom = -1;
    for (int y = 0; y < testgl::height(); ++y)
      for (int x = 0; x < testgl::width(); ++x)
        if (testgl::pixel(picture, x, y).r > 40) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return bottom - top;
  };
  int closed = litRows(0.0f);
  int spread = litRows(0.6f);
  // Closed: the stack is the solid's height (radius 1.5 at distance 10: about 2 x 46 pixels).
  EXPECT_GT(closed, 60);
  EXPECT_LT(closed, 110);
  EXPECT_GT(spread, closed + 60);
}

TEST_F(MeshDrawTest, SliceConvergeNodeClosesTheSpreadOverItsDuration) {
  const float dir[3] = {0, 0, 1}, one[3] = {1, 1, 1};
  float externalSpacing = 0.7f, externalShift = 0.1f;
  SliceConvergeNode node(ico, 10, 10.0f, 2.0f, dir, one, app().palette[3], app().palette[8], &externalShift,
                         &externalSpacing);
  auto* child = static_cast<TimeProbe*>(node.addChild(new TimeProbe()));
  struct Case {
    float time;
    bool drawn;
    float spacing;
  } cases[] = {
      {7.0f, false, 0.0f}, {8.0f, false, 0.0f}, {8.001f, true, 5.0f}, {9.0f, true, 2.5f}, {10.0f, true, 0.7f},
  };
  for (const Case& c : cases) {
    child->times.clear();
    testgl::beginFrame();
    node.render(c.time);
    testgl::endFrame();
    EXPECT_EQ(!child->times.empty(), c.drawn) << c.time;
    if (c.drawn) {
      EXPECT_NEAR(node.sliceSpacing, c.spacing, 0.01f) << c.time;
    }
  }
  EXPECT_FLOAT_EQ(node.sliceShift, 0.1f);
  node.releaseChildren();
}
