// AppContext: the one application-wide record (shared resource tables, screen size, palette,
// the fixed-seed random generator). Created before main; main thread only.
#pragma once
#include <cstdint>
#include <random>

struct Mesh;
struct RenderTarget;
struct ShaderProgram;
struct Texture;

// Red, green, blue, alpha and a fifth value (1.0 in every shared colour); the first four are
// passed wherever OpenGL takes four floats.
struct ColourRecord {
  float r, g, b, a, extra;
  const float* rgba() const { return &r; }
};

struct AppContext {
  Mesh** meshes = nullptr;                // 2 slots: icosahedron, tetrahedron
  RenderTarget** textures = nullptr;      // 2 slots: 1024 x 1024, screen size
  ShaderProgram** programs = nullptr;     // 5 slots
  Texture** patterns = nullptr;           // 1 slot: the checker texture
  float aspect = 1.0f;
  int width = 0;
  int height = 0;
  ColourRecord* palette[9] = {};
  // MT19937 seeded with 5489; draws happen only while scenes are prepared.
  std::mt19937 mt{5489u};
};

// The process-wide record, constructed during static initialisation.
AppContext& app();
// Puts the generator back to its fresh state (tests and a re-prepared show).
void resetAppRandom();
