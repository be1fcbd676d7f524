// Framebuffer-object render targets: creation with a completeness check, entering and leaving.
#include "render/render_target.h"

#include "core/heap.h"

// Creates, enters, leaves and destroys offscreen targets in which each texture has its own
// framebuffer. After creation, beginTarget may be called repeatedly to switch attachments, and a
// single endTarget then restores what the first call saved. boundFramebuffer is shared by all
// targets and mirrors the GL binding so that repeated binds are skipped; code that binds a
// framebuffer by other means must keep it in step.
GLuint boundFramebuffer = 0;

void createRenderTarget(RenderTarget& target) {
  // The clamped count is written back because beginTarget's range check and the deletes rely on
  // it.
  if (target.textureCount < 1) target.textureCount = 1;
  if (target.textureCount > kMaxTargetTextures) target.textureCount = kMaxTargetTextures;
  const int w = target.width, h = target.height;

  glext::glGenRenderbuffersEXT(1, &target.depthBuffer);
  glext::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, target.depthBuffer);
  glext::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, w, h);
  glext::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);

  glGenTextures(target.textureCount, target.textures);
  glext::glGenFramebuffersEXT(target.textureCount, target.framebuffers);
  bool complete = w > 0 && h > 0;
  for (int i = 0; i < target.textureCount; ++i) {
    glBindTexture(GL_TEXTURE_2D, target.textures[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLint wrap = i < 4 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only level 0 exists, and GL's default minifying filter expects mipmaps, so without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffers[i]);
    glext::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                     target.textures[i], 0);
    // All framebuffers share this depth buffer, so depth drawn for one attachment remains when
    // another is entered, until it is cleared.
    glext::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                        target.depthBuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    if (glext::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
      // One incomplete framebuffer makes the whole target unusable, but the loop goes on.
      complete = false;
    } else {
      // Defined contents from the start: a pass that samples before anything was drawn sees
      // transparent black, not whatever the driver left in the memory.
      glPushAttrib(GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT);
      glViewport(0, 0, w, h);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glPopAttrib();
    }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  boundFramebuffer = 0;
  target.usable = complete;
  // Set even when incomplete, so that destroyRenderTarget still deletes the GL objects.
  target.created = true;
}

void destroyRenderTarget(RenderTarget* target) {
  if (!target) return;
  if (target->created) {
    glDeleteTextures(target->textureCount, target->textures);
    glext::glDeleteFramebuffersEXT(target->textureCount, target->framebuffers);
    glext::glDeleteRenderbuffersEXT(1, &target->depthBuffer);
    target->created = false;
    target->usable = false;
  }
  core::heapDelete(target);
}

bool beginTarget(RenderTarget& target, int attachment) {
  if (!target.usable || attachment < 0 || attachment >= target.textureCount) return false;
  // Saving again on a switch of attachment would record the target's own framebuffer, and
  // endTarget would return there.
  if (!target.entered) {
    glPushAttrib(GL_VIEWPORT_BIT);
    glViewport(0, 0, target.width, target.height);
    glGetIntegerv(GL_DRAW_BUFFER, &target.savedDrawBuffer);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &target.savedFramebuffer);
    target.entered = true;
  }
  GLuint framebuffer = target.framebuffers[attachment];
  if (framebuffer != boundFramebuffer) {
    glext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    boundFramebuffer = framebuffer;
  }
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  return true;
}

void endTarget(RenderTarget& target) {
  if (!target.entered) return;
  target.entered = false;
  glPopAttrib();
  boundFramebuffer = GLuint(target.savedFramebuffer);
  glext::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, boundFramebuffer);
  // The draw buffer is state of the bound framebuffer, so it is restored only after the bind.
  glDrawBuffer(GLenum(target.savedDrawBuffer));
}
