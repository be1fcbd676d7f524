// RenderTarget: a set of up to eight RGBA8 colour textures sharing one 24-bit depth buffer, each
// texture with its own framebuffer object (so a pass can sample one texture while drawing into
// another). Main thread, GL context current. A target whose framebuffers are incomplete is
// marked unusable; the nodes then draw their children straight to the screen.
#pragma once
#include "render/gl_extensions.h"

constexpr int kMaxTargetTextures = 8;

struct RenderTarget {
  // framebuffers[i] draws into textures[i] (as its colour attachment 0) and depthBuffer.
  GLuint framebuffers[kMaxTargetTextures] = {};
  GLuint depthBuffer = 0;
  int textureCount = 0;
  int height = 0;
  int width = 0;
  bool created = false;  // creation has run: teardown deletes the GL objects
  bool usable = false;   // every framebuffer is complete
  bool entered = false;  // beginTarget switched to this target and endTarget has not run yet
  GLint savedFramebuffer = 0;
  GLint savedDrawBuffer = GL_BACK;
  GLuint textures[kMaxTargetTextures] = {};
};

// The framebuffer the program last bound through beginTarget/endTarget (0: the screen).
extern GLuint boundFramebuffer;

// Needs width, height and textureCount (clamped to 1..8) filled in. Builds the depth buffer, the
// textures (clamped to the edge for 0 to 3, repeating for 4 and up, linear filtering) and one
// framebuffer per texture, clears them to transparent black, leaves framebuffer 0 bound and no
// texture (on the active unit) or renderbuffer bound.
void createRenderTarget(RenderTarget& target);
// Deletes the GL objects (if created) and frees the record (from the private heap).
void destroyRenderTarget(RenderTarget* target);
// Redirects drawing into texture `attachment` of the target. The first call for a target saves
// the viewport (pushed on the attribute stack until endTarget), draw buffer and framebuffer in
// effect; later calls only switch the texture.
// Returns false (and changes nothing) when the target is unusable or the index is out of range.
bool beginTarget(RenderTarget& target, int attachment);
// Restores what the first beginTarget saved; does nothing when the target was not entered.
void endTarget(RenderTarget& target);
