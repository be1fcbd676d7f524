// The setup dialog: the display table and preselection from hand-made mode lists, the Settings
// each ending gives, and the real dialog (in this process and in the show) driven with xdotool
// under Xvfb. The driven tests skip without a display; they need the keyboard focus to themselves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/window.h"
#include "shell/options.h"
#include "shell/settings.h"
#include "shell/setup_dialog.h"
#include "support/run_command.h"

// Checks the setup dialog from its data to its effect on the running show. Hand-made mode lists go
// through enumerateDisplays, preselectedMode and dialogContent, and hand-made choices through
// applyDialogChoice, all without a window. The driven tests open the real dialog, which holds the
// calling thread until it ends, so a Driver thread finds the window with xdotool and acts on it.
// The last tests start the show as a child process and judge it by its windows, exit code and
// error output. Polling has a time limit throughout, so a dialog that stays open gives a failed
// test.
extern char** environ;

namespace {
using platform::DisplayMode;
using platform::DialogOutcome;

// The exact window title. It is put between ^ and $ as a pattern and inside single quotes in shell
// commands, so a title with a quote or a pattern character would need escaping there.
const char* const kCaption = "Vextal Dialog - cedo42";

// ---- the display table --------------------------------------------------------------------

struct TableCase {
  const char* name;
  // Modes are written as width, height, depth and rate. A listed mode is kept when its depth and
  // rate equal those of this one; its size decides only the preselection.
  DisplayMode current;
  std::vector<DisplayMode> modes;
  std::vector<DisplayMode> expectKept;
  // Index into expectKept, not into modes; -1 when nothing is kept.
  int expectSelected;
};
// GoogleTest finds this by argument type and prints the case's name in messages; without it the
// struct would appear as raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class DisplayTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(DisplayTableTest, KeepsTheDesktopsDepthAndRateAndPreselectsTheLastMatch) {
  const TableCase& c = GetParam();
  platform::DisplayInfo info;
  info.name = "Screen 0";
  info.current = c.current;
  info.modes = c.modes;
  DisplayTable table = enumerateDisplays(&info);
  ASSERT_EQ(table.devices.size(), 1u);
  ASSERT_EQ(table.modes.size(), 1u);
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(table.modes[0].size(), c.expectKept.size());
  for (std::size_t i = 0; i < c.expectKept.size(); ++i) {
    EXPECT_EQ(table.modes[0][i].width, c.expectKept[i].width) << i;
    EXPECT_EQ(table.modes[0][i].height, c.expectKept[i].height) << i;
  }
  EXPECT_EQ(preselectedMode(table), c.expectSelected);

  platform::DialogContent content = dialogContent(table);
  EXPECT_EQ(content.devices, std::vector<std::string>{"Current"});
  EXPECT_EQ(content.deviceSelected, 0);
  // Every kept mode carries the same label, so the list's length and the selected index are all
  // that tell the entries apart.
  EXPECT_EQ(content.modes, std::vector<std::string>(c.expectKept.size(), "Current (party v!)"));
  EXPECT_EQ(content.modeSelected, c.expectSelected);
  EXPECT_TRUE(content.fullscreen);
  EXPECT_TRUE(content.sound);
}

