// Procedural textures: the Texture record with its one virtual `generate`, the 64 x 64 checker
// board, and the upload with a mipmap chain. Main thread, GL context current for upload/release.
#pragma once
#include <GL/gl.h>

#include <cstdint>

struct Texture {
  Texture(int inWidth, int inHeight) : width(inWidth), height(inHeight) {}
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  virtual ~Texture();
  // Fills `pixels`; the base does nothing.
  virtual void generate() {}

  std::uint8_t* pixels = nullptr;  // width * height * 4 bytes RGBA, row 0 (bottom) first; owned
  GLuint glName = 0;               // 0 until uploaded
  bool opaque = false;             // every texel of alpha 255 (known once uploaded)
  int width;
  int height;
};

// Black and white squares of 8 pixels; the square at the origin is black, alpha 255 throughout.
struct CheckerTexture : Texture {
  using Texture::Texture;
  void generate() override;
};

// Names and binds a 2-D texture (repeat, linear filters), generates the pixels, builds the
// mipmap chain with gluBuild2DMipmaps and loads level 0 again. Leaves the texture bound.
void uploadTexture(Texture& texture);
// Deletes the GL texture name, if any (the record itself is freed by its owner).
void releaseTexture(Texture& texture);
