// Transform, path, light and material nodes and the rotation helpers, checked against
// hand-computed Catmull-Rom values, elementary rotation matrices and GL state read back.
#include <GL/gl.h>

#include <cmath>
#include <stdexcept>

#include "scene/light_node.h"
#include "scene/material_node.h"
#include "scene/path_node.h"
#include "scene/rotation_matrix.h"
#include "scene/transform_node.h"
#include "support/gl_test.h"
#include "support/time_probe.h"

namespace {
// Records what its parents left in force when it is rendered, and the time.
class ProbeNode : public TimeProbe {
 public:
  // Reads the GL state before passing on to TimeProbe, so the stored values are those in force on
  // entry. A second render overwrites them.
  void render(float t) override {
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    lighting = glIsEnabled(GL_LIGHTING);
    TimeProbe::render(t);
  }
  // Column-major, so elements 12, 13 and 14 hold the translation that the tests below read.
  float modelview[16] = {};
  bool lighting = false;
};

// Keys at times 0, 1, 2, 3 with positions chosen so that the segments bend.
PathNode* fourKeyPath(bool external) {
  PathNode* path = new PathNode(external);
  // The last argument is the time. The x of each key equals its time, which makes x easy to check
  // by hand, while y and z do the bending.
  path->addKeyframe(0, 0, 0, 0);
  path->addKeyframe(1, 0, 2, 1);
  path->addKeyframe(2, 1, 2, 2);
  path->addKeyframe(3, 1, 0, 3);
  return path;
}
}  // namespace

TEST(PathNodeTest, PassesThroughEveryKeyAtItsTime) {
  PathNode* path = fourKeyPath(false);
  for (int k = 0; k < path->keyCount; ++k) {
    float p[3];
    // At a key's own time the segment parameter u is 0 or 1, where the cubic reduces to a single
    // key.
    path->positionAt(path->keys[k].time, p);
    EXPECT_FLOAT_EQ(p[0], path->keys[k].x) << "key " << k;
    EXPECT_FLOAT_EQ(p[1], path->keys[k].y) << "key " << k;
    EXPECT_FLOAT_EQ(p[2], path->keys[k].z) << "key " << k;
  }
  delete path;
}

// Uniform Catmull-Rom at u = 1/2 is (-P0 + 9 P1 + 9 P2 - P3) / 16; at the first segment P0 is P1.
TEST(PathNodeTest, MidpointsAreTheCatmullRomHalfwayValues) {
  // The last segment has no fourth key, so P3 repeats P2: at t = 2.5, x is (-1 + 18 + 27 - 3) / 16
  // = 2.5625.
  struct Case {
    float time, x, y, z;
  } cases[] = {
      {0.5f, (0 + 0 + 9 * 1 - 2) / 16.0f, (0 + 0 + 0 - 1) / 16.0f, (0 + 0 + 18 - 2) / 16.0f},
      {1.5f, (-0 + 9 * 1 + 9 * 2 - 3) / 16.0f, (0 + 0 + 9 - 1) / 16.0f, (-0 + 18 + 18 - 0) / 16.0f},
      {2.5f, (-1 + 18 + 27 - 3) / 16.0f, (0 + 9 + 9 - 1) / 16.0f, (-2 + 18 + 0 - 0) / 16.0f},
  };
  PathNode* path = fourKeyPath(false);
  for (const Case& c : cases) {
    float p[3];
    path->positionAt(c.time, p);
    EXPECT_NEAR(p[0], c.x, 1e-6) << "t " << c.time;
    EXPECT_NEAR(p[1], c.y, 1e-6) << "t " << c.time;
    EXPECT_NEAR(p[2], c.z, 1e-6) << "t " << c.time;
  }
  delete path;
}

