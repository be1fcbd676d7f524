// Command-line parsing with CLI11.
#include "shell/options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>

#include "scene/show_root.h"

// Turns the command line into an Options value and answers questions about it. parseOptions
// registers the options with CLI11, which writes simple values straight into Options and leaves
// the size, times, loop and shots in locals; after the parse those are converted and checked. A
// failure ends the work at once with one message and may leave Options partly filled. skipsDialog
// and silencedChannels only read the fields, so they are meaningful once parseOptions has returned
// true.
bool Options::skipsDialog() const {
  return noDialog || windowed || fullscreen || width > 0 || noSound || start.has_value() || offline() ||
         !songPath.empty() || audioStats || loopEnd.has_value() || watch || stats;
}

// Builds the set of audible channels and inverts it at the end. Mutes are cleared after solos are
// set, so mute wins: solo 0 and 1 with mute 1 leaves heard at 0x1, and the result is 0xFFFE.
// Channel numbers must be 0 to 15, which the range checks in parseOptions ensure.
std::uint32_t Options::silencedChannels() const {
  std::uint32_t heard = solo.empty() ? 0xFFFFu : 0u;
  for (int c : solo) heard |= 1u << c;
  for (int c : mute) heard &= ~(1u << c);
  return 0xFFFFu & ~heard;
}

