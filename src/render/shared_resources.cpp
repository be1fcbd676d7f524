// Creation and release of the shared resources, in the show's order.
#include "render/shared_resources.h"

#include <new>

#include "platform/heap.h"
#include "render/mesh.h"
#include "render/polyhedra.h"
#include "render/render_target.h"
#include "render/shader_program.h"
#include "render/shader_sources.h"
#include "render/texture.h"
#include "scene/app_context.h"

namespace {
template <typename T>
T* heapNew() {
  return new (platform::heapAllocate(sizeof(T))) T();
}
template <typename T>
void heapDelete(T* p) {
  if (!p) return;
  p->~T();
  platform::heapFree(p);
}

void setColour(int entry, float r, float g, float b) {
  ColourRecord* c = static_cast<ColourRecord*>(platform::heapAllocate(sizeof(ColourRecord)));
  *c = ColourRecord{r, g, b, 1.0f, 1.0f};
  app().palette[entry] = c;
}

RenderTarget* makeRenderTarget(int width, int height) {
  RenderTarget* target = heapNew<RenderTarget>();
  target->width = width;
  target->height = height;
  target->textureCount = 8;
  createRenderTarget(*target);
  return target;
}
}  // namespace

void createSharedResources(int width, int height) {
  AppContext& a = app();
  a.width = width;
  a.height = height;
  a.aspect = float(width) / float(height);

  setColour(0, 0.24313726f, 0.25882354f, 0.22745098f);
  setColour(2, 0.42352942f, 0.43137255f, 0.34509805f);
  setColour(1, 0.25490198f, 0.4509804f, 0.47058824f);
  setColour(3, 0.6431373f, 0.8117647f, 0.74509805f);
  setColour(4, 0.95686275f, 0.96862745f, 0.8509804f);
  setColour(5, 0.0f, 0.0f, 0.0f);
  setColour(6, 1.0f, 1.0f, 1.0f);
  setColour(7, 0.0f, 1.0f, 1.0f);
  setColour(8, 1.0f, 0.627451f, 0.0f);

  a.textures = static_cast<RenderTarget**>(platform::heapAllocateZeroed(2 * sizeof(RenderTarget*)));
  a.textures[0] = makeRenderTarget(1024, 1024);
  a.textures[1] = makeRenderTarget(width, height);

  a.programs = static_cast<ShaderProgram**>(platform::heapAllocateZeroed(5 * sizeof(ShaderProgram*)));
  a.programs[programSlot::disc] = heapNew<ShaderProgram>();
  createProgram(*a.programs[programSlot::disc], shaders::discRing, shaders::sharedVertex);
  a.programs[programSlot::curve] = heapNew<ShaderProgram>();
  createProgram(*a.programs[programSlot::curve], shaders::curveCoverage, shaders::sharedVertex);
  a.programs[programSlot::curveInverted] = heapNew<ShaderProgram>();
  createProgram(*a.programs[programSlot::curveInverted], shaders::curveInverted, shaders::sharedVertex);
  a.programs[programSlot::average] = heapNew<ShaderProgram>();
  createProgram(*a.programs[programSlot::average], shaders::fourTextureAverage, nullptr);
  GlowProgram* glowProgram = heapNew<GlowProgram>();
  createGlowProgram(*glowProgram);
  a.programs[programSlot::glow] = glowProgram;

  a.meshes = static_cast<Mesh**>(platform::heapAllocateZeroed(2 * sizeof(Mesh*)));
  a.meshes[0] = buildMesh(kIcosahedronTriangleCount, &icosahedronTriangles[0][0], &icosahedronVertices[0][0]);
  a.meshes[1] = buildMesh(kTetrahedronTriangleCount, &tetrahedronTriangles[0][0], &tetrahedronVertices[0][0]);

  // Patterns: slot 0 is the 64 x 64 checker texture, uploaded with its mipmaps.
  a.patterns = static_cast<Texture**>(platform::heapAllocateZeroed(1 * sizeof(Texture*)));
  a.patterns[0] = new (platform::heapAllocate(sizeof(CheckerTexture))) CheckerTexture(64, 64);
  uploadTexture(*a.patterns[0]);
}

void destroySharedResources() {
  AppContext& a = app();
  if (a.textures) {
    for (int i = 0; i < 2; ++i) {
      destroyRenderTarget(a.textures[i]);
      a.textures[i] = nullptr;
    }
    platform::heapFree(a.textures);
    a.textures = nullptr;
  }
  if (a.programs) {
    for (int i = 0; i < 5; ++i) {
      if (!a.programs[i]) continue;
      if (i == programSlot::glow) {
        deleteGlowProgram(*static_cast<GlowProgram*>(a.programs[i]));
        heapDelete(static_cast<GlowProgram*>(a.programs[i]));
      } else {
        deleteProgram(*a.programs[i]);
        heapDelete(a.programs[i]);
      }
      a.programs[i] = nullptr;
    }
    platform::heapFree(a.programs);
    a.programs = nullptr;
  }
  if (a.meshes) {
    for (int i = 0; i < 2; ++i) {
      if (!a.meshes[i]) continue;
      destroyMesh(*a.meshes[i]);
      platform::heapFree(a.meshes[i]);
      a.meshes[i] = nullptr;
    }
    platform::heapFree(a.meshes);
    a.meshes = nullptr;
  }
  // Patterns: the checker texture.
  if (a.patterns) {
    if (a.patterns[0]) {
      releaseTexture(*a.patterns[0]);
      heapDelete(a.patterns[0]);
      a.patterns[0] = nullptr;
    }
    platform::heapFree(a.patterns);
    a.patterns = nullptr;
  }
  for (ColourRecord*& c : a.palette) {
    platform::heapFree(c);
    c = nullptr;
  }
}