// At an inner key the curve's velocity is (P(k+1) - P(k-1)) / 2 per second on both sides.
TEST(PathNodeTest, SmoothAcrossInnerKeys) {
  PathNode* path = fourKeyPath(false);
  // A power of two, so t - h and t + h are exact in float and the differences below are not spoilt
  // by a rounded step.
  const float h = 1.0f / 1024.0f;
  // Keys 0 and 3 are left out because the tangent needs a neighbour on both sides.
  for (int k = 1; k <= 2; ++k) {
    float t = path->keys[k].time, before[3], at[3], after[3];
    path->positionAt(t - h, before);
    path->positionAt(t, at);
    path->positionAt(t + h, after);
    const Keyframe &prev = path->keys[k - 1], &next = path->keys[k + 1];
    // For key 1 this gives (1, 0.5, 1), for key 2 (1, 0.5, -1). The one-sided slopes differ from
    // it by a curvature term proportional to h, hence the tolerance of 0.02.
    float tangent[3] = {(next.x - prev.x) / 2, (next.y - prev.y) / 2, (next.z - prev.z) / 2};
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR((at[c] - before[c]) / h, tangent[c], 0.02) << "key " << k << " axis " << c;
      EXPECT_NEAR((after[c] - at[c]) / h, tangent[c], 0.02) << "key " << k << " axis " << c;
    }
  }
  delete path;
}

// Past the last key the segment runs from the last key back towards the first with u < 0:
// at t = 4, u = (4 - 3) / (0 - 3) = -1/3 on P0 = key 2, P1 = key 3, P2 = key 0, P3 = key 1.
TEST(PathNodeTest, PastTheLastKeyFollowsTheCubicBackwards) {
  PathNode* path = fourKeyPath(false);
  float u = -1.0f / 3.0f;
  float p0 = 2, p1 = 3, p2 = 0, p3 = 1;  // x of keys 2, 3, 0, 1
  // The terms come to 0.5 * (6 + 0.667 - 1.333 - 0.296) = 2.519, so x has already turned back from
  // 3 instead of holding the last key or running on past it.
  float expected = 0.5f * (2 * p1 + (p2 - p0) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                           (-p0 + 3 * p1 - 3 * p2 + p3) * u * u * u);
  float p[3];
  path->positionAt(4.0f, p);
  EXPECT_NEAR(p[0], expected, 1e-5);
  delete path;
}

TEST(PathNodeTest, EqualKeyTimesStayOnTheFirstKeyInsteadOfNaN) {
  PathNode* path = new PathNode(false);
  path->addKeyframe(5, 6, 7, 2.0f);
  path->addKeyframe(8, 9, 10, 3.0f);
  float p[3];
  path->positionAt(1.0f, p);  // before the first key: both ends of the segment are key 0
  EXPECT_FLOAT_EQ(p[0], 5);
  EXPECT_FLOAT_EQ(p[1], 6);
  EXPECT_FLOAT_EQ(p[2], 7);
  delete path;

  PathNode* same = new PathNode(false);
  same->addKeyframe(1, 2, 3, 1.0f);
  same->addKeyframe(4, 5, 6, 1.0f);
  // One time before, one at and one after the shared key time. With equal times the span is zero,
  // and an unguarded division by it would give NaN or infinity.
  for (float t : {0.0f, 1.0f, 2.0f}) {
    same->positionAt(t, p);
    for (float v : p) EXPECT_FALSE(std::isnan(v)) << "t " << t;
  }
  same->positionAt(2.0f, p);  // after the last key: segment key 1 -> key 0, equal times
  // The result is the start of the segment, key 1 with x = 4, not key 0 with x = 1.
  EXPECT_FLOAT_EQ(p[0], 4);
  delete same;
}

// Zero keys and one key must both be refused with std::logic_error; two are the fewest that form a
// segment.
TEST(PathNodeTest, PrepareNeedsAtLeastTwoKeys) {
  for (int keys = 0; keys <= 2; ++keys) {
    PathNode* path = new PathNode(false);
    for (int k = 0; k < keys; ++k) path->addKeyframe(float(k), 0, 0, float(k));
    if (keys < 2)
      EXPECT_THROW(path->prepare(), std::logic_error) << keys << " keys";
    else
      EXPECT_NO_THROW(path->prepare());
    delete path;
  }
}

