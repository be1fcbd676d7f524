// SDL2 implementation of the primary-display query. Main thread. SDL's video subsystem stays
// started afterwards (the show window needs it next): stopping it between the query and the
// setup dialog made the toolkit's start fail now and then.
#include "platform/display.h"

#include <SDL.h>

#include "platform/window.h"

namespace platform {
namespace {
bool started = false;

DisplayMode fromSdl(const SDL_DisplayMode& m) {
  DisplayMode mode;
  mode.width = m.w;
  mode.height = m.h;
  mode.bitsPerPixel = int(SDL_BITSPERPIXEL(m.format));
  mode.refreshRate = m.refresh_rate;
  return mode;
}
}  // namespace

bool queryPrimaryDisplay(DisplayInfo* info) {
  if (!displayAvailable()) return false;
  if (!started) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    started = true;
  }
  DisplayInfo found;
  SDL_DisplayMode desktop;
  bool ok = SDL_GetNumVideoDisplays() > 0 && SDL_GetDesktopDisplayMode(0, &desktop) == 0;
  if (ok) {
    const char* name = SDL_GetDisplayName(0);
    found.name = name ? name : "";
    found.current = fromSdl(desktop);
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) == 0) found.modes.push_back(fromSdl(m));
    }
  }
  if (ok) *info = std::move(found);
  return ok;
}

}  // namespace platform
