// --render-audio, --say, --song, --solo and --mute through the show's executable: the WAV's format
// and length for a span or a sung text, failures with a message, a non-zero exit and nothing left
// under the final name, and which music channels a render holds.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "speech/sung_text.h"
#include "support/run_command.h"

namespace {

int run(const std::string& args, std::string* output) {
  std::string command = std::string("SDL_AUDIODRIVER=dummy '") + VEXTAL_EXE + "' " + args + " 2>&1";
  return runCommand(command, output);
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Files in `dir` whose name starts with `prefix`.
int countFiles(const std::string& dir, const std::string& prefix) {
  int count = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) ++count;
    closedir(d);
  }
  return count;
}

// The 16-bit samples of a WAV (empty if it cannot be read).
std::vector<short> samples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<short> out(std::size_t(info.frames) * std::size_t(info.channels));
  out.resize(std::size_t(sf_read_short(f, out.data(), sf_count_t(out.size()))));
  sf_close(f);
  return out;
}

int peak(const std::vector<short>& s) {
  int p = 0;
  for (short x : s) p = std::max(p, std::abs(int(x)));
  return p;
}

TEST(RenderAudio, ASpanBecomesA44100Hz16BitStereoWav) {
  std::string dir = ::testing::TempDir();
  std::string path = dir + "vextal_span.wav";
  std::remove(path.c_str());
  std::string out;
  ASSERT_EQ(run("--render-audio '" + path + "' --start 1 --end 1.5", &out), 0) << out;
  EXPECT_NE(out.find("100%"), std::string::npos) << out;  // progress on stderr
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.frames, 22050);
  sf_close(f);
  EXPECT_EQ(countFiles(dir, "vextal_span.wav.part"), 0);
  std::remove(path.c_str());
}

TEST(RenderAudio, AFailedWriteExitsNonZeroAndLeavesNothing) {
  std::string out;
  EXPECT_EQ(run("--render-audio /nonexistent-vextal-dir/x.wav --end 0.5", &out), 1);
  EXPECT_NE(out.find("cannot write '/nonexistent-vextal-dir/x.wav'"), std::string::npos) << out;
  EXPECT_FALSE(exists("/nonexistent-vextal-dir/x.wav"));
  EXPECT_EQ(run("--render-audio x.wav --start 5 --end 4", &out), 2);
}

TEST(RenderAudio, ALaterStartGivesTheSameSamplesAsARenderFromTheStart) {
  std::string dir = ::testing::TempDir();
  std::string whole = dir + "vextal_whole.wav", span = dir + "vextal_later.wav";
  // The whole mix, and one with a channel muted (its snapshots are of that mix).
  std::vector<std::vector<short>> mixes;
  for (const char* mix : {"", " --mute 2"}) {
    std::string out;
    ASSERT_EQ(run("--render-audio '" + whole + "' --end 5" + mix, &out), 0) << out;
    std::vector<short> reference = samples(whole);
    ASSERT_EQ(reference.size(), 5u * 44100 * 2);
    mixes.push_back(reference);
    // The first time runs forward from the start (keeping snapshots), the second from a snapshot.
    for (int time = 0; time < 2; ++time) {
      ASSERT_EQ(run("--render-audio '" + span + "' --start 3.3 --end 5" + mix, &out), 0) << out;
      std::vector<short> got = samples(span);
      ASSERT_EQ(got.size(), reference.size() - std::size_t(3.3 * 44100) * 2);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + std::size_t(3.3 * 44100) * 2))
          << "run " << time << mix;
    }
  }
  EXPECT_FALSE(mixes[0] == mixes[1]) << "the muted channel sounds in the span";
  std::remove(whole.c_str());
  std::remove(span.c_str());
}

