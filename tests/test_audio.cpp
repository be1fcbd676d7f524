// Audio output stream and the song clock: 16-bit conversion, the feeder writing exactly what the
// device played (on a hand-stepped counter), the play position's start and rate, its stall guard,
// and picture time against heard music after a slow preparation (what the device is about to
// play is read from its ring).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/audio_stream.h"
#include "audio/pcm.h"
#include "music/music_player.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "scene/show_root.h"
#include "shell/music_playback.h"
#include "song_source.h"
#include "support/scoped_env.h"
#include "support/song_frame_marker.h"

namespace {

TEST(Conversion, ScaleClampNanAndTiesToEven) {
  struct Case {
    float in;
    int out;
  } cases[] = {
      {1.0f, 32600},         {-1.0f, -32600},       {0.5f, 16384},          {0.0f, 0},
      {2.5f / 32768, 2},     {3.5f / 32768, 4},     {-2.5f / 32768, -2},    {0.99f, 32440},
      {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 32600},
      {-std::numeric_limits<float>::infinity(), -32600}, {1e30f, 32600},
  };
  for (const Case& c : cases) EXPECT_EQ(convertSample(c.in), c.out) << c.in;
  // The block conversion (four at a time, then a tail) gives the same for every case.
  std::vector<float> block;
  for (const Case& c : cases) block.push_back(c.in);
  std::vector<std::int16_t> converted(block.size());
  convertSamples(block.data(), converted.data(), block.size());
  for (std::size_t i = 0; i < block.size(); ++i) EXPECT_EQ(converted[i], cases[i].out) << block[i];
  float in[2] = {0.5f, -1.0f};
  std::uint8_t bytes[4];
  convertSamplesToBytes(in, bytes, 2);
  EXPECT_EQ(bytes[0], 0x00);  // 16384 = 0x4000, little-endian
  EXPECT_EQ(bytes[1], 0x40);
  EXPECT_EQ(bytes[2], std::uint8_t(-32600 & 0xFF));
  EXPECT_EQ(bytes[3], std::uint8_t((-32600 >> 8) & 0xFF));
}

// ---- the stream on a hand-stepped counter (nanoseconds) ------------------------------------

std::atomic<std::uint64_t> fakeNow{0};
std::uint64_t fakeCounter() { return fakeNow.load(); }
constexpr std::uint64_t kNs = 1000000000ull;

struct Ramp {
  std::uint64_t frames = 0;
  std::uint64_t calls = 0;
};

// Frame k carries k mod 16000 - 8000 on the left, its negation on the right (exact in 16 bits).
int rampValue(std::uint64_t k) { return int(k % 16000) - 8000; }

void rampCallback(void* context, float* out, std::uint32_t frames) {
  auto* r = static_cast<Ramp*>(context);
  for (std::uint32_t i = 0; i < frames; ++i) {
    float v = float(rampValue(r->frames + i)) / 32768.0f;
    out[2 * i] = v;
    out[2 * i + 1] = -v;
  }
  r->frames += frames;
  ++r->calls;
}

AudioOpenConfig handStepped() {
  AudioOpenConfig config;
  config.device.kind = platform::AudioDeviceKind::StandIn;
  config.device.counter = &fakeCounter;
  config.device.counterFrequency = kNs;
  config.startFeeder = false;
  return config;
}

std::uint64_t bytesPlayedAt(std::uint64_t ns) { return ns * 44100 / kNs * 4; }

TEST(Stream, FeederWritesExactlyWhatTheDevicePlayed) {
  fakeNow = 5 * kNs;  // any start
  Ramp ramp;
  ASSERT_TRUE(openAudio(&rampCallback, &ramp, handStepped()));
  EXPECT_EQ(std::int32_t(playPosition()), -65536);
  std::uint64_t start = fakeNow;
  // Irregular cycles: normal ones, a few shorter than eight frames (no call), long ones.
  const std::uint64_t steps[] = {21000000, 100000, 21000000, 150000, 23456789, 19000001, 60000000,
                                 21000000, 33333333, 1000,     21000000, 47000000, 81000000};
  for (int round = 0; round < 40; ++round) {
    for (std::uint64_t step : steps) {
      std::uint64_t callsBefore = ramp.calls;
      std::uint64_t framesBefore = ramp.frames;
      fakeNow += step;
      std::uint32_t frames = runFeederCycle();
      std::uint64_t expectedBytes = bytesPlayedAt(fakeNow - start) / 32 * 32;
      ASSERT_EQ(ramp.frames * 4, expectedBytes) << "round " << round << " step " << step;
      EXPECT_EQ(ramp.frames - framesBefore, frames);
      if (frames == 0) {
        EXPECT_EQ(ramp.calls, callsBefore);
      }
    }
  }
  // The ring holds the last 16 384 rendered frames, oldest at the fill position, seamless
  // across the ring's end.
  std::vector<std::uint8_t> ring(65536);
  std::uint32_t fill = std::uint32_t((ramp.frames * 4) & 0xFFFF);
  platform::readAudioRing(fill, 65536, ring.data());
  for (std::uint32_t i = 0; i < 16384; ++i) {
    std::uint64_t k = ramp.frames - 16384 + i;
    auto left = std::int16_t(ring[4 * i] | ring[4 * i + 1] << 8);
    auto right = std::int16_t(ring[4 * i + 2] | ring[4 * i + 3] << 8);
    ASSERT_EQ(left, rampValue(k)) << "frame " << k;
    ASSERT_EQ(right, -rampValue(k)) << "frame " << k;
  }
  EXPECT_EQ(audioStats().underruns, 0u);
  closeAudio();
}

TEST(Stream, PlayPositionStartsOneBufferBackAndGrowsAt176400BytesASecond) {
  fakeNow = 1000;
  ASSERT_TRUE(openAudio(nullptr, nullptr, handStepped()));
  EXPECT_EQ(std::int32_t(playPosition()), -65536);
  std::uint64_t start = fakeNow;
  while (fakeNow - start + 21000000 < kNs) {
    fakeNow += 21000000;
    runFeederCycle();
  }
  fakeNow = start + kNs;
  runFeederCycle();
  EXPECT_EQ(std::int32_t(playPosition()), 110864);  // 176 400 - 65 536 after one second
  // A stalled feeder: the cursor runs a quarter buffer past the fill position; the answer stays.
  fakeNow += 100000000;  // 17 640 bytes
  EXPECT_EQ(std::int32_t(playPosition()), 110864);
  runFeederCycle();
  EXPECT_EQ(std::int32_t(playPosition()), 110864 + 17640);
  // A stall longer than the whole buffer is an underrun.
  fakeNow += 500000000;
  runFeederCycle();
  EXPECT_EQ(audioStats().underruns, 1u);
  closeAudio();
}

TEST(Stream, OnTheRealCounterThePositionGrowsInRealTime) {
  AudioOpenConfig config;
  config.device.kind = platform::AudioDeviceKind::StandIn;
  ASSERT_TRUE(openAudio(nullptr, nullptr, config));
  std::uint64_t c0 = platform::performanceCounter();
  std::int32_t p0 = std::int32_t(playPosition());
  EXPECT_GE(p0, -65536);
  EXPECT_LT(p0, -65536 + 176400 / 10);
  // A loaded machine may stall the feeder past the position's guard at the moment of a read
  // (the answer then repeats): a few tries, one must match.
  double rate = 0.0, seconds = 0.0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::uint64_t c1a = platform::performanceCounter();
    std::int32_t p1 = std::int32_t(playPosition());
    std::uint64_t c1b = platform::performanceCounter();
    seconds = double((c1a + c1b) / 2 - c0) / double(platform::performanceFrequency());
    rate = double(p1 - p0) / seconds;
    if (std::fabs(rate - 176400.0) <= 176400.0 * 0.005) break;
  }
  EXPECT_NEAR(rate, 176400.0, 176400.0 * 0.005) << "over " << seconds << " s";
  EXPECT_GT(audioStats().cycles, 5u);
  closeAudio();
}

