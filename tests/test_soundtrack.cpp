// Fixed facts of the show's embedded song image (built from song/vextal.song): header, tempo,
// programs per channel, global settings and delay taps, the kick patch, the bank's routings, the
// speech texts and the closing words on the speech channel; one render of that channel alone.
// Main thread; otherwise reads the image only (how the mix sounds is measured on renders).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "music/embedded_song.h"
#include "music/music_player.h"
#include "music/song_image.h"
#include "music/synth.h"

namespace {

struct Event {
  std::uint32_t tick;
  std::uint8_t v0, v1;
};

// Absolute ticks and running values of one planar list.
std::vector<Event> decode(const EventList& list, int values) {
  std::vector<Event> out;
  std::uint32_t tick = 0;
  std::uint8_t a = 0, b = 0;
  for (std::uint32_t i = 0; i < list.count; ++i) {
    tick += list.delta(i);
    a = std::uint8_t(a + list.value(0, i));
    if (values > 1) b = std::uint8_t(b + list.value(1, i));
    out.push_back({tick, a, b});
  }
  return out;
}

class EmbeddedSong : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(parseSongImage(kEmbeddedSong, kEmbeddedSongSize, &image, &error)) << error;
  }
  const std::uint8_t* program(int p) const { return image.patchBank + readU32(image.patchBank + 4 * p); }
  SongImage image;
};

TEST_F(EmbeddedSong, HeaderAndTempo) {
  EXPECT_EQ(image.ticksPerQuarter, 128u);
  ASSERT_EQ(image.tempo.count, 1u);
  EXPECT_EQ(image.tempo.delta(0), 0u);
  EXPECT_EQ(image.tempo.tempo(0), 371519u);
  EXPECT_EQ(image.tempo.signature(0, 0), 4);
  EXPECT_EQ(image.tempo.signature(1, 0), 4);
  EXPECT_EQ(image.tempo.signature(2, 0), 8);
  // The length field is the tick of the last event, 68 601 (448 beats of 60/135 s, 199.1 s).
  EXPECT_EQ(image.lengthTicks, 68601u);
  std::uint32_t last = 0;
  for (const SongChannel& ch : image.channels) {
    if (!ch.used) continue;
    for (int l = 0; l < kListsPerChannel; ++l) {
      std::vector<Event> ev = decode(ch.lists[l], songListValues(l));
      if (!ev.empty()) last = std::max(last, ev.back().tick);
    }
  }
  EXPECT_EQ(last, image.lengthTicks);
}

// Channels 0-9 play their own program, the speech channel 15 plays the singer (program 10).
int programOf(int channel) { return channel == 15 ? 10 : channel; }
bool channelPlays(int channel) { return channel < 10 || channel == 15; }

TEST_F(EmbeddedSong, EachChannelPlaysItsProgramSetAtTicksZeroAndOne) {
  for (int c = 0; c < kSongChannels; ++c) {
    SCOPED_TRACE(c);
    if (!channelPlays(c)) {
      EXPECT_FALSE(image.channels[c].used);
      continue;
    }
    ASSERT_TRUE(image.channels[c].used);
    std::vector<Event> programs = decode(image.channels[c].lists[kProgramList], 1);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].tick, 0u);
    EXPECT_EQ(programs[1].tick, 1u);
    EXPECT_EQ(programs[0].v0, programOf(c));
    EXPECT_EQ(programs[1].v0, programOf(c));
    EXPECT_EQ(image.channels[c].lists[kBendList].count, 0u);
    // The program change at tick 1 clears controllers 1-6: none may come before it.
    for (int n = 1; n <= 6; ++n)
      for (const Event& e : decode(image.channels[c].lists[kControllerList1 + n - 1], 1)) EXPECT_GE(e.tick, 1u) << "cc" << n;
  }
}

TEST_F(EmbeddedSong, EveryNoteIsReleasedAndNoNoteSoundsTwiceOnAChannel) {
  for (int c = 0; c < kSongChannels; ++c) {
    SCOPED_TRACE(c);
    if (!channelPlays(c)) continue;
    std::map<int, int> held;
    for (const Event& e : decode(image.channels[c].lists[kNoteList], 2)) {
      ASSERT_LT(e.v0, 128);
      ASSERT_LT(e.v1, 128);
      if (e.v1 > 0) {
        EXPECT_EQ(held[e.v0], 0) << "note " << int(e.v0) << " again at tick " << e.tick;
        held[e.v0] = 1;
      } else {
        held[e.v0] = 0;
      }
    }
    for (const auto& [note, on] : held) EXPECT_EQ(on, 0) << "note " << note << " never released";
  }
}

