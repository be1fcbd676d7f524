// Compiling, linking and loading uniforms of the shared GLSL programs.
#include "render/shader_program.h"

#include <cstring>
#include <vector>

#include "render/shader_sources.h"

// Turns GLSL text into linked program objects, keeps the glow's uniform locations and releases the
// programs again. createProgram feeds each source it is given through compileAndAttach and then
// links; createGlowProgram does this four times, once with the full glow text and once per stage
// with text from glowStageSource. A shader object can be deleted right after attaching because GL
// keeps it alive while it is attached to a program. Failures surface only in return values, linked
// and programInfoLog.
bool compileAndAttach(const char* source, GLenum shaderType, GLhandleARB program) {
  GLhandleARB shader = glext::glCreateShaderObjectARB(shaderType);
  GLint length = GLint(std::strlen(source));
  glext::glShaderSourceARB(shader, 1, &source, &length);
  glext::glCompileShaderARB(shader);
  GLint status = 0;
  glext::glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
  glext::glAttachObjectARB(program, shader);
  glext::glDeleteObjectARB(shader);
  return status != 0;
}

// A failed compile returns before linking with linked still false but handle set, so the log can
// be read and deleteProgram still has an object to free. A null source leaves that stage to the
// fixed-function pipeline.
void createProgram(ShaderProgram& program, const char* fragmentSource, const char* vertexSource) {
  program.linked = false;
  program.handle = glext::glCreateProgramObjectARB();
  if (vertexSource && !compileAndAttach(vertexSource, GL_VERTEX_SHADER_ARB, program.handle)) return;
  if (fragmentSource && !compileAndAttach(fragmentSource, GL_FRAGMENT_SHADER_ARB, program.handle)) return;
  glext::glLinkProgramARB(program.handle);
  GLint status = 0;
  glext::glGetObjectParameterivARB(program.handle, GL_OBJECT_LINK_STATUS_ARB, &status);
  program.linked = status != 0;
}

void deleteProgram(ShaderProgram& program) {
  if (program.handle) {
    glext::glDeleteObjectARB(program.handle);
    // Zeroing the handle makes a second call skip the delete.
    program.handle = 0;
  }
  program.linked = false;
}

void setUniform1f(const ShaderProgram& program, const char* name, float value) {
  GLint location = glext::glGetUniformLocationARB(program.handle, name);
  if (location >= 0) glext::glUniform1fARB(location, value);
}

void setUniform1i(const ShaderProgram& program, const char* name, int value) {
  GLint location = glext::glGetUniformLocationARB(program.handle, name);
  if (location >= 0) glext::glUniform1iARB(location, value);
}

void createGlowProgram(GlowProgram& program) {
  createProgram(program, shaders::glow, shaders::sharedVertex);
  // Locations are assigned by linking, so the lookups have to follow createProgram.
  program.blurLocation = glext::glGetUniformLocationARB(program.handle, "blur");
  program.blendLocation = glext::glGetUniformLocationARB(program.handle, "blend");
  program.glowLocation = glext::glGetUniformLocationARB(program.handle, "glow");
  program.stageLocation = glext::glGetUniformLocationARB(program.handle, "stage");
  program.dirLocation = glext::glGetUniformLocationARB(program.handle, "dir");
  program.srcSamplerLocation = glext::glGetUniformLocationARB(program.handle, "srcSampler");
  program.tempSamplerLocation = glext::glGetUniformLocationARB(program.handle, "tempSampler");
  program.glow = 1.5f;
  program.blend = 0.5f;
  // With dir (1, 0) the shader steps 1/200 = 0.005 in texture coordinates per tap, so the nine
  // taps on each side reach 0.045.
  program.blur = 200.0f;
  program.dirX = 1.0f;
  program.dirY = 0.0f;
  for (int stage = 0; stage < 3; ++stage) {
    GlowStageProgram& p = program.stages[stage];
    std::string source = glowStageSource(stage);
    createProgram(p, source.c_str(), shaders::sharedVertex);
    p.blurLocation = glext::glGetUniformLocationARB(p.handle, "blur");
    p.blendLocation = glext::glGetUniformLocationARB(p.handle, "blend");
    p.glowLocation = glext::glGetUniformLocationARB(p.handle, "glow");
    p.dirLocation = glext::glGetUniformLocationARB(p.handle, "dir");
    p.srcSamplerLocation = glext::glGetUniformLocationARB(p.handle, "srcSampler");
    p.tempSamplerLocation = glext::glGetUniformLocationARB(p.handle, "tempSampler");
  }
}

void deleteGlowProgram(GlowProgram& program) {
  for (GlowStageProgram& p : program.stages) deleteProgram(p);
  deleteProgram(program);
}

std::string glowStageSource(int stage) {
  static const char kUniform[] = "uniform int stage;";
  std::string source = shaders::glow;
  std::size_t at = source.find(kUniform);
  // The size less one leaves out the terminating zero; stage 1 gives "const int stage=1;". Without
  // a match the text keeps its uniform.
  if (at != std::string::npos)
    source.replace(at, sizeof kUniform - 1, "const int stage=" + std::to_string(stage) + ";");
  return source;
}

std::string programInfoLog(const ShaderProgram& program) {
  if (!program.handle) return "no program";
  GLint length = 0;
  glext::glGetObjectParameterivARB(program.handle, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  // A length of 0 still gives two zero bytes, so the returned string is empty rather than
  // unterminated.
  std::vector<char> text(std::size_t(length > 0 ? length : 1) + 1, '\0');
  glext::glGetInfoLogARB(program.handle, GLsizei(text.size()), nullptr, text.data());
  return text.data();
}
