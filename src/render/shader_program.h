// ShaderProgram and GlowProgram: linked GLSL programs in the AppContext's five slots, and the
// uniform helpers. Main thread, with the show's GL context current.
#pragma once
#include <string>

#include "render/gl_extensions.h"

struct ShaderProgram {
  GLhandleARB handle = 0;
  bool linked = false;
};

// One pass of the glow: the glow shader's text with "stage" a constant instead of a uniform, and
// its own uniform locations (-1 where the compiler dropped an unused one).
struct GlowStageProgram : ShaderProgram {
  GLint glowLocation = -1;
  GLint blendLocation = -1;
  GLint blurLocation = -1;
  GLint dirLocation = -1;
  GLint srcSamplerLocation = -1;
  GLint tempSamplerLocation = -1;
};

struct GlowProgram : ShaderProgram {
  GLint glowLocation = -1;
  GLint blendLocation = -1;
  GLint blurLocation = -1;
  GLint stageLocation = -1;
  GLint dirLocation = -1;
  GLint srcSamplerLocation = -1;
  GLint tempSamplerLocation = -1;
  float glow = 1.5f;
  float blend = 0.5f;
  float blur = 200.0f;
  float dirX = 1.0f;
  float dirY = 0.0f;
  // The same shader built once per stage (0, 1, 2). A driver that shades every branch of an
  // `if` on a uniform for every fragment (llvmpipe does) then runs one pass's code per pass,
  // not all three. The glow node uses a stage program when it linked, this one otherwise.
  GlowStageProgram stages[3];
};

// Slot numbers of the shared programs in AppContext::programs.
namespace programSlot {
constexpr int disc = 0, curveInverted = 1, curve = 2, average = 3, glow = 4;
}

// Compiles and links; either source may be null. A vertex-shader compile failure stops before
// the fragment shader. `linked` says whether it all worked; nothing is reported.
void createProgram(ShaderProgram& program, const char* fragmentSource, const char* vertexSource);
// Compiles one shader, attaches it whatever its status, deletes the shader object.
bool compileAndAttach(const char* source, GLenum shaderType, GLhandleARB program);
void deleteProgram(ShaderProgram& program);
// Look the location up by name and load the value into the current program.
void setUniform1f(const ShaderProgram& program, const char* name, float value);
void setUniform1i(const ShaderProgram& program, const char* name, int value);
// Builds the glow program and its three stage programs.
void createGlowProgram(GlowProgram& program);
// Deletes the glow program and its stage programs.
void deleteGlowProgram(GlowProgram& program);
// The glow shader's text with "stage" fixed to `stage` (0 to 2): the same maths, branches that the
// compiler can drop.
std::string glowStageSource(int stage);
// The driver's compile/link log of a program (for tests and diagnostics).
std::string programInfoLog(const ShaderProgram& program);
