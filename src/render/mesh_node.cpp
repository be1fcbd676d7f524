// MeshNode and SliceConvergeNode rendering.
#include "render/mesh_node.h"
#include <cstdio>

#include <GL/gl.h>

#include "render/content_bounds.h"
#include "render/mesh.h"
#include "render/shader_program.h"
#include "render/texture.h"
#include "render/view_cull.h"

// Draws one mesh per frame in a fixed order: the slice stack, then fill and wire through drawMesh,
// then the children with the matrix restored. Each slice combines two separate movements:
// sliceOffset picks where the mesh is cut, while accumulated translations decide where that cut
// appears. SliceConvergeNode writes sliceShift and sliceSpacing before handing over to the base
// render, which reads them. Mesh, texture, colours, scale and direction are held as pointers, so
// they must outlive the node.
MeshNode::MeshNode(Mesh* inMesh, bool inFillEnabled, bool inWireEnabled, Texture* inTexture, bool inSliceEnabled,
                   int inSliceCount, const float* inSliceDirection, const float* inScale, const ColourRecord* inFillColour,
                   const ColourRecord* inWireColour)
    : mesh(inMesh), fillEnabled(inFillEnabled), wireEnabled(inWireEnabled), sliceEnabled(inSliceEnabled), texture(inTexture),
      fillColour(inFillColour), wireColour(inWireColour), scale(inScale), sliceCount(inSliceCount),
      sliceDirection(inSliceDirection) {}

namespace {
constexpr int kSlicesPerFlush = 32;
// Carries over between nodes and frames, so nodes with few visible slices still reach a flush
// together; culled slices do not count.
int slicesSinceFlush = 0;  // over all slice nodes, main thread
}  // namespace

// With sliceCount 4 and sliceShift 0 the offsets are -1, -0.5, 0 and 0.5, so +1 itself is not
// reached. It divides by sliceCount, so the caller rules out 0 first, as render does.
float MeshNode::sliceOffset(int i) const {
  return float(i) * (2.0f / float(sliceCount)) + sliceShift - 1.0f;
}

void MeshNode::render(float time) {
  glLineWidth(2);
  // The mask leaves out the line and colour-buffer groups, so the line width and blend function
  // set here outlast the pop.
  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPushMatrix();
  if (scale) glScalef(scale[0], scale[1], scale[2]);

  if (sliceEnabled && mesh && sliceDirection && sliceCount > 0) {
    // The box reported further down covers only the mesh's own positions, not slices spread along
    // the direction.
    reportUnboundedContent();
    glLineWidth(sliceLineWidth);
    const float* d = sliceDirection;
    // The first step precedes the first slice: with 4 slices and spacing 5, back is -10 and the
    // slices land at -5, 0, 5 and 10.
    const float back = -0.5f * sliceSpacing * float(sliceCount);
    // Slices wholly outside the view draw nothing: only their translations are kept. The margin
    // covers the outline's width and its smoothing.
    const ViewCuller culler = ViewCuller::fromCurrentMatrices(sliceLineWidth + 4.0f);
    glTranslatef(back * d[0], back * d[1], back * d[2]);
    // The culler is built before these translations, so their running sum is passed to it and must
    // follow each glTranslatef.
    double shift[3] = {double(back * d[0]), double(back * d[1]), double(back * d[2])};
    auto* points = reinterpret_cast<float(*)[3]>(mesh->sliceScratch);
    for (int i = 0; i < sliceCount; ++i) {
      const float step[3] = {sliceSpacing * d[0], sliceSpacing * d[1], sliceSpacing * d[2]};
      glTranslatef(step[0], step[1], step[2]);
      for (int c = 0; c < 3; ++c) shift[c] += double(step[c]);
      if (!points) continue;
      // Each slice overwrites the mesh's one scratch buffer, so it is drawn before the next is
      // computed.
      const int count = computeSlice(*mesh, d, sliceOffset(i), points);
      if (culler.allOutside(points, count, shift)) continue;
      drawSlice(points, count, wireColour, fillColour);
      // Thousands of small slices: a software renderer rasterises what was sent so far while the
      // rest is still being sent, and keeps its command lists short.
      if (++slicesSinceFlush == kSlicesPerFlush) {
        glFlush();
        slicesSinceFlush = 0;
      }
    }
  }
  glPopAttrib();  // the slice translations stay in the matrix until it is popped below

  if (program) glext::glUseProgramObjectARB(program->handle);
  const bool textured = texture && texture->glName;
  if (textured) {
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glEnable(GL_TEXTURE_2D);
  }
  if (mesh && gatheringContentBounds() && ((fillEnabled && fillColour) || (wireEnabled && wireColour))) {
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int v = 0; v < mesh->vertexCount; ++v)
      for (int c = 0; c < 3; ++c) {
        const float p = mesh->positions[3 * v + c];
        // The first vertex seeds both ends; starting from the zeros would pull the origin into
        // every box.
        low[c] = v == 0 || p < low[c] ? p : low[c];
        high[c] = v == 0 || p > high[c] ? p : high[c];
      }
    // A wire's smoothed line reaches half its width and a pixel beyond its centre.
    reportContentBox(low, high, wireEnabled && wireColour ? mesh->lineWidth : 0.0f);
  }
  // Only the texture bound here, with no program, may colour the fill.
  const bool opaqueTexels = !program && (textured ? texture->opaque : glIsEnabled(GL_TEXTURE_2D) == GL_FALSE);
  if (mesh)
    drawMesh(*mesh, fillEnabled ? fillColour : nullptr, wireEnabled ? wireColour : nullptr,
             progressEnabled ? progress : 1.0f, opaqueTexels);
  if (textured) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
  if (program) glext::glUseProgramObjectARB(0);
  glPopMatrix();
  renderChildren(time);
}

SliceConvergeNode::SliceConvergeNode(Mesh* inMesh, int inSliceCount, float inConvergeTime, float inConvergeDuration,
                                     const float* inSliceDirection, const float* inScale, const ColourRecord* inFillColour,
                                     const ColourRecord* inWireColour, const float* inShiftSource,
                                     const float* inSpacingSource)
    : MeshNode(inMesh, false, false, nullptr, true, inSliceCount, inSliceDirection, inScale, inFillColour, inWireColour),
      convergeTime(inConvergeTime), convergeDuration(inConvergeDuration), shiftSource(inShiftSource),
      spacingSource(inSpacingSource) {}

void SliceConvergeNode::render(float time) {
  if (time <= convergeTime - convergeDuration) return;
  if (time < convergeTime) {
    // s falls from 1 to 0 and the smoothstep flattens both ends. With convergeTime 10 and
    // convergeDuration 4, time 8 gives s 0.5 and spacing 2.5. A zero duration never divides,
    // because the early return has already taken every time before convergeTime.
    const float s = (convergeTime - time) / convergeDuration;
    sliceSpacing = s * s * (3.0f - 2.0f * s) * 5.0f;
  } else {
    // A null shift source keeps the current sliceShift, while a null spacing source closes the
    // stack to 0.
    if (shiftSource) sliceShift = *shiftSource;
    sliceSpacing = spacingSource ? *spacingSource : 0.0f;
  }
  MeshNode::render(time);
}

std::string SliceConvergeNode::describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "%d slices, converging %g to %g s, scale (%g, %g, %g)%s", sliceCount,
                double(convergeTime - convergeDuration), double(convergeTime), double(scale ? scale[0] : 0.0f),
                double(scale ? scale[1] : 0.0f), double(scale ? scale[2] : 0.0f),
                wireEnabled ? (progressEnabled ? ", progressive wire" : ", wire") : "");
  return text;
}
