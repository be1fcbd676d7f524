// SDL2 implementation of the window, GL context, message box and events. The only file of the
// show that talks to SDL's video and event subsystems.
#include "platform/events.h"
#include "platform/window.h"

#include <SDL.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool videoStarted = false;
bool fullscreenSet = false;
double wheelRemainder = 0.0;

bool startVideo(std::string* error) {
  if (videoStarted) return true;
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // Only keys, the wheel and quit reach the frame loop; everything else would crowd its
  // one-message-per-frame slot.
  for (Uint32 t : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_TEXTINPUT,
                   SDL_TEXTEDITING, SDL_KEYMAPCHANGED, SDL_AUDIODEVICEADDED,
                   SDL_AUDIODEVICEREMOVED, SDL_DISPLAYEVENT, SDL_SYSWMEVENT,
                   SDL_CLIPBOARDUPDATE, SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET,
                   SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION, SDL_DROPFILE,
                   SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
    SDL_EventState(t, SDL_IGNORE);
  SDL_DisableScreenSaver();
  videoStarted = true;
  return true;
}

// The keys the show knows besides letters and digits, as (SDL key, show key code) pairs. Read
// both ways: the first pair with a given show code is the key injectEvent sends for it.
struct KeyPair {
  SDL_Keycode sdl;
  int show;
};
constexpr KeyPair kKeyTable[] = {
    {SDLK_ESCAPE, keys::Escape},
    {SDLK_TAB, keys::Tab},
    {SDLK_LSHIFT, keys::Shift},
    {SDLK_RSHIFT, keys::Shift},
    {SDLK_LEFT, keys::Left},
    {SDLK_RIGHT, keys::Right},
    {SDLK_UP, keys::Up},
    {SDLK_DOWN, keys::Down},
    {SDLK_SPACE, keys::Space},
    {SDLK_RETURN, keys::Return},
};

// Letters map to their capitals ('A' 65 to 'Z' 90), digits to themselves ('0' 48 to '9' 57); any
// other key is 0.
int translateKey(SDL_Keycode k) {
  for (const KeyPair& pair : kKeyTable)
    if (pair.sdl == k) return pair.show;
  if (k >= SDLK_a && k <= SDLK_z) return int('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return int(k);
  return 0;
}

#if defined(__SANITIZE_ADDRESS__)
// The leak checker names a block's module only while the module is loaded, and the GL driver's
// modules are unloaded with the window: kept loaded to the end (only in sanitizer builds), what
// they leak is named and matched by the system-library leak suppressions.
void keepLoadedModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
#else
void keepLoadedModules() {}
#endif

SDL_Keycode untranslateKey(int key) {
  for (const KeyPair& pair : kKeyTable)
    if (pair.show == key) return pair.sdl;
  if (key >= 'A' && key <= 'Z') return SDLK_a + (key - 'A');
  if (key >= '0' && key <= '9') return key;
  return SDLK_UNKNOWN;
}
}  // namespace

bool openWindow(const WindowConfig& config, WindowInfo* info, std::string* error) {
  if (window) {
    if (error) *error = "a window is already open";
    return false;
  }
  if (!config.hidden && !displayAvailable() && !std::getenv("SDL_VIDEODRIVER")) {
    if (error) *error = "no display to open a window on (" + whyNoDisplay() + ")";
    return false;
  }
  if (!startVideo(error)) return false;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, config.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, config.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

  Uint32 flags = SDL_WINDOW_OPENGL | (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  fullscreenSet = false;
  bool exactMode = false;
  if (config.fullscreen && !config.hidden) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w == config.width &&
        desktop.h == config.height) {
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
      fullscreenSet = true;
    } else {
      exactMode = true;
    }
  }
  window = SDL_CreateWindow(config.title, 0, 0, config.width, config.height, flags);
  if (!window) {
    if (error) *error = SDL_GetError();
    return false;
  }
  if (exactMode) {
    SDL_DisplayMode want{}, got{};
    want.w = config.width;
    want.h = config.height;
    if (SDL_GetClosestDisplayMode(0, &want, &got) && got.w == config.width && got.h == config.height &&
        SDL_SetWindowDisplayMode(window, &got) == 0 &&
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0)
      fullscreenSet = true;  // otherwise the show stays windowed at the requested size
  }
  context = SDL_GL_CreateContext(window);
  if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
    if (error) *error = SDL_GetError();
    closeWindow();
    return false;
  }
  keepLoadedModules();
  SDL_GL_SetSwapInterval(1);
  if (fullscreenSet) SDL_ShowCursor(SDL_DISABLE);
  if (!config.hidden) SDL_RaiseWindow(window);
  if (info) {
    info->fullscreen = fullscreenSet;
    SDL_GL_GetDrawableSize(window, &info->clientWidth, &info->clientHeight);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!fullscreenSet) SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    info->outerHeight = info->clientHeight + top + bottom;
  }
  return true;
}

void setWindowTitle(const char* title) {
  if (window) SDL_SetWindowTitle(window, title);
}

void swapBuffers() {
  if (window) SDL_GL_SwapWindow(window);
}

void restoreDisplay() {
  if (!window) return;
  if (fullscreenSet) SDL_SetWindowFullscreen(window, 0);
  fullscreenSet = false;
  SDL_ShowCursor(SDL_ENABLE);
  SDL_HideWindow(window);
}

void closeWindow() {
  if (context) {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }
  if (window) {
    if (fullscreenSet) SDL_SetWindowFullscreen(window, 0);
    fullscreenSet = false;
    SDL_ShowCursor(SDL_ENABLE);
    SDL_DestroyWindow(window);
    window = nullptr;
  }
}

bool windowOpen() { return window != nullptr; }

void* glProcAddress(const char* name) {
  if (!context) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

void showMessageBox(const char* caption, const char* text) {
  if (!displayAvailable() ||
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr) != 0)
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

bool pollEvent(Event& event) {
  if (!videoStarted) return false;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    event = Event{};
    switch (e.type) {
      case SDL_QUIT:
        event.type = EventType::Quit;
        return true;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          event.type = EventType::Quit;
          return true;
        }
        return true;  // any other window event still takes this frame's slot
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        event.type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        event.key = translateKey(e.key.keysym.sym);
        return true;
      case SDL_MOUSEWHEEL: {
        double y = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        wheelRemainder += y * 120.0;
        int whole = int(std::lround(wheelRemainder));
        wheelRemainder -= whole;
        event.type = EventType::Wheel;
        event.wheel = whole;
        return true;
      }
      default:
        return true;  // a message the loop does not handle still uses the frame's slot
    }
  }
  return false;
}

void injectEvent(const Event& event) {
  std::string ignored;
  if (!startVideo(&ignored)) return;
  SDL_Event e{};
  switch (event.type) {
    case EventType::Quit:
      e.type = SDL_QUIT;
      break;
    case EventType::KeyDown:
    case EventType::KeyUp:
      e.type = event.type == EventType::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = event.type == EventType::KeyDown ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = untranslateKey(event.key);
      break;
    case EventType::Wheel:
      e.type = SDL_MOUSEWHEEL;
      e.wheel.y = event.wheel / 120;
      e.wheel.preciseY = float(event.wheel) / 120.0f;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      break;
    case EventType::None:
      return;
  }
  SDL_PushEvent(&e);
}

}  // namespace platform