TEST(RotationMatrixTest, IsTheTransposeOfRzRyRxReadRowByRow) {
  // Three different angles with mixed signs, so a swapped axis, order or sign changes the result.
  const double p = 0.3, q = -1.1, r = 2.4;
  double rx[3][3] = {{1, 0, 0}, {0, std::cos(p), -std::sin(p)}, {0, std::sin(p), std::cos(p)}};
  double ry[3][3] = {{std::cos(q), 0, std::sin(q)}, {0, 1, 0}, {-std::sin(q), 0, std::cos(q)}};
  double rz[3][3] = {{std::cos(r), -std::sin(r), 0}, {std::sin(r), std::cos(r), 0}, {0, 0, 1}};
  // Both products start at zero because the loops below accumulate into them: first Rz * Ry, then
  // that times Rx.
  double zy[3][3] = {}, zyx[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) zy[i][j] += rz[i][k] * ry[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) zyx[i][j] += zy[i][k] * rx[k][j];
  Matrix3 first, second;
  rotationMatrix(first, second, float(p), float(q), float(r));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      // The swapped indices of zyx express the transpose. The tolerance covers float results
      // against a double reference.
      EXPECT_NEAR(first.m[row * 3 + col], zyx[col][row], 1e-6) << row << "," << col;
      // Both outputs must hold the same matrix bit for bit, so this comparison has no tolerance.
      EXPECT_EQ(first.m[row * 3 + col], second.m[row * 3 + col]);
    }
  setIdentity(first);
  // In a row-by-row 3x3 array the diagonal sits at 0, 4 and 8, the multiples of 4.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(first.m[k], (k % 4 == 0) ? 1.0f : 0.0f);
}