// In the first case the 16-bit modes and the 75 Hz one drop out of six, leaving three, and
// 1280x720 stands at index 1 of those. In the second the desktop's size stands at 0, 2 and 3, so 3
// is chosen. A desktop size that is not in the list falls back to index 0. In the last case one
// mode fails on depth and the other on rate, which leaves an empty list and -1.
INSTANTIATE_TEST_SUITE_P(
    Modes, DisplayTableTest,
    ::testing::Values(
        TableCase{"OtherDepthsAndRatesAreLeftOut",
                  {1280, 720, 24, 60},
                  {{1920, 1080, 24, 60}, {1920, 1080, 16, 60}, {1280, 720, 24, 75}, {1280, 720, 24, 60},
                   {1280, 720, 16, 60}, {640, 480, 24, 60}},
                  {{1920, 1080, 24, 60}, {1280, 720, 24, 60}, {640, 480, 24, 60}},
                  1},
        TableCase{"OfSeveralEqualModesTheLastIsPreselected",
                  {1024, 768, 32, 60},
                  {{1024, 768, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 60},
                   {640, 480, 32, 60}},
                  {{1024, 768, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 60},
                   {640, 480, 32, 60}},
                  3},
        TableCase{"NoMatchingSizePreselectsTheFirst",
                  {1366, 768, 32, 0},
                  {{1920, 1080, 32, 0}, {800, 600, 32, 0}},
                  {{1920, 1080, 32, 0}, {800, 600, 32, 0}},
                  0},
        TableCase{"NothingQualifiesLeavesAnEmptyList",
                  {1280, 720, 24, 60},
                  {{1280, 720, 16, 60}, {1280, 720, 24, 50}},
                  {},
                  -1}),
    [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

TEST(DisplayTable, WithoutADisplayNothingIsListed) {
  // A null display gives no device at all, unlike a display whose modes are all left out, which
  // keeps its device with an empty mode list. Both selections are then -1, since 0 would name an
  // entry that does not exist.
  DisplayTable table = enumerateDisplays(nullptr);
  EXPECT_TRUE(table.devices.empty());
  EXPECT_EQ(preselectedMode(table), -1);
  platform::DialogContent content = dialogContent(table);
  EXPECT_TRUE(content.devices.empty());
  EXPECT_TRUE(content.modes.empty());
  EXPECT_EQ(content.deviceSelected, -1);
  EXPECT_EQ(content.modeSelected, -1);
}

// ---- what each ending writes into Settings ----------------------------------------------------

struct EndingCase {
  const char* name;
  DialogOutcome outcome;
  bool listed;  // one device with modes 1920x1080 and 1280x720
  // In order: fullscreen, sound, device index, mode index.
  platform::DialogChoice choice;
  Settings expect;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

// Builds an expected result; fields not named here keep the defaults of Settings.
Settings make(int w, int h, bool fullscreen, bool sound, bool quit) {
  Settings s;
  s.width = w;
  s.height = h;
  s.fullscreen = fullscreen;
  s.sound = sound;
  s.quit = quit;
  return s;
}

class DialogEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(DialogEndingTest, FillsSettings) {
  const EndingCase& c = GetParam();
  DisplayTable table;
  if (c.listed) {
    table.devices = {"Screen 0"};
    // The outer list runs parallel to devices, with one list of modes for each. When nothing is
    // listed the table stays empty, and any index in the choice is out of range.
    table.modes = {{{1920, 1080, 24, 60}, {1280, 720, 24, 60}}};
    table.current = {1280, 720, 24, 60};
  }
  Settings s;  // the entry point's defaults
  applyDialogChoice(table, c.outcome, c.choice, s);
  EXPECT_EQ(s.width, c.expect.width);
  EXPECT_EQ(s.height, c.expect.height);
  EXPECT_EQ(s.fullscreen, c.expect.fullscreen);
  EXPECT_EQ(s.sound, c.expect.sound);
  EXPECT_EQ(s.quit, c.expect.quit);
  // The listed modes have a depth of 24, so a copied depth would show up here.
  EXPECT_EQ(s.colourBits, 32);  // the mode's depth is never copied
  EXPECT_EQ(s.stencilBits, 8);
}

// Mode index 1 gives 1280x720. Index 2 is one past the two listed modes, so the size stays 640x480
// and the window is not fullscreen although the choice asked for it; the sound choice still
// counts. Quit sets its flag alone: sound stays on even though the choice had it off. Unavailable
// leaves every checked default as it was.
INSTANTIATE_TEST_SUITE_P(
    Endings, DialogEndingTest,
    ::testing::Values(
        EndingCase{"StartTakesTheChosenModesSize", DialogOutcome::Start, true, {true, true, 0, 1},
                   make(1280, 720, true, true, false)},
        EndingCase{"StartWindowedSilent", DialogOutcome::Start, true, {false, false, 0, 0},
                   make(1920, 1080, false, false, false)},
        EndingCase{"StartWithNothingListedOpensTheDefaultWindow", DialogOutcome::Start, false,
                   {true, false, -1, -1}, make(640, 480, false, false, false)},
        EndingCase{"StartWithASelectionOutsideTheListOpensTheDefaultWindow", DialogOutcome::Start, true,
                   {true, true, 0, 2}, make(640, 480, false, true, false)},
        EndingCase{"QuitOnlySetsQuit", DialogOutcome::Quit, true, {false, false, 0, 1},
                   make(640, 480, false, true, true)},
        EndingCase{"UnavailableChangesNothing", DialogOutcome::Unavailable, true, {true, false, 0, 0},
                   make(640, 480, false, true, false)}),
    [](const ::testing::TestParamInfo<EndingCase>& i) { return std::string(i.param.name); });

// ---- which command lines show the dialog ------------------------------------------------------

TEST(DialogOptions, OnlyAPlainStartShowsTheDialog) {
  // One command line without the program name, and whether it goes past the dialog. Each option is
  // tried alone, so each must be enough by itself.
  struct Line { std::vector<std::string> args; bool skips; };
  const Line lines[] = {{{}, false},
                        {{"--no-dialog"}, true},
                        {{"--windowed"}, true},
                        {{"--fullscreen"}, true},
                        {{"--size", "800x600"}, true},
                        {{"--no-sound"}, true},
                        {{"--shot", "1:x.png"}, true}};
  for (const Line& line : lines) {
    std::vector<std::string> words = {"vextal"};
    words.insert(words.end(), line.args.begin(), line.args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so that list must be complete before this loop
    // and stay unchanged until parsing is done.
    for (std::string& w : words) argv.push_back(w.data());
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions(int(argv.size()), argv.data(), options, &error)) << error;
    EXPECT_EQ(options.skipsDialog(), line.skips) << (line.args.empty() ? "(none)" : line.args[0]);
  }
}

// ---- the real dialog under a display ------------------------------------------------------

// Runs a shell command; returns its standard output, *status its exit status.
std::string run(const std::string& command, int* status = nullptr) {
  // Collects what runCommand hands back. A caller that passes no status sees a failed command only
  // through its output, often an empty string.
  std::string out;
  int rc = runCommand(command, &out);
  if (status) *status = rc;
  return out;
}

// The visible dialog window of process `pid`, waited for up to 20 s ("" if it never came).
// Polls rather than `search --sync`: xdotool dies of an X error when some other window on the
// server vanishes during its search.
std::string waitForDialog(pid_t pid) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string w;
  while (w.empty() && std::chrono::steady_clock::now() < until) {
    // With --all a window must match both the process and the title; xdotool otherwise accepts
    // either. Errors are dropped and count as not found yet, so the next round tries again. The
    // line end is cut off afterwards because the id is pasted into later commands.
    w = run("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" + kCaption +
            "$' 2>/dev/null | head -n 1");
    while (!w.empty() && (w.back() == '\n' || w.back() == ' ')) w.pop_back();
    if (w.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return w;
}

// Hidden windows count too, as --onlyvisible is not given. The anchored title keeps the dialog,
// whose caption also begins with Vextal, from matching. The answer is xdotool's exit status, which
// is 0 only when something was found.
bool showWindowOf(pid_t pid) {
  int status = 1;
  run("xdotool search --all --pid " + std::to_string(pid) + " --name '^Vextal$' >/dev/null 2>&1", &status);
  return status == 0;
}

// Width and height of the X screen, as the X server reports them.
std::pair<int, int> screenSize() {
  // If the output can't be read, both stay 0 and the comparisons with real sizes fail.
  int w = 0, h = 0;
  std::sscanf(run("xdotool getdisplaygeometry").c_str(), "%d %d", &w, &h);
  return {w, h};
}

// An action on the open dialog: keys to type, or the close button.
struct Drive {
  const char* name;
  // Key names for xdotool, separated by spaces and typed in order. "Tab Tab space Return" goes
  // from LATE over NEVER to Fullscreen, clears it and starts.
  const char* keys;  // nullptr: the window's close button
  // The expected ending. When it is true, RealDialogTest checks that the defaults are untouched
  // and does not compare the two flags below.
  bool quit;
  bool fullscreen;
  bool sound;
};

void PrintTo(const Drive& d, std::ostream* os) { *os << d.name; }

void act(const std::string& window, const Drive& d) {
  // No window was found, so there is nothing to focus; the callers report that case themselves.
  if (window.empty()) return;
  // The keys go to whichever window has the focus, so --sync waits for the focus to arrive before
  // the first one is typed.
  if (d.keys)
    run("xdotool windowfocus --sync " + window + " key --delay 30 " + d.keys);
  else
    platform::requestWindowClose(kCaption);
}

// True once no dialog of process `pid` is visible, within `seconds`.
bool dialogGone(pid_t pid, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The search runs at least once, even with no time left. Error output is merged into the result,
  // so a failed search reads as still open and is repeated.
  do {
    // Nothing found and no X error (see waitForDialog) means gone.
    if (run("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" + kCaption +
            "$' 2>&1").empty())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// Drives this process's dialog from another thread; if it is still open 5 s after the action,
// closes it so that the test fails instead of hanging.
struct Driver {
  std::string window;
  bool stayedOpen = false;
  // Declared last on purpose: members are initialised in this order, and the thread begins writing
  // to window and stayedOpen as soon as it is constructed.
  std::thread thread;
  // The thread keeps a copy of d but points at this object, so a Driver must stay where it is
  // until join returns.
  explicit Driver(const Drive& d)
      : thread([this, d] {
          window = waitForDialog(getpid());
          act(window, d);
          // A window that never appeared is also recorded as stayedOpen, and the close request is
          // sent in both cases, so a dialog that was merely missed by the search can still end.
          if (window.empty() || !dialogGone(getpid(), 5.0)) {
            stayedOpen = true;
            platform::requestWindowClose(kCaption);
          }
        }) {}
  // Must be called before the Driver is destroyed, since destroying a running std::thread ends the
  // program. The other members may be read only after it.
  void join() { thread.join(); }
};

class RealDialogTest : public ::testing::TestWithParam<Drive> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no dialog or driver is started.
    if (!platform::displayAvailable()) GTEST_SKIP() << "no display";
  }
};

// Keeps a copy of the view, so the test can examine it after the dialog has closed. The user
// pointer must be the DialogView that was registered along with this function.
void recordView(const platform::DialogView& view, void* user) { *static_cast<platform::DialogView*>(user) = view; }

TEST_P(RealDialogTest, EndsWithTheMatchingSettings) {
  const Drive& d = GetParam();
  platform::DialogView view;
  platform::observeSetupDialog(recordView, &view);
  // Started before the dialog because runSetupDialog does not return until the dialog ends; the
  // thread waits for the window to appear.
  Driver driver(d);
  Settings settings;
  const bool shown = runSetupDialog(settings);
  // The join and the removal of the observer come before the first ASSERT. An ASSERT returns from
  // the test at once, which would destroy a thread not yet joined and leave the observer pointing
  // at the dead view.
  driver.join();
  platform::observeSetupDialog(nullptr, nullptr);
  ASSERT_TRUE(shown);
  ASSERT_FALSE(driver.window.empty()) << "the dialog window never became visible";
  ASSERT_FALSE(driver.stayedOpen) << "the dialog stayed open after " << d.name;
  EXPECT_EQ(settings.quit, d.quit);
  if (d.quit) {
    EXPECT_EQ(settings.width, 640);  // nothing else is touched
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_TRUE(settings.sound);
  } else {
    // Read from the X server through xdotool, a second source independent of the display query
    // that filled the dialog.
    auto [w, h] = screenSize();
    EXPECT_EQ(settings.width, w);  // the preselected mode is the desktop's
    EXPECT_EQ(settings.height, h);
    EXPECT_EQ(settings.fullscreen, d.fullscreen);
    EXPECT_EQ(settings.sound, d.sound);
    EXPECT_EQ(settings.colourBits, 32);
  }
  EXPECT_EQ(view.caption, kCaption);
  // Gone from the screen once it has returned.
  EXPECT_EQ(run("xdotool search --onlyvisible --name '^" + std::string(kCaption) + "$' 2>/dev/null"), "");
}

// Focus starts on "LATE"; Tab goes on to "NEVER", "Fullscreen", "Sound".
INSTANTIATE_TEST_SUITE_P(
    Keys, RealDialogTest,
    ::testing::Values(Drive{"EnterStartsFullscreenWithSound", "Return", false, true, true},
                      Drive{"SpaceOnLateStarts", "space", false, true, true},
                      Drive{"FullscreenCleared", "Tab Tab space Return", false, false, true},
                      Drive{"SoundCleared", "Tab Tab Tab space Return", false, true, false},
                      Drive{"BothClearedThenLate", "Tab Tab space Tab space Tab space", false, false, false},
                      Drive{"ShiftTabWrapsBackToSound", "shift+Tab space Return", false, true, false},
                      Drive{"EscapeQuits", "Escape", true, false, false},
                      Drive{"NeverQuits", "Tab space", true, false, false},
                      Drive{"EnterOnNeverQuits", "Tab Return", true, false, false},
                      Drive{"CloseButtonQuits", nullptr, true, false, false}),
    [](const ::testing::TestParamInfo<Drive>& i) { return std::string(i.param.name); });

TEST(RealDialog, ListsThePrimaryDisplayAndItsModesWithTheDesktopsSelected) {
  if (!platform::displayAvailable()) GTEST_SKIP() << "no display";
  platform::DisplayInfo primary;
  ASSERT_TRUE(platform::queryPrimaryDisplay(&primary));
  // The expected list comes from the same two calls tested above, applied to the real display; the
  // dialog must show as many entries as this table has modes.
  const DisplayTable table = enumerateDisplays(&primary);
  ASSERT_FALSE(table.modes[0].empty());

  platform::DialogView view;
  platform::observeSetupDialog(recordView, &view);
  Driver driver(Drive{"Escape", "Escape", true, false, false});
  Settings settings;
  runSetupDialog(settings);
  driver.join();
  // EXPECT, not ASSERT: the test has to go on to the next line and take back the observer, which
  // points at a local variable.
  EXPECT_FALSE(driver.stayedOpen);
  platform::observeSetupDialog(nullptr, nullptr);

  EXPECT_EQ(view.caption, kCaption);
  EXPECT_EQ(view.texts, (std::vector<std::string>{"Vid Device", "Device Mode", "Fullscreen", "Sound", "LATE", "NEVER"}));
  EXPECT_EQ(view.devices, std::vector<std::string>{"Current"});
  EXPECT_EQ(view.deviceSelected, 0);
  EXPECT_FALSE(view.devicesEnabled);
  EXPECT_EQ(view.modes, std::vector<std::string>(table.modes[0].size(), "Current (party v!)"));
  EXPECT_FALSE(view.modesEnabled);
  // Both bounds are asserted because the index is used on the table just below; -1 would mean no
  // selection.
  ASSERT_GE(view.modeSelected, 0);
  ASSERT_LT(view.modeSelected, int(table.modes[0].size()));
  auto [w, h] = screenSize();
  const DisplayMode& chosen = table.modes[0][view.modeSelected];
  EXPECT_EQ(chosen.width, w);
  EXPECT_EQ(chosen.height, h);
  for (int i = view.modeSelected + 1; i < int(table.modes[0].size()); ++i)  // it is the last such mode
    EXPECT_FALSE(table.modes[0][i].width == w && table.modes[0][i].height == h) << i;
  EXPECT_TRUE(view.fullscreenChecked);
  EXPECT_TRUE(view.soundChecked);
  EXPECT_EQ(view.defaultButton, "LATE");
  EXPECT_EQ(view.focused, "LATE");
}

// ---- the show's executable --------------------------------------------------------------------

// Starts the show with these arguments and environment; returns its pid (or -1).
pid_t startShow(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const char* stderrPath = nullptr) {
  std::vector<std::string> words = {VEXTAL_EXE};
  words.insert(words.end(), args.begin(), args.end());
  // posix_spawn wants arrays of writable strings closed by a null pointer. These point into words,
  // and envp into envCopy, so neither list may change before the call.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  std::vector<char*> envp;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's standard error to a file. Truncating it means a second run with the same
  // path leaves only its own messages there.
  if (stderrPath) posix_spawn_file_actions_addopen(&actions, 2, stderrPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting pid reliably, so a failure is turned
  // into -1 here for the callers' check.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::vector<std::string> currentEnvironment(bool keepDisplay) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    // rfind with position 0 tests for a prefix. WAYLAND_DISPLAY needs its own test because its
    // name does not begin with DISPLAY.
    if (!keepDisplay && (s.rfind("DISPLAY=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0)) continue;
    env.push_back(s);
  }
  return env;
}

// Waits up to `seconds` for the process to end; its exit code, or -1 (killed after the wait).
int waitForExit(pid_t pid, double seconds, const std::function<void()>& each = {}) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  // With 0 seconds the loop is skipped and the process is killed at once, which is how a caller
  // gets rid of a child it has given up on.
  while (std::chrono::steady_clock::now() < until) {
    if (each) each();
    // WNOHANG makes waitpid return 0 while the child still runs. A child ended by a signal also
    // gives -1, so that value does not always mean the time ran out.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  // Waits for the killed child to be collected, so that no dead process entry is left behind.
  waitpid(pid, &status, 0);
  return -1;
}

class ShowDialogTest : public ::testing::TestWithParam<Drive> {};

TEST_P(ShowDialogTest, QuittingTheDialogEndsTheShowWithoutAWindow) {
  if (!platform::displayAvailable()) GTEST_SKIP() << "no display";
  // No arguments, since any of the options tried above would skip the dialog.
  pid_t pid = startShow({}, currentEnvironment(true));
  ASSERT_GT(pid, 0);
  const std::string window = waitForDialog(pid);
  if (window.empty()) {
    // The child must be ended before FAIL returns, or it would go on running and could take the
    // focus from later tests.
    waitForExit(pid, 0);
    FAIL() << "no dialog window";
  }
  bool showWindowSeen = showWindowOf(pid);
  act(window, GetParam());
  // The show's window could appear briefly and be gone by the time the process ends, so it is
  // looked for in every round of the wait, and one sighting is remembered.
  int code = waitForExit(pid, 10, [&] { showWindowSeen = showWindowSeen || showWindowOf(pid); });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(showWindowSeen);
}

INSTANTIATE_TEST_SUITE_P(Endings, ShowDialogTest,
                         ::testing::Values(Drive{"Never", "Tab space", true, false, false},
                                           Drive{"Escape", "Escape", true, false, false},
                                           Drive{"CloseButton", nullptr, true, false, false}),
                         [](const ::testing::TestParamInfo<Drive>& i) { return std::string(i.param.name); });

TEST(ShowDialog, WithoutADisplayALiveStartSaysSoAndFails) {
  const std::string errPath = ::testing::TempDir() + "vextal_no_display.txt";
  // The plain start would come to the dialog first, the other goes straight to the show window;
  // both have to report the lack of a display.
  const std::vector<std::string> lines[] = {{}, {"--no-dialog", "--windowed"}};
  for (const std::vector<std::string>& args : lines) {
    std::vector<std::string> env = currentEnvironment(false);
    pid_t pid = startShow(args, env, errPath.c_str());
    ASSERT_GT(pid, 0);
    int code = waitForExit(pid, 10);
    // Checked apart from the next line because -1 is also nonzero: a show that hung and was killed
    // must not pass as one that failed properly.
    EXPECT_NE(code, -1) << "still running without a display";
    EXPECT_NE(code, 0);
    std::string err = run("cat '" + errPath + "'");
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
  }
  std::remove(errPath.c_str());
}

}  // namespace
