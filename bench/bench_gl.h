// A hidden GL window with the show's shared resources for the drawing benchmarks (llvmpipe under
// Xvfb, or the offscreen driver without a display). Opened once per program.
#pragma once
#include <cstdio>
#include <string>

#include "platform/window.h"
#include "render/gl_extensions.h"
#include "render/shared_resources.h"

inline bool openContext() {
  static bool opened = false, tried = false;
  if (tried) return opened;
  tried = true;
  platform::useOffscreenVideoWhenNoDisplay();
  platform::WindowConfig config;
  config.hidden = true;
  config.title = "vextal-bench";
  platform::WindowInfo info;
  std::string error;
  if (!platform::openWindow(config, &info, &error)) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return false;
  }
  loadGlExtensions(&platform::glProcAddress);
  if (!checkGlCapabilities(nullptr)) return false;
  createSharedResources(info.clientWidth, info.clientHeight);
  opened = true;
  return true;
}
