// --video: a span of the show through ffmpeg, with the right frame count; failures leave no file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/video_output.h"
#include "shell/video_soundtrack.h"
#include "support/run_command.h"

namespace {
int run(const std::string& command, std::string* output = nullptr) {
  return runCommand(command + " 2>&1", output);
}
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
const std::string show = std::string("SDL_AUDIODRIVER=dummy '") + VEXTAL_EXE + "'";
}  // namespace

TEST(Video, FrameCountFollowsSpanAndRate) {
  EXPECT_EQ(videoFrameCount(150.0, 152.0, 30), 60);
  EXPECT_EQ(videoFrameCount(0.0, 202.666672, 60), 12160);
  EXPECT_EQ(videoFrameCount(5.0, 5.0, 60), 0);
  EXPECT_EQ(videoFrameCount(6.0, 5.0, 60), 0);
}

TEST(Video, ASpanBecomesAVideoWithOneFramePerStep) {
  std::remove("span.mp4");
  std::string out;
  ASSERT_EQ(run(show + " --size 160x90 --start 10 --end 10.5 --fps 20 --video span.mp4", &out), 0) << out;
  std::string frames;
  ASSERT_EQ(run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height "
                "-of csv=p=0 span.mp4",
                &frames),
            0);
  EXPECT_EQ(frames, "160,90,10\n");
}

TEST(Video, FailuresSayWhyAndLeaveNothingUnderTheFinalName) {
  std::remove("nothing.mp4");
  std::string out;
  EXPECT_EQ(run("env PATH=/nonexistent " + show + " --size 64x64 --end 0.5 --video nothing.mp4", &out), 1);
  EXPECT_NE(out.find("ffmpeg"), std::string::npos) << out;
  EXPECT_FALSE(exists("nothing.mp4"));
  EXPECT_FALSE(exists(".nothing.part.mp4"));
  EXPECT_EQ(run(show + " --size 64x64 --end 0.5 --video /nonexistent-dir/v.mp4", &out), 1);
  EXPECT_NE(out.find("/nonexistent-dir/v.mp4"), std::string::npos) << out;
  // A container ffmpeg cannot write H.264 into.
  EXPECT_EQ(run(show + " --size 64x64 --end 0.2 --video bad.wav", &out), 1);
  EXPECT_FALSE(exists("bad.wav"));
  EXPECT_FALSE(exists(".bad.part.wav"));
}

TEST(Video, SoundtrackEndsWithTheLastFrame) {
  EXPECT_DOUBLE_EQ(soundtrackEnd(150.0, 152.0, 30), 152.0);
  EXPECT_NEAR(soundtrackEnd(0.0, 202.666672, 60), 12160.0 / 60.0, 1e-9);
  EXPECT_DOUBLE_EQ(soundtrackEnd(10.0, 10.5, 20), 10.5);
  EXPECT_DOUBLE_EQ(soundtrackEnd(5.0, 5.0, 60), 5.0);
}

// With sound (the default) the video carries the song of its span as a 44.1 kHz stereo stream
// that starts with the first frame and lasts as long as the frames; --no-sound makes it silent.
// The temporary soundtrack is gone afterwards.
TEST(Video, TheSoundtrackCoversExactlyTheFrames) {
  char folder[] = "/tmp/vextal-video-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string tmp = std::string("TMPDIR=") + folder + " ";
  std::remove("with_sound.mp4");
  std::remove("without_sound.mp4");
  std::string out;
  ASSERT_EQ(run(tmp + show + " --size 160x90 --start 20 --end 20.5 --fps 20 --video with_sound.mp4", &out), 0) << out;
  ASSERT_EQ(run(tmp + show + " --no-sound --size 160x90 --start 20 --end 20.5 --fps 20 --video without_sound.mp4", &out),
            0)
      << out;
  EXPECT_EQ(run(std::string("rmdir ") + folder), 0) << "the temporary soundtrack was left in " << folder;

  std::string streams;
  ASSERT_EQ(run("ffprobe -v error -show_entries stream=codec_type,start_time,duration,sample_rate,channels "
                "-of csv=p=0 with_sound.mp4",
                &streams),
            0);
  double videoStart = -1, videoDuration = -1, audioStart = -1, audioDuration = -1;
  int rate = 0, channels = 0;
  for (std::size_t at = 0; at < streams.size();) {
    std::size_t end = streams.find('\n', at);
    std::string l = streams.substr(at, end - at);
    at = end == std::string::npos ? streams.size() : end + 1;
    if (std::sscanf(l.c_str(), "video,%lf,%lf", &videoStart, &videoDuration) == 2) continue;
    std::sscanf(l.c_str(), "audio,%d,%d,%lf,%lf", &rate, &channels, &audioStart, &audioDuration);
  }
  EXPECT_DOUBLE_EQ(videoDuration, 0.5) << streams;
  EXPECT_EQ(rate, 44100) << streams;
  EXPECT_EQ(channels, 2) << streams;
  EXPECT_DOUBLE_EQ(audioStart, videoStart) << streams;
  EXPECT_NEAR(audioDuration, videoDuration, 0.5 / 20.0) << streams;  // within half a frame

  ASSERT_EQ(run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 without_sound.mp4", &streams), 0);
  EXPECT_EQ(streams, "video\n");
}

// A termination signal during a video (SIGTERM; Ctrl-C's SIGINT takes the same quit path) ends
// it with status 1 and leaves neither the video, its part file nor the temporary soundtrack.
TEST(Video, AnInterruptedVideoLeavesNothing) {
  char folder[] = "/tmp/vextal-video-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::remove("stopped.mp4");
  std::string out;
  int status = run(std::string("TMPDIR=") + folder + " " + show +
                       " --size 160x90 --start 10 --end 30 --fps 30 --video stopped.mp4 2>&1 & pid=$!; "
                       // once the video has begun (its part file exists), the window system is up
                       "for i in $(seq 300); do [ -e .stopped.part.mp4 ] && break; sleep 0.1; done; "
                       "kill -TERM $pid; wait $pid",
                   &out);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("interrupted"), std::string::npos) << out;
  EXPECT_FALSE(exists("stopped.mp4"));
  EXPECT_FALSE(exists(".stopped.part.mp4"));
  EXPECT_EQ(run(std::string("rmdir ") + folder), 0) << "a temporary soundtrack was left in " << folder;
}

