// The show executable as a user runs it: --help, --version, usage errors, and --shot pictures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/frame_stats.h"
#include "shell/png_file.h"
#include "support/run_command.h"

namespace {
struct ShowRun {
  int status;
  std::string output;  // stdout and stderr together
};

ShowRun runShow(const std::string& args, const std::string& environment = "") {
  std::string command = "env " + environment + " SDL_AUDIODRIVER=dummy '" + VEXTAL_EXE + "' " + args + " 2>&1";
  ShowRun run{-1, ""};
  run.status = runCommand(command, &run.output);
  return run;
}
}  // namespace

TEST(CommandLine, HelpVersionAndUsageErrors) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"--help", 0, "--shot"},
      {"--version", 0, "vextal "},
      {"--no-such-option", 2, "--no-such-option"},
      {"--size 640", 2, "--size"},
      {"--size 0x480", 2, "--size"},
      {"--shot nonsense", 2, "--shot"},
      {"--shot 1.5:", 2, "--shot"},
      {"--start -3", 2, "--start"},
      {"--windowed --fullscreen", 2, "excludes"},
      {"--solo 16", 2, "--solo"},
      {"--mute 3,x", 2, "--mute"},
  };
  for (const Case& c : cases) {
    ShowRun run = runShow(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << ": " << run.output;
    if (c.status == 2) {  // one line on stderr
      EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << c.args << ": " << run.output;
    }
  }
}

TEST(CommandLine, ShotsArePngsOfTheWindowSizeClearedToTheFirstPaletteColour) {
  std::string a = "shot_a.png", b = "shot_b.png";
  std::remove(a.c_str());
  std::remove(b.c_str());
  ShowRun run = runShow("--no-sound --windowed --size 320x200 --shot 0.5:" + a + " --shot 56.888889:" + b);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const std::string& path : {a, b}) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(readPng(path, &w, &h, &rgb, &error)) << error;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // At a scene boundary (and while the scenes are empty) the frame is palette entry 0.
    EXPECT_EQ(int(rgb[0]), 62);
    EXPECT_EQ(int(rgb[1]), 66);
    EXPECT_EQ(int(rgb[2]), 58);
  }
}

TEST(CommandLine, AShotThatCannotBeWrittenFailsWithAMessageAndLeavesNoFile) {
  ShowRun run = runShow("--no-sound --windowed --size 64x64 --shot 1:/nonexistent-dir/x.png");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("/nonexistent-dir/x.png"), std::string::npos) << run.output;
}

TEST(CommandLine, WithoutADisplayALiveShowSaysItCannotOpenItsWindow) {
  ShowRun run = runShow("--no-sound --windowed", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Died trying to create window"), std::string::npos) << run.output;
}

TEST(CommandLine, WithoutADisplayShotsStillRender) {
  std::remove("shot_headless.png");
  // The offscreen driver's libraries are unloaded before a leak report could name them: leaks
  // are not looked for in this run.
  ShowRun run = runShow("--size 96x64 --shot 2:shot_headless.png",
                        "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0");
  ASSERT_EQ(run.status, 0) << run.output;
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;
  ASSERT_TRUE(readPng("shot_headless.png", &w, &h, &rgb, &error)) << error;
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
}

// --stats figures from known swap times: 197 frames 10 ms apart, then 40 ms and 100 ms gaps (two
// frames later than one 60 Hz vsync); nearest-rank median and p99 of the 199 intervals.
TEST(CommandLine, StatsFiguresOfKnownFrameTimes) {
  FrameStats stats;
  std::uint64_t now = 0;  // counter ticks of 1 microsecond
  stats.frameShown(now, 1000000);
  for (int i = 0; i < 197; ++i) stats.frameShown(now += 10000, 1000000);
  stats.frameShown(now += 40000, 1000000);
  stats.frameShown(now += 100000, 1000000);
  stats.avOffset(20.0);
  stats.avOffset(-30.0);
  EXPECT_EQ(stats.line(60),
            "frames 200, median 10.00 ms, p99 40.00 ms, longest 100.00 ms, 2 later than one vsync (60 Hz); "
            "A/V offset (music heard minus frame time) mean -5.00 ms, largest -30.00 ms");
}

// A live run with --stats ends (here at the end of the show) with one line of frame figures,
// the audio figures and the A/V offset.
TEST(CommandLine, ALiveRunWithStatsEndsWithTheFigures) {
  ShowRun run = runShow("--windowed --size 96x64 --start 202 --stats");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("vextal: frames "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("later than one vsync"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("A/V offset"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("underruns"), std::string::npos) << run.output;
}
