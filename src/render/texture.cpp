// Checker texture generation and texture upload.
#include "render/texture.h"

#include <GL/glu.h>

#include "core/heap.h"

// Builds the checker pixels in memory and hands them to GL. uploadTexture calls the virtual
// generate, and the pixel buffer stays with the record until the destructor or the next checker
// generate frees it, while releaseTexture drops only the GL name.
Texture::~Texture() {
  core::heapFree(pixels);
  pixels = nullptr;
}

void CheckerTexture::generate() {
  core::heapFree(pixels);
  pixels = core::heapArray<std::uint8_t>(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels + (std::size_t(x) + std::size_t(y) * width) * 4;
      // Bit 3 of a coordinate flips every 8 pixels: (8, 0) gives white, (8, 8) cancels to 0 and so
      // black.
      std::uint8_t grey = ((y ^ x) & 8) ? 255 : 0;
      p[0] = p[1] = p[2] = grey;
      p[3] = 255;
    }
  }
}

void uploadTexture(Texture& texture) {
  glGenTextures(1, &texture.glName);
  glBindTexture(GL_TEXTURE_2D, texture.glName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  texture.generate();
  // The base generate leaves pixels null; the name then stays bound without an image.
  if (!texture.pixels) return;
  texture.opaque = true;
  // Stops at the first texel whose alpha is not 255.
  for (std::size_t i = 0; i < std::size_t(texture.width) * texture.height && texture.opaque; ++i)
    texture.opaque = texture.pixels[4 * i + 3] == 255;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 4, texture.width, texture.height, GL_RGBA, GL_UNSIGNED_BYTE, texture.pixels);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texture.pixels);
}

void releaseTexture(Texture& texture) {
  if (texture.glName) glDeleteTextures(1, &texture.glName);
  texture.glName = 0;
}
