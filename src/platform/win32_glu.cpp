// The two GLU calls the show makes (gluPerspective, gluBuild2DMipmaps), for the Windows build,
// which leaves glu32.dll out. Main thread, with a current GL context. Limit: the mipmap chain
// halves each level by a 2x2 box (a 2x1 box once a side is 1); a side that is no power of two
// is floored as GL does, not rescaled first as GLU would (the show's textures are 64 x 64).
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {

void APIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double radians = fovy * 0.5 * 3.14159265358979323846 / 180.0;
  const double deltaZ = zFar - zNear;
  const double sine = std::sin(radians);
  if (deltaZ == 0.0 || sine == 0.0 || aspect == 0.0) return;
  const double cotangent = std::cos(radians) / sine;
  GLdouble m[16] = {};  // column-major
  m[0] = cotangent / aspect;
  m[5] = cotangent;
  m[10] = -(zFar + zNear) / deltaZ;
  m[11] = -1.0;
  m[14] = -2.0 * zNear * zFar / deltaZ;
  glMultMatrixd(m);
}

int APIENTRY gluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format,
                               GLenum type, const void* data) {
  int channels = 0;
  switch (format) {
    case GL_RGBA: channels = 4; break;
    case GL_RGB: channels = 3; break;
    case GL_LUMINANCE_ALPHA: channels = 2; break;
    case GL_LUMINANCE:
    case GL_ALPHA: channels = 1; break;
    default: return GLU_INVALID_ENUM;
  }
  if (type != GL_UNSIGNED_BYTE) return GLU_INVALID_ENUM;
  if (width < 1 || height < 1) return GLU_INVALID_VALUE;

  // Rows of the caller's image follow the unpack alignment; the levels we make are tightly packed.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
  const std::size_t stride = (rowBytes + std::size_t(alignment) - 1) / std::size_t(alignment) * std::size_t(alignment);
  std::vector<std::uint8_t> level(rowBytes * std::size_t(height));
  const auto* in = static_cast<const std::uint8_t*>(data);
  for (int y = 0; y < height; ++y)
    for (std::size_t i = 0; i < rowBytes; ++i) level[std::size_t(y) * rowBytes + i] = in[std::size_t(y) * stride + i];

  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int w = width, h = height;
  for (int n = 0;; ++n) {
    glTexImage2D(target, n, components, w, h, 0, format, GL_UNSIGNED_BYTE, level.data());
    if (w == 1 && h == 1) break;
    const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    std::vector<std::uint8_t> next(std::size_t(nw) * std::size_t(nh) * std::size_t(channels));
    const std::size_t srcRow = std::size_t(w) * std::size_t(channels);
    for (int y = 0; y < nh; ++y) {
      for (int x = 0; x < nw; ++x) {
        for (int c = 0; c < channels; ++c) {
          const std::size_t x0 = std::size_t(w > 1 ? 2 * x : x), y0 = std::size_t(h > 1 ? 2 * y : y);
          const std::uint8_t* p = level.data() + y0 * srcRow + x0 * std::size_t(channels) + std::size_t(c);
          unsigned sum;
          if (w > 1 && h > 1)
            sum = (unsigned(p[0]) + p[channels] + p[srcRow] + p[srcRow + std::size_t(channels)] + 2u) / 4u;
          else if (w > 1)
            sum = (unsigned(p[0]) + p[channels] + 1u) / 2u;
          else
            sum = (unsigned(p[0]) + p[srcRow] + 1u) / 2u;
          next[(std::size_t(y) * std::size_t(nw) + std::size_t(x)) * std::size_t(channels) + std::size_t(c)] =
              std::uint8_t(sum);
        }
      }
    }
    level.swap(next);
    w = nw;
    h = nh;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return 0;
}

}  // extern "C"
