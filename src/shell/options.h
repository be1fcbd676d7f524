// The show's command line (GNU-style long options). Without options the show behaves as
// designed: the setup dialog, then the show.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Shot {
  float time = 0.0f;
  std::string path;
};

struct Options {
  bool windowed = false;
  bool fullscreen = false;
  int width = 0;   // 0: not given
  int height = 0;
  bool noSound = false;
  std::optional<float> start;
  std::optional<float> end;
  std::string video;
  int fps = 60;
  int jobs = 0;              // --jobs: worker processes for --video (0: by the processor count)
  std::string videoWorker;   // hidden: "worker:workers:chunk", this process renders frames for a --video parent
  std::vector<Shot> shots;
  bool noDialog = false;
  bool dumpTree = false;
  std::string songPath;      // --song: play this song image instead of the embedded one
  std::string renderAudio;   // --render-audio: write the song as a WAV and exit (no window)
  std::string say;           // --say: with --render-audio, sing this phoneme text instead of the song
  bool stats = false;        // --stats: frame times, audio figures and A/V offset at the end of a live run
  bool audioStats = false;   // --audio-stats: one line of stream and clock figures at exit
  std::optional<float> loopStart, loopEnd;  // --loop A:B: show time A to B over and over
  bool watch = false;        // --watch: recompile the --song source when it changes
  std::vector<int> solo;     // --solo: only these music channels (0-15) sound
  std::vector<int> mute;     // --mute: these music channels are silent
  std::string answer;        // --help or --version: the text for stdout, after which the run ends

  // Bit c set: channel c is silenced by --solo or --mute (0 when neither is given).
  std::uint32_t silencedChannels() const;

  // An option that picks a mode, sound or an offline output was given: the dialog is skipped.
  bool skipsDialog() const;
  // The run writes files and needs no visible window or real-time clock.
  bool offline() const {
    return !shots.empty() || dumpTree || !video.empty() || !videoWorker.empty() || !renderAudio.empty();
  }
  // The run opens a window (hidden for offline pictures); --render-audio opens none at all.
  bool opensWindow() const { return renderAudio.empty(); }
};

// Parses argv. False on a usage error, with its one-line message in *error (the run ends with
// exit code 2). After --help or --version, true with the text to print in options.answer.
bool parseOptions(int argc, char** argv, Options& options, std::string* error);
