// The primary display, its current (desktop) mode and the modes it offers, read from the window
// system for the setup dialog. Main thread; modes are what SDL reports (largest first).
#pragma once
#include <string>
#include <vector>

namespace platform {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int refreshRate = 0;  // Hz; 0 when the window system does not say
};

struct DisplayInfo {
  std::string name;                // the window system's name of the display
  DisplayMode current;             // the desktop's mode
  std::vector<DisplayMode> modes;  // every mode the display offers
};

// Fills *info for the primary display. Returns false (and *info untouched) when there is no
// display or the window system cannot be asked.
bool queryPrimaryDisplay(DisplayInfo* info);

}  // namespace platform
