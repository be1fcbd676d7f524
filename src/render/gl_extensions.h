// The GL extension entry points, loaded by name once the show's context is current. They live
// in namespace glext so they never clash with libGL's own exported symbols: call them as
// glext::glUseProgramObjectARB(...). Main thread only.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace glext {
#define X(ret, name, params) using name##_fn = ret(APIENTRY*) params; extern name##_fn name;
#include "render/gl_extension_list.h"
#undef X
}  // namespace glext

// Looks up a GL entry point by name in the current context (the shell passes the platform's).
using GlProcLoader = void* (*)(const char* name);
// Fetches every entry point in list order through `loader`; with a null loader, or a loader that
// finds no current context, every pointer stays null.
void loadGlExtensions(GlProcLoader loader);
// Checks GL_VERSION, GL_EXTENSIONS and the limits the show needs. False (with *missing naming
// what is missing) when the driver lacks any of them.
bool checkGlCapabilities(std::string* missing);
