// Creation and release of the shared resources, in the show's order.
#include "render/shared_resources.h"

#include "core/heap.h"
#include "render/mesh.h"
#include "render/polyhedra.h"
#include "render/render_target.h"
#include "render/shader_program.h"
#include "render/shader_sources.h"
#include "render/texture.h"
#include "scene/app_context.h"

namespace {
// Fills the AppContext with heap-allocated palette colours, render targets, shader programs,
// meshes and the checker texture, and takes them down again. Both public functions work on the
// record from app(), so the slot numbers and array sizes used while creating must match the loops
// that destroy. Pointers are set back to null after their release, which lets
// destroySharedResources pass over an array that is absent or already gone. setColour replaces a
// slot's pointer without freeing the old record, so a second creation needs a destruction before
// it.
void setColour(int entry, float r, float g, float b) {
  app().palette[entry] = core::heapNew<ColourRecord>(r, g, b, 1.0f, 1.0f);
}

RenderTarget* makeRenderTarget(int width, int height) {
  RenderTarget* target = core::heapNew<RenderTarget>();
  target->width = width;
  target->height = height;
  // createRenderTarget reads the size and the count, so they are set first; 8 is also its upper
  // limit.
  target->textureCount = 8;
  createRenderTarget(*target);
  return target;
}
}  // namespace

void createSharedResources(int width, int height) {
  AppContext& a = app();
  a.width = width;
  a.height = height;
  // Converted before dividing: 1280 by 720 gives about 1.78, where integers would give 1.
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

  a.textures = core::heapZeroedArray<RenderTarget*>(2);
  a.textures[0] = makeRenderTarget(1024, 1024);
  a.textures[1] = makeRenderTarget(width, height);

  // Five zeroed slots, one per programSlot constant; the null test on release relies on the zeros.
  a.programs = core::heapZeroedArray<ShaderProgram*>(5);
  a.programs[programSlot::disc] = core::heapNew<ShaderProgram>();
  createProgram(*a.programs[programSlot::disc], shaders::discRing, shaders::sharedVertex);
  a.programs[programSlot::curve] = core::heapNew<ShaderProgram>();
  createProgram(*a.programs[programSlot::curve], shaders::curveCoverage, shaders::sharedVertex);
  a.programs[programSlot::curveInverted] = core::heapNew<ShaderProgram>();
  createProgram(*a.programs[programSlot::curveInverted], shaders::curveInverted, shaders::sharedVertex);
  a.programs[programSlot::average] = core::heapNew<ShaderProgram>();
  createProgram(*a.programs[programSlot::average], shaders::fourTextureAverage, nullptr);
  GlowProgram* glowProgram = core::heapNew<GlowProgram>();
  createGlowProgram(*glowProgram);
  a.programs[programSlot::glow] = glowProgram;

  a.meshes = core::heapZeroedArray<Mesh*>(2);
  a.meshes[0] = buildMesh(kIcosahedronTriangleCount, &icosahedronTriangles[0][0], &icosahedronVertices[0][0]);
  a.meshes[1] = buildMesh(kTetrahedronTriangleCount, &tetrahedronTriangles[0][0], &tetrahedronVertices[0][0]);

  // Patterns: slot 0 is the 64 x 64 checker texture, uploaded with its mipmaps.
  a.patterns = core::heapZeroedArray<Texture*>(1);
  a.patterns[0] = core::heapNew<CheckerTexture>(64, 64);
  uploadTexture(*a.patterns[0]);
}

void destroySharedResources() {
  AppContext& a = app();
  if (a.textures) {
    for (int i = 0; i < 2; ++i) {
      // This also frees the record, so unlike for the programs and meshes no heapDelete follows.
      destroyRenderTarget(a.textures[i]);
      a.textures[i] = nullptr;
    }
    core::heapFree(a.textures);
    a.textures = nullptr;
  }
  if (a.programs) {
    for (int i = 0; i < 5; ++i) {
      if (!a.programs[i]) continue;
      // The slot holds a base pointer; only the cast reaches the three stage programs, as
      // deleteProgram would free just the base handle.
      if (i == programSlot::glow) {
        deleteGlowProgram(*static_cast<GlowProgram*>(a.programs[i]));
        core::heapDelete(static_cast<GlowProgram*>(a.programs[i]));
      } else {
        deleteProgram(*a.programs[i]);
        core::heapDelete(a.programs[i]);
      }
      a.programs[i] = nullptr;
    }
    core::heapFree(a.programs);
    a.programs = nullptr;
  }
  if (a.meshes) {
    for (int i = 0; i < 2; ++i) {
      if (!a.meshes[i]) continue;
      destroyMesh(*a.meshes[i]);
      core::heapDelete(a.meshes[i]);
      a.meshes[i] = nullptr;
    }
    core::heapFree(a.meshes);
    a.meshes = nullptr;
  }
  // Patterns: the checker texture.
  if (a.patterns) {
    if (a.patterns[0]) {
      // The GL name is read from the record, so it has to go before the record does.
      releaseTexture(*a.patterns[0]);
      core::heapDelete(a.patterns[0]);
      a.patterns[0] = nullptr;
    }
    core::heapFree(a.patterns);
    a.patterns = nullptr;
  }
  // A reference, so that the null lands in the palette itself.
  for (ColourRecord*& c : a.palette) {
    core::heapDelete(c);
    c = nullptr;
  }
}
