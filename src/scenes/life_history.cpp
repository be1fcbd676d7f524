// LifeHistoryNode: building the history tree of the seed and drawing it layer by layer.
#include "scenes/life_history.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/heap.h"
#include "render/gl_extensions.h"
#include "render/mesh.h"
#include "scene/app_context.h"
#include "scenes/builders.h"
#include "scenes/life_patterns.h"

namespace {
// Runs a Life seed forward, storing each live cell as a point and a line from a parent point, then
// draws those lines in generation order. buildTree fills the vertex and index arrays and notes in
// generationEnd where each generation's indices stop. That lets render draw the finished
// generations from buffers with one call and stretch the current one line by line. Until prepare
// has run, render draws nothing.
float checkedPeriod(float period) {
  if (!(period > 0.0f)) throw std::invalid_argument("LifeHistoryNode: the period must be positive");
  return period;
}

int wrapped(int v, int n) { return ((v % n) + n) % n; }
}  // namespace

LifeHistoryNode::LifeHistoryNode(float inPeriod)
    : LifeGridNode(kSize, kSize, 1.0f, 1.0f, 2, nullptr, nullptr, checkedPeriod(inPeriod)), seed(&Pattern5C) {
  pointOf = core::heapZeroedArray<int>(std::size_t(2) * kSize * kSize);
}

LifeHistoryNode::~LifeHistoryNode() {
  if (lines) {
    if (lines->positionBuffer) glext::glDeleteBuffersARB(1, &lines->positionBuffer);
    if (lines->indexBuffer) glext::glDeleteBuffersARB(1, &lines->indexBuffer);
    core::heapDelete(lines);  // its arrays are this node's vertices and indices
  }
  core::heapFree(vertices);
  core::heapFree(indices);
  core::heapFree(pointOf);
}

void LifeHistoryNode::appendPoint(float x, float y, float z) {
  if (vertexCount == vertexCapacity_) {
    int grown = vertexCapacity_ ? 2 * vertexCapacity_ : 64;
    // Capacity counts points of three floats, so the first growth reserves 192 floats. The array
    // may move, so a pointer into vertices must not be kept across an append.
    vertices = core::heapGrowArray(vertices, 3 * std::size_t(vertexCapacity_), 3 * std::size_t(grown));
    vertexCapacity_ = grown;
  }
  float* p = vertices + 3 * vertexCount++;
  p[0] = x;
  p[1] = y;
  p[2] = z;
}

void LifeHistoryNode::appendIndex(int index) {
  if (indexCount == indexCapacity_) {
    int grown = indexCapacity_ ? 2 * indexCapacity_ : 128;
    indices = core::heapGrowArray(indices, std::size_t(indexCapacity_), std::size_t(grown));
    indexCapacity_ = grown;
  }
  indices[indexCount++] = index;
}

// Scans the 3 x 3 block around the cell, column by column from c - 1, and takes the first live
// point, so a surviving cell may hang from a neighbour instead of itself. In the first generation
// the points are all 0, so each line starts at the root.
int LifeHistoryNode::parentOf(int plane, int c, int r) const {
  const int* points = pointOf + plane * kSize * kSize;
  for (int dc = -1; dc <= 1; ++dc) {
    for (int dr = -1; dr <= 1; ++dr) {
      int p = points[wrapped(r + dr, kSize) * kSize + wrapped(c + dc, kSize)];
      if (p > 0 && p < vertexCount) return p;
    }
  }
  return 1;  // the root
}

