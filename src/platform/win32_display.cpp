// Win32 implementation of the primary-display query (EnumDisplayDevices, EnumDisplaySettings).
// Main thread. Modes come largest first, each size, depth and rate once, as the SDL layer lists them.
#include "platform/display.h"
#include "platform/win32_dpi.h"

#include <windows.h>

#include <algorithm>
#include <tuple>

namespace platform {
namespace {
DisplayMode fromDevMode(const DEVMODEA& m) {
  DisplayMode mode;
  mode.width = int(m.dmPelsWidth);
  mode.height = int(m.dmPelsHeight);
  mode.bitsPerPixel = int(m.dmBitsPerPel);
  // 0 and 1 both mean "the hardware's default rate".
  mode.refreshRate = m.dmDisplayFrequency > 1 ? int(m.dmDisplayFrequency) : 0;
  return mode;
}
}  // namespace

bool queryPrimaryDisplay(DisplayInfo* info) {
  becomeDpiAware();
  DisplayInfo found;
  DISPLAY_DEVICEA device{};
  device.cb = sizeof device;
  for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
    if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
      found.name = device.DeviceString;
      break;
    }
    device = DISPLAY_DEVICEA{};
    device.cb = sizeof device;
  }
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return false;
  found.current = fromDevMode(mode);
  for (DWORD i = 0;; ++i) {
    DEVMODEA m{};
    m.dmSize = sizeof m;
    if (!EnumDisplaySettingsA(nullptr, i, &m)) break;
    found.modes.push_back(fromDevMode(m));
  }
  auto key = [](const DisplayMode& m) { return std::make_tuple(m.width, m.height, m.bitsPerPixel, m.refreshRate); };
  std::sort(found.modes.begin(), found.modes.end(),
            [&](const DisplayMode& a, const DisplayMode& b) { return key(a) > key(b); });
  found.modes.erase(std::unique(found.modes.begin(), found.modes.end(),
                                [&](const DisplayMode& a, const DisplayMode& b) { return key(a) == key(b); }),
                    found.modes.end());
  *info = std::move(found);
  return true;
}

}  // namespace platform