TEST_F(EmbeddedSong, GlobalSettingsAreTheShowsBytes) {
  const std::vector<std::uint8_t> expected = {36, 112, 40, 56, 90, 76, 79, 59, 0, 0, 64, 0,
                                              121, 1, 1, 1, 2, 79, 127, 40, 64, 56, 0};
  ASSERT_EQ(image.globalsSize, expected.size());
  EXPECT_EQ(std::vector<std::uint8_t>(image.globals, image.globals + image.globalsSize), expected);
}

// The global delay's taps (bytes 6 and 7 in steps of 31 744 / 128 = 248 samples, the right one a
// sample longer) land within 2 ms of the sixteenth grid at 135 BPM (4 900 samples; a step of 248
// samples cannot come closer than 124), so echoes of the arpeggio, lead and percussion fall on the
// beat's subdivisions.
TEST_F(EmbeddedSong, DelayTapsFallOnTheSixteenthGrid) {
  ASSERT_GE(image.globalsSize, 8u);
  const int taps[] = {image.globals[6] * 248, image.globals[7] * 248 + 1};
  for (int samples : taps) {
    SCOPED_TRACE(samples);
    const int off = samples % 4900;
    EXPECT_LE(std::min(off, 4900 - off), 88);
    EXPECT_GE(samples, 4900);
  }
}

TEST_F(EmbeddedSong, BankHoldsElevenProgramsAndProgramZeroIsTheKick) {
  ASSERT_GE(image.patchBankSize, 44u);
  EXPECT_EQ(readU32(image.patchBank), 44u);  // the offset table of eleven programs
  const std::vector<std::uint8_t> kick = {
      // voice parameters
      64, 64, 3, 0, 64, 64, 64, 126, 0, 0, 64, 54, 32, 126, 0, 0, 64, 64, 32, 126, 1, 126, 0, 0, 64, 0, 0, 64, 0, 46,
      37, 0, 0, 70, 0, 64, 92, 0, 0, 37, 0, 64, 40, 64, 1, 1, 0, 64, 0, 0, 0, 1, 1, 0, 64, 0, 0, 126, 1,
      // channel parameters
      0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 74, 116, 44, 64, 64, 32, 32, 0, 0, 64, 0, 0, 1, 2, 77, 120, 6, 0, 44,
      // voice limit, modulation count and entries
      1, 4, 0, 127, 37, 1, 127, 50, 9, 98, 4, 7, 127, 59};
  ASSERT_LE(readU32(image.patchBank) + kick.size(), image.patchBankSize);
  EXPECT_EQ(std::vector<std::uint8_t>(program(0), program(0) + kick.size()), kick);
}

TEST_F(EmbeddedSong, EveryProgramTakesItsLevelFromVelocityAndControllerSeven) {
  for (int p = 0; p < 11; ++p) {
    SCOPED_TRACE(p);
    std::uint32_t offset = readU32(image.patchBank + 4 * p);
    using namespace patch;
    ASSERT_LE(offset + kProgramHeaderBytes, image.patchBankSize);
    const std::uint8_t* prog = program(p);
    EXPECT_EQ(prog[kVoiceParamCount + kVolume], 0);  // the patch's own channel volume
    EXPECT_GE(prog[kVoiceLimitByte], 1);
    int entries = prog[kModCountByte];
    ASSERT_LE(offset + kProgramHeaderBytes + kModEntryBytes * entries, image.patchBankSize);
    bool velocity = false, volume = false;
    for (int m = 0; m < entries; ++m) {
      const std::uint8_t* e = prog + kProgramHeaderBytes + kModEntryBytes * m;
      // velocity -> envelope 1 amplify, controller 7 -> channel volume, both at full amount
      const bool full = e[kModAmount] == 127;
      if (full && e[kModSource] == kSourceVelocity && e[kModDestination] == kEnv1 + kEnvAmplify) velocity = true;
      if (full && e[kModSource] == event::kVolumeController && e[kModDestination] == kVoiceParamCount + kVolume)
        volume = true;
    }
    EXPECT_TRUE(velocity);
    EXPECT_TRUE(volume);
  }
}