class StateNodeGlTest : public GlTest {
 protected:
  // Starting from the identity lets a test read the modelview matrix as the node's own
  // contribution.
  void SetUp() override {
    GlTest::SetUp();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

TEST_F(StateNodeGlTest, TransformTurnsBySpinTimesTimeAndTranslates) {
  TransformNode* node = new TransformNode(1, 2, 3, 0, 0, 1, 0, 90);
  ProbeNode* probe = new ProbeNode;
  node->addChild(probe);
  node->render(0.5f);  // 45 degrees about z
  const float c = std::sqrt(0.5f);
  const float* m = probe->modelview;  // column-major
  EXPECT_NEAR(m[0], c, 1e-6);
  EXPECT_NEAR(m[1], c, 1e-6);
  EXPECT_NEAR(m[4], -c, 1e-6);
  EXPECT_NEAR(m[5], c, 1e-6);
  // The offset comes back unturned, so the turn applies inside the translation. In the other order
  // x would be 0.7071 * (1 - 2) = -0.7071.
  EXPECT_FLOAT_EQ(m[12], 1);
  EXPECT_FLOAT_EQ(m[13], 2);
  EXPECT_FLOAT_EQ(m[14], 3);
  EXPECT_FLOAT_EQ(probe->lastTime(), 0.5f);
  float after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_FLOAT_EQ(after[12], 0);  // popped
  node->release();
}

TEST_F(StateNodeGlTest, PathPlacesChildrenAtTheKeyAndPassesTheRenderTime) {
  PathNode* path = fourKeyPath(false);
  ProbeNode* probe = new ProbeNode;
  path->addChild(probe);
  path->prepare();
  path->render(2.0f);
  EXPECT_FLOAT_EQ(probe->modelview[12], 2);
  EXPECT_FLOAT_EQ(probe->modelview[13], 1);
  EXPECT_FLOAT_EQ(probe->modelview[14], 2);
  // With external false, render stores the time it was given in curveTime.
  EXPECT_FLOAT_EQ(path->curveTime, 2.0f);

  path->external = true;
  // Now curveTime belongs to the caller. Time 1 is key 1 with x = 1, while the render time 2.5
  // would give x = 2.5625, so the check tells the two apart.
  path->curveTime = 1.0f;
  path->render(2.5f);  // placed by curveTime, children see the render time
  EXPECT_FLOAT_EQ(probe->modelview[12], 1);
  EXPECT_FLOAT_EQ(probe->modelview[14], 2);
  EXPECT_FLOAT_EQ(probe->lastTime(), 2.5f);
  EXPECT_FLOAT_EQ(path->curveTime, 1.0f);
  path->release();
}

TEST_F(StateNodeGlTest, MaterialIsAppliedAroundChildrenAndRestored) {
  // All eight components differ, so a value restored to the wrong place is noticed.
  const GLfloat specular[4] = {0.2f, 0.3f, 0.4f, 0.5f}, diffuse[4] = {0.6f, 0.7f, 0.8f, 0.9f};
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialf(GL_FRONT, GL_SHININESS, 10.0f);
  glDisable(GL_LIGHTING);

  MaterialNode* node = new MaterialNode;
  // Just this one value is changed; the green of 1 and the shininess of 80 checked below are the
  // node's defaults.
  node->material->values[3] = 0.25f;  // diffuse red
  // A child that reads the material in force while it is drawn.
  struct MaterialProbe : ProbeNode {
    // The material has to be read during the child's render, because the node has put the old one
    // back by the time its own render returns.
    void render(float t) override {
      ProbeNode::render(t);
      glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
      glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    }
    float diffuse[4] = {};
    float shininess = 0;
  };
  MaterialProbe* probe = new MaterialProbe;
  node->addChild(probe);
  node->render(0.0f);
  EXPECT_TRUE(probe->lighting);
  EXPECT_FLOAT_EQ(probe->diffuse[0], 0.25f);
  EXPECT_FLOAT_EQ(probe->diffuse[1], 1.0f);
  EXPECT_FLOAT_EQ(probe->shininess, 80.0f);

  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  GLfloat s[4], d[4], shininess;
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, s);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, d);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_FLOAT_EQ(s[0], 0.2f);
  EXPECT_FLOAT_EQ(s[2], 0.4f);
  EXPECT_FLOAT_EQ(s[3], 0.6f);  // the specular alpha becomes the diffuse red
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(d[i], diffuse[i]);
  EXPECT_FLOAT_EQ(shininess, 10.0f);
  node->release();
}

TEST_F(StateNodeGlTest, LightFollowsTheModelviewAndCanBeSwitchedOff) {
  LightNode* node = new LightNode(2);
  ProbeNode* probe = new ProbeNode;
  node->addChild(probe);
  glPushMatrix();
  // GL transforms a light position by the modelview matrix in force when it is set and keeps the
  // eye-space result, so the pop before the readback does not alter it.
  glRotatef(90.0f, 0, 0, 1);  // eye-space position of (3, 1, 2, 0) is (-1, 3, 2, 0)
  node->render(1.0f);
  glPopMatrix();
  // Unlike the material node, the light node leaves its state on after render returns.
  EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
  GLfloat position[4], colour[4], ambient[4];
  glGetLightfv(GL_LIGHT2, GL_POSITION, position);
  glGetLightfv(GL_LIGHT2, GL_DIFFUSE, colour);
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_NEAR(position[0], -1, 1e-5);
  EXPECT_NEAR(position[1], 3, 1e-5);
  EXPECT_NEAR(position[2], 2, 1e-5);
  EXPECT_NEAR(position[3], 0, 1e-6);
  EXPECT_FLOAT_EQ(colour[0], 1);
  EXPECT_FLOAT_EQ(ambient[0], 0.1f);
  EXPECT_EQ(probe->calls(), 1);

  node->enabled = false;
  // The light is still on from the first render, so the disabled node has to switch it off itself.
  // Its children are drawn all the same.
  node->render(2.0f);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
  EXPECT_EQ(probe->calls(), 2);
  EXPECT_FLOAT_EQ(probe->lastTime(), 2.0f);
  node->release();
}
