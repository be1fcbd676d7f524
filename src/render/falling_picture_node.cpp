// The falling picture node: the captured picture hinged about its lower edge under a band and a
// tint.
#include "render/falling_picture_node.h"

#include <GL/gl.h>

#include "render/overlay.h"

namespace {
const float kWhite[4] = {1, 1, 1, 1};
const float* paletteColour(int entry) {
  ColourRecord* c = app().palette[entry];
  return c ? c->rgba() : kWhite;
}
}  // namespace

FallingPictureNode::FallingPictureNode(RenderTarget* inTarget, float inFallEnd)
    : RenderToTextureNode(inTarget, 3, nullptr, inFallEnd, inFallEnd - 1.7777778f), fallEnd(inFallEnd),
      aspect(app().aspect) {}

void FallingPictureNode::showResult() {
  const float span = fallEnd - startTime;
  // A window of no length has fallen completely at its only instant.
  const float fall = span > 0.0f ? (fallEnd - captureTime) / span : 0.0f;
  const float e = 1.0f - fall;

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glext::glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Flat layers in drawing order: the band is the backdrop, the picture lies over it and the
  // tint over the picture. With the depth test on, the band (nearer than any perspective
  // geometry) would cut away the top of the picture while it stands above the horizon.
  glDisable(GL_DEPTH_TEST);

  // The band above the picture: transparent black at its foot, palette entry 1 at the top.
  const float* band = paletteColour(1);
  const float bandFoot = 0.5f + 0.5f * fall;
  pushOrtho2D(1, 1);
  glBegin(GL_QUADS);
  glColor4f(0, 0, 0, e);
  glTexCoord2i(0, 0);
  glVertex3f(0, bandFoot, 10.01f);
  glTexCoord2i(1, 0);
  glVertex3f(1, bandFoot, 10.01f);
  glColor4f(band[0], band[1], band[2], e);
  glTexCoord2i(1, 1);
  glVertex3f(1, 1, 10.01f);
  glTexCoord2i(0, 1);
  glVertex3f(0, 1, 10.01f);
  glEnd();
  popOrtho2D();

  glPushMatrix();
  glBindTexture(GL_TEXTURE_2D, target->textures[attachment]);
  glTranslatef(0, -5, 0);
  glRotatef(-81.9f * e, 1, 0, 0);
  glTranslatef(0, 5, -2);
  const float w = aspect, grow = 35.0f * e, top = 37.5f * e + 5.0f;
  const float right = 5.0f * w + grow, left = -5.0f * w - grow;
  glEnable(GL_TEXTURE_2D);
  glColor4fv(kWhite);
  glBegin(GL_QUADS);
  glTexCoord2i(1, 0);
  glVertex3f(right, -5, 0);
  glTexCoord2i(1, 1);
  glVertex3f(right, top, 0);
  glTexCoord2i(0, 1);
  glVertex3f(left, top, 0);
  glTexCoord2i(0, 0);
  glVertex3f(left, -5, 0);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);

  // The tint over it: palette entry 2 at the lower edge, entry 0 at the upper, alpha e.
  const float* lower = paletteColour(2);
  const float* upper = paletteColour(0);
  glBegin(GL_QUADS);
  glColor4f(lower[0], lower[1], lower[2], e);
  glVertex3f(right, -5, 0.01f);
  glColor4f(upper[0], upper[1], upper[2], e);
  glVertex3f(right, top, 0.01f);
  glVertex3f(left, top, 0.01f);
  glColor4f(lower[0], lower[1], lower[2], e);
  glVertex3f(left, -5, 0.01f);
  glEnd();
  glPopMatrix();
}