// SDL's "disk" driver runs the real device path (SDL's thread calling our callback) and writes
// what it took to a file: after one buffer of silence the rendered frames follow in order, and
// meanwhile the play position is the device's cursor less that buffer, read between the two
// cursor reads around it, or, while the feeder is late (a loaded machine, a sanitizer), the
// position given before. SDL also writes a callback's worth of silence for each turn of its
// thread that comes before the device is unpaused (more of them on a slow machine); those whole
// callbacks precede our output.
TEST(Stream, TheSdlDevicePlaysTheRingInOrderOneBufferLater) {
  constexpr std::uint32_t kCallbackBytes = 4096;  // the device asks SDL for 1024-frame callbacks
  std::string file = ::testing::TempDir() + "vextal_disk_" + std::to_string(::getpid()) + ".raw";
  Ramp ramp;
  std::string error;
  bool opened;
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", file);
    opened = openAudio(&rampCallback, &ramp, AudioOpenConfig(), &error);
  }
  if (!opened) GTEST_SKIP() << "SDL's disk audio driver is not available: " << error;
  EXPECT_FALSE(platform::audioDeviceIsStandIn());
  // Until the device has played well past the first lap and the feeder has rendered a good
  // stretch (a generous bound for slow machines), compare the position with the device's cursor
  // read just before and just after it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::uint64_t cursor = 0, rendered = 0;
  std::int64_t previous = -65536;
  int live = 0, held = 0;
  while (cursor < 65536 + 16384 || rendered < 4096 || live == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "the device played " << cursor << " bytes, " << live << " live positions";
    std::uint64_t before = platform::audioPlayedBytes();
    std::int64_t position = std::int32_t(playPosition());
    cursor = platform::audioPlayedBytes();
    ASSERT_LE(position + 65536, std::int64_t(cursor)) << "look " << live + held;
    ASSERT_GE(position, previous) << "look " << live + held;
    if (position + 65536 >= std::int64_t(before)) {
      if (before > 0) ++live;
    } else {
      ASSERT_EQ(position, previous) << "look " << live + held << ": neither the cursor nor the position before";
      ++held;
    }
    previous = position;
    lockAudio();  // the feeder counts rendered frames with the lock held
    rendered = ramp.frames;
    unlockAudio();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  closeAudio();
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  std::size_t first = 0;  // the first byte of the first rendered frame
  while (first < bytes.size() && bytes[first] == 0) ++first;
  first &= ~std::size_t(3);
  ASSERT_GE(first, 65536u);
  const std::size_t early = first - 65536;  // SDL's own silence before our first callback
  EXPECT_EQ(early % kCallbackBytes, 0u) << early;
  // The device's cursor never runs ahead of what SDL took from it.
  EXPECT_LE(cursor, bytes.size() - early);
  ASSERT_GE(bytes.size(), first + 4 * 4096);
  for (std::size_t i = first; i + 4 <= bytes.size(); i += 4) {
    std::uint64_t k = (i - first) / 4;
    if (k >= ramp.frames) break;
    ASSERT_EQ(std::int16_t(bytes[i] | bytes[i + 1] << 8), rampValue(k)) << "frame " << k;
    ASSERT_EQ(std::int16_t(bytes[i + 2] | bytes[i + 3] << 8), -rampValue(k)) << "frame " << k;
  }
}

