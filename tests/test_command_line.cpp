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
      // Times outside what the run can show or play (the show's length; an hour of song).
      {"--no-dialog --windowed --start 1e30", 2, "--start"},
      {"--no-dialog --windowed --start 203", 2, "--start"},
      {"--render-audio x.wav --start 100000 --end 100001", 2, "--start"},
      {"--render-audio x.wav --end 1e9", 2, "--end"},
      {"--shot 1e300:x.png", 2, "--shot"},
      {"--shot -1:x.png", 2, "--shot"},
      {"--video x.mp4 --start 10 --end 300", 2, "--end"},
      // Spans that hold no sample or no frame.
      {"--render-audio x.wav --start 1e-300 --end 1e-299", 2, "one sample"},
      {"--render-audio x.wav --end 1e-7", 2, "one sample"},
      {"--video x.mp4 --end 0.001", 2, "one frame"},
      // Combinations that would drop an output, or that ffmpeg cannot write.
      {"--render-audio r.wav --shot 1:x.png", 2, "--shot"},
      {"--say '' --render-audio s.wav", 2, "--say"},
      {"--video - --end 1", 2, "standard output"},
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

// Without a display (none named, or one that no server answers) a live show says why it cannot
// open its window and ends with 1 at once; offline shots use the offscreen driver instead. The
// sanitizer build checks these runs for leaks too: the driver it unloads is named and suppressed.
struct NoDisplay {
  const char* environment;
  const char* reason;
};
const NoDisplay kNoDisplays[] = {
    {"-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "DISPLAY is not set"},
    {"-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:12345", "no X server answers at DISPLAY=:12345"},
};

TEST(CommandLine, WithoutADisplayALiveShowSaysItCannotOpenItsWindow) {
  for (const NoDisplay& d : kNoDisplays) {
    ShowRun run = runShow("--no-sound --windowed", d.environment);
    EXPECT_EQ(run.status, 1) << d.environment << ": " << run.output;
    EXPECT_NE(run.output.find("Died trying to create window"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(d.reason), std::string::npos) << run.output;
  }
}

TEST(CommandLine, WithoutADisplayShotsStillRender) {
  for (const NoDisplay& d : kNoDisplays) {
    std::remove("shot_headless.png");
    ShowRun run = runShow("--size 96x64 --shot 2:shot_headless.png", d.environment);
    ASSERT_EQ(run.status, 0) << d.environment << ": " << run.output;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(readPng("shot_headless.png", &w, &h, &rgb, &error)) << error;
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 64);
  }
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
