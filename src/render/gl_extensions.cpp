// Loading of the GL extension entry points and the check of the driver's capabilities.
#include "render/gl_extensions.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace glext {
// Each list entry becomes a null pointer here; the loader and the capability check expand the same
// list, so a new entry is defined, loaded and checked together.
#define X(ret, name, params) name##_fn name = nullptr;
#include "render/gl_extension_list.h"
#undef X
}  // namespace glext

void loadGlExtensions(GlProcLoader loader) {
#define X(ret, name, params) glext::name = reinterpret_cast<glext::name##_fn>(loader ? loader(#name) : nullptr);
#include "render/gl_extension_list.h"
#undef X
}

namespace {
bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  std::size_t n = std::strlen(name);
  // Only whole space-separated names count: a hit inside a longer name is skipped and the search
  // resumes behind it.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// The check; returns "" or what is missing.
std::string missingCapabilities() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) return "no OpenGL context (GL_VERSION is empty)";
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  int major = 0, minor = 0;
  // A version that does not parse stays 0.0 and so counts as older than 1.4.
  std::sscanf(version, "%d.%d", &major, &minor);
  std::ostringstream missing;
  auto need = [&](const char* name) {
    if (!hasExtension(extensions, name)) missing << (missing.tellp() ? ", " : "") << name;
  };
  need("GL_ARB_shader_objects");
  need("GL_ARB_vertex_shader");
  need("GL_ARB_fragment_shader");
  need("GL_ARB_vertex_buffer_object");
  need("GL_EXT_framebuffer_object");
  need("GL_ARB_multitexture");
  // Version 1.3 gives 13 and needs one of the two extensions; 2.1 gives 21 and passes.
  if (major * 10 + minor < 14 && !hasExtension(extensions, "GL_EXT_blend_minmax") &&
      !hasExtension(extensions, "GL_ARB_imaging"))
    missing << (missing.tellp() ? ", " : "") << "glBlendEquation (GL 1.4 or GL_EXT_blend_minmax)";
  // The limit is queried only where the extension defines it; elsewhere the query would raise a GL
  // error.
  if (hasExtension(extensions, "GL_EXT_framebuffer_object")) {
    GLint attachments = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &attachments);
    if (attachments < 8)
      missing << (missing.tellp() ? ", " : "") << "8 framebuffer colour attachments (driver has "
              << attachments << ")";
  }
  std::string m = missing.str();
  // Pointers are tested only once nothing else is missing, so a lacking extension is reported by
  // name rather than through its first null function.
  if (m.empty()) {
#define X(ret, name, params) \
    if (!glext::name) return "OpenGL entry point " #name " is missing";
#include "render/gl_extension_list.h"
#undef X
    return "";
  }
  return "the OpenGL driver (" + std::string(version) + ") lacks " + m;
}
}  // namespace

bool checkGlCapabilities(std::string* missing) {
  std::string problem = missingCapabilities();
  if (problem.empty()) return true;
  if (missing) *missing = problem;
  return false;
}
