// The show window and its OpenGL context (compatibility profile), one per process.
// Main thread only. Fullscreen at the desktop size needs nothing restored after a crash.
#pragma once
#include <string>

namespace platform {

struct WindowConfig {
  int width = 640;
  int height = 480;
  int colourBits = 32;
  int depthBits = 24;
  int stencilBits = 8;
  bool fullscreen = false;
  bool hidden = false;  // offline rendering and tests: no visible window
  const char* title = "Untitled";
};

struct WindowInfo {
  bool fullscreen = false;  // true only when a fullscreen mode was actually set
  int clientWidth = 0;
  int clientHeight = 0;
  int outerHeight = 0;      // client height plus the window frame, as far as it is known
};

// Picks SDL's offscreen video driver when there is no X display (offline output on a server).
void useOffscreenVideoWhenNoDisplay();
// True when a display can be reached: an X server answers at DISPLAY, or a Wayland socket
// exists. Asked once; the answer is kept.
bool displayAvailable();
// Why displayAvailable() says no ("DISPLAY is not set", "no X server answers at DISPLAY=:99").
std::string whyNoDisplay();

// Opens the window with a current GL context and vsync where available.
// On failure returns false and describes why in *error; nothing is left open.
bool openWindow(const WindowConfig& config, WindowInfo* info, std::string* error);
void setWindowTitle(const char* title);
void swapBuffers();
// Leaves fullscreen (restoring the desktop mode), shows the cursor and hides the window.
void restoreDisplay();
// Deletes the GL context and the window; safe to call when none is open.
void closeWindow();
bool windowOpen();

// Address of a GL entry point in the current context (non-null does not prove it exists).
void* glProcAddress(const char* name);

// A modal message box; falls back to stderr when there is no display.
void showMessageBox(const char* caption, const char* text);

}  // namespace platform
