// Exact seeks: the song state as a copyable value, snapshots (before and after the pass, from the
// disk cache, kept across an edit), and the live playback's pause, scrub, resume, loop and watched
// source, each checked against a continuous render from the song's start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_stream.h"
#include "audio/pcm.h"
#include "music/embedded_song.h"
#include "music/song_snapshots.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "scene/show_root.h"
#include "shell/input.h"
#include "shell/music_playback.h"
#include "shell/show.h"
#include "shell/snapshot_cache.h"
#include "song_source.h"

namespace {

constexpr std::uint64_t kRate = kMusicSampleRate;

SongImage embeddedImage() {
  SongImage image;
  std::string error;
  EXPECT_TRUE(parseSongImage(kEmbeddedSong, kEmbeddedSongSize, &image, &error)) << error;
  return image;
}

// The song's first `frames` frames rendered in one go from its start: the reference.
std::vector<float> continuousRender(const SongImage& image, std::uint64_t frames) {
  auto state = std::make_unique<SongState>();
  state->startSong(&image);
  std::vector<float> out(frames * 2);
  state->player.render(out.data(), std::uint32_t(frames));
  return out;
}

std::vector<float> renderFrom(SongState& state, std::uint32_t frames) {
  std::vector<float> out(std::size_t(frames) * 2);
  state.player.ready.store(1);
  state.player.render(out.data(), frames);
  return out;
}

// The frames [from, from + count) of a reference render equal `got` bit for bit.
::testing::AssertionResult sameFrames(const std::vector<float>& reference, std::uint64_t from,
                                      const std::vector<float>& got) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::memcmp(&reference[from * 2 + i], &got[i], sizeof(float)) != 0)
      return ::testing::AssertionFailure()
             << "frame " << from + i / 2 << " differs: " << got[i] << " instead of " << reference[from * 2 + i];
  }
  return ::testing::AssertionSuccess();
}