// Once closed, the stream answers the position it last gave, however the counter moves on, and
// renders nothing.
TEST(Stream, AClosedStreamKeepsItsLastPositionAndRendersNothing) {
  fakeNow = 7 * kNs;
  Ramp ramp;
  ASSERT_TRUE(openAudio(&rampCallback, &ramp, handStepped()));
  fakeNow += kNs / 4;  // 44 100 bytes, less than a lap
  ASSERT_GT(runFeederCycle(), 0u);
  const std::int32_t last = std::int32_t(playPosition());
  EXPECT_EQ(last, 44100 - 65536);
  closeAudio();
  const std::uint64_t calls = ramp.calls;
  fakeNow += kNs;
  lockAudio();
  unlockAudio();
  EXPECT_EQ(runFeederCycle(), 0u);
  EXPECT_EQ(ramp.calls, calls);
  EXPECT_EQ(std::int32_t(playPosition()), last);
}

// ---- the song clock against what is heard ----------------------------------------------------

const char* kClickSong =
    "tempo t0 371519\n"
    "patch 0\n"
    "  voice 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "  channel 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "  limit 0\n"
    "end\n"
    "channel 0\n  program t0 0\n  note 1:1 C3 100 t3000\nend\n";

// Compiles the click song, writes it to a file and selects it for `music`; returns the file's path.
std::string selectClickSong(MusicPlayback& music) {
  std::vector<std::uint8_t> image;
  EXPECT_EQ(compileSongSource(kClickSong, "click.song", &image), "");
  std::string path = ::testing::TempDir() + "vextal_click_" + std::to_string(::getpid()) + ".img";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  std::string error;
  EXPECT_TRUE(music.selectSongFile(path, &error)) << error;
  return path;
}

