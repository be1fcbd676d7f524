// Window and GL context creation over the platform layer.
#include "shell/gl_window.h"

#include <cstdio>
#include <string>

#include "platform/memory.h"
#include "platform/window.h"
#include "render/gl_extensions.h"

// Copies the settings into the window record, opens the platform window, then takes over the mode
// and sizes it really got. The open flag is set only after success, and the other two functions
// act on the platform only while it is set.
bool createGlWindow(GlWindow& window, const Settings& settings) {
  window.className = settings.className;
  window.title = settings.title;
  window.height = settings.height;
  window.width = settings.width;
  window.aspect = float(settings.width) / float(settings.height);
  platform::keepFreedMemoryForReuse();

  platform::WindowConfig config;
  config.width = settings.width;
  config.height = settings.height;
  config.colourBits = settings.colourBits;
  config.depthBits = settings.depthBits;
  config.stencilBits = settings.stencilBits;
  config.fullscreen = settings.fullscreen;
  config.hidden = window.hidden;
  config.title = settings.title;
  platform::WindowInfo info;
  std::string error;
  if (!platform::openWindow(config, &info, &error)) {
    destroyGlWindow(window);
    if (!error.empty()) std::fprintf(stderr, "vextal: %s\n", error.c_str());
    platform::showMessageBox("Dangit", "Died trying to create window");
    return false;
  }
  // The GL entry points are looked up only now because the lookup needs the context that
  // openWindow made.
  loadGlExtensions(&platform::glProcAddress);
  window.open = true;
  window.fullscreen = info.fullscreen;
  window.clientWidth = info.clientWidth;
  window.clientHeight = info.clientHeight;
  // An outer height of 628 is stored as 633; aspect keeps the ratio of the requested size.
  if (!window.fullscreen) window.height = info.outerHeight + 5;
  window.sound = settings.sound;
  return true;
}

void restoreDesktop(GlWindow& window) {
  // The open flag stays set, so destroyGlWindow still closes the window afterwards.
  if (window.open) platform::restoreDisplay();
  window.fullscreen = false;
}

void destroyGlWindow(GlWindow& window) {
  // Makes a repeated call harmless, and a call after a failed first open.
  if (!window.open) return;
  platform::closeWindow();
  window.open = false;
  window.fullscreen = false;
}
