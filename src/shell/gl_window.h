// GlWindow: the show window and GL context created from Settings, and its teardown.
// Main thread.
#pragma once
#include "shell/settings.h"

struct GlWindow {
  int startOffsetMs = 0;
  int width = 0;
  int height = 0;   // windowed: the outer window height plus 5, as handed to the resources
  float aspect = 1.0f;
  bool fullscreen = false;
  bool sound = false;
  const char* title = nullptr;
  const char* className = nullptr;
  bool open = false;
  bool hidden = false;  // offline output: no visible window
  int clientWidth = 0;
  int clientHeight = 0;
};

// Opens the window and a current GL context and loads the GL entry points. On failure shows "Dangit" / "Died trying to
// create window" (on stderr when there is no display) and returns false.
bool createGlWindow(GlWindow& window, const Settings& settings);
// Leaves fullscreen and hides the window (the desktop as it was), keeping the context alive.
void restoreDesktop(GlWindow& window);
// Deletes the context and the window; does nothing when they are already gone.
void destroyGlWindow(GlWindow& window);