void LifeHistoryNode::buildTree() {
  std::memset(cells, 0, std::size_t(columns) * rows * 2 * layerCount);
  std::memset(pointOf, 0, sizeof(int) * 2 * kSize * kSize);
  vertexCount = 0;
  indexCount = 0;
  generation = 0;
  StampPattern(planeCells(0), columns, rows, columns / 2, rows / 2, *seed);

  // The point is stored twice so that the root gets index 1: index 0 has to stay unused because it
  // marks a dead cell in pointOf. The pair forms a line of no length.
  appendPoint(30.0f, -1.0f, 30.0f);
  appendPoint(30.0f, -1.0f, 30.0f);
  appendIndex(0);
  appendIndex(1);
  generationEnd[0] = 0;

  for (int j = 0; j < generationCount; ++j) {
    const int g = generation;
    // The two planes swap roles each generation, so parents are looked up in one while the new
    // indices go into the other.
    const int from = g % 2, to = (g + 1) % 2;
    computeGeneration(from, to);
    const std::uint8_t* next = planeCells(to);
    int* points = pointOf + to * kSize * kSize;
    for (int r = 0; r < kSize; ++r) {
      for (int c = 0; c < kSize; ++c) {
        if (next[r * kSize + c] == 0) {
          // The plane still holds indices from two generations back, so dead cells must be cleared
          // or parentOf would find them.
          points[r * kSize + c] = 0;
          continue;
        }
        const int parent = parentOf(from, c, r);
        const int n = vertexCount;
        points[r * kSize + c] = n;
        appendIndex(parent);
        appendIndex(n);
        // Column becomes x, generation y and row z, so the first layer lies at y = 0, one unit
        // above the root.
        appendPoint(float(c), float(j), float(r));
      }
    }
    ++generation;
    generationEnd[g + 1] = indexCount;
  }
  lineCount = indexCount / 2;
}

void LifeHistoryNode::prepare() {
  if (prepared_) return;
  // Has to come first: the counts below size the buffers, and appending may still move the arrays
  // that the mesh borrows.
  buildTree();
  lines = core::heapNew<Mesh>();
  lines->positions = vertices;
  lines->indices = reinterpret_cast<unsigned*>(indices);
  lines->vertexCount = vertexCount;
  lines->positionBuffer = createBuffer(vertexCount * 12, GL_ARRAY_BUFFER_ARB, vertices);
  lines->indexBuffer = createBuffer(indexCount * 4, GL_ELEMENT_ARRAY_BUFFER_ARB, indices);
  lines->lineWidth = 1.0f;
  lineColour = app().palette[8];
  LifeGridNode::prepare();
}

bool LifeHistoryNode::growthAt(float t, int* k, float* f) const {
  // Written as a negated test so that NaN is refused as well as negative times.
  if (!(t >= 0.0f)) return false;
  const double q = double(t) / double(period);
  // With a period of 0.5, t = 1.25 gives q = 2.5, so generation 3 is growing, at 0.25 / 0.5 = half
  // its length. Once the last generation is complete, the result stays at that generation with
  // fraction 1.
  int gen = 1 + int(std::floor(q));
  float frac = std::fmod(t, period) / period;
  if (gen > generationCount) {
    gen = generationCount;
    frac = 1.0f;
  }
  *k = gen;
  *f = frac;
  return true;
}

void LifeHistoryNode::render(float t) {
  int k = 0;
  float f = 0.0f;
  if (!lines || !growthAt(t, &k, &f)) return;
  const bool buffered = lines->positionBuffer && lines->indexBuffer;
  glPushAttrib(GL_LIGHTING_BIT);
  // The plain line colour shows only with lighting off; the pushed attributes put the switch back
  // as it was.
  glDisable(GL_LIGHTING);
  if (lineColour)
    glColor4fv(lineColour->rgba());
  else
    glColor4f(1.0f, 0.627451f, 0.0f, 1.0f);
  glLineWidth(1.0f);
  // While generation 1 grows, generationEnd[0] is 0 and there is no finished layer to draw.
  if (buffered && generationEnd[k - 1] > 0) {
    bindMesh(*lines);
    glDrawElements(GL_LINES, generationEnd[k - 1], GL_UNSIGNED_INT, nullptr);
    unbindMesh();
  }
  glBegin(GL_LINES);
  // These end points change with f every frame, so they are computed from the arrays in memory: a
  // line from y = 2 to y = 3 reaches 2.25 at f = 0.25.
  for (int i = generationEnd[k - 1]; i + 2 <= generationEnd[k]; i += 2) {
    const float* a = vertices + 3 * indices[i];
    const float* b = vertices + 3 * indices[i + 1];
    glVertex3fv(a);
    glVertex3f(a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2]));
  }
  glEnd();
  glPopAttrib();
}

std::string LifeHistoryNode::describe() const {
  char text[96];
  std::snprintf(text, sizeof text, "%d generations, one per %g s, %d lines", generationCount, period, lineCount);
  return text;
}
