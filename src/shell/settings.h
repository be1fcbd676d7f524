// Settings: what the show is opened with; filled with defaults, changed by the setup dialog or
// the command line, read when the window is created.
#pragma once

struct Settings {
  int width = 640;
  int height = 480;
  int colourBits = 32;
  // 24 rather than 16 depth bits: with near 0.01 and far 14000, 16 bits z-fight in the solids.
  int depthBits = 24;
  int stencilBits = 8;
  bool fullscreen = false;
  bool quit = false;
  bool sound = true;
  const char* className = "AClass";
  const char* title = "Untitled";
};
