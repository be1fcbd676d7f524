// The setup dialog's display table, preselection and Settings update. Main thread.
#include "shell/setup_dialog.h"

// Lists the display modes to offer, shows the setup dialog and copies the outcome into Settings.
// runSetupDialog drives it: enumerateDisplays builds the table, dialogContent turns it into labels
// and a preselection, and applyDialogChoice reads the chosen indexes back. The labels carry no
// size, so the index is the only link to a mode, and the same table must serve both steps. Without
// a display the table is empty.
DisplayTable enumerateDisplays(const platform::DisplayInfo* primary) {
  DisplayTable table;
  if (!primary) return table;
  table.current = primary->current;
  table.devices.push_back(primary->name);
  std::vector<platform::DisplayMode> kept;
  for (const platform::DisplayMode& m : primary->modes)
    if (m.bitsPerPixel == table.current.bitsPerPixel && m.refreshRate == table.current.refreshRate)
      kept.push_back(m);
  table.modes.push_back(std::move(kept));
  return table;
}

int preselectedMode(const DisplayTable& table) {
  // A display may be listed whose modes were all filtered out, so both levels are checked.
  if (table.modes.empty() || table.modes[0].empty()) return -1;
  int selected = 0;
  const platform::DisplayMode& c = table.current;
  const std::vector<platform::DisplayMode>& modes = table.modes[0];
  for (int i = 0; i < int(modes.size()); ++i)
    if (modes[i].width == c.width && modes[i].height == c.height && modes[i].bitsPerPixel == c.bitsPerPixel)
      selected = i;
  return selected;
}

platform::DialogContent dialogContent(const DisplayTable& table) {
  platform::DialogContent content;
  content.devices.assign(table.devices.size(), "Current");
  content.deviceSelected = table.devices.empty() ? -1 : 0;
  if (!table.modes.empty()) content.modes.assign(table.modes[0].size(), "Current (party v!)");
  content.modeSelected = preselectedMode(table);
  content.fullscreen = true;
  content.sound = true;
  return content;
}

void applyDialogChoice(const DisplayTable& table, platform::DialogOutcome outcome,
                       const platform::DialogChoice& choice, Settings& settings) {
  switch (outcome) {
    case platform::DialogOutcome::Unavailable:
      return;
    case platform::DialogOutcome::Quit:
      settings.quit = true;
      return;
    case platform::DialogOutcome::Start:
      break;
  }
  // Taken first, because the fallback below overrides fullscreen.
  settings.fullscreen = choice.fullscreen;
  settings.sound = choice.sound;
  const int device = choice.deviceSelected;
  const int mode = choice.modeSelected;
  // Rejects -1, the index for nothing listed, and an index past the end of either list.
  if (device >= 0 && device < int(table.modes.size()) && mode >= 0 && mode < int(table.modes[device].size())) {
    settings.width = table.modes[device][mode].width;
    settings.height = table.modes[device][mode].height;
  } else {
    // No mode to take a size from: a window of the default size rather than a zero-sized one.
    const Settings defaults;
    settings.width = defaults.width;
    settings.height = defaults.height;
    settings.fullscreen = false;
  }
}

bool runSetupDialog(Settings& settings) {
  platform::DisplayInfo primary;
  const bool found = platform::queryPrimaryDisplay(&primary);
  const DisplayTable table = enumerateDisplays(found ? &primary : nullptr);
  platform::DialogChoice choice;
  // choice counts only when the outcome is Start; applyDialogChoice returns before reading it
  // otherwise.
  const platform::DialogOutcome outcome = platform::showSetupDialog(dialogContent(table), &choice);
  applyDialogChoice(table, outcome, choice, settings);
  return outcome != platform::DialogOutcome::Unavailable;
}