TEST(SongOption, ASongSourcePlaysAndItsErrorsAreUsageErrors) {
  std::string dir = ::testing::TempDir();
  std::ifstream in(std::string(VEXTAL_SOURCE_DIR) + "/song/vextal.song", std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string good = dir + "vextal_source.song", broken = dir + "vextal_broken.song";
  std::ofstream(good, std::ios::binary) << source;
  std::ofstream(broken, std::ios::binary) << source.substr(0, source.find('\n', source.find('\n') + 1) + 1)
                                          << "this is not a statement 12 ]\n"
                                          << source.substr(source.find('\n', source.find('\n') + 1) + 1);
  std::string fromSource = dir + "vextal_from_source.wav", builtIn = dir + "vextal_built_in.wav";
  std::string out;
  ASSERT_EQ(run("--song '" + good + "' --render-audio '" + fromSource + "' --end 1", &out), 0) << out;
  ASSERT_EQ(run("--render-audio '" + builtIn + "' --end 1", &out), 0) << out;
  EXPECT_EQ(samples(fromSource), samples(builtIn)) << "the source is the built-in song's";

  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"--song '" + broken + "' --render-audio '" + fromSource + ".broken'", 2, broken + ":3:1: "},
      {"--song '" + broken + "' --windowed", 2, broken + ":3:1: "},
      {"--song '" + builtIn + "' --watch --windowed", 1, "song image"},  // binary: a (corrupt) image
      {"--watch --windowed", 2, "--watch goes with --song"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args, &out), c.status) << c.args << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
  }
  EXPECT_FALSE(exists(fromSource + ".broken"));
  for (const std::string& f : {good, broken, fromSource, builtIn}) std::remove(f.c_str());
}

// The song's first two seconds hold the pad (channel 2), the arpeggio (4) and the swell (9).
// Soloing the pad gives the same samples as muting every other channel, and differs from the
// whole mix; --mute wins over --solo; a channel that plays nothing there renders silence.
TEST(RenderAudio, SoloAndMuteChooseTheChannelsThatSound) {
  const std::string dir = ::testing::TempDir();
  struct Case {
    const char* name;
    const char* options;
    bool audible;
  } cases[] = {
      {"all", "", true},
      {"solo", "--solo 2", true},
      {"others-muted", "--mute 0,1,3,4,5,6,7,8,9,10,11,12,13,14,15", true},
      {"mute-wins", "--solo 2,15 --mute 2", false},
      {"silent-part", "--solo 15", false},
  };
  std::vector<std::vector<short>> wavs;
  for (const Case& c : cases) {
    const std::string path = dir + "vextal_solo_" + c.name + ".wav";
    std::string out;
    ASSERT_EQ(run("--render-audio '" + path + "' --end 2 " + c.options, &out), 0) << c.name << ": " << out;
    wavs.push_back(samples(path));
    std::remove(path.c_str());
    ASSERT_EQ(wavs.back().size(), 2u * 88200u) << c.name;
    if (c.audible) EXPECT_GT(peak(wavs.back()), 300) << c.name;
    else EXPECT_EQ(peak(wavs.back()), 0) << c.name;
  }
  EXPECT_TRUE(wavs[1] == wavs[2]);
  EXPECT_FALSE(wavs[0] == wavs[1]);
}

TEST(SongOption, ACorruptImageIsRefusedBeforeAnythingOpens) {
  std::string path = ::testing::TempDir() + "vextal_corrupt.song";
  {
    std::ofstream f(path, std::ios::binary);
    const unsigned char header[] = {128, 0, 0, 0, 100, 0, 0, 0, 5, 0, 0, 0};  // five tempo events, no bytes
    f.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  std::string out;
  EXPECT_EQ(run("--song '" + path + "' --windowed --shot 1:/dev/null", &out), 1);
  EXPECT_NE(out.find("tempo track: 5 events need 50 bytes at byte 12, only 0 remain"), std::string::npos) << out;
  EXPECT_EQ(run("--song '" + path + "' --render-audio x.wav", &out), 1);
  EXPECT_EQ(run("--song /nonexistent-vextal.song --windowed", &out), 1);
  EXPECT_NE(out.find("cannot read the song image"), std::string::npos) << out;
  std::remove(path.c_str());
}

TEST(SpeechCommandLine, SayRendersTheSungTextToTheWav) {
  const std::string path = ::testing::TempDir() + "vextal_say_test.wav";
  std::remove(path.c_str());
  std::string out;
  ASSERT_EQ(run("--say '!hEH_ !lOW_ ' --render-audio '" + path + "'", &out), 0) << out;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
  const speech::SungText plan = speech::planSungText("!hEH_ !lOW_ ");
  constexpr int kBlock = 128;  // the synthesizer's control block
  EXPECT_EQ(info.frames, sf_count_t(plan.lengthBlocks) * kBlock);
  std::vector<float> frames(2 * std::size_t(info.frames));
  EXPECT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
  sf_close(file);
  double sum = 0.0;
  for (float v : frames) sum += double(v) * v;
  EXPECT_GT(std::sqrt(sum / double(frames.size())), 0.005);
  std::remove(path.c_str());
  // Without a WAV to write, --say is a usage error.
  EXPECT_EQ(run("--say '!AH_'", &out), 2) << out;
}

}  // namespace