class SongClock : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = selectClickSong(music_);
    AudioOpenConfig config;
    config.device.kind = platform::AudioDeviceKind::StandIn;
    marker_.player = &music_.player();
    marker_.attachTo(config);
    std::string note;
    ASSERT_TRUE(music_.start(true, config, &note)) << note;
  }
  void TearDown() override {
    music_.shutdown();
    std::remove(path_.c_str());
  }
  // Declared before the playback: the stream's tap outlives the feeder that calls it.
  SongFrameMarker marker_;
  MusicPlayback music_;
  std::string path_;
};

TEST_F(SongClock, PictureTimeMatchesHeardMusicAfterASlowPreparation) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the scenes' preparation
  marker_.offset = 0.25f;  // every song frame carries 8192 on top of the synthesizer
  music_.restart(0.0);
  ASSERT_TRUE(music_.playing());
  std::vector<std::uint8_t> ring(65536);
  int snapshots = 0;
  double worst = 0.0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < deadline) {
    double clockBefore = double(music_.playPosition()) / 176400.0;
    lockAudio();
    std::uint32_t cursor = std::uint32_t(platform::audioPlayedBytes() & 0xFFFF);
    platform::readAudioRing(cursor, 65536, ring.data());
    unlockAudio();
    double clockAfter = double(music_.playPosition()) / 176400.0;
    double clock = 0.5 * (clockBefore + clockAfter);
    if (clockAfter - clockBefore > 0.002) continue;  // this thread was preempted: no fair look
    // The song's first frame, ahead of the cursor (the last 8 KiB behind it are left out: the
    // feeder may just have refilled them for the next lap).
    int ahead = -1;
    for (std::uint32_t k = 0; k + 4 <= 65536 - 8192; k += 4) {
      if (std::int16_t(ring[k] | ring[k + 1] << 8) > 4000) {
        ahead = int(k);
        break;
      }
    }
    if (ahead > 0) {
      double heardIn = double(ahead) / 176400.0;
      worst = std::max(worst, std::fabs(clock - -heardIn));
      ++snapshots;
    } else if (ahead == 0 || clock > 0.05) {
      break;  // the first frame is being heard: song data from the cursor on
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
  }
  std::printf("A/V: %d looks at the ring ahead of the cursor, largest offset %.3f ms\n", snapshots, worst * 1000.0);
  RecordProperty("av_offset_us", int(worst * 1e6));
  EXPECT_GE(snapshots, 5);
  EXPECT_LE(worst, 0.021);  // within one feeder period
}

TEST_F(SongClock, TabStopsTheSongAndTheClockGoesOnWithoutAJump) {
  music_.restart(0.0);
  auto* root = new ShowRoot();
  root->music = &music_;
  root->lastCounter = platform::performanceCounter();
  std::vector<float> times;
  for (int frame = 0; frame < 60; ++frame) {
    if (frame == 30) {
      music_.stop();  // what Tab does
      EXPECT_FALSE(music_.playing());
    }
    root->updateClock(platform::performanceCounter(), platform::performanceFrequency());
    times.push_back(root->time);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], -0.0005f) << "frame " << i;
    EXPECT_LT(times[i] - times[i - 1], 0.06f) << "frame " << i;
  }
  EXPECT_GT(times.back(), times[30]);
  root->release();
}

TEST_F(SongClock, StartingLaterRunsTheSynthesizerForward) {
  music_.restart(2.0);
  lockAudio();  // the feeder renders the player meanwhile
  std::uint64_t position = music_.player().samplePosition();
  unlockAudio();
  EXPECT_GE(position, 88200u);
  double clock = double(music_.playPosition()) / 176400.0;
  EXPECT_GT(clock, 2.0 - 0.4);
  EXPECT_LT(clock, 2.0 + 0.05);
}

TEST(SongClockFailure, ADeviceThatCannotOpenLeavesASilentShowOnTheCounter) {
  MusicPlayback music;
  std::string path = selectClickSong(music);
  std::string note;
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(music.start(true, AudioOpenConfig(), &note));
  }
  EXPECT_NE(note.find("no sound"), std::string::npos) << note;
  music.restart(0.0);
  EXPECT_FALSE(music.playing());
  lockAudio();
  unlockAudio();
  music.playPosition();
  music.stop();
  music.shutdown();
  std::remove(path.c_str());
}

}  // namespace
