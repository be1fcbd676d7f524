// Whether a display can be reached: a connection to the X server is tried (DISPLAY alone may
// name a server that is gone), a Wayland socket is looked for. Main thread.
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "platform/window.h"

namespace platform {
namespace {
const char* variable(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

xcb_connection_t* keptOpen = nullptr;

// A connection that answers stays open for the rest of the run: were it the server's only client,
// closing it would make the server reset (Xvfb does), and the window system's own connection,
// opened next, would find no server.
bool xServerAnswers() {
  if (!variable("DISPLAY")) return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return false;
  }
  keptOpen = c;
  return true;
}

bool waylandSocketExists() {
  const char* name = variable("WAYLAND_DISPLAY");
  if (!name) return false;
  std::string path = name;
  if (path[0] != '/') {
    const char* dir = variable("XDG_RUNTIME_DIR");
    if (!dir) return false;
    path = std::string(dir) + "/" + path;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}
}  // namespace

bool displayAvailable() {
  static const bool reachable = xServerAnswers() || waylandSocketExists();
  return reachable;
}

std::string whyNoDisplay() {
  if (const char* d = variable("DISPLAY")) return std::string("no X server answers at DISPLAY=") + d;
  if (const char* w = variable("WAYLAND_DISPLAY")) return std::string("no Wayland socket ") + w;
  return "DISPLAY is not set";
}

void useOffscreenVideoWhenNoDisplay() {
  if (!displayAvailable() && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

}  // namespace platform
