// The modal setup dialog ("Vextal Dialog - cedo42"): two disabled lists (display device and
// display mode), the "Fullscreen" and "Sound" check boxes, "LATE" to start and "NEVER" to quit.
// Main thread only; shown before the show window exists. GTK 3 underneath.
#pragma once
#include <string>
#include <vector>

namespace platform {

// What the dialog shows when it opens.
struct DialogContent {
  std::vector<std::string> devices;  // entries of the "Vid Device" list
  int deviceSelected = -1;           // -1: no selection (an empty list)
  std::vector<std::string> modes;    // entries of the "Device Mode" list
  int modeSelected = -1;
  bool fullscreen = true;  // initial check states
  bool sound = true;
};

enum class DialogOutcome {
  Start,       // "LATE" (or Enter on anything but "NEVER")
  Quit,        // "NEVER", Escape or the window's close button
  Unavailable  // the dialog could not be shown (no display the toolkit can open)
};

// The dialog's state when it closed.
struct DialogChoice {
  bool fullscreen = false;
  bool sound = false;
  int deviceSelected = -1;
  int modeSelected = -1;
};

// Runs the dialog until the user ends it; the dialog is destroyed and the toolkit's pending
// events are drained before this returns, so a window opened afterwards starts clean.
// *choice is filled for Start and Quit.
DialogOutcome showSetupDialog(const DialogContent& content, DialogChoice* choice);

// What the dialog's widgets hold, read back from them once the dialog is on screen.
struct DialogView {
  std::string caption;
  std::vector<std::string> texts;  // labels, check boxes and buttons, left to right
  std::vector<std::string> devices;
  int deviceSelected = -1;
  bool devicesEnabled = true;
  std::vector<std::string> modes;
  int modeSelected = -1;
  bool modesEnabled = true;
  bool fullscreenChecked = false;
  bool soundChecked = false;
  std::string defaultButton;  // text of the button that Enter presses
  std::string focused;        // text of the control that has the keyboard focus
};
// For tests: called on the main thread each time a dialog has been shown (nullptr: no call).
using DialogObserver = void (*)(const DialogView& view, void* user);
void observeSetupDialog(DialogObserver observer, void* user);

// For tests and scripted runs: asks the top-level window with this exact title to close, as
// its close button would (over its own connection to the window system; any thread).
// False when no display or no such window.
bool requestWindowClose(const std::string& title);

}  // namespace platform