namespace {
bool parseSize(const std::string& text, int& w, int& h) {
  char x = 0;
  char extra = 0;
  // The count must be exactly 3: 640x480 fills two numbers and the separator, while 640x480p also
  // fills extra and gives 4, so trailing text is refused.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  return w >= 16 && h >= 16 && w <= 16384 && h <= 16384;
}

bool parseShot(const std::string& text, Shot& shot) {
  std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  try {
    std::size_t used = 0;
    double t = std::stod(text.substr(0, colon), &used);
    // stod stops at the first character it can't use, so 12s:a.png has used 2 against colon 3 and
    // fails. It also accepts inf and nan, which the finite test turns away.
    if (used != colon || !std::isfinite(t)) return false;
    shot.time = float(t);
  } catch (...) {
    // stod throws for text without a number and for values out of range; both become a plain
    // false.
    return false;
  }
  shot.path = text.substr(colon + 1);
  return true;
}

// "A:B" with 0 <= A < B <= the show's end.
bool parseLoop(const std::string& text, float& a, float& b) {
  std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  try {
    std::size_t usedA = 0, usedB = 0;
    double from = std::stod(text.substr(0, colon), &usedA);
    double to = std::stod(text.substr(colon + 1), &usedB);
    if (usedA != colon || usedB != text.size() - colon - 1) return false;
    // Written as negated comparisons so that a NaN, for which each comparison is false, is refused
    // too.
    if (!(from >= 0.0) || !(to > from) || !(to <= double(kShowEnd))) return false;
    a = float(from);
    b = float(to);
  } catch (...) {
    return false;
  }
  return true;
}

bool usageError(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}
}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string* error) {
  CLI::App cli{"Vextal: a real-time audiovisual show of procedural graphics and synthesized music.",
               "vextal"};
  cli.set_version_flag("--version", std::string("vextal ") + VEXTAL_VERSION);
  cli.footer(
      "Keys during the show: Escape quits; Space pauses and resumes with the music; Tab pauses\n"
      "(the music stops for the rest of the show); while paused, Left/Right and the mouse wheel\n"
      "move the clock, ten times faster with Shift (Space then resumes the music from there).");
  // Targets for values that need a second step after the parse. CLI11 keeps references to them, so
  // they must outlive cli.parse below.
  std::string size, loop;
  std::vector<std::string> shots;
  double start = 0.0, end = 0.0;
  auto* windowed = cli.add_flag("--windowed", options.windowed, "Run in a window (skips the dialog)");
  auto* fullscreen = cli.add_flag("--fullscreen", options.fullscreen, "Run fullscreen (skips the dialog)");
  windowed->excludes(fullscreen);
  cli.add_option("--size", size, "Window or fullscreen size, WIDTHxHEIGHT (default 640x480)");
  cli.add_flag("--no-sound", options.noSound, "Play without music; the clock runs on the system timer");
  // The option handle is kept because the value alone can't tell an absent --start from --start 0;
  // the two differ, since a set start also skips the dialog.
  auto* startOption = cli.add_option("--start", start, "Start the show at this time in seconds");
  auto* endOption = cli.add_option("--end", end, "With --video or --render-audio: stop at this show time in seconds (default: the end)");
  cli.add_option("--video", options.video,
                 "Render the show (or the --start/--end span) to a video file through ffmpeg, then exit")
      ->type_name("FILE");
  cli.add_option("--fps", options.fps, "Frame rate of --video (default 60)")->check(CLI::Range(1, 240));
  cli.add_option("--jobs", options.jobs,
                 "Worker processes that render the frames of --video (default: by the processor count; 1: none)")
      ->check(CLI::Range(1, 64));
  // Started by a --video run for its workers; not for users.
  cli.add_option("--video-worker", options.videoWorker)->group("");
  cli.add_option("--shot", shots,
                 "SECONDS:FILE.png: render the frame at that show time to a PNG (repeatable), then exit")
      ->type_name("SECONDS:FILE");
  cli.add_flag("--no-dialog", options.noDialog, "Skip the setup dialog and start with the defaults");
  cli.add_flag("--dump-tree", options.dumpTree,
               "Print the show's node tree (class, time window, children) after preparing it, then exit");
  cli.add_option("--song", options.songPath,
                 "Play this song image, or song source (compiled at start), instead of the built-in song")
      ->type_name("FILE");
  cli.add_option("--loop", loop, "Play show time A to B seconds over and over, with its music (starts at A)")
      ->type_name("A:B");
  cli.add_flag("--watch", options.watch,
               "With --song SOURCE: recompile the source when it changes and play on at the same show time; "
               "a source with errors keeps the old music");
  cli.add_option("--render-audio", options.renderAudio,
                 "Render the song (from --start to --end) to a 44.1 kHz 16-bit stereo WAV as fast as possible, "
                 "then exit; opens no window")
      ->type_name("FILE.wav");
  cli.add_option("--say", options.say,
                 "With --render-audio: sing this phoneme text on the speech channel instead of the song "
                 "(\"!\" starts a word's note, \"_\" ends it; e.g. '!hEH_ !lOW_ ')")
      ->type_name("TEXT");
  cli.add_option("--solo", options.solo,
                 "Only these music channels sound, live and with --render-audio (e.g. 15 for the sung words, or 0,1)")
      ->delimiter(',')->check(CLI::Range(0, 15))->type_name("N[,N...]");
  cli.add_option("--mute", options.mute, "Silence these music channels, live and with --render-audio (wins over --solo)")
      ->delimiter(',')->check(CLI::Range(0, 15))->type_name("N[,N...]");
  cli.add_flag("--audio-stats", options.audioStats,
               "At exit, print the audio stream's figures (feeder cycles, underruns, clock offset)");
  cli.add_flag("--stats", options.stats,
               "At the end of a live run, print the frame times (median, p99, longest, frames later than one "
               "vsync), the audio figures and the A/V offset");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CLI11 signals --help and --version by exceptions derived from ParseError, so their handlers
    // must stand before the general one. The checks below are skipped, and the caller has to look
    // at answer before it starts a run.
    options.answer = cli.help();
    return true;
  } catch (const CLI::CallForVersion&) {
    options.answer = cli.version() + "\n";
    return true;
  } catch (const CLI::ParseError& e) {
    return usageError(error, std::string(e.what()) + " (try --help)");
  }
  if (!size.empty() && !parseSize(size, options.width, options.height)) {
    return usageError(error, "--size wants WIDTHxHEIGHT between 16 and 16384, not '" + size + "'");
  }
  if (*startOption) {
    if (!std::isfinite(start) || start < 0.0) {
      return usageError(error, "--start wants a time of 0 seconds or more");
    }
    options.start = float(start);
  }
  if (*endOption) {
    // Without --start the end is measured against 0, so --end 0 fails, as does --start 10 --end
    // 10.
    if (!std::isfinite(end) || end <= (options.start ? double(*options.start) : 0.0)) {
      return usageError(error, "--end wants a time after the start");
    }
    options.end = float(end);
  }
  if (!loop.empty()) {
    float a = 0.0f, b = 0.0f;
    if (!parseLoop(loop, a, b))
      return usageError(error, "--loop wants A:B seconds with 0 <= A < B <= 202.667, not '" + loop + "'");
    // The span is half open: with --loop 10:20 a start of 10 passes and 20 is refused.
    if (options.start && (*options.start < a || *options.start >= b))
      return usageError(error, "--start must lie inside the --loop span");
    options.loopStart = a;
    options.loopEnd = b;
  }
  if (options.watch && options.songPath.empty()) return usageError(error, "--watch goes with --song SOURCE");
  if (!options.say.empty() && options.renderAudio.empty()) {
    return usageError(error, "--say goes with --render-audio FILE.wav");
  }
  if (!options.renderAudio.empty() && (!options.shots.empty() || !options.video.empty() || options.dumpTree)) {
    return usageError(error, "--render-audio cannot be combined with --shot, --video or --dump-tree");
  }
  for (const std::string& s : shots) {
    Shot shot;
    if (!parseShot(s, shot)) {
      return usageError(error, "--shot wants SECONDS:FILE.png, not '" + s + "'");
    }
    options.shots.push_back(shot);
  }
  // Stands after the shots are copied, because offline() counts them. It is also true for a video
  // worker.
  if ((options.loopEnd || options.watch) && options.offline())
    return usageError(error, "--loop and --watch are for playing, not with --shot, --video, --render-audio or --dump-tree");
  return true;
}