TEST_F(EmbeddedSong, SpeechTextsKeepTheShippedTextAndAddTheClosingWords) {
  ASSERT_EQ(image.textCount, 2u);
  EXPECT_STREQ(image.texts[0], "!DHAX_ !kwIH_k !br4AH_UHn !fAA_ks !jAH_mps !OW!vER_ !DHAX_ !lEY!zIY_ !dAA_g ");
  EXPECT_STREQ(image.texts[1], "thAE_ngks !fAO_r !wAA_ !chIH_ng !vEH_k !stAE_l ");
  EXPECT_EQ(image.texts[2], nullptr);
}

// The singer sings "thanks", "for", "watching", "Vextal" one bar each from bar 107 (188.44 s),
// each word's first note on the bar's first beat, all of it inside 188.4-195.6 s, low (C3-G3),
// after controller 4 has selected text slot 1; and it is one plain, undetuned saw.
TEST_F(EmbeddedSong, TheClosingWordsAreSungOnTheSpeechChannelInBars107To110) {
  const double secondsPerTick = 371519.0 / 128.0 / 1e6;
  auto barTick = [](int bar) { return std::uint32_t(std::lround((bar - 1) * 4 * 153.125)); };
  const SongChannel& ch = image.channels[15];
  ASSERT_TRUE(ch.used);
  std::vector<Event> select = decode(ch.lists[kControllerList1 + 3], 1);
  ASSERT_EQ(select.size(), 1u);
  EXPECT_EQ(select[0].v0, 1);
  std::vector<Event> notes = decode(ch.lists[kNoteList], 2);
  ASSERT_FALSE(notes.empty());
  EXPECT_LT(select[0].tick, notes.front().tick);
  std::vector<std::uint32_t> starts;
  for (const Event& e : notes) {
    const double t = e.tick * secondsPerTick;
    EXPECT_GE(t, 188.4);
    EXPECT_LE(t, 195.6);
    if (e.v1 == 0) continue;
    starts.push_back(e.tick);
    EXPECT_GE(e.v0, 60);
    EXPECT_LE(e.v0, 67);
  }
  for (int bar = 107; bar <= 110; ++bar)
    EXPECT_NE(std::find(starts.begin(), starts.end(), barTick(bar)), starts.end()) << "no word on bar " << bar;
  // "thanks", "for", "wat-ching", "vex-tal": six notes for six "!" stops (the first is slot 0's).
  EXPECT_EQ(starts.size(), 6u);

  const std::uint8_t* singer = program(10);
  EXPECT_EQ(singer[2], 1);    // oscillator 1: saw
  EXPECT_EQ(singer[5], 64);   // not detuned
  EXPECT_GT(singer[7], 0);    // and audible
  EXPECT_EQ(singer[13], 0);   // oscillators 2 and 3 silent
  EXPECT_EQ(singer[19], 0);
}

// The speech channel on its own (every other channel silenced, as --solo 15 does): nothing the
// 16-bit output can hold before 184 s (the effects' anti-denormal offsets stay below half a step),
// the words clearly audible over 188.4-195.6 s.
TEST_F(EmbeddedSong, TheSpeechChannelAloneIsSilentUntilTheWordsAndThenSings) {
  auto synth = std::make_unique<Synth>();
  auto player = std::make_unique<MusicPlayer>();
  player->silencedChannels = 0x7FFFu;
  player->attach(&image, synth.get());
  player->restart();
  const std::uint32_t rate = kMusicSampleRate;
  std::vector<float> block(2 * 4410);
  float before = 0.0f;
  double sum = 0.0;
  std::size_t count = 0;
  for (std::uint32_t frame = 0; frame < std::uint32_t(195.6 * rate); frame += 4410) {
    player->render(block.data(), 4410);
    const double t = double(frame) / rate;
    for (float x : block) {
      if (t + 0.1 <= 184.0) before = std::max(before, std::fabs(x));
      if (t >= 188.4) sum += double(x) * x, ++count;
    }
  }
  EXPECT_LT(before, 0.5f / 32768.0f);
  ASSERT_GT(count, 0u);
  EXPECT_GT(10.0 * std::log10(sum / double(count)), -35.0);  // dBFS RMS
}

}  // namespace