double energy(const std::vector<float>& frames) {
  double e = 0.0;
  for (float x : frames) e += double(x) * double(x);
  return e;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string scratchFolder(const std::string& name) {
  std::string path = ::testing::TempDir() + "vextal_seek_" + name + "_" + std::to_string(::getpid());
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// ---- the state as a value ---------------------------------------------------------------------

TEST(SongState, ACopyTakenMidSongRendersOnLikeTheOriginal) {
  SongImage image = embeddedImage();
  auto original = std::make_unique<SongState>();
  original->startSong(&image);
  original->player.skipFrames(std::uint64_t(6.5 * kRate) + 77);  // inside a block, between events
  enum Way { kCopy, kBytes };
  for (Way way : {kCopy, kBytes}) {
    auto copy = std::make_unique<SongState>();
    if (way == kCopy) {
      *copy = *original;
    } else {
      // Through the bytes the cache stores, as another process restores them.
      std::vector<std::uint8_t> synthBytes, playerBytes;
      original->synth.saveState(&synthBytes);
      original->player.saveState(&playerBytes);
      ASSERT_TRUE(copy->synth.loadState(synthBytes.data(), synthBytes.size()));
      copy->synth.rebindSong(image.patchBank, image.texts);
      ASSERT_TRUE(copy->player.loadState(playerBytes.data(), playerBytes.size(), &image, &copy->synth));
    }
    auto reference = std::make_unique<SongState>(*original);
    std::vector<float> expected = renderFrom(*reference, 3 * kRate);
    std::vector<float> got = renderFrom(*copy, 3 * kRate);
    ASSERT_GT(energy(expected), 1.0) << "the span is not silent";
    EXPECT_TRUE(sameFrames(expected, 0, got)) << (way == kCopy ? "copy" : "bytes");
  }
}

// ---- seeks ------------------------------------------------------------------------------------

TEST(Seek, LandsSampleExactBeforeAndAfterThePassAndFromTheCache) {
  SongImage image = embeddedImage();
  const std::uint64_t passEnd = 12 * kRate;
  const std::uint32_t span = 4096;
  std::vector<float> reference = continuousRender(image, passEnd + span);
  const std::uint64_t step = SongSnapshots::kFirstInterval;
  const std::uint64_t targets[] = {1, step - 1, step, step + 12345, 2 * step + 700, passEnd - 3};

  std::string folder = scratchFolder("cache");
  std::string cacheFile = folder + "/vextal/snapshots-00000000000000ab.bin";
  enum Phase { kBeforePass, kAfterPass, kFromCache };
  SongSnapshots store;
  store.bind(&image, passEnd);
  std::vector<Phase> phases = {kBeforePass, kAfterPass};
#if VEXTAL_HAVE_ZLIB
  phases.push_back(kFromCache);  // a build without zlib has no snapshot cache
#endif
  for (Phase phase : phases) {
    if (phase == kAfterPass) {
      store.startPass();
      for (int i = 0; i < 6000 && !store.complete(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(store.complete());
      EXPECT_EQ(store.entries().size(), passEnd / step);
      std::string error;
      ASSERT_TRUE(saveSnapshotCache(cacheFile, store, &error)) << error;
    }
    SongSnapshots fromDisk;
    fromDisk.bind(&image, passEnd);
    if (phase == kFromCache) {
      ASSERT_TRUE(loadSnapshotCache(cacheFile, fromDisk));
    }
    SongSnapshots& seeks = phase == kFromCache ? fromDisk : store;
    for (std::uint64_t target : targets) {
      auto state = std::make_unique<SongState>();
      std::uint64_t forward = seeks.seek(target, *state);
      if (phase == kBeforePass) {
        EXPECT_EQ(forward, target) << "no snapshot yet: from the start";
      } else {
        EXPECT_EQ(forward, target % step) << "from the nearest snapshot at or before " << target;
      }
      EXPECT_TRUE(sameFrames(reference, target, renderFrom(*state, span))) << "phase " << phase << ", frame " << target;
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(SnapshotCache, StaleDamagedOrForeignFilesAreIgnored) {
#if !VEXTAL_HAVE_ZLIB
  GTEST_SKIP() << "a build without zlib has no snapshot cache";
#endif
  SongImage image = embeddedImage();
  const std::uint64_t passEnd = 4 * kRate;
  SongSnapshots store;
  store.bind(&image, passEnd);
  auto state = std::make_unique<SongState>();
  store.seek(passEnd, *state, true);  // a render passing by keeps its snapshots
  ASSERT_EQ(store.entries().size(), 1u);
  std::string folder = scratchFolder("stale");
  std::string good = folder + "/vextal/snapshots-0000000000000001.bin";
  std::string error;
  ASSERT_TRUE(saveSnapshotCache(good, store, &error)) << error;
  std::string bytes = readText(good);
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/vextal"))
    EXPECT_EQ(entry.path().string(), good) << "a temporary file was left behind";

  struct Case {
    const char* what;
    std::string path;
    std::string content;
    std::uint64_t passEnd;
    bool loads;
  };
  std::string flipped = bytes;
  flipped[bytes.size() / 2] = char(flipped[bytes.size() / 2] ^ 0x10);
  const Case cases[] = {
      {"the file as written", good, bytes, passEnd, true},
      {"a damaged byte", good, flipped, passEnd, false},
      {"cut short", good, bytes.substr(0, bytes.size() - 9), passEnd, false},
      {"empty", good, "", passEnd, false},
      {"written for another key", folder + "/vextal/snapshots-0000000000000002.bin", bytes, passEnd, false},
      {"another pass length", good, bytes, passEnd + 1, false},
      {"missing", folder + "/vextal/snapshots-0000000000000003.bin", "", passEnd, false},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) != "missing") writeText(c.path, c.content);
    SongSnapshots other;
    other.bind(&image, c.passEnd);
    EXPECT_EQ(loadSnapshotCache(c.path, other), c.loads) << c.what;
    EXPECT_EQ(other.entries().size(), c.loads ? 1u : 0u) << c.what;
  }
  std::filesystem::remove_all(folder);
}

// The show's song source with a channel added from bar `bar` on (or a patch byte changed).
std::string editedSource(const std::string& source, int bar) {
  return source + "\nchannel 11\n  program " + std::to_string(bar) + ":1 3\n  note " + std::to_string(bar) +
         ":1 A3 110 2\nend\n";
}

TEST(Seek, AnEditKeepsTheSnapshotsBeforeItsFirstChange) {
  std::string source = readText(std::string(VEXTAL_SOURCE_DIR) + "/song/vextal.song");
  ASSERT_FALSE(source.empty());
  struct Case {
    const char* what;
    std::string edited;
    std::size_t kept;
  };
  // Bar 5 begins at 4 x 1.778 s = 7.1 s: the snapshots at 3 and 6 s come before it.
  std::string patchEdit = source;  // the first global setting (the reverb's) one higher
  std::size_t globals = patchEdit.find("\nglobals ");
  ASSERT_NE(globals, std::string::npos);
  std::size_t value = globals + 9, end = patchEdit.find(' ', value);
  patchEdit.replace(value, end - value, std::to_string(std::stoi(patchEdit.substr(value, end - value)) ^ 1));
  const Case cases[] = {{"a channel from bar 5", editedSource(source, 5), 2}, {"a global setting", patchEdit, 0}};
  const std::uint64_t passEnd = 12 * kRate;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> oldBytes, newBytes;
    ASSERT_EQ(compileSongSource(source, "old.song", &oldBytes), "");
    ASSERT_EQ(compileSongSource(c.edited, "new.song", &newBytes), "");
    SongImage oldImage, newImage;
    ASSERT_TRUE(parseSongImage(oldBytes.data(), oldBytes.size(), &oldImage, nullptr));
    ASSERT_TRUE(parseSongImage(newBytes.data(), newBytes.size(), &newImage, nullptr));
    SongSnapshots store;
    store.bind(&oldImage, passEnd);
    auto state = std::make_unique<SongState>();
    store.seek(passEnd, *state, true);
    ASSERT_EQ(store.entries().size(), 4u);
    EXPECT_EQ(store.keepUnchanged(&newImage), c.kept) << c.what;
    // Seeks in the edited song, across its change, from what was kept.
    std::vector<float> reference = continuousRender(newImage, passEnd);
    for (std::uint64_t target : {std::uint64_t(6.5 * kRate), std::uint64_t(8.2 * kRate)}) {
      auto moved = std::make_unique<SongState>();
      store.seek(target, *moved);
      EXPECT_TRUE(sameFrames(reference, target, renderFrom(*moved, 8192))) << c.what << ", frame " << target;
    }
  }
}

// ---- live playback ----------------------------------------------------------------------------

// A song's continuous render from its start as the stream's 16-bit samples: the reference for
// what is heard, rendered as far as a look needs.
struct Reference {
  const SongImage* image;
  std::vector<std::int16_t> pcm;
  void cover(std::uint64_t frames) {
    if (pcm.size() >= frames * 2) return;
    std::vector<float> floats = continuousRender(*image, frames);
    pcm.resize(floats.size());
    convertSamples(floats.data(), pcm.data(), floats.size());
  }
};

// The 1024 frames at the device's cursor and the clock read around taking them.
struct Heard {
  std::vector<std::int16_t> samples;
  double clock = 0.0;
};

Heard listen(MusicPlayback& music) {
  Heard h;
  std::vector<std::uint8_t> ring(4096);
  double before = double(music.playPosition()) / 176400.0;
  lockAudio();
  std::uint32_t cursor = std::uint32_t(platform::audioPlayedBytes() & 0xFFFF) & ~3u;
  platform::readAudioRing(cursor, 4096, ring.data());
  unlockAudio();
  double after = double(music.playPosition()) / 176400.0;
  h.clock = 0.5 * (before + after);
  for (std::size_t i = 0; i < 2048; ++i) h.samples.push_back(std::int16_t(ring[2 * i] | ring[2 * i + 1] << 8));
  return h;
}

// The song frame of the reference that the heard samples are, searched within 1.5 s of the
// clock; -1 when none matches.
std::int64_t heardFrame(Reference& reference, const Heard& heard) {
  std::int64_t expected = std::int64_t(heard.clock * double(kRate));
  std::int64_t window = std::int64_t(3 * kRate / 2);
  reference.cover(std::uint64_t(std::max<std::int64_t>(0, expected + window + 1024)));
  const std::vector<std::int16_t>& pcm = reference.pcm;
  for (std::int64_t f = std::max<std::int64_t>(0, expected - window); f < expected + window; ++f) {
    if (std::equal(heard.samples.begin(), heard.samples.end(), pcm.begin() + 2 * f)) return f;
  }
  return -1;
}

class LivePlayback : public ::testing::Test {
 protected:
  void open(const std::string& songFile = "", bool feeder = true) {
    if (!songFile.empty()) {
      std::string error;
      ASSERT_TRUE(music_.selectSongFile(songFile, &error)) << error;
    }
    AudioOpenConfig config;
    config.device.kind = platform::AudioDeviceKind::StandIn;
    config.startFeeder = feeder;
    std::string note;
    ASSERT_TRUE(music_.start(true, config, &note)) << note;
    music_.snapshots().stopPass();  // the seeks here run forward from the start: less load
    root_ = new ShowRoot();
    root_->music = &music_;
    root_->lastCounter = platform::performanceCounter();
  }
  void TearDown() override {
    music_.shutdown();
    if (root_) root_->release();
  }
  // Runs the clock (and the input step) for `ms` of frames about 10 ms apart; music still to join
  // the clock is brought in as the show's frame loop does. The clock's reading of each frame is
  // kept in times_.
  void frames(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      inputStep(input_, *root_, &music_, platform::performanceCounter());
      root_->updateClock(platform::performanceCounter(), platform::performanceFrequency());
      times_.push_back(root_->time);
      wall_.push_back(double(platform::performanceCounter()) / double(platform::performanceFrequency()));
      if (music_.joining() && !root_->paused) music_.joinClock(double(root_->time), root_->lastCounter);
      applyLoop(*root_, &music_, loopStart_, loopEnd_);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Frames until the stream plays something other than silence, for at most `ms`: a join lands
  // the music where the clock will be once its state is run forward, and under a slow machine's
  // load (a sanitizer's, on two cores) the run can take less than was allowed for: the music is
  // then held, silent, until the clock gets there.
  void framesUntilHeard(int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
      Heard h = listen(music_);
      if (!std::all_of(h.samples.begin(), h.samples.end(), [](std::int16_t x) { return x == 0; })) return;
      frames(100);
    }
  }
  // What is heard now is the song at the clock, within a feeder period.
  void expectHeardAtClock(Reference& reference, const char* what) {
    double clock;
    std::int64_t heard;
    look(reference, &clock, &heard);
    ASSERT_GE(heard, 0) << what << ": the heard audio is not the song near the clock " << clock;
    EXPECT_NEAR(double(heard) / kRate, clock, kFeederPeriod) << what;
  }
  // The clock at the moment of looking, and the song frame heard then.
  void look(Reference& reference, double* clock, std::int64_t* heard) {
    Heard h = listen(music_);
    *clock = h.clock;
    *heard = heardFrame(reference, h);
  }
  static constexpr double kFeederPeriod = kFeederPeriodMs / 1000.0;
  MusicPlayback music_{SongBytes{kEmbeddedSong, kEmbeddedSongSize}};
  ShowRoot* root_ = nullptr;
  InputState input_;
  std::vector<float> times_;
  std::vector<double> wall_;  // the counter's seconds beside each of times_
  float loopStart_ = 0.0f, loopEnd_ = 0.0f;  // the picture's loop, as the show's options give it
};

// A start whose song state is not worked out yet (no snapshot near it): the picture runs from the
// start time on its own clock in silence (the music of before, paused, is not heard either), then
// the music joins where the clock is, and from then on what is heard is the song at the clock,
// sample for sample as rendered from the start. In a loop the music joins at its start's next lap
// when that comes first (a loop shorter than the time to the join).
TEST_F(LivePlayback, AColdStartRunsThePictureAtOnceAndTheMusicJoinsItAtTheClock) {
  open();
  SongImage image = embeddedImage();
  Reference reference{&image, {}};
  struct Case {
    const char* what;
    double start, loopStart, loopEnd;
    bool cold;  // the state is rendered forward from the song's start (a loop's head is ready)
    bool headFromStart;  // the loop's head comes from the start job, as a show started with --loop does
  };
  const Case cases[] = {
      {"a start at 30 s", 30.0, 0.0, 0.0, true, false},
      {"a loop of 1.5 s", 10.0, 10.0, 11.5, false, false},
      {"a loop of 0.08 s", 10.0, 10.0, 10.08, false, false},
      {"a loop of 3 s at 40 s, its head from the start", 40.0, 40.0, 43.0, true, true},
      // (Loops long enough that a slow machine's music joins before the picture first wraps.)
      {"a start at 51 s in a loop from 50 s, the head kept on the way", 51.0, 50.0, 53.0, true, true},
  };
  for (const Case& c : cases) {
    music_.setLoop(c.loopStart, c.loopEnd, c.headFromStart ? c.start : -1.0);
    loopStart_ = float(c.loopStart);
    loopEnd_ = float(c.loopEnd);
    if (c.headFromStart) music_.prepareStart(c.start);  // as the show does while its scenes prepare
    root_->time = float(c.start);
    root_->paused = false;
    root_->lastCounter = platform::performanceCounter();
    music_.joinAt(c.start);
    ASSERT_TRUE(music_.joining()) << c.what;
    EXPECT_FALSE(music_.playing()) << c.what;
    times_.clear();
    wall_.clear();
    // Until the music joins, the stream plays silence.
    for (int i = 0; i < 1000 && music_.joining(); ++i) {
      frames(30);
      if (!music_.joining()) break;
      Heard h = listen(music_);
      EXPECT_TRUE(std::all_of(h.samples.begin(), h.samples.end(), [](std::int16_t x) { return x == 0; }))
          << c.what << ": heard before the music joined, at " << h.clock;
    }
    ASSERT_FALSE(music_.joining()) << c.what << ": the music never joined";
    // The clock's way so far, a lap of the loop counted back in where the picture wrapped.
    auto stepAt = [&](std::size_t i) {
      float step = times_[i] - times_[i - 1];
      return c.loopEnd > 0.0 && step < 0.0f ? step + float(c.loopEnd - c.loopStart) : step;
    };
    float ran = 0.0f;
    for (std::size_t i = 1; i < times_.size(); ++i) ran += stepAt(i);
    if (c.cold) {
      EXPECT_GT(ran, 0.05f) << c.what << ": the picture runs before the join";
    }
    EXPECT_TRUE(music_.playing()) << c.what;
    frames(600);  // the music's first sample is heard within a buffer and a run forward
    framesUntilHeard(60000);
    if (c.headFromStart) {
      // The head is what the music wraps to: look once the clock has come round the loop.
      const std::size_t joined = times_.size();
      auto wrapped = [&] {
        for (std::size_t i = joined; i < times_.size(); ++i)
          if (times_[i] < times_[i - 1]) return true;
        return false;
      };
      for (int wait = 0; wait < 100 && !wrapped(); ++wait) frames(50);
      ASSERT_TRUE(wrapped()) << c.what << ": the clock never came round the loop";
      frames(100);
    }
    // The clock moves as the counter does (a slow frame, as under a sanitizer, is no jump). A
    // feeder starved for a while leaves the stream's position standing, and the clock catches
    // up by what it lost once the feeder runs: only a step beyond that is a jump.
    double lost = 0.0;
    for (std::size_t i = 1; i < times_.size(); ++i) {
      const float step = stepAt(i);
      const double wall = wall_[i] - wall_[i - 1];
      EXPECT_GE(step, -0.0005f) << c.what << ": frame " << i << " goes back";
      EXPECT_LT(step - wall, lost + 0.03) << c.what << ": frame " << i << " jumps";
      lost = std::max(0.0, lost + wall - step);
    }
    for (int i = 0; i < 4; ++i) {
      double clock;
      std::int64_t heard;
      look(reference, &clock, &heard);
      for (int again = 0; again < 8 && c.loopEnd > 0.0 && clock > c.loopEnd - 0.025; ++again) {
        frames(7);  // the samples looked at ran over the loop's end: look again
        look(reference, &clock, &heard);
      }
      ASSERT_GE(heard, 0) << c.what << ": the heard audio is not the song near the clock " << clock;
      EXPECT_NEAR(double(heard) / kRate, clock, kFeederPeriod) << c.what << ", look " << i;
      if (c.loopEnd > 0.0) {
        EXPECT_LT(clock, c.loopEnd) << c.what;
      }
      frames(170);
    }
    music_.pause();
    EXPECT_FALSE(music_.joining());
    frames(150);  // the music queued in the moment before the pause plays out
  }
}

TEST_F(LivePlayback, PauseScrubAndResumePutTheMusicAtTheClock) {
  open();
  SongImage image = embeddedImage();
  Reference reference{&image, {}};
  music_.restart(1.0);  // near the song's first snapshot: the resume works its state out at once
  frames(700);
  input_.keyPressed[platform::keys::Space] = 1;  // pause
  frames(100);
  ASSERT_TRUE(root_->paused);
  EXPECT_FALSE(music_.playing());
  Heard paused = listen(music_);  // the music queued when Space was pressed is not heard
  EXPECT_TRUE(std::all_of(paused.samples.begin(), paused.samples.end(), [](std::int16_t x) { return x == 0; }));
  float pausedAt = root_->time;
  input_.keyHeld[platform::keys::Shift] = 1;
  input_.keyHeld[platform::keys::Right] = 1;  // scrub forward: 0.1 s a frame
  frames(120);
  input_.keyHeld[platform::keys::Right] = 0;
  input_.keyHeld[platform::keys::Shift] = 0;
  float scrubbedTo = root_->time;
  EXPECT_GT(scrubbedTo, pausedAt + 0.5f);
  input_.keyPressed[platform::keys::Space] = 1;  // resume
  inputStep(input_, *root_, &music_, platform::performanceCounter());
  root_->updateClock(platform::performanceCounter(), platform::performanceFrequency());
  EXPECT_FALSE(root_->paused);
  EXPECT_TRUE(music_.playing());
  // The clock goes on from the scrubbed time (moved, at most, by what the feeder's lead changed
  // while the resume worked out the song's state: nothing on an idle machine, a few feeder
  // periods under a sanitizer's load).
  EXPECT_NEAR(root_->time, scrubbedTo, 0.1f) << "the clock goes on from the scrubbed time";
  frames(120);  // the resumed music replaces the queued silence from about 50 ms on
  for (int i = 0; i < 4; ++i) {
    double clock;
    std::int64_t heard;
    look(reference, &clock, &heard);
    ASSERT_GE(heard, 0) << "the heard audio is not the song near the clock " << clock;
    EXPECT_NEAR(double(heard) / kRate, clock, kFeederPeriod) << "look " << i;
    frames(150);
  }
}

// A feeder starved for a while (a machine far too busy) leaves the stream's position standing
// where it last saw the device. Music joined then would land off the picture by what the position
// lags, and the clock would jump once the feeder ran again: the music joins once the feeder has
// caught up, where the clock is. Starved for more than a lap of the ring, the stream's position
// stays a lap behind the device's for good: the music still joins.
TEST_F(LivePlayback, TheMusicJoinsAStarvedFeederOnlyOnceItHasCaughtUp) {
  open("", false);
  SongImage image = embeddedImage();
  Reference reference{&image, {}};
  // One frame about every 10 ms; the feeder runs in it unless starved; the stream's position is
  // read, as the show's clock reads it every frame; the music joins (or not) where the show's
  // loop would join it.
  auto frame = [&](bool feed, bool join) {
    if (feed) runFeederCycle();
    playPosition();
    root_->updateClock(platform::performanceCounter(), platform::performanceFrequency());
    if (join && music_.joining()) music_.joinClock(double(root_->time), root_->lastCounter);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  struct Case {
    const char* what;
    double start;
    int starved;  // frames before the join is tried, and while it is
    bool lapLost;
  };
  const Case cases[] = {
      {"starved for a part of the ring", 0.5, 15, false},
      {"starved for more than a lap", 2.0, 45, true},
  };
  for (const Case& c : cases) {
    root_->time = float(c.start);
    root_->paused = false;
    const std::uint64_t began = platform::performanceCounter();
    root_->lastCounter = began;
    music_.joinAt(c.start);
    for (int i = 0; i < 30; ++i) frame(true, false);  // the start job is done meanwhile
    for (int i = 0; i < c.starved; ++i) frame(false, false);
    for (int i = 0; i < 5; ++i) {
      frame(false, true);
      if (!c.lapLost) {
        EXPECT_TRUE(music_.joining()) << c.what << ": joined while the position stood, " << i;
      }
    }
    for (int i = 0; i < 100 && music_.joining(); ++i) frame(true, true);
    ASSERT_FALSE(music_.joining()) << c.what << ": the music never joined";
    for (int i = 0; i < 40; ++i) frame(true, true);
    // The picture ran on the counter until the join and on the music since: the two agree.
    const double counterTime =
        c.start + double(platform::performanceCounter() - began) / double(platform::performanceFrequency());
    root_->updateClock(platform::performanceCounter(), platform::performanceFrequency());
    EXPECT_NEAR(root_->time, counterTime, 0.03) << c.what;
    expectHeardAtClock(reference, c.what);
    music_.pause();
  }
}

// A resume pressed while a first-time start is still on its way (its song state not worked out
// yet) waits for nothing: the picture runs on from the resumed time and the music joins it at the
// clock, whether the pause moved the clock on or back before where the start was going.
TEST_F(LivePlayback, AResumeWhileAStartIsOnItsWayJoinsTheClock) {
  open();
  SongImage image = embeddedImage();
  Reference reference{&image, {}};
  struct Case {
    const char* what;
    double start, scrub;
  };
  const Case cases[] = {
      {"scrubbed on", 40.0, 2.0},
      {"scrubbed back before the start", 40.0, -25.0},
  };
  for (const Case& c : cases) {
    root_->time = float(c.start);
    root_->paused = false;
    root_->lastCounter = platform::performanceCounter();
    music_.joinAt(c.start);
    frames(30);  // the start's job runs through 40 s of song meanwhile
    input_.keyPressed[platform::keys::Space] = 1;  // pause
    frames(30);
    ASSERT_TRUE(root_->paused) << c.what;
    root_->time += float(c.scrub);  // as the wheel moves it while paused
    const float resumedAt = root_->time;
    input_.keyPressed[platform::keys::Space] = 1;  // resume
    inputStep(input_, *root_, &music_, platform::performanceCounter());
    root_->updateClock(platform::performanceCounter(), platform::performanceFrequency());
    EXPECT_FALSE(root_->paused) << c.what;
    EXPECT_TRUE(music_.joining()) << c.what << ": the resume worked the state out before it returned";
    EXPECT_NEAR(root_->time, resumedAt, 0.1f) << c.what;
    for (int i = 0; i < 1000 && music_.joining(); ++i) frames(30);
    ASSERT_FALSE(music_.joining()) << c.what << ": the music never joined";
    frames(600);
    framesUntilHeard(60000);
    expectHeardAtClock(reference, c.what);
    music_.pause();
    frames(150);
  }
}

TEST_F(LivePlayback, TheLoopRepeatsWithTheMusic) {
  open();
  SongImage image = embeddedImage();
  Reference reference{&image, {}};
  music_.setLoop(10.0, 11.5);
  music_.restart(10.0);
  frames(1900);  // past the loop's end once
  for (int i = 0; i < 4; ++i) {
    double clock;
    std::int64_t heard;
    look(reference, &clock, &heard);
    EXPECT_GE(clock, 10.0 - kFeederPeriod);
    EXPECT_LT(clock, 11.5);
    if (clock > 11.5 - 0.06) {  // the samples looked at run over the loop's end: look again
      frames(100);
      look(reference, &clock, &heard);
    }
    ASSERT_GE(heard, 0) << "the heard audio is not the song near the clock " << clock;
    EXPECT_NEAR(double(heard) / kRate, clock, kFeederPeriod) << "look " << i;
    std::uint64_t rendering = music_.renderFrame();
    EXPECT_GE(rendering, 10 * kRate);
    EXPECT_LE(rendering, 23 * kRate / 2);
    frames(330);
  }
}

TEST_F(LivePlayback, AWatchedSourcePicksUpAnEditAndSurvivesABrokenOne) {
  std::string folder = scratchFolder("watch");
  std::string path = folder + "/song.song";
  std::string source = readText(std::string(VEXTAL_SOURCE_DIR) + "/song/vextal.song");
  writeText(path, source);
  open(path);
  ASSERT_TRUE(music_.songIsSource());
  music_.watchSource();
  music_.restart(8.0);
  frames(400);
  std::string message;
  EXPECT_EQ(music_.checkSource(&message), MusicPlayback::SourceCheck::Unchanged);

  // An edit from bar 7 (10.7 s): heard at the same show time once the new song has taken over.
  std::string edited = editedSource(source, 7);
  writeText(path, edited);
  MusicPlayback::SourceCheck check = MusicPlayback::SourceCheck::Unchanged;
  for (int i = 0; i < 100 && check == MusicPlayback::SourceCheck::Unchanged; ++i) {
    frames(20);
    check = music_.checkSource(&message);
  }
  ASSERT_EQ(check, MusicPlayback::SourceCheck::Reloaded) << message;
  std::vector<std::uint8_t> newBytes;
  ASSERT_EQ(compileSongSource(edited, path, &newBytes), "");
  SongImage newImage;
  ASSERT_TRUE(parseSongImage(newBytes.data(), newBytes.size(), &newImage, nullptr));
  Reference reference{&newImage, {}};
  frames(700);
  double clock;
  std::int64_t heard;
  look(reference, &clock, &heard);
  ASSERT_GE(heard, 0) << "the heard audio is not the edited song near the clock " << clock;
  EXPECT_NEAR(double(heard) / kRate, clock, kFeederPeriod);

  // A broken source: the error names the file, line and column; the edited song plays on.
  std::string broken = edited;
  broken.insert(broken.find('\n') + 1, "this is not a statement 12 ]\n");
  writeText(path, broken);
  for (int i = 0; i < 100 && check != MusicPlayback::SourceCheck::Broken; ++i) {
    frames(20);
    check = music_.checkSource(&message);
  }
  ASSERT_EQ(check, MusicPlayback::SourceCheck::Broken);
  EXPECT_NE(message.find(path + ":2:"), std::string::npos) << message;
  EXPECT_TRUE(music_.playing());
  frames(300);
  look(reference, &clock, &heard);
  ASSERT_GE(heard, 0) << "after the broken source the edited song no longer plays";
  EXPECT_NEAR(double(heard) / kRate, clock, kFeederPeriod);
  std::filesystem::remove_all(folder);
}

}  // namespace