namespace {
std::vector<short> monoSamples(const std::string& path) {
  std::string raw = path + ".raw";
  std::vector<short> samples;
  if (run("ffmpeg -v error -y -i " + path + " -map 0:a -ac 1 -f s16le " + raw) != 0) return samples;
  if (FILE* f = std::fopen(raw.c_str(), "rb")) {
    short buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, sizeof(short), 4096, f)) > 0) samples.insert(samples.end(), buffer, buffer + n);
    std::fclose(f);
  }
  std::remove(raw.c_str());
  return samples;
}
// Root-mean-square difference of a against b shifted by `lag` samples, relative to b's level.
double residual(const std::vector<short>& a, const std::vector<short>& b, int lag) {
  double e = 0, level = 0;
  for (std::size_t i = 2000; i + 2000 < b.size(); ++i) {
    double d = double(a[i + lag]) - double(b[i]);
    e += d * d;
    level += double(b[i]) * double(b[i]);
  }
  return level > 0 ? std::sqrt(e / level) : 1.0;
}
}  // namespace

// The soundtrack is the song of the video's span to the sample: the video's decoded sound is
// --render-audio of the same span put through the same AAC encoder, at no shift (and clearly
// different one sample either way).
TEST(Video, TheSoundtrackIsInSyncToTheSample) {
  std::remove("synced.mp4");
  std::remove("synced.wav");
  std::string out;
  ASSERT_EQ(run(show + " --size 160x90 --start 150 --end 151 --fps 30 --video synced.mp4", &out), 0) << out;
  ASSERT_EQ(run(show + " --render-audio synced.wav --start 150 --end 151", &out), 0) << out;
  ASSERT_EQ(run("ffmpeg -v error -y -i synced.wav -c:a aac -b:a 192k synced.m4a", &out), 0) << out;
  std::vector<short> video = monoSamples("synced.mp4"), song = monoSamples("synced.m4a");
  ASSERT_GE(song.size(), 44000u);
  ASSERT_GE(video.size(), song.size());
  double level = 0;
  for (short s : song) level += double(s) * s;
  ASSERT_GT(std::sqrt(level / double(song.size())), 100.0) << "the song is silent here";
  const double aligned = residual(video, song, 0);
  EXPECT_LT(aligned, 0.01);
  EXPECT_LT(aligned, residual(video, song, 1));
  EXPECT_LT(aligned, residual(video, song, -1));
}

// Frames rendered by worker processes, chunk by chunk, are the frames of one continuous render:
// the motion blur's spread at a chunk's first frame (scene 1 and its Life replay), and scene 4's
// last beat, whose collapse builds up frame by frame (a chunk starts inside it at 156.3 s).
TEST(Video, WorkersDrawTheFramesOfOneContinuousRender) {
  struct Span {
    const char* start;
    const char* end;
  };
  for (const Span& span : {Span{"20", "21.7"}, Span{"155.5", "156.7"}}) {
    const std::string common = show + " --size 160x90 --fps 30 --no-sound --start " + span.start + " --end " + span.end;
    std::string out;
    std::remove("one.mp4");
    std::remove("workers.mp4");
    ASSERT_EQ(run(common + " --jobs 1 --video one.mp4", &out), 0) << out;
    ASSERT_EQ(run(common + " --jobs 3 --video workers.mp4", &out), 0) << out;
    EXPECT_EQ(run("cmp one.mp4 workers.mp4", &out), 0) << "span from " << span.start << " s: " << out;
  }
}
