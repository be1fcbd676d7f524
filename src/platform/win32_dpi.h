// The Win32 layer's own helper shared by its files (Windows build only): DPI awareness.
#pragma once

namespace platform {

// Tells Windows, once and before the first display query or window, that the show works in the
// display's real pixels: on a desktop scaled above 100 % Windows would otherwise stretch the
// show's window and report a scaled desktop size that no display mode has. Not done at start-up:
// any USER call brings up the window station, which --help, --version and the WAV render do not
// need (under Wine that ties the run to the X display).
void becomeDpiAware();

}  // namespace platform
