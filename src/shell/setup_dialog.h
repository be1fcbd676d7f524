// The setup dialog's side in the shell: the display table (the primary display and its modes of
// the desktop's colour depth and refresh rate), the preselected mode, and how the dialog's
// ending fills Settings. Main thread, before the show window exists.
#pragma once
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/display.h"
#include "shell/settings.h"

struct DisplayTable {
  std::vector<std::string> devices;                        // listed devices (the primary display)
  std::vector<std::vector<platform::DisplayMode>> modes;   // per listed device
  platform::DisplayMode current;                           // the desktop's mode
};

// The table for one primary display (nullptr: no display could be asked, nothing is listed).
// Only modes with the desktop's bits per pixel and refresh rate are kept, in the display's order.
DisplayTable enumerateDisplays(const platform::DisplayInfo* primary);
// Index of the last mode of the first device with the desktop's width, height and bits per
// pixel; 0 when none matches; -1 when nothing is listed.
int preselectedMode(const DisplayTable& table);
// What the dialog shows for this table: "Current" per device, "Current (party v!)" per mode of
// the first device, both check boxes checked.
platform::DialogContent dialogContent(const DisplayTable& table);
// Writes how the dialog ended into settings. Start: the check boxes' states and the chosen
// mode's size (windowed at the default size when no device or mode was listed); Quit: `quit`.
// Unavailable leaves the settings as they are.
void applyDialogChoice(const DisplayTable& table, platform::DialogOutcome outcome,
                       const platform::DialogChoice& choice, Settings& settings);

// Queries the display, runs the modal dialog and fills settings. Returns false when the dialog
// could not be shown (settings unchanged).
bool runSetupDialog(Settings& settings);
